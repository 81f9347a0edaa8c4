#include "audio/sound_system.h"

#include "audio/heard_clock.h"
#include "audio/spectrum.h"
#include "platform/audio_output.h"

#include <vorbis/vorbisfile.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <future>
#include <string>
#include <vector>

namespace {

constexpr SoundHandle kStreamHandle = 1;
constexpr SoundHandle kModuleHandle = 2;

double monotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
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

    // Decoded stream: mono 16-bit, written before playback starts, then read-only.
    bool streamOpen = false;
    int rate = 0;
    std::vector<int16_t> pcm;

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

bool attachMusic(const std::vector<int16_t>& pcm, int rate) {
    return attachAudioBuffer(pcm.data(), pcm.size(), rate);
}

// The output went away (its server stopped, the device was unplugged): go on silently
// from the sample heard last, so the show neither stops nor runs to the end of the music.
void continueSilently() {
    std::fprintf(stderr, "audio: the sound output went away; playing silently from %.2f s\n",
                 sound.heard / sound.rate);
    closeOutput();
    std::string why;
    if (!openSilent(why) || !attachMusic(sound.pcm, sound.rate)) {
        closeOutput();
        std::fprintf(stderr, "audio: no silent output either (%s); the music stands still\n",
                     why.empty() ? "no buffer" : why.c_str());
        return;
    }
    const auto total = static_cast<double>(sound.pcm.size());
    if (sound.heard < total) {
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
        // Played out: the rest of the way is still sounding, so glide there, then stop.
        moving = sound.started && !sound.paused;
        return static_cast<double>(sound.pcm.size());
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
    if (decoded.error.empty() && decoded.pcm.size() > (size_t{1} << 30))
        decoded.error = "too long to play (over 2^30 samples)";
    if (!decoded.error.empty()) {
        std::fprintf(stderr, "audio: %s: %s\n", path, decoded.error.c_str());
        return 0;
    }
    if (audioOutputOpen() && !attachMusic(decoded.pcm, decoded.rate)) {
        std::fprintf(stderr, "audio: %s: the output cannot hold the decoded music\n", path);
        return 0;
    }
    sound.pcm = std::move(decoded.pcm);
    sound.rate = decoded.rate;
    sound.streamOpen = true;
    sound.started = false;
    sound.heard = 0.0;
    sound.offlineHeard = 0.0;
    sound.clock.reset(0.0, monotonicSeconds(), sound.rate, static_cast<double>(sound.pcm.size()));
    return kStreamHandle;
}

// The output mixes from the moment it opens; nothing to start.
void soundStart() {}

void soundPlay(SoundHandle stream) {
    if (stream != kStreamHandle || !sound.streamOpen || !audioOutputOpen())
        return;
    sound.started = true;
    sound.clock.reset(sound.heard, monotonicSeconds(), sound.rate,
                      static_cast<double>(sound.pcm.size()));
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
    const auto total = static_cast<int64_t>(sound.pcm.size());
    const int64_t sample = std::clamp<int64_t>(bytes / 2, 0, total);
    if (sound.output == SoundOutput::Offline) {
        sound.offlineHeard = static_cast<double>(sample);
        return;
    }
    sound.heard = static_cast<double>(sample);
    sound.clock.reset(sound.heard, monotonicSeconds(), sound.rate, static_cast<double>(total));
    if (!audioOutputOpen())
        return;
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
                      static_cast<double>(sound.pcm.size()));
    if (state == AudioOutputState::Paused || state == AudioOutputState::Initial)
        playAudioOutput();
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
    if (stream != kStreamHandle || !sound.streamOpen)
        return false;
    const double heard = sound.output == SoundOutput::Offline ? sound.offlineHeard : sound.heard;
    spectrumEndingAt(sound.pcm.data(), static_cast<int64_t>(sound.pcm.size()),
                     static_cast<int64_t>(heard), bins512);
    return true;
}

void soundSetOfflinePosition(SoundHandle stream, double seconds) {
    if (stream != kStreamHandle || !sound.streamOpen)
        return;
    sound.offlineHeard =
        std::clamp(std::floor(seconds * sound.rate), 0.0, static_cast<double>(sound.pcm.size()));
}

int soundSampleRate(SoundHandle stream) {
    return stream == kStreamHandle ? sound.rate : 0;
}

int64_t soundSampleCount(SoundHandle stream) {
    return stream == kStreamHandle ? static_cast<int64_t>(sound.pcm.size()) : 0;
}

const int16_t* soundSamples(SoundHandle stream) {
    return stream == kStreamHandle && sound.streamOpen ? sound.pcm.data() : nullptr;
}

void soundRefuseOutputs(bool device, bool silent) {
    sound.refuseDevice = device;
    sound.refuseSilent = silent;
}

void soundStop() { stopAudioOutput(); }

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
    sound.pcm.clear();
    sound.pcm.shrink_to_fit();
    sound.streamOpen = false;
    sound.started = false;
    sound.paused = false;
    sound.rate = 0;
    sound.heard = 0.0;
    sound.offlineHeard = 0.0;
}
