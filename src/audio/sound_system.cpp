#include "audio/sound_system.h"

#include "audio/heard_clock.h"
#include "audio/spectrum.h"
#include "platform/audio_output.h"
#include "platform/background_task.h"

#include <vorbis/vorbisfile.h>
#include <xmp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr SoundHandle kStreamHandle = 1;
constexpr SoundHandle kModuleHandle = 2;
// Samples per buffer queued on the source as the decode goes on: small enough that the
// first is ready within milliseconds, large enough that a whole song is a few hundred.
constexpr int64_t kQueueChunk = 32768;
std::atomic<int> decodePause{0}; // microseconds after each block; tests only

// Decoded samples in blocks of kQueueChunk that never move once made, so the buffer grows
// with the decode without copying and readers need no lock: a sample below the published
// decode count is final, and so is the block that holds it. The table of blocks is sized
// before any reader comes (from a length the file can hold, or by a whole decode).
class SampleBlocks {
  public:
    static constexpr int64_t kBlock = kQueueChunk;

    // Room in the table for `samples`; only before any reader comes.
    void reserve(int64_t samples) { growTable((samples + kBlock - 1) / kBlock); }
    int64_t size() const { return size_; } // the decode thread's, or once it has finished
    // Adds count samples (silence when samples is null); false when memory runs out or the
    // table would have to move under readers (more than reserved once they read).
    bool append(const int16_t* samples, int64_t count, bool tableMayMove) {
        while (count > 0) {
            const int64_t inBlock = size_ % kBlock;
            if (inBlock == 0) {
                if (blocks_ == capacity_ &&
                    (!tableMayMove || !growTable(std::max<int64_t>(16, 2 * capacity_))))
                    return false;
                table_[blocks_].reset(new (std::nothrow) int16_t[kBlock]);
                if (!table_[blocks_])
                    return false;
                ++blocks_;
            }
            const int64_t n = std::min(count, kBlock - inBlock);
            int16_t* to = table_[blocks_ - 1].get() + inBlock;
            if (samples) {
                std::copy(samples, samples + n, to);
                samples += n;
            } else {
                std::fill(to, to + n, int16_t{0});
            }
            size_ += n;
            count -= n;
        }
        return true;
    }
    // The samples from `start` to the end of its block.
    const int16_t* at(int64_t start) const { return table_[start / kBlock].get() + start % kBlock; }
    // count samples from start into out; those before 0 or from `available` (at most what
    // has been published as decoded) on are silence.
    void copy(int64_t start, int64_t count, int64_t available, int16_t* out) const {
        while (count > 0) {
            int64_t n = 1; // one sample of silence, or a run within one block
            if (start >= 0 && start < available) {
                n = std::min({count, kBlock - start % kBlock, available - start});
                std::copy(at(start), at(start) + n, out);
            } else {
                *out = 0;
            }
            start += n;
            out += n;
            count -= n;
        }
    }

  private:
    bool growTable(int64_t capacity) {
        if (capacity <= capacity_)
            return true;
        std::unique_ptr<std::unique_ptr<int16_t[]>[]> table(
            new (std::nothrow) std::unique_ptr<int16_t[]>[static_cast<size_t>(capacity)]);
        if (!table)
            return false;
        std::move(table_.get(), table_.get() + blocks_, table.get());
        table_ = std::move(table);
        capacity_ = capacity;
        return true;
    }

    std::unique_ptr<std::unique_ptr<int16_t[]>[]> table_; // moves only before readers come
    int64_t blocks_ = 0;                                  // blocks made
    int64_t capacity_ = 0;
    int64_t size_ = 0; // samples
};

// A stream decoded to mono 16-bit on a thread of its own, so that playback and the spectrum
// can start before the decode ends. Its length is the one the file declares, when the file
// can hold it; the buffer grows with what is decoded. The samples below `decoded` are final;
// readers wait for those they need.
struct StreamDecode {
    std::string path;
    std::mutex mutex;
    std::condition_variable progressed;
    std::atomic<bool> opened{false};   // `length` is final, or `error` says why not
    std::atomic<bool> finished{false}; // nothing more will be decoded
    std::atomic<bool> cancel{false};
    std::atomic<int64_t> decoded{0};
    std::string error;              // written before `opened` (unusable) or `finished` (broke off)
    int rate = 0;                   // written before `opened`
    std::atomic<int64_t> length{0}; // samples; written before `opened`
    SampleBlocks pcm;               // written by the decode thread only
    std::vector<int16_t> flat;      // the whole music in one piece, made when asked for
    BackgroundTask worker;

