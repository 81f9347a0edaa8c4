// Whether the mesh readers print their progress and repair notes. The fuzz builds turn them
// off: at tens of thousands of inputs a second the printing would cost more than the reading.
#pragma once

#ifdef ZAVUDOZE_QUIET_READERS
constexpr bool kReaderPrints = false;
#else
constexpr bool kReaderPrints = true;
#endif
