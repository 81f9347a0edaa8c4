// Compares chosen frames of a whole-show capture with the stored golden frames, or stores
// them anew. The list is GOLDEN_DIR/frames.txt, one "INDEX NAME" a line ('#' starts a
// comment): frame INDEX of the capture is GOLDEN_DIR/NAME.png.
//   golden_compare check CAPTURE_DIR GOLDEN_DIR OUT_DIR   exit 1 when a frame is off
//   golden_compare update CAPTURE_DIR GOLDEN_DIR
// A failing frame is written to OUT_DIR as NAME-actual.png and NAME-diff.png (the
// difference, four times brighter).
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The plain and the sanitizer builds draw these frames byte for byte alike on Mesa's
// software renderer; what may differ elsewhere is llvmpipe's arithmetic on another processor
// (its vector width), a level or two of a channel, and now and then an edge pixel more. A
// changed blend, colour, texture or state left over from an earlier scene moves whole
// surfaces by far more. So a pixel counts as changed when a channel moves by more than
// kChannelSlack, and a frame fails when more than kChangedShare of its pixels changed, or
// when its mean difference exceeds kMeanSlack.
constexpr int kChannelSlack = 8;         // of 255
constexpr double kChangedShare = 0.0005; // 0.05 % of the pixels (38 of 320 x 240)
constexpr double kMeanSlack = 0.5;       // mean absolute difference per channel, of 255

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

bool readPng(const std::string& path, Picture& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        std::fprintf(stderr, "golden: %s: %s\n", path.c_str(), image.message);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "golden: %s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

bool writePng(const std::string& path, const Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "golden: cannot write %s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

struct Entry {
    long index;
    std::string name;
};

bool readList(const std::string& path, std::vector<Entry>& entries) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "golden: cannot read %s\n", path.c_str());
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        Entry e;
        if (fields >> e.index >> e.name)
            entries.push_back(e);
        else if (line.find_first_not_of(" \t\r") != std::string::npos) {
            std::fprintf(stderr, "golden: %s: cannot read the line '%s'\n", path.c_str(),
                         line.c_str());
            return false;
        }
    }
    if (entries.empty())
        std::fprintf(stderr, "golden: %s lists no frame\n", path.c_str());
    return !entries.empty();
}

std::string captured(const std::string& dir, long index) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06ld.png", index);
    return dir + name;
}

// Share of pixels that are not the picture's most common colour: a black or one-colour
// frame is a broken capture, not a picture to keep.
double shareOffCommonColour(const Picture& p) {
    std::vector<unsigned> colours(p.rgb.size() / 3);
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = p.rgb[3 * i] << 16 | p.rgb[3 * i + 1] << 8 | p.rgb[3 * i + 2];
    std::sort(colours.begin(), colours.end());
    size_t best = 0;
    for (size_t i = 0, j = 0; i < colours.size(); i = j) {
        while (j < colours.size() && colours[j] == colours[i])
            ++j;
        best = std::max(best, j - i);
    }
    return 1.0 - static_cast<double>(best) / static_cast<double>(colours.size());
}

int update(const std::string& captureDir, const std::string& goldenDir,
           const std::vector<Entry>& entries) {
    int failures = 0;
    for (const Entry& e : entries) {
        Picture p;
        if (!readPng(captured(captureDir, e.index), p)) {
            ++failures;
            continue;
        }
        if (shareOffCommonColour(p) < 0.05) {
            std::fprintf(stderr, "golden: frame %ld (%s) is almost one colour; not stored\n",
                         e.index, e.name.c_str());
            ++failures;
            continue;
        }
        failures += !writePng(goldenDir + "/" + e.name + ".png", p);
    }
    std::printf("golden: %zu frames stored in %s\n", entries.size() - failures, goldenDir.c_str());
    return failures ? 1 : 0;
}

int check(const std::string& captureDir, const std::string& goldenDir, const std::string& outDir,
          const std::vector<Entry>& entries, double changedShare) {
    int failures = 0;
    for (const Entry& e : entries) {
        Picture want, got;
        if (!readPng(goldenDir + "/" + e.name + ".png", want) ||
            !readPng(captured(captureDir, e.index), got)) {
            ++failures;
            continue;
        }
        if (want.width != got.width || want.height != got.height) {
            std::printf("FAIL %-28s %d x %d, golden %d x %d\n", e.name.c_str(), got.width,
                        got.height, want.width, want.height);
            ++failures;
            continue;
        }
        const size_t pixels = want.rgb.size() / 3;
        size_t changed = 0;
        int largest = 0;
        double sum = 0.0;
        Picture diff = got;
        for (size_t i = 0; i < pixels; ++i) {
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(want.rgb[3 * i + c]) - int(got.rgb[3 * i + c]));
                worst = std::max(worst, d);
                sum += d;
                diff.rgb[3 * i + c] = static_cast<unsigned char>(std::min(255, 4 * d));
            }
            changed += worst > kChannelSlack;
            largest = std::max(largest, worst);
        }
        const double share = static_cast<double>(changed) / static_cast<double>(pixels);
        const double mean = sum / static_cast<double>(3 * pixels);
        const bool ok = share <= changedShare && mean <= kMeanSlack;
        std::printf("%s %-28s changed %6.3f %%, mean %.3f, largest %d\n", ok ? "ok  " : "FAIL",
                    e.name.c_str(), 100.0 * share, mean, largest);
        if (!ok) {
            ++failures;
            writePng(outDir + "/" + e.name + "-actual.png", got);
            writePng(outDir + "/" + e.name + "-diff.png", diff);
        }
    }
    if (failures)
        std::printf("golden: %d of %zu frames differ (allowed: %.2f %% of pixels off by more "
                    "than %d, mean %.2f); the frames are in %s. After an intended change, "
                    "`make golden` stores the new ones.\n",
                    failures, entries.size(), 100.0 * changedShare, kChannelSlack, kMeanSlack,
                    outDir.c_str());
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "check" && (argc == 5 || argc == 6)) || (mode == "update" && argc == 4))) {
        std::fprintf(stderr, "usage: golden_compare check CAPTURE_DIR GOLDEN_DIR OUT_DIR "
                             "[CHANGED_PERCENT]\n"
                             "       golden_compare update CAPTURE_DIR GOLDEN_DIR\n");
        return 2;
    }
    std::vector<Entry> entries;
    if (!readList(std::string(argv[3]) + "/frames.txt", entries))
        return 2;
    return mode == "update" ? update(argv[2], argv[3], entries)
                            : check(argv[2], argv[3], argv[4], entries,
                                    argc == 6 ? std::atof(argv[5]) / 100.0 : kChangedShare);
}
