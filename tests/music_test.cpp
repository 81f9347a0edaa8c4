#include "audio/music.h"
#include "audio/sound_system.h"
#include "audio/spectrum.h"
#include "support/ogg_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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
    const float marks[] = {12.184f, 25.611f, 39.032f, 52.464f,  79.317f,
                           106.171f, 133.02f, 159.87f, 173.302f, 186.72f};
    const float sought[] = {8.184f,  21.611f, 35.032f,  48.464f,  75.317f,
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

// Real-time playback on SDL's silent driver: the heard position moves with the wall
// clock, smoothly, never backwards.
TEST(RealTimeClock, PlaybackIsSmoothAndMonotonic) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string path = tempPath("long.ogg");
    ASSERT_TRUE(writeTestOgg(path, 4.0, 44100, 1, [](long i) { return sine(i, 220, 44100); }));
    ASSERT_TRUE(soundInit(SoundOutput::Device));
    const SoundHandle stream = soundStreamFromFile(path.c_str());
    ASSERT_NE(stream, 0u);
    soundStart();
    soundPlay(stream);

    using Clock = std::chrono::steady_clock;
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let the device settle
    double lastPos = soundBytesToSeconds(stream, soundPosition(stream));
    auto lastWall = Clock::now();
    const double startPos = lastPos;
    const auto startWall = lastWall;
    double worst = 0.0;
    for (int frame = 0; frame < 90; ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        const double pos = soundBytesToSeconds(stream, soundPosition(stream));
        const auto wall = Clock::now();
        const double wallStep = std::chrono::duration<double>(wall - lastWall).count();
        ASSERT_GE(pos, lastPos) << "frame " << frame;
        worst = std::max(worst, std::fabs((pos - lastPos) - wallStep));
        lastPos = pos;
        lastWall = wall;
    }
    EXPECT_LT(worst, 0.003) << "largest deviation of a frame step from the wall clock";
    RecordProperty("worst_step_deviation_us", static_cast<int>(worst * 1e6));
    const double wallTotal = std::chrono::duration<double>(lastWall - startWall).count();
    EXPECT_NEAR(lastPos - startPos, wallTotal, 0.03);

    // A seek lands exactly, then playback goes on from there.
    soundSetPosition(stream, 44100 * 2);
    EXPECT_EQ(soundPosition(stream), 44100 * 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double after = soundBytesToSeconds(stream, soundPosition(stream));
    EXPECT_GT(after, 1.05);
    EXPECT_LT(after, 1.4);
    soundStop();
    soundFree();
    std::filesystem::remove(path);
}
