// Measures the show's heard clock against a recording of what the sound server played.
//   heard_clock_probe record RAW ARRIVALS [monotonic|raw] < s16le mono stream
//     copies the stream to RAW and writes, for every chunk that arrives, a line
//     "seconds, bytes received so far" to ARRIVALS, the seconds on the clock the show's
//     clock log uses: CLOCK_MONOTONIC (the default), or CLOCK_MONOTONIC_RAW, which wine's
//     QueryPerformanceCounter reads (the two part by tens of ppm after NTP's corrections).
//   heard_clock_probe check MUSIC RAW ARRIVALS CLOCK_LOG FROM TO TOLERANCE_MS
//     aligns the recording with the decoded music (cross-correlation, one lag per second,
//     so an underrun cannot skew the rest) and compares the clock log's music times with
//     the music heard at the same instants over music times FROM to TO. Prints the median
//     error; fails when it exceeds the tolerance.
//   heard_clock_probe seeks MUSIC RAW ARRIVALS CLOCK_LOG AFTER_S TOLERANCE_MS COUNT
//     finds the seeks in the clock log (a jump of the music time against the wall clock)
//     and, AFTER_S seconds after each, what the recording heard: searched near where the
//     music would be had the seek moved it and near where it would be had it not. Fails
//     unless there are COUNT seeks and each time the music heard is the one sought (near the
//     time sought plus the seconds since, and the clock log within the tolerance of it over
//     the second that follows: median).
//   heard_clock_probe dropouts MUSIC RAW ARRIVALS CLOCK_LOG FROM_S
//     follows the recording against the music, block by block, from music time FROM_S to
//     the end of the clock log, and lists every place where what was heard is not the
//     music: a stretch of silence or noise, or a jump (the music heard later or earlier
//     than before). Blocks too quiet to tell are skipped. Prints the count; fails only when
//     the recording cannot be aligned with the music at all.
//   heard_clock_probe dropouts-selftest MUSIC
//     the same finder on a recording made from the music with faults planted (below).
#include "audio/sound_system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

