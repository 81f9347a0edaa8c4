/*
 * Builds the ffmpeg command line for a video request, and keeps the encoder's first error and the
 * last lines of ffmpeg's log for its reports.
 */
#include "app/video_encoder.h"

#include <cstdio>
#include <fstream>

namespace {

// Fixed six-decimal text at any magnitude, so 29.97 becomes "29.970000".
std::string number(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6f", v);
    return b;
}

} // namespace

std::vector<std::string> VideoEncoder::arguments(const VideoRequest& r,
                                                 const std::string& partialOutput) {
    // Input options come before their -i: the raw frames are input 0, read from standard input as
    // packed RGB of the request's size and rate.
    std::vector<std::string> a = {
        "-hide_banner",
        "-loglevel",
        "error",
        "-nostdin",
        "-y",
        "-f",
        "rawvideo",
        "-pix_fmt",
        "rgb24",
        "-video_size",
        std::to_string(r.width) + "x" + std::to_string(r.height),
        "-framerate",
        number(r.fps),
        "-i",
        "pipe:0",
    };
    // The -ss and -t before this -i cut the music file itself to the frames' time range. The maps
    // then take the video from the pipe and the first audio stream from the file.
    if (!r.audio.empty()) {
        a.insert(a.end(), {"-ss", number(r.audioFrom), "-t", number(r.duration), "-i", r.audio,
                           "-map", "0:v:0", "-map", "1:a:0", "-c:a", "aac", "-b:a", "192k"});
    }
    // Bit-exact flags keep the same frames giving the same file. The renderer needs both
    // cores: the ultrafast preset takes a third of veryfast's processor time, for a file
    // twice the size at the same quality setting.
    a.insert(a.end(), {"-c:v",      "libx264",       "-preset",    "ultrafast", "-crf",
                       "18",        "-pix_fmt",      "yuv420p",    "-movflags", "+faststart",
                       "-fflags",   "+bitexact",     "-flags:v",   "+bitexact", "-flags:a",
                       "+bitexact", "-map_metadata", "-1",         "-t",        number(r.duration),
                       "-f",        "mp4",           partialOutput});
    return a;
}

// Keeps only the first failure, so a later error does not hide its cause.
void VideoEncoder::fail(const std::string& what) {
    if (error_.empty())
        error_ = what;
}

// Reads the file named by log_ and returns its last five non-empty lines, each on a prefixed line
// of its own. An unreadable file gives an empty tail.
std::string VideoEncoder::logTail() const {
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    std::string tail;
    const size_t from = lines.size() > 5 ? lines.size() - 5 : 0;
    for (size_t i = from; i < lines.size(); ++i)
        tail += "\n  ffmpeg: " + lines[i];
    return tail;
}
