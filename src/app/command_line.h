// The show's command line: the options that skip the settings dialog and the offline
// modes. Parsing is pure so tests can drive it; main() prints and exits.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class RunMode { Show, Help, Version, Capture, MeshInfo, Benchmark };

struct CommandLine {
    RunMode mode = RunMode::Show;
    bool dialog = true; // false once any display option is given
    int width = 640;
    int height = 480;
    int bpp = 32;
    bool windowed = false;
    double start = 0.0; // --start S: the live show begins at S seconds of music

    std::string captureTarget; // --capture DIR (PNG frames) or FILE.mp4 (video)
    double from = 0.0;         // seconds of music
    double to = 0.0;
    double fps = 30.0;

    int frames = 120;              // --benchmark: frames measured per scene
    std::string jsonOut;           // --benchmark --json FILE
    std::vector<std::string> rows; // --benchmark --rows A,B: only these rows (all when empty)

    std::string meshFile; // --mesh-info FILE
    std::string meshPng;  // --png OUT.png

    double audioOffsetMs = 0.0; // --audio-offset MS: added to the output's own latency
    std::string clockLog;       // --clock-log FILE: one row per frame of the show
};

struct ParseResult {
    std::optional<CommandLine> options; // empty on error
    std::string error;                  // one line, for standard error
};

ParseResult parseCommandLine(const std::vector<std::string>& args);

// True when the capture target names a video file (.mp4) rather than a folder.
bool isVideoTarget(const std::string& target);

// The text --help prints.
std::string usageText();