    ~StreamDecode() {
        cancel = true;
        worker.join();
    }
    int64_t total() const { return length.load(); }
    // Waits until the first `count` samples are final (or the decode has ended).
    void waitFor(int64_t count) {
        if (decoded.load(std::memory_order_acquire) >= count || finished.load())
            return;
        std::unique_lock lock(mutex);
        progressed.wait(lock, [&] {
            return decoded.load(std::memory_order_acquire) >= count || finished.load();
        });
    }
    void waitOpened() {
        std::unique_lock lock(mutex);
        progressed.wait(lock, [&] { return opened.load(); });
    }
};

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Everything the sound system holds beyond the output itself (platform/audio_output.h).
// Main thread only.
struct SoundState {
    SoundOutput output = SoundOutput::Device;
    bool refuseDevice = false; // tests: pretend the outputs cannot open
    bool refuseSilent = false;
    std::string outputName;

    double extraLatency = 0.0;     // seconds, the viewer's correction
    double reportedLatency = -1.0; // seconds, the output's last report

    // The music; its samples are read-only once decoded.
    bool streamOpen = false;
    int rate = 0;
    std::unique_ptr<StreamDecode> stream;
    bool breakReported = false; // the decode's late failure was named
    int64_t queued = 0;         // samples handed to the output's queue

    bool started = false; // soundPlay was called
    bool paused = false;
    HeardClock clock;
    double heard = 0.0;     // stream sample of the last reading or seek
    double heardTime = 0.0; // CLOCK_MONOTONIC seconds of the last reading
    double offlineHeard = 0.0;

    xmp_context module = nullptr;
} sound;

void closeOutput() {
    closeAudioOutput();
    sound.outputName.clear();
    sound.queued = 0;
}

bool openDevice(std::string& why) {
    if (sound.refuseDevice) {
        why = "the sound device is refused";
        return false;
    }
    if (!openAudioDevice(why))
        return false;
    sound.outputName = audioOutputName();
    return true;
}

bool openSilent(std::string& why) {
    if (sound.refuseSilent) {
        why = "the silent output is refused";
        return false;
    }
    if (!openSilentAudio(why))
        return false;
    sound.outputName = audioOutputName();
    return true;
}

int64_t streamTotal() {
    return sound.stream ? sound.stream->total() : 0;
}

// The whole queue reads as one buffer: offsets count from the start of the music.
int64_t queueEnd() {
    if (!sound.stream)
        return 0;
    return sound.stream->finished.load() ? streamTotal()
                                         : sound.stream->decoded.load(std::memory_order_acquire);
}

// A decode that broke off leaves silence from there on; say so once.
void reportBrokenDecode() {
    StreamDecode* d = sound.stream.get();
    if (!d || sound.breakReported || !d->finished.load() || d->error.empty())
        return;
    sound.breakReported = true;
    std::fprintf(stderr, "audio: %s: %s at %.2f s; silence from there on\n", d->path.c_str(),
                 d->error.c_str(), static_cast<double>(d->decoded.load()) / d->rate);
}

// Queues what has been decoded since the last call, in whole chunks but for the last.
// False when the output refuses a buffer.
bool queueDecoded() {
    if (!audioOutputOpen() || !sound.stream)
        return true;
    reportBrokenDecode();
    const int64_t end = queueEnd();
    const int64_t total = streamTotal();
    const AudioOutputState state = audioOutputState();
    const int64_t dryAt = sound.queued;
    bool ok = true;
    while (ok && sound.queued < end) {
        const int64_t n = std::min(kQueueChunk, end - sound.queued);
        if (n < kQueueChunk && end < total)
            break; // the rest of this chunk is still being decoded
        // Queued chunks start on the buffer's blocks, and are no longer than one.
        ok = queueAudioChunk(sound.stream->pcm.at(sound.queued), static_cast<size_t>(n),
                             sound.stream->rate);
        if (ok)
            sound.queued += n;
    }
    // The output played all it had before the decode got further: go on where it stopped.
    if (state == AudioOutputState::Stopped && dryAt < total && sound.queued > dryAt &&
        sound.started && !sound.paused) {
        setAudioOutputOffset(dryAt);
        playAudioOutput();
    }
    return ok;
}

// Hands the music decoded so far to a fresh queue on the output.
bool attachMusic() {
    clearAudioQueue();
    sound.queued = 0;
    return queueDecoded();
}

