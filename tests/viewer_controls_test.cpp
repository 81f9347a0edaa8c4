// The viewer's keys: pause (music and program timer together), seeks relative to the heard
// position and clamped to the music, the info line and full-screen switches, --start.
#include "app/command_line.h"
#include "app/show.h"
#include "app/viewer_controls.h"
#include "audio/music.h"
#include "audio/sound_system.h"
#include "platform/hires_timer.h"
#include "platform/platform_state.h"
#include "support/ogg_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

WindowEvent keyDown(ShowKey key, bool repeat = false, bool alt = false) {
    WindowEvent e;
    e.type = WindowEventType::KeyDown;
    e.key = key;
    e.repeat = repeat;
    e.alt = alt;
    return e;
}

int64_t fakeCount = 0; // milliseconds
bool fakeFrequency(int64_t* f) {
    *f = 1000;
    return true;
}
bool fakeCounter(int64_t* c) {
    *c = fakeCount;
    return true;
}

std::string tempOgg(const char* name) {
    return (std::filesystem::temp_directory_path() /
            (std::string("zavudoze_viewer_") + name + std::to_string(::getpid()) + ".ogg"))
        .string();
}

// 200 s of silence on the offline output: the heard position moves only by seeks.
class ViewerKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        path = tempOgg("keys");
        ASSERT_TRUE(writeTestOgg(path, 200.0, 8000, 1, [](long) { return 0.0f; }));
        ASSERT_TRUE(soundInit(SoundOutput::Offline));
        musicState.streamHandle = soundStreamFromFile(path.c_str());
        ASSERT_NE(musicState.streamHandle, 0u);
        fakeCount = 10000;
        setCounterClock({fakeFrequency, fakeCounter});
        startProgramTimer();
        platformState.running = 1;
    }
    void TearDown() override {
        setShowPaused(false);
        if (infoLineShown())
            toggleInfoLine();
        setCounterClock(steadyCounterClock());
        soundFree();
        musicState.streamHandle = 0;
        std::filesystem::remove(path);
        platformState.running = 1;
    }
    void at(double seconds) {
        soundSetPosition(musicState.streamHandle, std::llround(seconds * 8000) * 2);
    }
    float heard() {
        updateMusicTime();
        return musicState.musicTime;
    }
    std::string path;
};

} // namespace

TEST_F(ViewerKeys, SeeksMoveFromTheHeardPositionWithinTheMusic) {
    struct Case {
        double from;
        ShowKey key;
        bool repeat;
        float expected;
        int code;
    };
    const Case cases[] = {
        {30.0, ShowKey::Right, false, 35.0f, 0x27},   {30.0, ShowKey::Left, false, 25.0f, 0x25},
        {30.0, ShowKey::Right, true, 35.0f, 0x27},    // a held key seeks again
        {2.0, ShowKey::Left, false, 0.0f, 0x25},      // not before the start
        {197.5, ShowKey::Right, false, 200.0f, 0x27}, // not past the end
        {123.4, ShowKey::Home, false, 0.0f, 0x24},
    };
    for (const Case& c : cases) {
        at(c.from);
        EXPECT_EQ(handleWindowEvent(keyDown(c.key, c.repeat)), c.code);
        EXPECT_NEAR(heard(), c.expected, 1.0f / 8000)
            << "from " << c.from << " key " << static_cast<int>(c.key);
        EXPECT_EQ(platformState.running, 1);
    }
    // Two presses before a frame is drawn move twice.
    at(50.0);
    handleWindowEvent(keyDown(ShowKey::Right));
    handleWindowEvent(keyDown(ShowKey::Right));
    EXPECT_NEAR(heard(), 60.0f, 1.0f / 8000);
    EXPECT_NEAR(musicLength(), 200.0f, 1e-3f);
}

TEST_F(ViewerKeys, SpaceHoldsTheProgramTimerUntilPressedAgain) {
    fakeCount += 1000;
    EXPECT_NEAR(sampleProgramTimer(), 1.0, 1e-9);
    EXPECT_EQ(handleWindowEvent(keyDown(ShowKey::Space)), 0x20);
    EXPECT_TRUE(showPaused());
    fakeCount += 250; // the frame after the pause: time up to the key press still counts
    EXPECT_NEAR(sampleProgramTimer(), 1.0, 1e-9);
    fakeCount += 2000;
    EXPECT_NEAR(sampleProgramTimer(), 1.0, 1e-9);
    EXPECT_EQ(programTimerDelta(), 0.0);
    // Auto-repeat of a held Space does not resume.
    handleWindowEvent(keyDown(ShowKey::Space, true));
    EXPECT_TRUE(showPaused());
    // A seek while paused moves the music, which stays where it was put.
    at(40.0);
    handleWindowEvent(keyDown(ShowKey::Right));
    EXPECT_NEAR(heard(), 45.0f, 1.0f / 8000);
    handleWindowEvent(keyDown(ShowKey::Space));
    EXPECT_FALSE(showPaused());
    fakeCount += 500;
    EXPECT_NEAR(sampleProgramTimer(), 1.5, 1e-9);
    EXPECT_NEAR(programTimerDelta(), 0.5, 1e-9);
    // The clock itself, for waits and logs, went on all along.
    EXPECT_NEAR(peekProgramTimer(), 3.75, 1e-9);
}

