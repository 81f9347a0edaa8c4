// Writes a stereo mix as Ogg Vorbis (VBR) with libvorbisenc.
#pragma once

#include "dsp.h"

#include <string>

namespace music {

// quality: libvorbis VBR quality, -0.1 to 1. Returns false (with a message on stderr)
// when the file cannot be written.
bool writeOgg(const std::string& path, const Stereo& mix, float quality);

} // namespace music
