// Measures the show's heard clock against a recording of what the sound server played.
//   heard_clock_probe record RAW ARRIVALS < s16le mono stream
//     copies the stream to RAW and writes, for every chunk that arrives, a line
//     "CLOCK_MONOTONIC seconds, bytes received so far" to ARRIVALS.
//   heard_clock_probe check MUSIC RAW ARRIVALS CLOCK_LOG FROM TO TOLERANCE_MS
//     aligns the recording with the decoded music (cross-correlation, one lag per second,
//     so an underrun cannot skew the rest) and compares the clock log's music times with
//     the music heard at the same instants over music times FROM to TO. Prints the median
//     error; fails when it exceeds the tolerance.
#include "audio/sound_system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double monotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int record(const char* rawPath, const char* arrivalsPath) {
    FILE* raw = std::fopen(rawPath, "wb");
    FILE* arrivals = std::fopen(arrivalsPath, "w");
    if (!raw || !arrivals) {
        std::perror("heard_clock_probe: record");
        return 2;
    }
    std::vector<char> chunk(4096);
    long long total = 0;
    for (;;) {
        const ssize_t n = read(0, chunk.data(), chunk.size());
        if (n <= 0)
            break;
        const double now = monotonicSeconds();
        std::fwrite(chunk.data(), 1, static_cast<size_t>(n), raw);
        total += n;
        std::fprintf(arrivals, "%.6f %lld\n", now, total);
    }
    std::fclose(raw);
    std::fclose(arrivals);
    return 0;
}

struct Arrival {
    double time;
    double samples; // received by `time`
};

