// The music is decoded on a thread while it plays: whatever reads samples ahead of the
// decode (a spectrum, a seek) must wait for them, and get what a whole decode gives.
#include "audio/sound_system.h"
#include "audio/spectrum.h"
#include "support/ogg_fixture.h"
#include "support/peak_memory.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

namespace {

// The Ogg page checksum: CRC-32, polynomial 0x04C11DB7, not reflected, starting at 0.
uint32_t oggCrc(const std::vector<uint8_t>& page) {
    uint32_t crc = 0;
    for (uint8_t byte : page) {
        crc ^= uint32_t{byte} << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// The file with the granule position of its last page (the length it declares) set to
// `granule`, the page's checksum made good again, so the file still reads as sound.
bool writeWithLastGranule(const std::string& from, const std::string& to, int64_t granule) {
    std::ifstream in(from, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    size_t last = std::string::npos;
    for (size_t at = 0; at + 27 <= bytes.size(); ++at)
        if (std::memcmp(&bytes[at], "OggS", 4) == 0)
            last = at;
    if (last == std::string::npos)
        return false;
    const size_t segments = bytes[last + 26];
    size_t size = 27 + segments;
    for (size_t k = 0; k < segments; ++k)
        size += bytes[last + 27 + k];
    if (last + size != bytes.size())
        return false;
    for (int k = 0; k < 8; ++k)
        bytes[last + 6 + k] = static_cast<uint8_t>(static_cast<uint64_t>(granule) >> (8 * k));
    std::fill_n(bytes.begin() + static_cast<long>(last) + 22, 4, uint8_t{0});
    const uint32_t crc =
        oggCrc(std::vector<uint8_t>(bytes.begin() + static_cast<long>(last), bytes.end()));
    for (int k = 0; k < 4; ++k)
        bytes[last + 22 + k] = static_cast<uint8_t>(crc >> (8 * k));
    std::ofstream out(to, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

// A file declaring 2^30 - 1 samples (6.8 hours) that holds 6 s: the length comes from the
// decode, and opening it costs what the music holds, not what it claims.
TEST_F(StreamedMusic, ALengthTheFileCannotHoldIsTakenFromTheDecode) {
    const std::string inflated = path + ".inflated.ogg";
    ASSERT_TRUE(writeWithLastGranule(path, inflated, (int64_t{1} << 30) - 1));
    ASSERT_TRUE(soundInit(SoundOutput::Offline));
    testing::internal::CaptureStderr();
    const PeakResidentGrowth growth;
    const SoundHandle stream = soundStreamFromFile(inflated.c_str());
    const long growthKb = growth.kb();
    const std::string err = testing::internal::GetCapturedStderr();
    std::filesystem::remove(inflated);
    ASSERT_NE(stream, 0u);
    if (PeakResidentGrowth::available()) {
        ASSERT_GE(growthKb, 0);
        EXPECT_LT(growthKb, 64 * 1024);
    }
    EXPECT_NE(err.find("declares 24347.9 s, more than it can hold"), std::string::npos) << err;
    // The real length, give or take the end the declared length used to trim.
    EXPECT_NEAR(static_cast<double>(soundSampleCount(stream)),
                static_cast<double>(reference.size()), 4096);
    const int16_t* s = soundSamples(stream);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(std::equal(reference.begin(), reference.end() - 4096, s));
}

// A long file, opened while its decode is slowed down: the buffer holds what has been
// decoded, not the length the file declares.
TEST_F(StreamedMusic, TheBufferGrowsWithTheDecode) {
    const std::string longer = path + ".long.ogg";
    ASSERT_TRUE(writeTestOgg(longer, 60.0, kRate, 1, [](long i) {
        return static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * 440.0 * i / kRate));
    }));
    soundSlowDecode(2000);
    ASSERT_TRUE(soundInit(SoundOutput::Offline));
    const PeakResidentGrowth growth;
    const SoundHandle stream = soundStreamFromFile(longer.c_str());
    const long growthKb = growth.kb();
    ASSERT_NE(stream, 0u);
    const long wholeKb = static_cast<long>(soundSampleCount(stream) * 2 / 1024);
    EXPECT_GT(wholeKb, 5000);
    if (PeakResidentGrowth::available()) {
        ASSERT_GE(growthKb, 0);
        EXPECT_LT(growthKb, wholeKb / 4) << "the whole music takes " << wholeKb << " kB";
    }
    soundSlowDecode(0);
    const PeakResidentGrowth decodeGrowth;
    float bins[kSpectrumBins];
    ASSERT_TRUE(soundSpectrumAt(stream, soundSampleCount(stream), bins)); // waits for it all
    EXPECT_LT(decodeGrowth.kb(), wholeKb * 5 / 4) << "growing holds the music once";
    soundFree(); // closes the file: Windows removes no open file
    std::filesystem::remove(longer);
}
