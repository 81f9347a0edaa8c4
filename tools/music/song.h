// Renders the arrangement of score.cpp to a stereo mix at kRate, limited and ready to encode.
#pragma once

#include "dsp.h"
#include "score.h"

namespace music {

struct SongReport {
    double bpm = 0.0;
    double seconds = 0.0;
    double kickLoudness = 0.0; // LUFS of the kick alone
    double restLoudness = 0.0; // LUFS of everything else
    double loudness = 0.0;     // LUFS of the finished mix
    float limiterDepth = 0.0f; // deepest gain reduction, dB
    float peak = 0.0f;         // linear
};

Stereo renderSong(const Grid& grid, SongReport& report);

} // namespace music
