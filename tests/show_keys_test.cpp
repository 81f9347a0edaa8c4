/*
 * Drives the show's key and window-event handler against a silent 200 s Ogg stream played through
 * the offline sound output. Each test sends built events through handleWindowEvent and checks
 * three things: its return code, the global platformState.running flag, and where the stream was
 * seeked, read back through updateMusicTime. The fixture rebuilds the stream for every test and
 * sets running back to 1, since Escape, Quit and Close clear it.
 */
#include "app/show.h"
#include "audio/music.h"
#include "audio/schedule.h"
#include "audio/sound_system.h"
#include "platform/platform_state.h"
#include "support/ogg_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

// Builds a key-down event; repeat marks an auto-repeated press.
WindowEvent keyDown(ShowKey key, bool repeat = false) {
    WindowEvent e;
    e.type = WindowEventType::KeyDown;
    e.key = key;
    e.repeat = repeat;
    return e;
}

// A silent stream long enough for every seek key, at a low rate to keep it small.
class ShowKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time from sharing one file.
        path = (std::filesystem::temp_directory_path() /
                ("zavudoze_keys_" + std::to_string(::getpid()) + ".ogg"))
                   .string();
        ASSERT_TRUE(writeTestOgg(path, 200.0, 8000, 1, [](long) { return 0.0f; }));
        ASSERT_TRUE(soundInit(SoundOutput::Offline));
        musicState.streamHandle = soundStreamFromFile(path.c_str());
        ASSERT_NE(musicState.streamHandle, 0u);
        platformState.running = 1;
    }
    void TearDown() override {
        soundFree();
        musicState.streamHandle = 0;
        std::filesystem::remove(path);
        platformState.running = 1;
    }
    float heard() {
        updateMusicTime();
        return musicState.musicTime;
    }
    std::string path;
};

} // namespace

TEST_F(ShowKeys, FunctionKeysSeekFourSecondsBeforeTheirMark) {
    const float* marks = kMusicMarks;
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(handleWindowEvent(keyDown(functionKey(k))), 0x70 + k);
        // The tolerance is one sample at the stream's 8000 Hz rate.
        EXPECT_NEAR(heard(), marks[k] - 4.0f, 1.0f / 8000) << "F" << k + 1;
        EXPECT_EQ(platformState.running, 1);
    }
    // Key repeat repeats the seek.
    soundSetPosition(musicState.streamHandle, 8000 * 2 * 50);
    // The seek starts from 50 s and still lands at F5's mark less four seconds, so the target does
    // not depend on the current position.
    EXPECT_EQ(handleWindowEvent(keyDown(ShowKey::F5, true)), 0x74);
    EXPECT_NEAR(heard(), 75.317f, 1.0f / 8000);
}

TEST_F(ShowKeys, EscapeEndsWith27OtherKeysDoNothing) {
    // Here 8000 × 2 position units make one second, as the 30 s check below confirms.
    soundSetPosition(musicState.streamHandle, 8000 * 2 * 30);
    EXPECT_EQ(handleWindowEvent(keyDown(ShowKey::Other)), 0);
    EXPECT_EQ(platformState.running, 1);
    EXPECT_NEAR(heard(), 30.0f, 1e-3f);
    EXPECT_EQ(handleWindowEvent(keyDown(ShowKey::Escape)), 27);
    EXPECT_EQ(platformState.running, 0);
}

TEST_F(ShowKeys, QuitAndCloseEndWithZero) {
    WindowEvent quit;
    quit.type = WindowEventType::Quit;
    EXPECT_EQ(handleWindowEvent(quit), 0);
    EXPECT_EQ(platformState.running, 0);
    platformState.running = 1;
    WindowEvent close;
    close.type = WindowEventType::Closed;
    EXPECT_EQ(handleWindowEvent(close), 0);
    EXPECT_EQ(platformState.running, 0);
}
