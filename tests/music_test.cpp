#include "audio/music.h"
#include "audio/schedule.h"
#include "audio/sound_system.h"
#include "audio/spectrum.h"
#include "platform/quit_request.h"
#include "support/ogg_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <thread>
#include <vector>

namespace {

std::string tempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("zavudoze_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

float sine(long i, double hz, int rate) {
    return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * i / rate));
}

} // namespace

TEST(SeekKeys, MarkMinusFourSecondsAsFloats) {
    const float* marks = kMusicMarks;
    // Written out on purpose: the positions the keys are known to land on.
    const float sought[] = {8.184f,   21.611f, 35.032f, 48.464f,  75.317f,
                            102.171f, 129.02f, 155.87f, 169.302f, 182.72f};
    for (int k = 0; k < kSeekKeyCount; ++k) {
        EXPECT_EQ(seekMark(k), marks[k]) << "F" << k + 1;
        EXPECT_EQ(seekPosition(k), marks[k] - 4.0f) << "F" << k + 1;
        EXPECT_NEAR(seekPosition(k), sought[k], 1e-5f) << "F" << k + 1;
    }
}

TEST(Spectrum, FullScaleSineAtABinCentreReadsOneHalf) {
    const int rate = 44100;
    const double hz = 3.0 * rate / kSpectrumSize; // bin 3's centre
    std::vector<float> in(kSpectrumSize);
    for (int i = 0; i < kSpectrumSize; ++i)
        in[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
    float bins[kSpectrumBins];
    magnitudeSpectrum(in.data(), bins);
    EXPECT_NEAR(bins[3], 0.5f, 0.02f);
    for (int k = 6; k < kSpectrumBins; ++k)
        ASSERT_LT(bins[k], 0.01f) << k;

    std::vector<float> silence(kSpectrumSize, 0.0f);
    magnitudeSpectrum(silence.data(), bins);
    for (float b : bins)
        ASSERT_EQ(b, 0.0f);
}

class OfflineStream : public ::testing::Test {
  protected:
    void SetUp() override {
        path = tempPath("tone.ogg");
        // Stereo on purpose: the stream is downmixed to mono.
        ASSERT_TRUE(writeTestOgg(path, 3.0, 44100, 2, [](long i) { return sine(i, 440, 44100); }));
        ASSERT_TRUE(soundInit(SoundOutput::Offline));
        stream = soundStreamFromFile(path.c_str());
        ASSERT_NE(stream, 0u);
    }
    void TearDown() override {
        soundFree();
        std::filesystem::remove(path);
    }
    std::string path;
    SoundHandle stream = 0;
};

TEST_F(OfflineStream, DecodesToMonoAtTheStreamRate) {
    EXPECT_EQ(soundSampleRate(stream), 44100);
    EXPECT_NEAR(static_cast<double>(soundSampleCount(stream)), 3.0 * 44100, 2048);
    // The 440 Hz tone survives, at its level.
    const int16_t* s = soundSamples(stream);
    int peak = 0;
    for (long i = 22050; i < 22050 + 4410; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    EXPECT_NEAR(peak / 32768.0, 0.5, 0.05);
}

TEST_F(OfflineStream, BytesAndSecondsRoundTrip) {
    for (float seconds : {0.0f, 0.5f, 1.0f, 2.25f, 2.999f}) {
        const int64_t bytes = soundSecondsToBytes(stream, seconds);
        EXPECT_EQ(bytes % 2, 0) << seconds;
        EXPECT_EQ(bytes, std::llround(seconds * 44100.0) * 2) << seconds;
        EXPECT_NEAR(soundBytesToSeconds(stream, bytes), seconds, 1.0 / 44100) << seconds;
        EXPECT_EQ(soundSecondsToBytes(stream, soundBytesToSeconds(stream, bytes)), bytes);
    }
    EXPECT_EQ(soundBytesToSeconds(stream, 88200), 1.0f);
}

TEST_F(OfflineStream, SeekIsExactToTheSample) {
    for (int64_t sample : {0L, 1L, 12345L, 44100L, 100001L}) {
        soundSetPosition(stream, sample * 2);
        EXPECT_EQ(soundPosition(stream), sample * 2);
    }
    // Past the end the position stays at the end.
    soundSetPosition(stream, 100 * 44100 * 2);
    EXPECT_EQ(soundPosition(stream), soundSampleCount(stream) * 2);
}

TEST_F(OfflineStream, SpectrumFollowsTheHeardPosition) {
    float bins[kSpectrumBins];
    soundSetOfflinePosition(stream, 0.0); // nothing heard yet: silence
    ASSERT_TRUE(soundSpectrum(stream, bins));
    EXPECT_EQ(bins[10], 0.0f);
    soundSetOfflinePosition(stream, 1.5);
    ASSERT_TRUE(soundSpectrum(stream, bins));
    const int bin440 = static_cast<int>(std::lround(440.0 * kSpectrumSize / 44100));
    EXPECT_GT(bins[bin440], 0.15f);
    EXPECT_LT(bins[bin440 + 20], 0.01f);
}

TEST(SoundSystem, MissingAndInvalidFilesAreRefused) {
    ASSERT_TRUE(soundInit(SoundOutput::Offline));
    EXPECT_EQ(soundStreamFromFile("no/such/file.ogg"), 0u);
    EXPECT_EQ(soundModuleLoad("no/such/module.xm"), 0u);
    const std::string junk = tempPath("junk.xm");
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("Extended Module: not really", f);
    std::fclose(f);
    EXPECT_EQ(soundModuleLoad(junk.c_str()), 0u);
    EXPECT_EQ(soundStreamFromFile(junk.c_str()), 0u);
    std::filesystem::remove(junk);
    float bins[kSpectrumBins];
    EXPECT_FALSE(soundSpectrum(0, bins));
    soundFree();
}

TEST(SoundSystem, NoOutputAtAllEndsTheStartWithTheReason) {
    clearQuitRequest();
    soundRefuseOutputs(true, true);
    testing::internal::CaptureStderr();
    setMusicOffline(false);
    startMusic();
    const std::string err = testing::internal::GetCapturedStderr();
    soundRefuseOutputs(false, false);
    EXPECT_TRUE(quitRequested());
    clearQuitRequest();
    EXPECT_EQ(musicState.streamHandle, 0u);
    EXPECT_NE(err.find("no output at all"), std::string::npos) << err;
    EXPECT_NE(err.find("refused"), std::string::npos) << "the reason: " << err;
    stopMusic();
}

// Real-time playback on the two outputs a machine without a sound card has: OpenAL's own
// null device (which reports a latency, like a sound card) and the show's silent output.
// The heard position moves with the wall clock, smoothly, never backwards but on a seek.
namespace {

class RealTimeOutput : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        // Read by OpenAL once, on its first use in this process.
        SDL_setenv("ALSOFT_DRIVERS", "null", 1);
        soundRefuseOutputs(!GetParam(), false);
        path = tempPath("long.ogg");
        // A tone that changes every 10 ms, so a spectrum shows where it was taken.
        ASSERT_TRUE(writeTestOgg(path, 4.0, 44100, 1, [](long i) {
            return sine(i, (i / 441) % 2 ? 3000 : 500, 44100);
        }));
        testing::internal::CaptureStderr();
        const bool opened = soundInit(SoundOutput::Device);
        notice = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(opened) << notice;
        stream = soundStreamFromFile(path.c_str());
        ASSERT_NE(stream, 0u);
    }
    void TearDown() override {
        soundStop();
        soundFree();
        soundRefuseOutputs(false, false);
        soundSetExtraLatency(0.0);
        std::filesystem::remove(path);
    }
    double seconds() { return soundBytesToSeconds(stream, soundPosition(stream)); }

    std::string path;
    std::string notice;
    SoundHandle stream = 0;
};

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

} // namespace