// The output went away (its server stopped, the device was unplugged): go on silently
// from the sample heard last, so the show neither stops nor runs to the end of the music.
void continueSilently() {
    std::fprintf(stderr, "audio: the sound output went away; playing silently from %.2f s\n",
                 sound.heard / sound.rate);
    closeOutput();
    std::string why;
    if (!openSilent(why) || !attachMusic()) {
        closeOutput();
        std::fprintf(stderr, "audio: no silent output either (%s); the music stands still\n",
                     why.empty() ? "no buffer" : why.c_str());
        return;
    }
    const auto total = static_cast<double>(streamTotal());
    if (sound.heard < total) {
        sound.stream->waitFor(static_cast<int64_t>(sound.heard) + kQueueChunk);
        queueDecoded();
        setAudioOutputOffset(static_cast<int64_t>(sound.heard));
        if (sound.started && !sound.paused)
            playAudioOutput();
    }
    sound.clock.reset(sound.heard, monotonicSeconds(), sound.rate, total);
}

// The sample the output says is being heard now, and whether it is moving.
double reportedSample(bool& moving) {
    const AudioOutputState state = audioOutputState();
    moving = state == AudioOutputState::Playing;
    if (state == AudioOutputState::Stopped) {
        if (sound.queued < streamTotal()) {
            moving = false; // ran dry before the decode: it stands where the queue ended
            return static_cast<double>(sound.queued);
        }
        // Played out: the rest of the way is still sounding, so glide there, then stop.
        moving = sound.started && !sound.paused;
        return static_cast<double>(streamTotal());
    }
    if (state != AudioOutputState::Playing && state != AudioOutputState::Paused)
        return sound.clock.sample();
    double played = 0.0;
    audioPlayedAndLatency(&played, &sound.reportedLatency);
    return played - (sound.reportedLatency + sound.extraLatency) * sound.rate;
}

// Takes one reading of the heard clock.
double readHeardSample() {
    if (sound.output == SoundOutput::Offline)
        return sound.offlineHeard;
    if (audioOutputOpen() && sound.streamOpen && !audioOutputConnected())
        continueSilently();
    if (!audioOutputOpen()) {
        sound.heardTime = monotonicSeconds();
        return sound.heard;
    }
    queueDecoded();
    bool moving = false;
    const double reported = reportedSample(moving);
    sound.heardTime = monotonicSeconds();
    sound.heard = sound.clock.update(reported, sound.heardTime, moving && !sound.paused);
    return sound.heard;
}

} // namespace

bool soundInit(SoundOutput output) {
    closeOutput();
    sound.output = output;
    sound.started = false;
    sound.paused = false;
    sound.reportedLatency = -1.0;
    if (output == SoundOutput::Offline) {
        sound.outputName = "offline";
        return true;
    }
    std::string why;
    if (openDevice(why))
        return true;
    closeOutput();
    std::fprintf(stderr, "audio: no sound output (%s); playing silently in real time\n",
                 why.c_str());
    std::string whySilent;
    if (openSilent(whySilent))
        return true;
    closeOutput();
    std::fprintf(stderr, "audio: no output at all, not even a silent one: %s; %s\n", why.c_str(),
                 whySilent.c_str());
    return false;
}

