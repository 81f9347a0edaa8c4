// Composes the show's music: renders the score to datas/Raz_udiv00ev_-_zavudoze.ogg and
// writes the same theme as a FastTracker 2 module, datas/VOVEDEVA.XM.
// Usage: music_gen OUTPUT_DIR
#include "ogg_writer.h"
#include "score.h"
#include "song.h"
#include "xm_writer.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

// Exit code 2 is for wrong usage; every later failure returns 1.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: music_gen OUTPUT_DIR\n");
        return 2;
    }
    // Timing starts here, so the reported make time covers fitting, rendering and both writes.
    const auto started = std::chrono::steady_clock::now();
    const std::string dir = argv[1];
    const music::Grid grid = music::fitGrid();
    // The fitted grid is a least-squares line, so it can miss a mark. The time of each mark's bar
    // (the bar number times 16 steps) must land within 10 ms of that mark, or nothing is written.
    for (int i = 0; i < music::kMarkCount; ++i) {
        const double at = grid.stepTime(music::kMarkBars[i] * 16.0);
        if (std::fabs(at - music::kMarks[i]) > 0.010) {
            std::fprintf(stderr, "music: bar %d lands at %.4f s, %.1f ms from its mark %.3f s\n",
                         music::kMarkBars[i], at, 1000.0 * (at - music::kMarks[i]),
                         music::kMarks[i]);
            return 1;
        }
    }

    music::SongReport report;
    const music::Stereo mix = music::renderSong(grid, report);
    // 0.5 is the Vorbis VBR quality. A failed Ogg write stops before the XM file is attempted.
    if (!music::writeOgg(dir + "/Raz_udiv00ev_-_zavudoze.ogg", mix, 0.5f))
        return 1;
    if (!music::writeXm(dir + "/VOVEDEVA.XM", grid))
        return 1;

    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Peak is shown in dBFS as 20·log10 of the linear peak, so 0.851 prints as about −1.40.
    std::printf("music: %.3f BPM, %.2f s, %.2f LUFS (kick %.2f, rest %.2f), peak %.2f dBFS, "
                "limiter %.2f dB, %.1f s to make\n",
                report.bpm, report.seconds, report.loudness, report.kickLoudness,
                report.restLoudness, 20.0 * std::log10(report.peak), report.limiterDepth, took);
    return 0;
}
