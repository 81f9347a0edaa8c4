// The music is decoded on a thread while it plays: whatever reads samples ahead of the
// decode (a spectrum, a seek) must wait for them, and get what a whole decode gives.
#include "audio/sound_system.h"
#include "audio/spectrum.h"
#include "support/ogg_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 44100;

class StreamedMusic : public ::testing::Test {
  protected:
    void SetUp() override {
        path = (std::filesystem::temp_directory_path() /
                ("zavudoze_" + std::to_string(::getpid()) + "_stream.ogg"))
                   .string();
        // A tone that changes every 10 ms, so every spectrum tells where it was taken.
        ASSERT_TRUE(writeTestOgg(path, 6.0, kRate, 1, [](long i) {
            const double hz = 300.0 + 250.0 * ((i / 441) % 7);
            return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * i / kRate));
        }));
        // The whole decode, read only after it has ended.
        ASSERT_TRUE(soundInit(SoundOutput::Offline));
        const SoundHandle whole = soundStreamFromFile(path.c_str());
        ASSERT_NE(whole, 0u);
        const int16_t* s = soundSamples(whole);
        reference.assign(s, s + soundSampleCount(whole));
        soundFree();
        // The tone is loud to the end: a reference cut short would show silence there.
        ASSERT_GT(reference.size(), size_t{5 * kRate});
        int peak = 0;
        for (size_t i = reference.size() - 4410; i < reference.size(); ++i)
            peak = std::max(peak, std::abs(static_cast<int>(reference[i])));
        ASSERT_GT(peak, 10000);
        // From here on the decode takes about a second for the file, far behind the reads.
        soundSlowDecode(400);
    }
    void TearDown() override {
        soundSlowDecode(0);
        soundStop();
        soundFree();
        soundRefuseOutputs(false, false);
        std::filesystem::remove(path);
    }
    void expectSpectrumOfReferenceAt(int64_t end, const float* bins) {
        float expected[kSpectrumBins];
        magnitudeSpectrum(reference.data() + end - kSpectrumSize, expected);
        for (int k = 0; k < kSpectrumBins; ++k)
            ASSERT_EQ(bins[k], expected[k]) << "bin " << k << " of the spectrum ending at " << end;
    }

    std::string path;
    std::vector<int16_t> reference;
};

} // namespace

TEST_F(StreamedMusic, ReadsAheadOfTheDecodeWaitForTheSamples) {
    ASSERT_TRUE(soundInit(SoundOutput::Offline));
    const SoundHandle stream = soundStreamFromFile(path.c_str());
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(soundSampleCount(stream), static_cast<int64_t>(reference.size()))
        << "the length is known before the decode ends";
    float bins[kSpectrumBins];
    const int64_t late = static_cast<int64_t>(reference.size()) - 3000;
    ASSERT_TRUE(soundSpectrumAt(stream, late, bins));
    expectSpectrumOfReferenceAt(late, bins);
    soundSetOfflinePosition(stream, 5.5);
    ASSERT_TRUE(soundSpectrum(stream, bins));
    expectSpectrumOfReferenceAt(static_cast<int64_t>(5.5 * kRate), bins);
    // Decoded in pieces, the samples are the whole decode's.
    const int16_t* s = soundSamples(stream);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), s));
}

// On the silent real-time output: a seek to a time not decoded yet lands on its sample and
// plays on from there, with the spectrum of what is heard.
TEST_F(StreamedMusic, ASeekAheadOfTheDecodeIsExactAndPlaysOn) {
    SDL_setenv("ALSOFT_DRIVERS", "null", 1);
    soundRefuseOutputs(true, false);
    testing::internal::CaptureStderr();
    const bool opened = soundInit(SoundOutput::Device);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened);
    const SoundHandle stream = soundStreamFromFile(path.c_str());
    ASSERT_NE(stream, 0u);
    soundStart();
    soundPlay(stream);
    soundSetPosition(stream, int64_t{5 * kRate} * 2);
    EXPECT_EQ(soundPosition(stream), int64_t{5 * kRate} * 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const int64_t heard = soundPosition(stream) / 2;
    EXPECT_GT(heard, 5 * kRate) << "playing on from the seek";
    EXPECT_LT(heard, int64_t{5 * kRate} + 2 * kRate);
    float bins[kSpectrumBins];
    ASSERT_TRUE(soundSpectrum(stream, bins));
    expectSpectrumOfReferenceAt(heard, bins);
}
