// The generated music and module in datas/: length, level, sections on the show's marks,
// and the beat test (bins 1 and 3 of the show's spectrum above 0.225) true on the kicks
// and quiet elsewhere.
#include "audio/schedule.h"
#include "audio/spectrum.h"
#include "support/peak_memory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* kStreamPath = "datas/Raz_udiv00ev_-_zavudoze.ogg";
constexpr const char* kModulePath = "datas/VOVEDEVA.XM";
constexpr int kRate = 44100;
constexpr double kFps = 60.0;
constexpr float kBeatThreshold = 0.225f;

// The show's marks and the bar of the music each one opens (32 beats apart, or 64).
constexpr const auto& kMarks = kMusicMarks;
constexpr int kMarkBars[kMusicMarkCount] = {8, 16, 24, 32, 48, 64, 80, 96, 104, 112, 120};

// Sections of the piece in bars; the intro begins at time 0, the coda runs to the end.
struct Part {
    const char* name;
    int firstBar, endBar;
    bool kick;
};
constexpr Part kParts[] = {
    {"intro", 0, 8, false},      {"beat", 8, 16, true},      {"groove", 16, 24, true},
    {"call", 24, 32, true},      {"theme", 32, 48, true},    {"credits", 48, 60, true},
    {"lift", 60, 64, false},     {"flash", 64, 68, false},   {"drop", 68, 80, true},
    {"pool", 80, 96, true},      {"tunnel", 96, 100, true},  {"lift2", 100, 104, false},
    {"flash2", 104, 108, false}, {"return", 108, 112, true}, {"climax", 112, 120, true},
    {"outro", 120, 128, true},   {"coda", 128, 1000, false},
};

struct BarGrid {
    double barZero = 0.0, barLength = 0.0;
    double at(double bar) const { return barZero + bar * barLength; }
};

// Straight line through (bar, mark) by least squares.
BarGrid gridFromMarks() {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const int n = static_cast<int>(std::size(kMarks));
    for (int i = 0; i < n; ++i) {
        sx += kMarkBars[i];
        sy += kMarks[i];
        sxx += double(kMarkBars[i]) * kMarkBars[i];
        sxy += kMarkBars[i] * kMarks[i];
    }
    BarGrid g;
    g.barLength = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    g.barZero = (sy - g.barLength * sx) / n;
    return g;
}

struct Decoded {
    bool ok = false;
    int channels = 0;
    long rate = 0;
    std::vector<float> mono;
    float peak = 0.0f;
    long clipped = 0; // samples at or beyond full scale
};

Decoded decode(const char* path) {
    Decoded d;
    OggVorbis_File vf;
    if (ov_fopen(path, &vf) != 0)
        return d;
    const vorbis_info* vi = ov_info(&vf, -1);
    d.channels = vi->channels;
    d.rate = vi->rate;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n < 0) {
            ov_clear(&vf);
            return d;
        }
        if (n == 0)
            break;
        for (long i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (int c = 0; c < d.channels; ++c) {
                const float v = pcm[c][i];
                d.peak = std::max(d.peak, std::fabs(v));
                if (std::fabs(v) >= 1.0f)
                    ++d.clipped;
                sum += v;
            }
            d.mono.push_back(sum / d.channels);
        }
    }
    ov_clear(&vf);
    d.ok = true;
    return d;
}

// The show's beat test on the 1024 samples ending at `seconds`.
bool beatAt(const std::vector<float>& mono, double seconds) {
    const long end = std::lround(seconds * kRate);
    if (end < kSpectrumSize || end > static_cast<long>(mono.size()))
        return false;
    float bins[kSpectrumBins];
    magnitudeSpectrum(mono.data() + end - kSpectrumSize, bins);
    return bins[1] > kBeatThreshold && bins[3] > kBeatThreshold;
}

// Onset of a low, loud hit near `around`: where the 200 Hz low-passed envelope first rises a
// third of the way from what came before to the hit's peak.
double lowOnset(const std::vector<float>& mono, double around) {
    const long from = std::lround((around - 0.08) * kRate),
               to = std::lround((around + 0.08) * kRate);
    // Two one-pole low-passes, run forward and then backward so the edge is not delayed.
    std::vector<float> y(mono.begin() + from, mono.begin() + to);
    const float a = 1.0f - std::exp(-2.0f * 3.14159265f * 200.0f / kRate);
    for (int pass = 0; pass < 2; ++pass) {
        float s = 0.0f;
        for (float& v : y)
            v = s += a * (v - s);
        s = 0.0f;
        for (auto it = y.rbegin(); it != y.rend(); ++it)
            *it = s += a * (*it - s);
    }
    const long window = kRate * 3 / 1000; // envelope: max |y| over the last 3 ms
    std::vector<float> env(y.size(), 0.0f);
    for (size_t i = 0; i < y.size(); ++i)
        for (long j = 0; j < window && j <= static_cast<long>(i); ++j)
            env[i] = std::max(env[i], std::fabs(y[i - j]));
    const size_t mid = y.size() / 2, early = mid - kRate * 30 / 1000;
    const float before =
        *std::max_element(env.begin() + early - kRate * 30 / 1000, env.begin() + early);
    const float peak = *std::max_element(env.begin() + early, env.end());
    const float level = before + (peak - before) / 3.0f;
    for (size_t i = early; i < env.size(); ++i)
        if (env[i] >= level)
            return (from + static_cast<double>(i) - window / 2.0) / kRate;
    return -1.0;
}

