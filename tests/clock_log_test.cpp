#include "audio/clock_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

TEST(ClockLog, HeaderThenOneRowPerCall) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("zavudoze_clock_" + std::to_string(::getpid()) + ".csv");
    writeClockLog(1.0, 2.0); // nothing open: ignored
    std::string error;
    ASSERT_TRUE(openClockLog(path.string(), error)) << error;
    writeClockLog(12345.678901, 0.0);
    writeClockLog(12345.695568, 75.317001);
    // Rows are in the file as soon as they are written (the show may be killed).
    {
        std::ifstream partial(path);
        std::stringstream text;
        text << partial.rdbuf();
        EXPECT_EQ(text.str(),
                  "monotonic_s,music_s\n12345.678901,0.000000\n12345.695568,75.317001\n");
    }
    closeClockLog();
    writeClockLog(3.0, 4.0); // closed: ignored
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(),
                  "monotonic_s,music_s\n12345.678901,0.000000\n12345.695568,75.317001\n");
    } // closed before the removal: Windows removes no open file
    std::filesystem::remove(path);
}

TEST(ClockLog, AnUnwritablePathSaysWhy) {
    std::string error;
    EXPECT_FALSE(openClockLog("/nonexistent-dir/clock.csv", error));
    EXPECT_NE(error.find("/nonexistent-dir/clock.csv"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}