TEST_P(RealTimeOutput, HeardPositionMovesWithTheWallClock) {
    if (GetParam()) {
        EXPECT_STRNE(soundOutputName(), "silent");
    } else {
        EXPECT_NE(notice.find("playing silently"), std::string::npos) << notice;
    }
    soundStart();
    soundPlay(stream);
    const auto played = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let the output settle
    double lastPos = seconds();
    auto lastWall = Clock::now();
    const double startPos = lastPos;
    const auto startWall = lastWall;
    std::vector<double> deviations;
    for (int frame = 0; frame < 90; ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        const double pos = seconds();
        const auto wall = Clock::now();
        const double wallStep = std::chrono::duration<double>(wall - lastWall).count();
        ASSERT_GE(pos, lastPos) << "frame " << frame;
        deviations.push_back(std::fabs((pos - lastPos) - wallStep));
        lastPos = pos;
        lastWall = wall;
    }
    // A loaded machine may stop the thread between the two readings of a frame, which
    // skews that step and the next whatever the clock does; most steps are not hit. A clock
    // that moves in the output's periods (10 ms or more) or corrects by more than 1 ms a
    // reading fails the median as surely as the worst step.
    std::sort(deviations.begin(), deviations.end());
    const double median = deviations[deviations.size() / 2];
    const double worst = deviations.back();
    EXPECT_LT(median, 0.001) << "median deviation of a frame step from the wall clock";
    RecordProperty("median_step_deviation_us", static_cast<int>(median * 1e6));
    const double wallTotal = std::chrono::duration<double>(lastWall - startWall).count();
    EXPECT_NEAR(lastPos - startPos, wallTotal, 0.03);
    // What the output still holds is not heard yet: the clock trails the time since play
    // by the latency it reports (the null device's mixing periods give or take).
    const double latency = soundReportedLatency();
    if (GetParam()) {
        EXPECT_GT(latency, 0.005);
    }
    EXPECT_NEAR(since(played) - seconds(), latency, 0.03) << "reported latency " << latency;
    std::printf("%s: frame-step deviation median %.3f ms, worst %.3f ms, reported latency "
                "%.1f ms\n",
                soundOutputName(), median * 1e3, worst * 1e3, latency * 1e3);

    // The viewer's correction comes on top: the clock stands until it is heard again, then
    // trails by 0.25 s more than it did (measured against its own lag just before, so the
    // null device's late mixing, 30 ms once under the sanitizers, is not counted twice).
    const double lagBefore = since(played) - seconds();
    soundSetExtraLatency(0.25);
    const double before = seconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(seconds(), before);
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_NEAR(since(played) - seconds() - lagBefore, 0.25, 0.03);
}

