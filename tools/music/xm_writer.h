// Writes the theme as a FastTracker 2 extended module (version 1.04): a short loop of the
// intro, groove and themes from score.cpp with a few instruments rendered by the
// generator's own synthesizer.
#pragma once

#include "score.h"

#include <string>

namespace music {

bool writeXm(const std::string& path, const Grid& grid);

} // namespace music