namespace {

// Adds `count` frames of `channels` planes, averaged to mono, to `out`.
void downmix(float** block, long count, int channels, int16_t* out) {
    for (long i = 0; i < count; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += block[c][i];
        const float mono = std::clamp(sum / channels, -1.0f, 1.0f);
        out[i] = static_cast<int16_t>(std::lround(mono * 32767.0f));
    }
}

// Whether the file could hold the length it declares (the granule position of its last page,
// which nothing checks): the granule position found halfway through the file, scaled to the
// whole file, must be within kLengthSlack times of it, give or take a minute. A file whose
// second half is much quieter than its first is estimated short, so the bound is loose; a
// length it refuses is taken from the decode instead, which only delays the start.
constexpr int64_t kLengthSlack = 4;

bool lengthFits(const std::string& path, int64_t declared, int rate, int64_t* estimate) {
    *estimate = 0;
    OggVorbis_File probe;
    if (ov_fopen(path.c_str(), &probe) != 0)
        return false;
    bool fits = false;
    const ogg_int64_t bytes = ov_raw_total(&probe, -1);
    if (ov_seekable(&probe) && bytes > 0 && ov_raw_seek(&probe, bytes / 2) == 0) {
        const ogg_int64_t sample = ov_pcm_tell(&probe);
        const ogg_int64_t at = ov_raw_tell(&probe);
        if (sample > 0 && at > 0) {
            *estimate = static_cast<int64_t>(static_cast<double>(sample) *
                                             static_cast<double>(bytes) / static_cast<double>(at));
            fits = declared <= kLengthSlack * *estimate + int64_t{60} * rate;
        }
    }
    ov_clear(&probe);
    return fits;
}

// The decode thread. A file whose length is not declared, or that declares more than it can
// hold, is decoded whole before it is opened to the readers; otherwise samples are published
// as they come.
void runDecode(StreamDecode* d) {
    auto publish = [d](auto change) {
        {
            std::lock_guard lock(d->mutex);
            change();
        }
        d->progressed.notify_all();
    };
    OggVorbis_File vf;
    if (ov_fopen(d->path.c_str(), &vf) != 0) {
        publish([d] {
            d->error = "missing or not an Ogg Vorbis file";
            d->opened = d->finished = true;
        });
        return;
    }
    const vorbis_info* info = ov_info(&vf, -1);
    if (!info || info->channels < 1 || info->rate < 8000 || info->rate > 192000) {
        ov_clear(&vf);
        publish([d] {
            d->error = "unusable stream format";
            d->opened = d->finished = true;
        });
        return;
    }
    const int channels = info->channels;
    const int rate = static_cast<int>(info->rate);
    const ogg_int64_t declared = ov_pcm_total(&vf, -1);
    bool known = declared > 0 && declared <= (int64_t{1} << 30);
    int64_t estimate = 0;
    if (known && !lengthFits(d->path, declared, rate, &estimate)) {
        known = false;
        std::fprintf(stderr,
                     "audio: %s declares %.1f s, more than it can hold (about %.1f s); its length "
                     "is taken from the decode\n",
                     d->path.c_str(), static_cast<double>(declared) / rate,
                     static_cast<double>(estimate) / rate);
    }
    if (known) {
        d->pcm.reserve(declared);
        publish([&] {
            d->rate = rate;
            d->length = declared;
            d->opened = true;
        });
    }
    SampleBlocks whole; // when the length is not known
    std::vector<int16_t> scratch;
    std::string error;
    int64_t done = 0;
    while (!d->cancel.load()) {
        float** block = nullptr;
        int section = 0;
        const long n = ov_read_float(&vf, &block, 4096, &section);
        if (n == 0)
            break;
        if (n < 0) {
            if (n == OV_HOLE)
                continue; // a gap in the data: skip it, as players do
            error = "corrupt stream";
            break;
        }
        scratch.resize(static_cast<size_t>(n));
        downmix(block, n, channels, scratch.data());
        if (!known) {
            if (!whole.append(scratch.data(), n, true)) {
                error = "out of memory";
                break;
            }
            if (whole.size() > (int64_t{1} << 30)) {
                error = "too long to play (over 2^30 samples)";
                break;
            }
            continue;
        }
        // Never past the declared end: readers already hold that length.
        const long take = static_cast<long>(std::min<int64_t>(n, declared - done));
        if (!d->pcm.append(scratch.data(), take, false)) {
            error = "out of memory";
            break;
        }
        done += take;
        d->decoded.store(done, std::memory_order_release);
        { // a reader between its check and its wait must not miss this
            std::lock_guard lock(d->mutex);
        }
        d->progressed.notify_all();
        if (take < n)
            break;
        if (const int pause = decodePause.load())
            std::this_thread::sleep_for(std::chrono::microseconds(pause));
    }
    ov_clear(&vf);
    if (!known) {
        if (error.empty() && whole.size() == 0)
            error = "no samples";
        if (!error.empty())
            whole = SampleBlocks();
        const int64_t count = whole.size();
        publish([&] {
            d->rate = rate;
            d->length = count;
            d->pcm = std::move(whole);
            d->error = error;
            d->decoded.store(count, std::memory_order_release);
            d->opened = d->finished = true;
        });
        return;
    }
    if (error.empty() && done < declared && !d->cancel.load())
        error = "ends early";
    // What the file did not hold plays as silence, up to the length the readers were given
    // (one the file could hold).
    if (done < declared && !d->cancel.load() && !d->pcm.append(nullptr, declared - done, false)) {
        // Not even room for the silence: the music ends where its samples do.
        publish([&] { d->length = done; });
    }
    publish([&] {
        d->error = error;
        d->finished = true;
    });
}

std::unique_ptr<StreamDecode> startDecode(const std::string& path) {
    auto d = std::make_unique<StreamDecode>();
    d->path = path;
    StreamDecode* decode = d.get();
    d->worker.start([decode] { runDecode(decode); });
    return d;
}

// A decode started early (main thread starts and collects it).
std::unique_ptr<StreamDecode> prefetch;

} // namespace

