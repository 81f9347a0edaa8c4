// Writes 8-bit RGB pictures as PNG files (libdeflate compresses, libpng frames the chunks).
// Used by the offline renderer and the mesh preview.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// rgb: width x height x 3 bytes, top row first. False (with a message) on failure.
bool writePngRgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

// Reads the current GL read buffer (after glFinish) into top-row-first RGB.
std::vector<uint8_t> readFramebufferRgb(int width, int height);
// The same into `rgb`, reusing its memory. `flipWithCopy` takes the plain path even where
// the GL can hand the rows over top first (for tests: both give the same bytes).
void readFramebufferRgb(int width, int height, std::vector<uint8_t>& rgb,
                        bool flipWithCopy = false);