TEST_P(RealTimeOutput, SeeksAreExactAndPausesStandStill) {
    soundStart();
    soundPlay(stream);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A seek lands exactly and holds there while the old audio plays out, then goes on.
    soundSetPosition(stream, 44100 * 2);
    const auto sought = Clock::now();
    EXPECT_EQ(soundPosition(stream), 44100 * 2);
    EXPECT_GE(soundPosition(stream), 44100 * 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const double heard = seconds();
    EXPECT_NEAR(heard, 1.0 + since(sought) - std::max(0.0, soundReportedLatency()), 0.04);

    soundPause(true);
    const double paused = seconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(seconds(), paused);
    soundPause(false);
    double last = paused;
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        const double now = seconds();
        ASSERT_GE(now, last);
        last = now;
    }
    EXPECT_GT(last, paused + 0.1) << "playing again after the pause";

    // Seeking to the last 0.2 s plays out to the end, where the position stays; a seek
    // back plays again.
    soundSetPosition(stream, (soundSampleCount(stream) - 8820) * 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(soundPosition(stream), soundSampleCount(stream) * 2);
    soundSetPosition(stream, 44100 * 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_GT(seconds(), 1.1);
}

// The beat test's spectrum is taken at the sample the frame's music time came from.
TEST_P(RealTimeOutput, SpectrumIsTakenAtTheFramesHeardSample) {
    soundStart();
    soundPlay(stream);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int frame = 0; frame < 5; ++frame) {
        const int64_t sample = soundPosition(stream) / 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(37)); // the frame draws
        float bins[kSpectrumBins];
        ASSERT_TRUE(soundSpectrum(stream, bins));
        ASSERT_GE(sample, kSpectrumSize);
        float expected[kSpectrumBins];
        magnitudeSpectrum(soundSamples(stream) + sample - kSpectrumSize, expected);
        for (int k = 0; k < kSpectrumBins; ++k)
            ASSERT_EQ(bins[k], expected[k]) << "frame " << frame << " bin " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(RealTimeClock, RealTimeOutput, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Device" : "Silent"; });