class MusicStream : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { stream = new Decoded(decode(kStreamPath)); }
    static void TearDownTestSuite() {
        delete stream;
        stream = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(stream->ok) << kStreamPath
                                << " missing or unreadable: build the `assets` target";
    }
    static Decoded* stream;
};

Decoded* MusicStream::stream = nullptr;

TEST_F(MusicStream, IsStereo44100AndTheRightLength) {
    EXPECT_EQ(stream->rate, kRate);
    EXPECT_EQ(stream->channels, 2);
    const double seconds = static_cast<double>(stream->mono.size()) / kRate;
    EXPECT_GE(seconds, 225.0);
    EXPECT_LE(seconds, 235.0);
}

TEST_F(MusicStream, PeaksBelowFullScaleWithoutClipping) {
    EXPECT_LT(20.0 * std::log10(stream->peak), -0.3);
    EXPECT_EQ(stream->clipped, 0);
}

TEST_F(MusicStream, GridThroughTheMarksMissesNoneByMoreThan10Ms) {
    const BarGrid g = gridFromMarks();
    EXPECT_NEAR(60.0 / (g.barLength / 4.0), 143.0, 0.5);
    for (size_t i = 0; i < std::size(kMarks); ++i)
        EXPECT_NEAR(g.at(kMarkBars[i]), kMarks[i], 0.010) << "bar " << kMarkBars[i];
}

TEST_F(MusicStream, SectionsWithAKickStartWithOneOnTheirMark) {
    for (size_t i = 0; i < std::size(kMarks); ++i) {
        const bool kick = std::any_of(std::begin(kParts), std::end(kParts), [&](const Part& p) {
            return p.firstBar == kMarkBars[i] && p.kick;
        });
        if (!kick)
            continue; // the two flashes fall inside breakdowns
        const double onset = lowOnset(stream->mono, kMarks[i]);
        std::printf("  mark %7.3f s: kick at %+.1f ms\n", kMarks[i], 1000.0 * (onset - kMarks[i]));
        EXPECT_NEAR(onset, kMarks[i], 0.010) << "mark " << kMarks[i];
    }
}

TEST_F(MusicStream, BeatTestFollowsTheKicks) {
    const BarGrid g = gridFromMarks();
    const double length = static_cast<double>(stream->mono.size()) / kRate;
    for (const Part& part : kParts) {
        const double start = std::max(0.0, g.at(part.firstBar));
        const double end = std::min(length, g.at(part.endBar));
        int frames = 0, trueFrames = 0;
        for (long f = std::lround(std::ceil(start * kFps)); f / kFps < end; ++f) {
            ++frames;
            trueFrames += beatAt(stream->mono, f / kFps);
        }
        const double share = frames ? double(trueFrames) / frames : 0.0;
        int kicks = 0, caught = 0;
        if (part.kick) {
            // A kick on every beat; caught when a frame within ~6 frames after it tests true.
            for (int beat = part.firstBar * 4; beat < part.endBar * 4; ++beat) {
                const double at = g.at(beat / 4.0);
                ++kicks;
                bool hit = false;
                for (long f = std::lround(std::ceil(at * kFps)); f / kFps <= at + 0.1 && !hit; ++f)
                    hit = beatAt(stream->mono, f / kFps);
                caught += hit;
            }
        }
        std::printf("  %-8s %7.3f-%7.3f s  kicks %3d/%3d  true frames %5.1f %%\n", part.name, start,
                    end, caught, kicks, 100.0 * share);
        if (part.kick) {
            EXPECT_GE(caught, 0.9 * kicks) << part.name;
            EXPECT_LE(share, 0.40) << part.name;
        } else {
            EXPECT_LE(share, 0.05) << part.name;
        }
    }
}

struct XmpContext {
    xmp_context ctx = xmp_create_context();
    ~XmpContext() { xmp_free_context(ctx); }
};

