/*
 * Tests the command-line parser and its helpers. Each case feeds an argument vector to
 * parseCommandLine and checks the resulting CommandLine's mode, display settings, capture range,
 * benchmark rows and audio options. For refused input, it checks that no options come back and
 * that an error text does. Cases expected to succeed go through the parse helper, while refusal
 * cases call parseCommandLine directly so they can inspect the error. firstFrameNumber and
 * usageText are checked alongside.
 */
#include "app/command_line.h"
#include "app/show.h"

#include <gtest/gtest.h>

namespace {
// On a failed parse this records a test failure carrying the parser's error and returns a default
// CommandLine, so the calling test keeps running its checks instead of reading an empty optional.
CommandLine parse(std::vector<std::string> args) {
    ParseResult r = parseCommandLine(args);
    EXPECT_TRUE(r.options.has_value()) << r.error;
    return r.options.value_or(CommandLine{});
}
} // namespace

TEST(CommandLine, NoArgumentsShowsTheDialog) {
    const CommandLine cl = parse({});
    EXPECT_EQ(cl.mode, RunMode::Show);
    EXPECT_TRUE(cl.dialog);
}

TEST(CommandLine, DisplayOptionsSkipTheDialog) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"--no-dialog"},
                                                                  {"--width", "800"},
                                                                  {"--height", "600"},
                                                                  {"--bpp", "16"},
                                                                  {"--windowed"}}) {
        // Any one display option, even the valueless --no-dialog, turns the dialog off; args[0]
        // names the failing case.
        EXPECT_FALSE(parse(args).dialog) << args[0];
    }
    const CommandLine cl =
        parse({"--width", "1024", "--height", "768", "--bpp", "16", "--windowed"});
    EXPECT_EQ(cl.width, 1024);
    EXPECT_EQ(cl.height, 768);
    EXPECT_EQ(cl.bpp, 16);
    EXPECT_TRUE(cl.windowed);
    // With only --no-dialog the settings stay at 640 x 480, 32 bits, full screen.
    const CommandLine defaults = parse({"--no-dialog"});
    EXPECT_EQ(defaults.width, 640);
    EXPECT_EQ(defaults.height, 480);
    EXPECT_EQ(defaults.bpp, 32);
    EXPECT_FALSE(defaults.windowed);
}

// A capture's frames are numbered from the music's start, so every start shows the same
// frame times: the first is the first frame at or after --from.
TEST(CommandLine, CaptureFramesAreNumberedFromTheMusicsStart) {
    struct Case {
        double from, fps;
        long first;
    };
    // Worked cases: 8.2 s at 10 fps is frame 82; 0.01 s at 30 fps falls inside frame 0, so the
    // first at or after it is 1; 100.05 s at 10 fps likewise gives 1001; 1/3 s at 30 fps must give
    // 10, not 11.
    const Case cases[] = {
        {0.0, 30, 0},       {100.0, 10, 1000}, {8.2, 10, 82},       {173.4, 5, 867},
        {100.05, 10, 1001}, {0.01, 30, 1},     {225.0, 120, 27000}, {1.0 / 3.0, 30, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(firstFrameNumber(c.from, c.fps), c.first) << c.from << " at " << c.fps;
}

TEST(CommandLine, CaptureRange) {
    // Every value in the range is read as a double, so --to takes a fraction such as 110.5.
    const CommandLine cl =
        parse({"--capture", "out", "--from", "100", "--to", "110.5", "--fps", "25"});
    EXPECT_EQ(cl.mode, RunMode::Capture);
    EXPECT_EQ(cl.captureTarget, "out");
    EXPECT_DOUBLE_EQ(cl.from, 100.0);
    EXPECT_DOUBLE_EQ(cl.to, 110.5);
    EXPECT_DOUBLE_EQ(cl.fps, 25.0);
}

TEST(CommandLine, BenchmarkRowsByTheirNames) {
    // The list is split on commas only, so a row name may hold a space.
    const CommandLine cl = parse({"--benchmark", "--rows", "cross-fade 1,zoom"});
    EXPECT_EQ(cl.mode, RunMode::Benchmark);
    EXPECT_EQ(cl.rows, (std::vector<std::string>{"cross-fade 1", "zoom"}));
    EXPECT_TRUE(parse({"--benchmark"}).rows.empty()); // every row
}

TEST(CommandLine, BadValuesAreRefusedWithAReason) {
    // Refused: a --bpp of 24, a missing or non-numeric value, a negative height, zero fps, NaN,
    // --to before --from, options the parser does not know, an unknown or empty row name, an empty
    // list, and --rows without --benchmark.
    const std::vector<std::vector<std::string>> bad = {
        {"--bpp", "24"},
        {"--width", "wide"},
        {"--width"},
        {"--height", "-5"},
        {"--fps", "0"},
        {"--from", "nan"},
        {"--capture", "d", "--from", "5", "--to", "4"},
        {"--frobnicate"},
        {"--png", "x.png"},
        {"--mesh-info"},
        {"--benchmark", "--rows", "zoom,pools"},
        {"--benchmark", "--rows", "zoom,"},
        {"--benchmark", "--rows", ""},
        {"--rows", "zoom"},
    };
    for (const auto& args : bad) {
        const ParseResult r = parseCommandLine(args);
        EXPECT_FALSE(r.options.has_value()) << args[0];
        EXPECT_FALSE(r.error.empty()) << args[0];
    }
}

TEST(CommandLine, AudioOffsetAndClockLog) {
    const CommandLine defaults = parse({});
    EXPECT_EQ(defaults.audioOffsetMs, 0.0);
    EXPECT_TRUE(defaults.clockLog.empty());
    const CommandLine cl = parse({"--audio-offset", "-35.5", "--clock-log", "clock.csv"});
    EXPECT_EQ(cl.mode, RunMode::Show);
    EXPECT_DOUBLE_EQ(cl.audioOffsetMs, -35.5);
    EXPECT_EQ(cl.clockLog, "clock.csv");
    EXPECT_TRUE(cl.dialog) << "neither option skips the settings dialog";
    // 2000 is accepted while 2000.5 is refused below.
    EXPECT_DOUBLE_EQ(parse({"--audio-offset", "2000"}).audioOffsetMs, 2000.0);

    // --clock-log is refused together with --capture or --benchmark.
    const std::vector<std::vector<std::string>> bad = {
        {"--audio-offset"},
        {"--audio-offset", "late"},
        {"--audio-offset", "2000.5"},
        {"--audio-offset", "-inf"},
        {"--clock-log"},
        {"--clock-log", "c.csv", "--capture", "out"},
        {"--clock-log", "c.csv", "--benchmark"},
    };
    for (const auto& args : bad) {
        const ParseResult r = parseCommandLine(args);
        EXPECT_FALSE(r.options.has_value()) << args[0] << " " << args.size();
        // Each error must name the option given first, here args[0], even when the conflict lies
        // with a later one.
        EXPECT_NE(r.error.find(args[0]), std::string::npos) << r.error;
    }
    const std::string help = usageText();
    // The help text must show both options with their value placeholders.
    EXPECT_NE(help.find("--audio-offset MS"), std::string::npos);
    EXPECT_NE(help.find("--clock-log FILE"), std::string::npos);
}