void soundPrefetchStream(const char* path) {
    prefetch = startDecode(path);
}

SoundHandle soundStreamFromFile(const char* path) {
    std::unique_ptr<StreamDecode> decode;
    if (prefetch && prefetch->path == path)
        decode = std::move(prefetch);
    else
        decode = startDecode(path);
    prefetch.reset();
    decode->waitOpened();
    if (decode->total() == 0) {
        std::fprintf(stderr, "audio: %s: %s\n", path, decode->error.c_str());
        return 0;
    }
    sound.stream = std::move(decode);
    sound.rate = sound.stream->rate;
    sound.streamOpen = true;
    sound.breakReported = false;
    sound.started = false;
    sound.heard = 0.0;
    sound.offlineHeard = 0.0;
    // The first chunk, so playback can start at once; the rest follows frame by frame.
    sound.stream->waitFor(kQueueChunk);
    if (audioOutputOpen() && !attachMusic()) {
        std::fprintf(stderr, "audio: %s: the output cannot hold the decoded music\n", path);
        sound.stream.reset();
        sound.streamOpen = false;
        return 0;
    }
    sound.clock.reset(0.0, monotonicSeconds(), sound.rate, static_cast<double>(streamTotal()));
    return kStreamHandle;
}

// OpenAL mixes from the moment its context exists; nothing to start.
// The output mixes from the moment it opens; nothing to start.
void soundStart() {}

void soundPlay(SoundHandle stream) {
    if (stream != kStreamHandle || !sound.streamOpen || !audioOutputOpen())
        return;
    sound.started = true;
    sound.clock.reset(sound.heard, monotonicSeconds(), sound.rate,
                      static_cast<double>(streamTotal()));
    if (!sound.paused)
        playAudioOutput();
}

SoundHandle soundModuleLoad(const char* path) {
    if (sound.module) {
        xmp_release_module(sound.module);
        xmp_free_context(sound.module);
        sound.module = nullptr;
    }
    xmp_context ctx = xmp_create_context();
    if (!ctx)
        return 0;
    const int result = xmp_load_module(ctx, path);
    if (result != 0) {
        std::fprintf(stderr, "audio: %s: %s\n", path,
                     result == -XMP_ERROR_SYSTEM ? "cannot be read" : "not a valid tracker module");
        xmp_free_context(ctx);
        return 0;
    }
    sound.module = ctx;
    return kModuleHandle;
}

int64_t soundPosition(SoundHandle stream) {
    if (stream != kStreamHandle || !sound.streamOpen)
        return 0;
    return static_cast<int64_t>(readHeardSample()) * 2;
}

double soundPositionTime() {
    return sound.heardTime;
}

float soundBytesToSeconds(SoundHandle stream, int64_t bytes) {
    if (stream != kStreamHandle || sound.rate <= 0)
        return 0.0f;
    return static_cast<float>(static_cast<double>(bytes / 2) / sound.rate);
}

int64_t soundSecondsToBytes(SoundHandle stream, float seconds) {
    if (stream != kStreamHandle || sound.rate <= 0)
        return 0;
    return static_cast<int64_t>(std::llround(static_cast<double>(seconds) * sound.rate)) * 2;
}

void soundSetPosition(SoundHandle stream, int64_t bytes) {
    if (stream != kStreamHandle || !sound.streamOpen)
        return;
    const int64_t total = streamTotal();
    const int64_t sample = std::clamp<int64_t>(bytes / 2, 0, total);
    if (sound.output == SoundOutput::Offline) {
        sound.offlineHeard = static_cast<double>(sample);
        return;
    }
    sound.heard = static_cast<double>(sample);
    sound.clock.reset(sound.heard, monotonicSeconds(), sound.rate, static_cast<double>(total));
    if (!audioOutputOpen())
        return;
    // The queue must reach past the new offset (at the end: all of it, or it looks dry).
    sound.stream->waitFor(sample >= total ? total : sample + kQueueChunk);
    queueDecoded();
    if (sample >= total) {
        stopAudioOutput();
        return;
    }
    const AudioOutputState state = audioOutputState();
    setAudioOutputOffset(sample);
    // A source that has played out starts again from the new offset.
    if (state == AudioOutputState::Stopped && sound.started && !sound.paused)
        playAudioOutput();
}