double monotonicSeconds(clockid_t clock = CLOCK_MONOTONIC) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int record(const char* rawPath, const char* arrivalsPath, clockid_t clock) {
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
        const double now = monotonicSeconds(clock);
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

// Music and recording as read from their files, with the clock log's rows.
struct Heard {
    double rate = 0.0;
    const int16_t* music = nullptr;
    long musicCount = 0;
    std::vector<int16_t> rec;
    std::vector<Arrival> arrivals;
    std::vector<Row> rows;
};

bool readHeard(const char* musicPath, const char* rawPath, const char* arrivalsPath,
               const char* clockPath, Heard* h) {
    soundInit(SoundOutput::Offline);
    const SoundHandle stream = soundStreamFromFile(musicPath);
    if (!stream)
        return false;
    h->rate = soundSampleRate(stream);
    h->music = soundSamples(stream);
    h->musicCount = static_cast<long>(soundSampleCount(stream));
    if (FILE* f = std::fopen(rawPath, "rb")) {
        int16_t buf[4096];
        size_t n = 0;
        while ((n = std::fread(buf, 2, 4096, f)) > 0)
            h->rec.insert(h->rec.end(), buf, buf + n);
        std::fclose(f);
    }
    if (FILE* f = std::fopen(arrivalsPath, "r")) {
        double t = 0;
        long long bytes = 0;
        while (std::fscanf(f, "%lf %lld", &t, &bytes) == 2)
            h->arrivals.push_back({t, static_cast<double>(bytes / 2)});
        std::fclose(f);
    }
    if (FILE* f = std::fopen(clockPath, "r")) {
        char header[64] = {};
        if (std::fgets(header, sizeof header, f) &&
            std::string(header) == "monotonic_s,music_s\n") {
            Row r{};
            while (std::fscanf(f, "%lf,%lf", &r.monotonic, &r.music) == 2)
                h->rows.push_back(r);
        }
        std::fclose(f);
    }
    return true;
}

struct Match {
    double seconds = NAN; // music time heard
    double quality = -1.0;
};

// Where in the music, between `from` and `to` seconds, the recording around its sample
// `centre` is found: the best normalised correlation of 0.2 s.
Match findInMusic(const Heard& h, long centre, double from, double to) {
    const long half = static_cast<long>(h.rate / 10);
    Match best;
    if (centre - half < 0 || centre + half > static_cast<long>(h.rec.size()))
        return best;
    const int16_t* r = h.rec.data() + centre - half;
    double recEnergy = 0.0;
    for (long j = 0; j < 2 * half; ++j)
        recEnergy += static_cast<double>(r[j]) * r[j];
    const long first = std::max(half, static_cast<long>(from * h.rate));
    const long last = std::min(h.musicCount - half, static_cast<long>(to * h.rate));
    for (long p = first; p <= last; ++p) {
        const int16_t* m = h.music + p - half;
        double dot = 0.0;
        double energy = 0.0;
        for (long j = 0; j < 2 * half; ++j) {
            dot += static_cast<double>(r[j]) * m[j];
            energy += static_cast<double>(m[j]) * m[j];
        }
        const double quality = dot / std::sqrt(recEnergy * energy + 1e-9);
        if (quality > best.quality) {
            best.quality = quality;
            best.seconds = static_cast<double>(p) / h.rate;
        }
    }
    return best;
}

int seeks(char** argv) {
    const double after = std::atof(argv[4]);
    const double tolerance = std::atof(argv[5]) / 1000.0;
    const int expected = std::atoi(argv[6]);
    Heard h;
    if (!readHeard(argv[0], argv[1], argv[2], argv[3], &h))
        return 2;
    if (h.rec.empty() || h.arrivals.empty() || h.rows.size() < 20) {
        std::fprintf(stderr, "heard_clock_probe: too little to compare\n");
        return 1;
    }
    int found = 0;
    int good = 0;
    for (size_t i = 1; i < h.rows.size(); ++i) {
        const Row& before = h.rows[i - 1];
        const Row& at = h.rows[i];
        const double jump = (at.music - before.music) - (at.monotonic - before.monotonic);
        if (std::fabs(jump) < 1.0)
            continue;
        ++found;
        const double t = at.monotonic + after;
        const double sought = at.music + after; // had the seek moved the music
        const double unmoved = before.music + (t - before.monotonic); // had it not
        const double centre = recordedSampleAt(h.arrivals, t, h.rate);
        if (std::isnan(centre)) {
            std::fprintf(stderr, "heard_clock_probe: nothing recorded %.1f s after the seek\n",
                         after);
            continue;
        }
        const Match moved = findInMusic(h, static_cast<long>(centre), sought - 0.5, sought + 0.5);
        const Match stayed =
            findInMusic(h, static_cast<long>(centre), unmoved - 0.5, unmoved + 0.5);
        const Match& heard = moved.quality >= stayed.quality ? moved : stayed;
        // The clock log against what was heard over the second from then on, the recording
        // aligned once (as the heard clock's own check does, a second at a time).
        const double lag = heard.seconds * h.rate - centre;
        std::vector<double> errors;
        for (const Row& r : h.rows)
            if (r.monotonic >= t && r.monotonic < t + 1.0)
                errors.push_back(
                    r.music - (recordedSampleAt(h.arrivals, r.monotonic, h.rate) + lag) / h.rate);
        const double error = median(errors);
        const bool ok = heard.quality >= kGoodAlignment && errors.size() >= 10 &&
                        std::fabs(error) <= tolerance && std::fabs(heard.seconds - sought) <= 0.1;
        good += ok ? 1 : 0;
        std::printf("seek %.3f s -> %.3f s: %.1f s later heard %.3f s (correlation %.2f), sought "
                    "%.3f s, the music unmoved would be %.3f s (correlation there %.2f); clock "
                    "log - heard over the next second: median %+.1f ms of %zu frames%s\n",
                    before.music, at.music, after, heard.seconds, heard.quality, sought, unmoved,
                    stayed.quality, error * 1000.0, errors.size(),
                    ok ? "" : "  <- not the music sought");
    }
    soundFree();
    if (found != expected) {
        std::fprintf(stderr, "heard_clock_probe: %d seeks in the clock log, expected %d\n", found,
                     expected);
        return 1;
    }
    return good == found ? 0 : 1;
}

// What `dropouts` calls a block and what it takes as the music heard there.
constexpr long kDropoutBlock = 256;     // samples, 5.8 ms at 44.1 kHz
constexpr double kQuietLevel = 100.0;   // RMS of the music below which a block is not judged
constexpr double kResidualLimit = 0.01; // (heard - music)^2 / music^2 of a block heard well
constexpr double kRelockQuality = 0.99; // correlation that finds the music again
constexpr long kRelockWindow = 2048;    // samples correlated to find it again

// Normalised correlation of `count` recorded samples at `r` with the music at `r + lag`.
double correlationAt(const Heard& h, long r, long lag, long count) {
    double dot = 0.0;
    double recEnergy = 0.0;
    double energy = 0.0;
    for (long j = 0; j < count; ++j) {
        const double a = h.rec[static_cast<size_t>(r + j)];
        const double b = h.music[r + lag + j];
        dot += a * b;
        recEnergy += a * a;
        energy += b * b;
    }
    return dot / std::sqrt(recEnergy * energy + 1e-9);
}

// The lag within `reach` samples of `around` where the recording at `r` matches the music
// best; quality -1 where the music would run out or nothing was recorded there. Every lag
// is tried on every fourth sample (the same correlation, estimated from fewer products),
// the best few again on all of them.
std::pair<long, double> bestLag(const Heard& h, long r, long around, long reach, long count) {
    std::pair<long, double> best{around, -1.0};
    if (r < 0 || r + count > static_cast<long>(h.rec.size()))
        return best;
    double recEnergy = 0.0;
    for (long j = 0; j < count; ++j)
        recEnergy += static_cast<double>(h.rec[static_cast<size_t>(r + j)]) *
                     h.rec[static_cast<size_t>(r + j)];
    if (recEnergy < kQuietLevel * kQuietLevel * static_cast<double>(count))
        return best; // silence matches nothing
    constexpr long kStride = 4;
    std::vector<std::pair<double, long>> coarse;
    for (long lag = around - reach; lag <= around + reach; ++lag) {
        if (r + lag < 0 || r + lag + count > h.musicCount)
            continue;
        double dot = 0.0;
        double energy = 0.0;
        for (long j = 0; j < count; j += kStride) {
            const double a = h.rec[static_cast<size_t>(r + j)];
            const double b = h.music[r + lag + j];
            dot += a * b;
            energy += b * b;
        }
        coarse.push_back({dot / std::sqrt(energy + 1e-9), lag});
    }
    const size_t keep = std::min<size_t>(8, coarse.size());
    std::partial_sort(coarse.begin(), coarse.begin() + static_cast<long>(keep), coarse.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < keep; ++i)
        for (long lag = coarse[i].second - 2; lag <= coarse[i].second + 2; ++lag) {
            if (r + lag < 0 || r + lag + count > h.musicCount)
                continue;
            const double q = correlationAt(h, r, lag, count);
            if (q > best.second)
                best = {lag, q};
        }
    return best;
}

struct Dropout {
    long start = 0; // recorded samples
    long end = 0;
    long lagBefore = 0;
    long lagAfter = 0;
    long longestSilence = 0; // samples in a row within 2 levels of 0 where music was due
};

struct DropoutScan {
    bool aligned = false; // the music was found in the recording at all
    std::vector<Dropout> found;
    long begin = 0; // recorded samples followed
    long end = 0;
    long firstLag = 0;
    long lastLag = 0;
    long judged = 0; // blocks
    long quiet = 0;
};

// Follows the recording against the music from music time `from` to the clock log's end.
DropoutScan findDropouts(const Heard& h, double from) {
    DropoutScan scan;
    const double rate = h.rate;
    // Where the recording stops being the show: the clock log's last row.
    const double lastHeard = recordedSampleAt(h.arrivals, h.rows.back().monotonic, rate);
    const long end = std::min(static_cast<long>(h.rec.size()),
                              std::isnan(lastHeard) ? 0L : static_cast<long>(lastHeard));
    // The first lag: the clock log's guess, then the music found near it, a second at a time
    // until one second is loud and clear.
    long r = -1;
    long lag = 0;
    double tried = -1.0;
    for (const Row& row : h.rows) {
        if (row.music < from || (tried >= 0.0 && row.music < tried + 1.0))
            continue;
        tried = row.music;
        const double centre = recordedSampleAt(h.arrivals, row.monotonic, rate);
        if (std::isnan(centre))
            continue;
        const long at = static_cast<long>(centre);
        const long guess = static_cast<long>(row.music * rate) - at;
        const auto found = bestLag(h, at, guess, static_cast<long>(rate / 4), 8192);
        if (found.second >= kGoodAlignment) {
            r = at;
            lag = found.first;
            break;
        }
    }
    if (r < 0)
        return scan;
    scan.aligned = true;
    scan.firstLag = lag;
    scan.begin = r;
    std::vector<Dropout>& found = scan.found;
    bool inDropout = false;
    Dropout current;
    long judged = 0;
    long quiet = 0;
    long silentRun = 0;
    for (; r + kDropoutBlock <= end && r + lag + kDropoutBlock <= h.musicCount;
         r += kDropoutBlock) {
        double energy = 0.0;
        double residual = 0.0;
        for (long j = 0; j < kDropoutBlock; ++j) {
            const double heard = h.rec[static_cast<size_t>(r + j)];
            const double due = h.music[r + lag + j];
            energy += due * due;
            residual += (heard - due) * (heard - due);
            silentRun = std::abs(heard) <= 2.0 && std::abs(due) > 2.0 ? silentRun + 1 : 0;
            if (inDropout)
                current.longestSilence = std::max(current.longestSilence, silentRun);
        }
        const bool loud = energy > kQuietLevel * kQuietLevel * kDropoutBlock;
        if (!loud && !inDropout) {
            ++quiet;
            continue;
        }
        if (loud && residual <= kResidualLimit * energy) {
            ++judged;
            if (inDropout) {
                current.end = r;
                current.lagAfter = lag;
                found.push_back(current);
                inDropout = false;
            }
            continue;
        }
        if (!inDropout) {
            ++judged;
            inDropout = true;
            current = Dropout{};
            current.start = r;
            current.lagBefore = lag;
            current.longestSilence = silentRun;
        }
        // Is the music there again after this block, at the same place or moved? Near the
        // old place after every block at first; a long one may have moved it far, looked
        // for less often (a wide search costs seconds).
        const long next = r + kDropoutBlock;
        const long blocksIn = (r - current.start) / kDropoutBlock;
        const bool near = blocksIn < 16 || blocksIn % 4 == 0;
        const bool far = blocksIn >= 16 && blocksIn % 64 == 0;
        if (next + kRelockWindow <= end && (near || far)) {
            const long reach = static_cast<long>(far ? 2.0 * rate : rate / 10);
            const auto again = bestLag(h, next, lag, reach, kRelockWindow);
            if (again.second >= kRelockQuality)
                lag = again.first;
        }
    }
    if (inDropout) { // the recording ended inside one
        current.end = r;
        current.lagAfter = lag;
        found.push_back(current);
    }
    scan.end = r;
    scan.lastLag = lag;
    scan.judged = judged;
    scan.quiet = quiet;
    return scan;
}

int dropouts(char** argv) {
    const double from = std::atof(argv[4]);
    Heard h;
    if (!readHeard(argv[0], argv[1], argv[2], argv[3], &h))
        return 2;
    if (h.rec.empty() || h.arrivals.empty() || h.rows.size() < 20) {
        std::fprintf(stderr, "heard_clock_probe: too little to compare\n");
        return 1;
    }
    const double rate = h.rate;
    const DropoutScan scan = findDropouts(h, from);
    if (!scan.aligned) {
        std::fprintf(stderr, "heard_clock_probe: the recording is not the music after %.1f s\n",
                     from);
        return 1;
    }
    const auto monotonicAt = [&](long sample) {
        // The arrival that brought this sample, less the time the rest of its chunk took.
        for (const Arrival& a : h.arrivals)
            if (a.samples >= static_cast<double>(sample))
                return a.time - (a.samples - static_cast<double>(sample)) / rate;
        return h.arrivals.back().time;
    };
    for (const Dropout& d : scan.found) {
        const double ms = 1000.0 / rate;
        std::printf("  dropout at %.3f s of music (monotonic %.3f s): %.1f ms not the music, "
                    "longest silence %.1f ms, the music then %+.1f ms %s\n",
                    static_cast<double>(d.start + d.lagBefore) / rate, monotonicAt(d.start),
                    static_cast<double>(d.end - d.start) * ms,
                    static_cast<double>(d.longestSilence) * ms,
                    static_cast<double>(d.lagBefore - d.lagAfter) * ms,
                    d.lagAfter == d.lagBefore  ? "(no jump)"
                    : d.lagAfter < d.lagBefore ? "later (a gap)"
                                               : "earlier (a skip)");
    }
    const double heardSeconds = static_cast<double>(scan.end - scan.begin) / rate;
    std::printf("dropouts: %zu in %.1f s of music heard (%.1f-%.1f s; %.1f s judged, %.1f s too "
                "quiet to judge); the music's place in the recording moved by %+.1f ms in all\n",
                scan.found.size(), heardSeconds,
                static_cast<double>(scan.begin + scan.firstLag) / rate,
                static_cast<double>(scan.end + scan.lastLag) / rate,
                static_cast<double>(scan.judged * kDropoutBlock) / rate,
                static_cast<double>(scan.quiet * kDropoutBlock) / rate,
                static_cast<double>(scan.firstLag - scan.lastLag) * 1000.0 / rate);
    soundFree();
    return 0;
}

// The dropout finder against a recording made here from the music with faults planted at
// known places: silence inserted (the music then later), music skipped (then earlier),
// music replaced by silence and by noise (no jump); one level of noise everywhere, as a
// sound server's conversions leave, must not count. Fails unless each is found where it was
// planted, with its jump, and nothing else.
int selftest(char** argv) {
    Heard h;
    soundInit(SoundOutput::Offline);
    const SoundHandle stream = soundStreamFromFile(argv[0]);
    if (!stream)
        return 2;
    h.rate = soundSampleRate(stream);
    h.music = soundSamples(stream);
    h.musicCount = static_cast<long>(soundSampleCount(stream));
    const auto second = [&](double s) { return static_cast<long>(s * h.rate); };
    const long musicFrom = second(20.0);
    const long lead = second(1.0); // silence before the music starts
    if (musicFrom + second(16.0) > h.musicCount)
        return 2;
    struct Planted {
        const char* what;
        long at;   // recorded sample
        long jump; // samples the music moves later (+) or earlier (-) after it
    };
    const std::vector<Planted> planted = {
        {"512 samples of silence inserted", lead + second(3), 512},
        {"220 samples of music skipped", lead + second(6), -220},
        {"512 samples of music silenced", lead + second(9), 0},
        {"64 samples of noise", lead + second(12), 0}};
    unsigned noise = 12345;
    const auto next = [&] {
        noise = noise * 1103515245u + 12345u;
        return static_cast<int>((noise >> 16) & 0x7fff);
    };
    h.rec.assign(static_cast<size_t>(lead), 0);
    long m = musicFrom;
    size_t fault = 0;
    while (static_cast<long>(h.rec.size()) < lead + second(15)) {
        const long r = static_cast<long>(h.rec.size());
        if (fault < planted.size() && r == planted[fault].at) {
            const Planted& p = planted[fault++];
            if (p.jump > 0) {
                h.rec.insert(h.rec.end(), static_cast<size_t>(p.jump), 0);
            } else if (p.jump < 0) {
                m -= p.jump;
            } else {
                const long n = p.what[0] == '5' ? 512 : 64;
                for (long j = 0; j < n; ++j)
                    h.rec.push_back(p.what[0] == '5' ? 0 : static_cast<int16_t>(next() - 16384));
                m += n;
            }
            continue;
        }
        const int level = h.music[m++] + next() % 3 - 1;
        h.rec.push_back(static_cast<int16_t>(std::clamp(level, -32768, 32767)));
    }
    // The recorder's arrivals every 1024 samples, the clock log's frames every 1/30 s: both
    // on one clock that starts with the recording.
    for (size_t r = 1024; r <= h.rec.size(); r += 1024)
        h.arrivals.push_back({static_cast<double>(r) / h.rate, static_cast<double>(r)});
    for (double t = 1.0; t < static_cast<double>(h.rec.size()) / h.rate - 0.1; t += 1.0 / 30.0)
        h.rows.push_back({t, static_cast<double>(musicFrom) / h.rate + t - 1.0});
    const DropoutScan scan = findDropouts(h, static_cast<double>(musicFrom) / h.rate + 0.5);
    bool ok = scan.aligned && scan.found.size() == planted.size();
    for (size_t i = 0; i < planted.size(); ++i) {
        const Planted& p = planted[i];
        const Dropout* d = i < scan.found.size() ? &scan.found[i] : nullptr;
        const bool here = d && d->start <= p.at + kDropoutBlock && d->end >= p.at &&
                          d->lagBefore - d->lagAfter == p.jump;
        ok = ok && here;
        std::printf("%s at %.3f s: %s\n", p.what, static_cast<double>(p.at) / h.rate,
                    !d     ? "not found"
                    : here ? "found"
                           : "found elsewhere or with another jump");
        if (d && !here)
            std::printf("  found %.3f-%.3f s, jump %ld samples\n",
                        static_cast<double>(d->start) / h.rate,
                        static_cast<double>(d->end) / h.rate, d->lagBefore - d->lagAfter);
    }
    std::printf("dropouts found: %zu, planted: %zu\n", scan.found.size(), planted.size());
    soundFree();
    return ok ? 0 : 1;
}
} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "record" && (argc == 4 || argc == 5)) {
        const std::string clock = argc == 5 ? argv[4] : "monotonic";
        if (clock == "monotonic" || clock == "raw")
            return record(argv[2], argv[3], clock == "raw" ? CLOCK_MONOTONIC_RAW : CLOCK_MONOTONIC);
    }
    if (mode == "check" && argc == 9)
        return check(argv + 2);
    if (mode == "seeks" && argc == 9)
        return seeks(argv + 2);
    if (mode == "dropouts" && argc == 7)
        return dropouts(argv + 2);
    if (mode == "dropouts-selftest" && argc == 3)
        return selftest(argv + 2);
    std::fprintf(stderr, "usage: heard_clock_probe record RAW ARRIVALS [monotonic|raw]\n"
                         "       heard_clock_probe check MUSIC RAW ARRIVALS CLOCK_LOG FROM TO "
                         "TOLERANCE_MS\n"
                         "       heard_clock_probe seeks MUSIC RAW ARRIVALS CLOCK_LOG AFTER_S "
                         "TOLERANCE_MS COUNT\n"
                         "       heard_clock_probe dropouts MUSIC RAW ARRIVALS CLOCK_LOG FROM_S\n"
                         "       heard_clock_probe dropouts-selftest MUSIC\n");
    return 2;
}