double median(std::vector<double> v) {
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// The recording's sample being played at `t`, from the arrivals within 0.2 s of it.
double recordedSampleAt(const std::vector<Arrival>& arrivals, double t, double rate) {
    std::vector<double> estimates;
    for (const Arrival& a : arrivals)
        if (std::fabs(a.time - t) <= 0.2)
            estimates.push_back(a.samples + (t - a.time) * rate);
    return median(estimates);
}

// Normalised correlation of a second the recording and the music agree on.
constexpr double kGoodAlignment = 0.9;
// A frame step further than this from the wall clock's step, seconds.
constexpr double kGlitchSeconds = 0.005;

struct Row {
    double monotonic;
    double music;
};

int check(char** argv) {
    const char* musicPath = argv[0];
    const double from = std::atof(argv[4]);
    const double to = std::atof(argv[5]);
    const double tolerance = std::atof(argv[6]) / 1000.0;

    soundInit(SoundOutput::Offline);
    const SoundHandle stream = soundStreamFromFile(musicPath);
    if (!stream)
        return 2;
    const double rate = soundSampleRate(stream);
    const int16_t* music = soundSamples(stream);
    const long musicCount = static_cast<long>(soundSampleCount(stream));

    std::vector<int16_t> rec;
    if (FILE* f = std::fopen(argv[1], "rb")) {
        int16_t buf[4096];
        size_t n = 0;
        while ((n = std::fread(buf, 2, 4096, f)) > 0)
            rec.insert(rec.end(), buf, buf + n);
        std::fclose(f);
    }
    std::vector<Arrival> arrivals;
    if (FILE* f = std::fopen(argv[2], "r")) {
        double t = 0;
        long long bytes = 0;
        while (std::fscanf(f, "%lf %lld", &t, &bytes) == 2)
            arrivals.push_back({t, static_cast<double>(bytes / 2)});
        std::fclose(f);
    }
    std::vector<Row> rows;
    if (FILE* f = std::fopen(argv[3], "r")) {
        char header[64] = {};
        if (std::fgets(header, sizeof header, f) &&
            std::string(header) == "monotonic_s,music_s\n") {
            Row r{};
            while (std::fscanf(f, "%lf,%lf", &r.monotonic, &r.music) == 2)
                if (r.music >= from && r.music <= to)
                    rows.push_back(r);
        }
        std::fclose(f);
    }
    if (rec.empty() || arrivals.empty() || rows.size() < 20) {
        std::fprintf(stderr,
                     "heard_clock_probe: too little to compare: %zu recorded samples, %zu "
                     "arrivals, %zu clock rows in %.1f-%.1f s\n",
                     rec.size(), arrivals.size(), rows.size(), from, to);
        return 1;
    }

    // A frame step far from the wall clock's is a glitch: the output ran dry on a busy
    // machine (the clock then rightly stands still) or the show stalled. The second after
    // one is the clock finding its feet again, not its steady error: it is left out.
    double worstStep = 0.0;
    std::vector<double> glitches; // monotonic seconds
    for (size_t i = 1; i < rows.size(); ++i) {
        const double deviation = std::fabs((rows[i].music - rows[i - 1].music) -
                                           (rows[i].monotonic - rows[i - 1].monotonic));
        worstStep = std::max(worstStep, deviation);
        if (deviation > kGlitchSeconds)
            glitches.push_back(rows[i].monotonic);
    }
    const auto afterGlitch = [&](double t) {
        for (double g : glitches)
            if (t >= g - 0.1 && t < g + 1.0)
                return true;
        return false;
    };
    size_t leftOut = 0;

    const long half = static_cast<long>(rate / 8);   // 0.25 s of recording per alignment
    const long search = static_cast<long>(rate / 6); // lags tried either side of the clock's
    std::vector<double> errors;
    double worstQuality = 1.0;
    int goodWindows = 0;
    int weakWindows = 0;
    for (double second = from; second < to; second += 1.0) {
        std::vector<Row> window;
        for (const Row& r : rows)
            if (r.music >= second && r.music < second + 1.0)
                window.push_back(r);
        if (window.empty())
            continue;
        const Row& mid = window[window.size() / 2];
        const double centre = recordedSampleAt(arrivals, mid.monotonic, rate);
        const auto r0 = static_cast<long>(centre) - half;
        const long guess = static_cast<long>(mid.music * rate) - static_cast<long>(centre);
        if (std::isnan(centre) || r0 < 0 || r0 + 2 * half > static_cast<long>(rec.size()) ||
            r0 + guess - search < 0 || r0 + guess + search + 2 * half > musicCount) {
            std::fprintf(stderr, "heard_clock_probe: the recording does not cover %.0f s\n",
                         second);
            return 1;
        }
        double recEnergy = 0.0;
        for (long j = 0; j < 2 * half; ++j)
            recEnergy += static_cast<double>(rec[r0 + j]) * rec[r0 + j];
        double best = -1.0;
        long bestLag = guess;
        for (long lag = guess - search; lag <= guess + search; ++lag) {
            const int16_t* m = music + r0 + lag;
            const int16_t* r = rec.data() + r0;
            double dot = 0.0;
            double energy = 0.0;
            for (long j = 0; j < 2 * half; ++j) {
                dot += static_cast<double>(r[j]) * m[j];
                energy += static_cast<double>(m[j]) * m[j];
            }
            const double quality = dot / std::sqrt(recEnergy * energy + 1e-9);
            if (quality > best) {
                best = quality;
                bestLag = lag;
            }
        }
        if (best < kGoodAlignment) {
            // A glitch (an underrun, a starved recorder) in this second: leave it out.
            ++weakWindows;
            worstQuality = std::min(worstQuality, best);
            continue;
        }
        ++goodWindows;
        for (const Row& r : window) {
            if (afterGlitch(r.monotonic)) {
                ++leftOut;
                continue;
            }
            const double heard = (recordedSampleAt(arrivals, r.monotonic, rate) + bestLag) / rate;
            errors.push_back(r.music - heard);
        }
    }
    const double offset = median(errors);
    std::printf("heard clock: median (clock - heard) %+.2f ms over %zu frames of music %.1f-%.1f "
                "s (5th-95th percentile %+.2f to %+.2f ms); worst frame-step deviation %.2f "
                "ms; %d of %d seconds aligned (weakest left out: %.2f); %zu glitches, %zu "
                "frames after them left out\n",
                offset * 1000.0, errors.size(), from, to, percentile(errors, 0.05) * 1000.0,
                percentile(errors, 0.95) * 1000.0, worstStep * 1000.0, goodWindows,
                goodWindows + weakWindows, worstQuality, glitches.size(), leftOut);
    soundFree();
    if (goodWindows * 2 < goodWindows + weakWindows || goodWindows < 5 ||
        errors.size() < rows.size() / 3) {
        std::fprintf(stderr, "heard_clock_probe: the recording does not match the music\n");
        return 1;
    }
    return std::fabs(offset) <= tolerance ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "record" && argc == 4)
        return record(argv[2], argv[3]);
    if (mode == "check" && argc == 9)
        return check(argv + 2);
    std::fprintf(stderr, "usage: heard_clock_probe record RAW ARRIVALS\n"
                         "       heard_clock_probe check MUSIC RAW ARRIVALS CLOCK_LOG FROM TO "
                         "TOLERANCE_MS\n");
    return 2;
}
