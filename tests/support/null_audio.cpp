// No test in this binary opens the machine's sound device: OpenAL reads its driver list
// once, at its first use, and this runs before any test does.
#include <SDL.h>

namespace {
[[maybe_unused]] const bool nullAudio = SDL_setenv("ALSOFT_DRIVERS", "null", 1) == 0;
} // namespace