TEST_F(ViewerKeys, TabTogglesTheInfoLineEnterNeedsAlt) {
    EXPECT_FALSE(infoLineShown());
    EXPECT_EQ(handleWindowEvent(keyDown(ShowKey::Tab)), 0x09);
    EXPECT_TRUE(infoLineShown());
    handleWindowEvent(keyDown(ShowKey::Tab, true));
    EXPECT_TRUE(infoLineShown());
    handleWindowEvent(keyDown(ShowKey::Tab));
    EXPECT_FALSE(infoLineShown());
    at(20.0);
    EXPECT_EQ(handleWindowEvent(keyDown(ShowKey::Enter)), 0);
    // No window here: the switch is a no-op, but the key is taken.
    EXPECT_EQ(handleWindowEvent(keyDown(ShowKey::Enter, false, true)), 0x0D);
    EXPECT_FALSE(showPaused());
    EXPECT_NEAR(heard(), 20.0f, 1.0f / 8000);
    EXPECT_EQ(platformState.running, 1);
    // The show's own keys keep their meaning.
    EXPECT_EQ(handleWindowEvent(keyDown(ShowKey::F2)), 0x71);
    EXPECT_NEAR(heard(), 21.611f, 1.0f / 8000);
    EXPECT_EQ(handleWindowEvent(keyDown(ShowKey::Escape)), 27);
    EXPECT_EQ(platformState.running, 0);
}

TEST(CommandLineStart, StartsTheLiveShowAtAMusicTime) {
    const ParseResult ok = parseCommandLine({"--start", "97.5"});
    ASSERT_TRUE(ok.options) << ok.error;
    EXPECT_EQ(ok.options->mode, RunMode::Show);
    EXPECT_DOUBLE_EQ(ok.options->start, 97.5);
    EXPECT_TRUE(ok.options->dialog); // the viewer still chooses the display
    EXPECT_DOUBLE_EQ(parseCommandLine({}).options->start, 0.0);
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--start"},
                                               {"--start", "-1"},
                                               {"--start", "ten"},
                                               {"--start", "nan"},
                                               {"--capture", "frames", "--start", "3"},
                                               {"--benchmark", "--start", "3"}}) {
        const ParseResult r = parseCommandLine(args);
        EXPECT_FALSE(r.options) << args.back();
        EXPECT_NE(r.error.find("--start"), std::string::npos) << r.error;
    }
    EXPECT_NE(usageText().find("--start S"), std::string::npos);
    EXPECT_NE(usageText().find("Space"), std::string::npos);
}

// On the show's own silent real-time output (the sound device refused, and OpenAL's null
// output chosen should it be asked all the same): paused, the heard position stands still
// and the music resumes from it.
TEST(RealTimeClock, PauseHoldsTheHeardPositionAndResumesFromIt) {
    SDL_setenv("ALSOFT_DRIVERS", "null", 1);
    soundRefuseOutputs(true, false);
    const std::string path = tempOgg("pause");
    ASSERT_TRUE(writeTestOgg(path, 4.0, 44100, 1, [](long) { return 0.0f; }));
    testing::internal::CaptureStderr();
    const bool opened = soundInit(SoundOutput::Device);
    testing::internal::GetCapturedStderr();
    soundRefuseOutputs(false, false);
    ASSERT_TRUE(opened);
    ASSERT_STREQ(soundOutputName(), "silent");
    const SoundHandle stream = soundStreamFromFile(path.c_str());
    ASSERT_NE(stream, 0u);
    soundStart();
    soundPlay(stream);
    const auto seconds = [stream] {
        return static_cast<double>(soundBytesToSeconds(stream, soundPosition(stream)));
    };
    const auto wait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    wait(400);
    const double playing = seconds();
    EXPECT_GT(playing, 0.2);
    soundPause(true);
    const double held = seconds();
    EXPECT_GE(held, playing);
    EXPECT_LT(held - playing, 0.1);
    wait(400);
    EXPECT_EQ(seconds(), held);
    soundPause(true); // twice is once
    EXPECT_EQ(seconds(), held);
    // Resumed, it moves on from the held position at the wall clock's pace; the pace is
    // judged against the time the wait really took, which a loaded machine stretches.
    soundPause(false);
    const auto resumedAt = std::chrono::steady_clock::now();
    wait(400);
    const double resumed = seconds();
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - resumedAt).count();
    EXPECT_GT(resumed, held + waited - 0.15);
    EXPECT_LT(resumed, held + waited + 0.1);
    soundStop();
    soundFree();
    std::filesystem::remove(path);
}
