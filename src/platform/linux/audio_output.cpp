/*
 * Plays the music through OpenAL on a single source, fed mono 16-bit chunks that are queued in
 * order and kept until the queue is cleared or the output closed. There are two ways to open it:
 * the default sound device, or a loopback device whose samples a background thread renders and
 * throws away at real-time pace, so the source's played position still advances as it would on a
 * sound card. Both open paths first close any earlier output and then go through prepareSource,
 * which insists on the source-latency extension so that audioPlayedAndLatency can read position
 * and latency in one call. The playback calls do nothing while no source exists.
 */
#include "platform/audio_output.h"

#include "platform/exit_request.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// Both devices are created at this rate, and the silent thread paces itself by it, so it must
// match the loopback device's frequency attribute.
constexpr int kOutputRate = 44100;
constexpr int kSilentChunk = 441; // samples the silent output consumes at a time (10 ms)

// Monotonic seconds, which changes to the wall clock do not move; used only to pace the silent
// output.
double monotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Everything the output holds; main thread only, but for the silent output's thread, which
// touches nothing here beyond `silentRunning`.
struct AudioOutput {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::thread silentThread; // consumes the loopback device's samples in real time
    std::atomic<bool> silentRunning{false};
    // Fetched when the source is prepared; it reads the sample offset and the latency together in
    // one call.
    LPALGETSOURCEI64VSOFT getSourcei64v = nullptr;
    ALuint source = 0;
    std::vector<ALuint> chunks; // buffers queued on the source, in order
    // Returned by audioOutputName: the device's name, "default" when it has none, or "silent" for
    // the loopback.
    std::string name;
} output;

// Pacing works like this: due is the elapsed seconds times 44100, and whole 441-sample chunks are
// rendered until consumed reaches due, then the thread sleeps 4 ms. At 0.5 s, due is 22050, so 50
// chunks have been rendered. Scratch holds 2 x 441 shorts to match the loopback's stereo 16-bit
// format.
void renderSilently(ALCdevice* device, LPALCRENDERSAMPLESSOFT render) {
    std::vector<int16_t> scratch(kSilentChunk * 2);
    const double start = monotonicSeconds();
    int64_t consumed = 0;
    // closeAudioOutput clears the flag. It is checked once per pass, so a join waits at most one
    // pass.
    while (output.silentRunning.load()) {
        const auto due = static_cast<int64_t>((monotonicSeconds() - start) * kOutputRate);
        // After a stall (a stopped process, a starved thread) go on from now, as a sound
        // card does after an underrun, rather than race through the music missed.
        if (due - consumed > kOutputRate / 4)
            consumed = due - kSilentChunk;
        for (; consumed + kSilentChunk <= due; consumed += kSilentChunk)
            render(device, scratch.data(), kSilentChunk);
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
}

// Makes `context` current and the one source the music plays on.
bool prepareSource(ALCdevice* device, ALCcontext* context, std::string& why) {
    // These are stored before any check, so after a failure here the next closeAudioOutput (every
    // open calls it first) still releases the device and context.
    output.device = device;
    output.context = context;
    // The context is null when alcCreateContext failed.
    if (!context || !alcMakeContextCurrent(context)) {
        why = "no OpenAL context";
        return false;
    }
    if (!alIsExtensionPresent("AL_SOFT_source_latency")) {
        why = "this OpenAL cannot report its latency (AL_SOFT_source_latency)";
        return false;
    }
    output.getSourcei64v =
        reinterpret_cast<LPALGETSOURCEI64VSOFT>(alGetProcAddress("alGetSourcei64vSOFT"));
    // Clears any earlier error, so the check below sees only errors from generating the source.
    alGetError();
    alGenSources(1, &output.source);
    if (!output.getSourcei64v || alGetError() != AL_NO_ERROR) {
        // Zero means no output to audioOutputOpen and to every playback call.
        output.source = 0;
        why = "no OpenAL source";
        return false;
    }
    // Mono, centred, not moved by the listener.
    alSourcei(output.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(output.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    return true;
}

} // namespace

// Teardown runs in order: the silent thread is stopped first because it renders on the device,
// then the source, buffers, context and device. Each part is released only if set, so this may run
// with nothing open.
void closeAudioOutput() {
    if (output.silentThread.joinable()) {
        output.silentRunning = false;
        output.silentThread.join();
    }
    if (output.source) {
        alSourceStop(output.source);
        alDeleteSources(1, &output.source);
        output.source = 0;
    }
    if (!output.chunks.empty()) {
        alDeleteBuffers(static_cast<ALsizei>(output.chunks.size()), output.chunks.data());
        output.chunks.clear();
    }
    if (output.context) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(output.context);
        output.context = nullptr;
    }
    if (output.device) {
        alcCloseDevice(output.device);
        output.device = nullptr;
    }
    output.getSourcei64v = nullptr;
    output.name.clear();
}

// Opens the default device at 44100 Hz. A missing context is reported by prepareSource.
bool openAudioDevice(std::string& why) {
    closeAudioOutput();
    // The library's mixer and server threads start here: they must not take the exit signals.
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    startWithExitSignalsBlocked([&] {
        device = alcOpenDevice(nullptr);
        const ALCint attributes[] = {ALC_FREQUENCY, kOutputRate, 0};
        if (device)
            context = alcCreateContext(device, attributes);
    });
    if (!device) {
        why = "no sound device opened";
        return false;
    }
    if (!prepareSource(device, context, why))
        return false;
    // Device name for audioOutputName; "default" when the library gives none.
    const ALCchar* name = alcGetString(device, ALC_ALL_DEVICES_SPECIFIER);
    output.name = name ? name : "default";
    return true;
}

// Opens the loopback device with no sound hardware; its samples are consumed by renderSilently.
bool openSilentAudio(std::string& why) {
    closeAudioOutput();
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        why = "this OpenAL has no loopback device (ALC_SOFT_loopback)";
        return false;
    }
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = nullptr;
    // If either entry point is missing, no device is opened and the failure below is reported.
    startWithExitSignalsBlocked([&] { device = open && render ? open(nullptr) : nullptr; });
    if (!device) {
        why = "the loopback device did not open";
        return false;
    }
    // Stereo, 16-bit, 44100 Hz: the same format and size the scratch buffer in renderSilently
    // assumes.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT,
                                 ALC_FREQUENCY,
                                 kOutputRate,
                                 0};
    ALCcontext* context = nullptr;
    startWithExitSignalsBlocked([&] { context = alcCreateContext(device, attributes); });
    if (!prepareSource(device, context, why))
        return false;
    // Set before the thread starts, so its loop does not end on its first check.
    output.silentRunning = true;
    startWithExitSignalsBlocked(
        [&] { output.silentThread = std::thread(renderSilently, device, render); });
    output.name = "silent";
    return true;
}