TEST(MusicModule, LoadsWithLibxmp) {
    XmpContext xmp;
    ASSERT_EQ(xmp_load_module(xmp.ctx, const_cast<char*>(kModulePath)), 0) << kModulePath;
    xmp_module_info info;
    xmp_get_module_info(xmp.ctx, &info);
    EXPECT_THAT(info.mod->type, ::testing::EndsWith("XM 1.04"));
    EXPECT_GE(info.mod->chn, 8);
    EXPECT_GE(info.mod->pat, 4);
    EXPECT_GE(info.mod->ins, 4);
    // Plays: a second of rendering gives sound.
    ASSERT_EQ(xmp_start_player(xmp.ctx, 44100, 0), 0);
    std::vector<int16_t> pcm(44100 * 2);
    long energy = 0;
    for (int chunk = 0; chunk < 8; ++chunk) {
        ASSERT_EQ(xmp_play_buffer(xmp.ctx, pcm.data(), static_cast<int>(pcm.size() * 2), 0), 0);
        for (int16_t v : pcm)
            energy += std::abs(v) > 1000;
    }
    EXPECT_GT(energy, 1000);
    xmp_end_player(xmp.ctx);
    xmp_release_module(xmp.ctx);
}

TEST(MusicModule, TruncatedCopyDoesNotLoad) {
    std::ifstream in(kModulePath, std::ios::binary);
    ASSERT_TRUE(in) << kModulePath;
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 400u);
    auto u32 = [&](size_t at) {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
    };
    // The first pattern follows the header (60 bytes, then its own size); its packed data
    // follows its 9-byte header.
    const size_t firstPattern = 60 + u32(60);
    const size_t packed = bytes[firstPattern + 7] | bytes[firstPattern + 8] << 8;
    ASSERT_LT(firstPattern + 9 + packed, bytes.size());
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zavudoze_xm_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // libxmp forgives sample data that ends early, so cut where a module cannot do without:
    // inside the header, and inside the pattern data.
    for (size_t keep : {size_t{60}, firstPattern - 100, firstPattern + 9 + packed / 2}) {
        const std::filesystem::path cut = dir / "cut.xm";
        std::ofstream(cut, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(keep));
        XmpContext xmp;
        EXPECT_LT(xmp_load_module(xmp.ctx, cut.string().data()), 0) << keep << " bytes";
    }
    std::filesystem::remove_all(dir);
}

// The module's first sample claiming 256 MB and 2 GB in a file of 94 kB: libxmp takes what
// the file holds or refuses the module, and either way costs what the file holds. The show
// sizes nothing of the module itself; this keeps the library it relies on to its word.
TEST(MusicModule, ClaimedSampleLengthsCostWhatTheFileHolds) {
    std::ifstream in(kModulePath, std::ios::binary);
    ASSERT_TRUE(in) << kModulePath;
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    auto u16 = [&](size_t at) { return size_t(bytes[at] | bytes[at + 1] << 8); };
    auto u32 = [&](size_t at) { return size_t(u16(at) | u16(at + 2) << 16); };
    // Past the patterns (a header of its own length, then its packed data) to the first
    // instrument with samples; its sample headers follow its own header.
    size_t at = 60 + u32(60);
    for (size_t pattern = 0, patterns = u16(70); pattern < patterns; ++pattern)
        at += u32(at) + u16(at + 7);
    size_t firstSample = 0;
    for (size_t instrument = 0, count = u16(72); instrument < count && !firstSample; ++instrument) {
        ASSERT_LT(at + 33, bytes.size());
        const size_t samples = u16(at + 27);
        if (samples == 0) {
            at += u32(at);
            continue;
        }
        firstSample = at + u32(at);
    }
    ASSERT_GT(firstSample, 0u);
    ASSERT_GT(u32(firstSample), 0u) << "the first sample has data";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zavudoze_xm_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (uint32_t claim : {0x0FFFFFF0u, 0x7FFFFFF0u}) {
        std::vector<unsigned char> inflated = bytes;
        for (int k = 0; k < 4; ++k)
            inflated[firstSample + k] = static_cast<unsigned char>(claim >> (8 * k));
        const std::filesystem::path file = dir / "inflated.xm";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(inflated.data()),
                   static_cast<std::streamsize>(inflated.size()));
        XmpContext xmp;
        const PeakResidentGrowth growth;
        std::string name = file.string();
        const int result = xmp_load_module(xmp.ctx, name.data());
        const long growthKb = growth.kb();
        if (PeakResidentGrowth::available()) {
            ASSERT_GE(growthKb, 0);
            EXPECT_LT(growthKb, 16 * 1024) << "claim " << claim << ", load " << result;
        }
        if (result == 0) {
            xmp_module_info info;
            xmp_get_module_info(xmp.ctx, &info);
            EXPECT_LT(static_cast<size_t>(info.mod->xxs[0].len), bytes.size());
            xmp_release_module(xmp.ctx);
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace
