#include "audio/sound_system.h"

#include "audio/spectrum.h"

#include <SDL.h>
#include <vorbis/vorbisfile.h>
#include <xmp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr SoundHandle kStreamHandle = 1;
constexpr SoundHandle kModuleHandle = 2;
constexpr int kDeviceRate = 44100;
constexpr int kDeviceBufferSamples = 1024; // 512 runs fast on the dummy driver

int64_t nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Everything the sound system holds. `lock` guards the fields the device thread touches.
struct SoundState {
    SoundOutput output = SoundOutput::Device;
    SDL_AudioDeviceID device = 0;
    bool silentFallback = false; // the dummy driver stands in for a sound card
    int latencySamples = 0;      // what the device still buffers after a callback
    int bufferSamples = kDeviceBufferSamples;

    // Decoded stream: mono 16-bit, written before playback starts, then read-only.
    bool streamOpen = false;
    int rate = 0;
    std::vector<int16_t> pcm;
    double resample = 1.0; // stream samples per device sample

    std::mutex lock;
    bool playing = false;       // guarded
    bool paused = false;        // guarded: the viewer stopped the output
    double readPosition = 0.0;  // guarded: next stream sample the device takes
    double clockBase = 0.0;     // guarded: stream sample heard at clockBaseTime
    int64_t clockBaseTime = 0;  // guarded: steady-clock ns of the last callback
    uint64_t seekGeneration = 0; // guarded: bumped by every seek

    // Main thread only.
    double lastHeard = 0.0;
    uint64_t lastGeneration = 0;
    double offlineHeard = 0.0;

    xmp_context module = nullptr;
} sound;

void audioCallback(void*, Uint8* stream, int length) {
    auto* out = reinterpret_cast<int16_t*>(stream);
    const int frames = length / static_cast<int>(sizeof(int16_t));
    const int64_t now = nowNanoseconds();
    std::lock_guard<std::mutex> guard(sound.lock);
    const auto total = static_cast<double>(sound.pcm.size());
    // The samples written now are heard after what the device still holds.
    sound.clockBase = std::min(sound.readPosition, total) - sound.latencySamples * sound.resample;
    sound.clockBaseTime = now;
    for (int i = 0; i < frames; ++i) {
        int16_t s = 0;
        if (sound.playing && sound.readPosition < total) {
            s = sound.pcm[static_cast<size_t>(sound.readPosition)];
            sound.readPosition += sound.resample;
        }
        out[i] = s;
    }
}

bool openDevice() {
    SDL_AudioSpec want{};
    want.freq = kDeviceRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kDeviceBufferSamples;
    want.callback = audioCallback;
    SDL_AudioSpec have{};
    sound.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!sound.device)
        return false;
    sound.bufferSamples = have.samples;
    return true;
}

// Heard sample now, smooth between callbacks and never running backwards but on a seek.
double heardSample() {
    if (sound.output == SoundOutput::Offline)
        return sound.offlineHeard;
    double base = 0.0;
    int64_t baseTime = 0;
    uint64_t generation = 0;
    bool playing = false;
    {
        std::lock_guard<std::mutex> guard(sound.lock);
        base = sound.clockBase;
        baseTime = sound.clockBaseTime;
        generation = sound.seekGeneration;
        playing = sound.playing;
    }
    double heard = base;
    if (playing && baseTime != 0) {
        const double elapsed = (nowNanoseconds() - baseTime) * 1e-9;
        // Never beyond what the device has been given.
        const double ahead = std::min(elapsed * sound.rate, sound.bufferSamples * sound.resample);
        heard = base + std::max(0.0, ahead);
    }
    heard = std::clamp(heard, 0.0, static_cast<double>(sound.pcm.size()));
    if (generation == sound.lastGeneration && heard < sound.lastHeard)
        heard = sound.lastHeard;
    sound.lastHeard = heard;
    sound.lastGeneration = generation;
    return heard;
}

} // namespace

bool soundInit(SoundOutput output) {
    sound.output = output;
    if (output == SoundOutput::Offline)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && openDevice())
        return true;
    std::fprintf(stderr, "audio: no sound card (%s); playing silently in real time\n",
                 SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_AudioQuit();
    if (SDL_AudioInit("dummy") != 0 || !openDevice()) {
        std::fprintf(stderr, "audio: no silent output either: %s\n", SDL_GetError());
        return false;
    }
    sound.silentFallback = true;
    return true;
}

namespace {

// A whole stream decoded to mono 16-bit; `error` says why not.
struct DecodedStream {
    std::vector<int16_t> pcm;
    int rate = 0;
    std::string error;
};

DecodedStream decodeStream(const std::string& path) {
    DecodedStream out;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) {
        out.error = "missing or not an Ogg Vorbis file";
        return out;
    }
    const vorbis_info* info = ov_info(&vf, -1);
    if (!info || info->channels < 1 || info->rate < 8000 || info->rate > 192000) {
        out.error = "unusable stream format";
        ov_clear(&vf);
        return out;
    }
    const int channels = info->channels;
    const ogg_int64_t declared = ov_pcm_total(&vf, -1);
    if (declared > 0 && declared < (int64_t{1} << 31))
        out.pcm.reserve(static_cast<size_t>(declared));
    for (;;) {
        float** block = nullptr;
        int section = 0;
        const long n = ov_read_float(&vf, &block, 4096, &section);
        if (n == 0)
            break;
        if (n < 0) {
            if (n == OV_HOLE)
                continue; // a gap in the data: skip it, as players do
            out.error = "corrupt stream";
            out.pcm.clear();
            ov_clear(&vf);
            return out;
        }
        for (long i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += block[c][i];
            const float mono = std::clamp(sum / channels, -1.0f, 1.0f);
            out.pcm.push_back(static_cast<int16_t>(std::lround(mono * 32767.0f)));
        }
    }
    out.rate = static_cast<int>(info->rate);
    ov_clear(&vf);
    if (out.pcm.empty())
        out.error = "no samples";
    return out;
}

