// Small Ogg Vorbis files for tests, encoded on the spot.
#pragma once

#include <functional>
#include <string>

// Writes `seconds` of the signal (sample index -> -1..1, the same on every channel).
bool writeTestOgg(const std::string& path, double seconds, int rate, int channels,
                  const std::function<float(long)>& signal);
