// Turns rendered frames into a video: ffmpeg runs as a child process fed raw RGB frames
// through a pipe, encodes H.264 and muxes the music of the same time range as AAC. The
// file appears under its name only when ffmpeg succeeded. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

struct VideoRequest {
    std::string output; // FILE.mp4
    int width = 640;
    int height = 480;
    double fps = 30.0;
    std::string audio;             // music file muxed in; empty for none
    double audioFrom = 0.0;        // seconds into the music
    double duration = 0.0;         // seconds
    std::string ffmpeg = "ffmpeg"; // program looked up on PATH
};

class VideoEncoder {
  public:
    ~VideoEncoder();
    bool open(const VideoRequest& request);
    bool writeFrame(const std::vector<uint8_t>& rgbTopDown); // width x height x 3
    bool finish(); // waits for ffmpeg; the file gets its name only on success
    void abort();  // stops ffmpeg and removes what it wrote
    const std::string& error() const { return error_; }

    // ffmpeg's arguments for a request (after the program name).
    static std::vector<std::string> arguments(const VideoRequest& request,
                                              const std::string& partialOutput);

  private:
    void fail(const std::string& what);
    std::string logTail() const;

    VideoRequest request_;
    std::string partial_; // where ffmpeg writes until it succeeded
    std::string log_;     // ffmpeg's standard error
    pid_t child_ = -1;
    int pipe_ = -1;
    std::string error_;
};