bool audioOutputOpen() {
    return output.source != 0;
}

const char* audioOutputName() {
    return output.name.c_str();
}

// A lost device is asked about only for the real device. With the loopback (silent thread
// running), or with no device, the answer stays connected.
bool audioOutputConnected() {
    ALCint connected = ALC_TRUE;
    if (output.device && !output.silentThread.joinable())
        alcGetIntegerv(output.device, ALC_CONNECTED, 1, &connected);
    return connected == ALC_TRUE;
}

// The source is stopped and every buffer detached from it (AL_BUFFER 0) before the buffers are
// deleted, because a buffer still queued on a source cannot be deleted.
void clearAudioQueue() {
    if (!output.source)
        return;
    alSourceStop(output.source);
    alSourcei(output.source, AL_BUFFER, 0);
    if (!output.chunks.empty()) {
        alDeleteBuffers(static_cast<ALsizei>(output.chunks.size()), output.chunks.data());
        output.chunks.clear();
    }
}

// Each call makes a new buffer of count mono samples at rate and queues it after the earlier ones.
// Played buffers are not unqueued here; they are freed by clearAudioQueue or closeAudioOutput. If
// any step reports an error, the buffer is deleted and false returned.
bool queueAudioChunk(const int16_t* samples, size_t count, int rate) {
    if (!output.source)
        return false;
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples, static_cast<ALsizei>(count * sizeof(int16_t)),
                 rate);
    alSourceQueueBuffers(output.source, 1, &buffer);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return false;
    }
    output.chunks.push_back(buffer);
    return true;
}

// With no source, the state reads as Initial.
AudioOutputState audioOutputState() {
    ALint state = AL_INITIAL;
    if (output.source)
        alGetSourcei(output.source, AL_SOURCE_STATE, &state);
    switch (state) {
    case AL_PLAYING:
        return AudioOutputState::Playing;
    case AL_PAUSED:
        return AudioOutputState::Paused;
    case AL_STOPPED:
        return AudioOutputState::Stopped;
    default:
        return AudioOutputState::Initial;
    }
}

// The offset is 32.32 fixed point, so dividing by 2^32 gives samples with a fraction: a raw value
// of 3 x 2^31 reads as 1.5 samples. The latency comes in nanoseconds. With no source, both read 0.
void audioPlayedAndLatency(double* playedSamples, double* latencySeconds) {
    ALint64SOFT values[2] = {0, 0}; // 32.32 fixed-point samples, nanoseconds
    if (output.source && output.getSourcei64v)
        output.getSourcei64v(output.source, AL_SAMPLE_OFFSET_LATENCY_SOFT, values);
    *playedSamples = static_cast<double>(values[0]) / 4294967296.0;
    *latencySeconds = static_cast<double>(values[1]) * 1e-9;
}

void playAudioOutput() {
    if (output.source)
        alSourcePlay(output.source);
}

void pauseAudioOutput() {
    if (output.source)
        alSourcePause(output.source);
}

void stopAudioOutput() {
    if (output.source)
        alSourceStop(output.source);
}

// The offset must fit an ALint, up to 2^31 - 1 samples (about 13.5 hours at 44100 Hz).
void setAudioOutputOffset(int64_t sample) {
    if (output.source)
        alSourcei(output.source, AL_SAMPLE_OFFSET, static_cast<ALint>(sample));
}