void soundPause(bool paused) {
    if (paused == sound.paused)
        return;
    sound.paused = paused;
    if (sound.output == SoundOutput::Offline || !audioOutputOpen() || !sound.started)
        return;
    const AudioOutputState state = audioOutputState();
    if (paused) {
        if (state == AudioOutputState::Playing)
            pauseAudioOutput();
        return;
    }
    // What was mixed before the pause is heard first: hold until the new audio arrives.
    sound.clock.reset(sound.heard, monotonicSeconds(), sound.rate,
                      static_cast<double>(streamTotal()));
    if (state == AudioOutputState::Paused || state == AudioOutputState::Initial) {
        playAudioOutput();
    } else if (state == AudioOutputState::Stopped &&
               static_cast<int64_t>(sound.heard) < streamTotal()) {
        // Played out before the pause, and moved back while paused (Home, Left): a played-out
        // output is stopped, not paused, so it starts again where the clock stands.
        setAudioOutputOffset(static_cast<int64_t>(sound.heard));
        playAudioOutput();
    }
}

void soundSetExtraLatency(double seconds) {
    sound.extraLatency = seconds;
}

double soundReportedLatency() {
    return sound.reportedLatency;
}

const char* soundOutputName() {
    return sound.outputName.c_str();
}

bool soundSpectrum(SoundHandle stream, float* bins512) {
    const double heard = sound.output == SoundOutput::Offline ? sound.offlineHeard : sound.heard;
    return soundSpectrumAt(stream, static_cast<int64_t>(heard), bins512);
}

bool soundSpectrumAt(SoundHandle stream, int64_t sample, float* bins512) {
    if (stream != kStreamHandle || !sound.streamOpen)
        return false;
    const int64_t end = std::clamp<int64_t>(sample, 0, streamTotal());
    sound.stream->waitFor(end);
    int16_t window[kSpectrumSize];
    sound.stream->pcm.copy(end - kSpectrumSize, kSpectrumSize, std::min(end, queueEnd()), window);
    spectrumEndingAt(window, kSpectrumSize, kSpectrumSize, bins512);
    return true;
}

void soundSetOfflinePosition(SoundHandle stream, double seconds) {
    if (stream != kStreamHandle || !sound.streamOpen)
        return;
    // The sample a frame's time falls in; a time that should be on a sample (n / fps, a
    // double a little below it) still lands on it.
    sound.offlineHeard = std::clamp(std::floor(seconds * sound.rate + 1e-6), 0.0,
                                    static_cast<double>(streamTotal()));
}

int soundSampleRate(SoundHandle stream) {
    return stream == kStreamHandle ? sound.rate : 0;
}

int64_t soundSampleCount(SoundHandle stream) {
    return stream == kStreamHandle ? streamTotal() : 0;
}

const int16_t* soundSamples(SoundHandle stream) {
    if (stream != kStreamHandle || !sound.streamOpen)
        return nullptr;
    StreamDecode& d = *sound.stream;
    d.waitFor(streamTotal());
    if (d.flat.empty()) {
        const int64_t count = std::min(streamTotal(), queueEnd());
        d.flat.resize(static_cast<size_t>(count));
        d.pcm.copy(0, count, count, d.flat.data());
    }
    return d.flat.data();
}

void soundRefuseOutputs(bool device, bool silent) {
    sound.refuseDevice = device;
    sound.refuseSilent = silent;
}

void soundSlowDecode(int microsecondsPerBlock) {
    decodePause = microsecondsPerBlock;
}

void soundStop() {
    sound.started = false; // a stopped source is not one that ran dry
    stopAudioOutput();
}

void soundFree() {
    if (audioOutputOpen() && sound.outputName != "silent" && sound.reportedLatency >= 0.0)
        std::fprintf(stderr, "audio: %s reported %.1f ms of output latency\n",
                     sound.outputName.c_str(), sound.reportedLatency * 1000.0);
    closeOutput();
    if (sound.module) {
        xmp_release_module(sound.module);
        xmp_free_context(sound.module);
        sound.module = nullptr;
    }
    sound.stream.reset();
    prefetch.reset();
    sound.queued = 0;
    sound.streamOpen = false;
    sound.started = false;
    sound.paused = false;
    sound.rate = 0;
    sound.heard = 0.0;
    sound.offlineHeard = 0.0;
}