// A decode started early on another thread (main thread starts and collects it).
struct Prefetch {
    std::string path;
    std::future<DecodedStream> result;
} prefetch;

} // namespace

void soundPrefetchStream(const char* path) {
    prefetch.path = path;
    prefetch.result = std::async(std::launch::async, decodeStream, prefetch.path);
}

SoundHandle soundStreamFromFile(const char* path) {
    DecodedStream decoded;
    if (prefetch.result.valid() && prefetch.path == path)
        decoded = prefetch.result.get();
    else
        decoded = decodeStream(path);
    if (!decoded.error.empty()) {
        std::fprintf(stderr, "audio: %s: %s\n", path, decoded.error.c_str());
        return 0;
    }
    std::lock_guard<std::mutex> guard(sound.lock);
    sound.pcm = std::move(decoded.pcm);
    sound.rate = decoded.rate;
    sound.resample = static_cast<double>(decoded.rate) / kDeviceRate;
    sound.streamOpen = true;
    sound.readPosition = 0.0;
    sound.clockBase = 0.0;
    sound.lastHeard = 0.0;
    return kStreamHandle;
}

void soundStart() {
    if (sound.device)
        SDL_PauseAudioDevice(sound.device, 0);
}

void soundPlay(SoundHandle stream) {
    if (stream != kStreamHandle || !sound.streamOpen)
        return;
    std::lock_guard<std::mutex> guard(sound.lock);
    sound.playing = true;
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
                     result == -XMP_ERROR_SYSTEM ? "cannot be read"
                                                 : "not a valid tracker module");
        xmp_free_context(ctx);
        return 0;
    }
    sound.module = ctx;
    return kModuleHandle;
}

int64_t soundPosition(SoundHandle stream) {
    if (stream != kStreamHandle || !sound.streamOpen)
        return 0;
    return static_cast<int64_t>(heardSample()) * 2;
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
    const double sample =
        std::clamp(static_cast<double>(bytes / 2), 0.0, static_cast<double>(sound.pcm.size()));
    if (sound.output == SoundOutput::Offline) {
        sound.offlineHeard = sample;
        return;
    }
    std::lock_guard<std::mutex> guard(sound.lock);
    sound.readPosition = sample;
    // Heard from the next callback on; until then the clock holds the new position.
    sound.clockBase = sample;
    sound.clockBaseTime = 0;
    ++sound.seekGeneration;
}

bool soundSpectrum(SoundHandle stream, float* bins512) {
    if (stream != kStreamHandle || !sound.streamOpen)
        return false;
    const auto end = static_cast<int64_t>(heardSample());
    float window[kSpectrumSize];
    const auto total = static_cast<int64_t>(sound.pcm.size());
    for (int i = 0; i < kSpectrumSize; ++i) {
        const int64_t at = end - kSpectrumSize + i;
        window[i] = (at >= 0 && at < total) ? sound.pcm[static_cast<size_t>(at)] / 32768.0f : 0.0f;
    }
    magnitudeSpectrum(window, bins512);
    return true;
}

void soundSetOfflinePosition(SoundHandle stream, double seconds) {
    if (stream != kStreamHandle || !sound.streamOpen)
        return;
    sound.offlineHeard =
        std::clamp(std::floor(seconds * sound.rate), 0.0, static_cast<double>(sound.pcm.size()));
}

int soundSampleRate(SoundHandle stream) { return stream == kStreamHandle ? sound.rate : 0; }

int64_t soundSampleCount(SoundHandle stream) {
    return stream == kStreamHandle ? static_cast<int64_t>(sound.pcm.size()) : 0;
}

const int16_t* soundSamples(SoundHandle stream) {
    return stream == kStreamHandle && sound.streamOpen ? sound.pcm.data() : nullptr;
}

void soundPause(bool paused) {
    if (sound.output == SoundOutput::Offline)
        return;
    {
        std::lock_guard<std::mutex> guard(sound.lock);
        if (sound.paused == paused)
            return;
    }
    if (!paused) {
        {
            std::lock_guard<std::mutex> guard(sound.lock);
            sound.paused = false;
        }
        if (sound.device)
            SDL_PauseAudioDevice(sound.device, 0);
        return;
    }
    // No callback runs once this returns, so the position below is final.
    if (sound.device)
        SDL_PauseAudioDevice(sound.device, 1);
    const double heard = sound.streamOpen ? heardSample() : 0.0;
    std::lock_guard<std::mutex> guard(sound.lock);
    // What the device still held is given again on resuming, so nothing heard is skipped.
    sound.readPosition = heard;
    sound.clockBase = heard;
    sound.clockBaseTime = 0; // holds still until the next callback
    sound.paused = true;
}

void soundStop() {
    if (sound.device)
        SDL_PauseAudioDevice(sound.device, 1);
}

void soundFree() {
    if (sound.device) {
        SDL_CloseAudioDevice(sound.device);
        sound.device = 0;
    }
    if (sound.module) {
        xmp_release_module(sound.module);
        xmp_free_context(sound.module);
        sound.module = nullptr;
    }
    std::lock_guard<std::mutex> guard(sound.lock);
    sound.pcm.clear();
    sound.pcm.shrink_to_fit();
    sound.streamOpen = false;
    sound.playing = false;
    sound.paused = false;
    sound.rate = 0;
    sound.lastHeard = 0.0;
    sound.offlineHeard = 0.0;
}
