// zavudoze: a real-time show of eleven scenes on its own music.
#include "app/benchmark.h"
#include "app/command_line.h"
#include "app/show.h"
#include "platform/exit_request.h"
#include "platform/gl_window.h"

#include <cstdio>
#include <string>
#include <vector>

int runMeshInfo(const std::string& file, const std::string& pngOut);

namespace {

int runProgram(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParseResult parsed = parseCommandLine(args);
    if (!parsed.options) {
        std::fprintf(stderr, "zavudoze: %s\n", parsed.error.c_str());
        return 2;
    }
    const CommandLine& options = *parsed.options;
    if (options.mode == RunMode::Show || options.mode == RunMode::Capture) {
        // Ctrl+C and kill end the show through its shut-down, like Escape.
        installExitSignals();
    }
    int status = 0;
    switch (options.mode) {
    case RunMode::Help:
        std::fputs(usageText().c_str(), stdout);
        return 0;
    case RunMode::Version:
        std::printf("zavudoze %s\n", ZAVUDOZE_VERSION);
        return 0;
    case RunMode::MeshInfo:
        return runMeshInfo(options.meshFile, options.meshPng);
    case RunMode::Benchmark:
        status = runBenchmark(options);
        break;
    case RunMode::Capture:
        status = runCapture(options);
        break;
    case RunMode::Show:
        status = winMain(options);
        break;
    }
    shutDownPlatform();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    bool finished = false;
    const int status = runReportingErrors([&] {
        const int ran = runProgram(argc, argv);
        finished = true;
        return ran;
    });
    if (!finished)
        shutDownPlatform(); // after the show's own shut-down, as on the ordinary way out
    return status;
}
