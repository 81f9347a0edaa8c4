#include "platform/audio_output.h"

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

// The music plays through WASAPI in shared mode. A thread of the output's own keeps the
// device's buffer filled from the queued samples (resampled to the device's rate, mono
// copied to every channel) and notes which source sample each written device frame carries;
// IAudioClock::GetPosition says which device frame is being heard, so the sample heard is
// read off those notes and the latency is the device's own. The silent stand-in runs the
// same thread against the monotonic clock instead of a device.
namespace {

constexpr double kSilentRate = 44100.0;
// 200 ms in 100 ns units: under load a shorter buffer runs dry between two wake-ups of the
// output's thread, and the heard sample is measured, so the length costs nothing in sync.
constexpr REFERENCE_TIME kBufferDuration = 2000000;
// The device's clock is carried forward from its last reading by at most this much: after
// that the reading is stale (the thread did not get to run), and guessing further ahead
// would only have to be taken back.
constexpr double kLongestGuess = 0.03;
// Readings of the device's clock kept to smooth its steps. Some drivers move the position
// a whole period (10 ms) at a time (wine's PulseAudio driver does), and the thread reads it
// some time after the step: of the recent readings carried forward to now, the one that lies
// least behind is the one read closest to its step. Short enough that the device's own drift
// against the monotonic clock stays far below a sample.
constexpr double kSteadyWindow = 0.1;

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Device frames [start, start + count) carry source samples from `sample` on, `step`
// samples a frame (0: silence, holding `sample`).
struct Span {
    int64_t start = 0;
    int64_t count = 0;
    double sample = 0.0;
    double step = 0.0;
};

// The device had played `frame` frames at monotonic second `at`.
struct Reading {
    double frame = 0.0;
    double at = 0.0;
};

template <class T> void release(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

struct AudioOutput {
    std::mutex mutex;             // guards everything below but the thread and the COM objects
    std::vector<int16_t> samples; // the queue, read as one buffer
    int rate = 44100;             // of the queued samples
    AudioOutputState state = AudioOutputState::Initial;
    bool open = false;
    bool silent = false;
    std::atomic<bool> connected{true};
    double next = 0.0;       // source sample the thread writes next
    int64_t written = 0;     // device frames written so far
    std::deque<Span> spans;  // what the written frames carry, oldest first
    double heardFrame = 0.0; // device frames heard at `heardAt`, from the device's clock
    double heardAt = 0.0;    // monotonic seconds of that reading
    bool heardMoving = false;
    std::deque<Reading> readings; // the last kSteadyWindow of them, oldest first
    double deviceRate = kSilentRate;
    std::string name;

    std::thread thread;
    std::atomic<bool> running{false};
    std::string openError; // set by the thread when the device does not start
} output;

// Lock held. Source sample the device frame `frame` carries.
double sampleAtFrame(double frame) {
    if (output.spans.empty())
        return output.next;
    for (auto it = output.spans.rbegin(); it != output.spans.rend(); ++it) {
        if (frame >= static_cast<double>(it->start)) {
            const double into =
                std::min(frame - static_cast<double>(it->start), static_cast<double>(it->count));
            return it->sample + into * it->step;
        }
    }
    return output.spans.front().sample;
}

// Lock held. Fills `count` frames of `channels` interleaved values through `put(index,
// value)` from the queue, or with silence, and notes what they carry.
template <class Put> void render(int64_t count, int channels, Put put) {
    const double step = static_cast<double>(output.rate) / output.deviceRate;
    const auto total = static_cast<double>(output.samples.size());
    int64_t i = 0;
    while (i < count) {
        Span span;
        span.start = output.written + i;
        span.sample = output.next;
        if (output.state == AudioOutputState::Playing && output.next < total) {
            span.step = step;
            for (; i < count && output.next < total; ++i) {
                const auto at = static_cast<size_t>(output.next);
                const double frac = output.next - static_cast<double>(at);
                const double a = output.samples[at];
                const double b = at + 1 < output.samples.size() ? output.samples[at + 1] : a;
                const float value = static_cast<float>((a + (b - a) * frac) / 32768.0);
                for (int c = 0; c < channels; ++c)
                    put(i * channels + c, value);
                output.next += step;
            }
            if (output.next >= total) {
                output.next = total;
                output.state = AudioOutputState::Stopped; // played out, as a source does
            }
        } else {
            for (; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                    put(i * channels + c, 0.0f);
        }
        span.count = output.written + i - span.start;
        output.spans.push_back(span);
    }
    output.written += count;
    // Keep a second of notes behind what is heard.
    const double keepFrom = output.heardFrame - output.deviceRate;
    while (output.spans.size() > 1 &&
           static_cast<double>(output.spans.front().start + output.spans.front().count) < keepFrom)
        output.spans.pop_front();
}

// Lock held. The device had played `frame` frames at monotonic second `at`.
void noteHeard(double frame, bool moving, double at) {
    output.heardFrame = frame;
    output.heardAt = at;
    output.heardMoving = moving;
    if (!moving)
        output.readings.clear();
    output.readings.push_back({frame, at});
    while (output.readings.size() > 1 && output.readings.front().at < at - kSteadyWindow)
        output.readings.pop_front();
}

// Lock held. Device frames heard at monotonic second `now`.
double heardFrameAt(double now) {
    if (!output.heardMoving)
        return output.heardFrame;
    double frame = output.heardFrame;
    for (const Reading& r : output.readings)
        frame = std::max(frame, r.frame + (now - r.at) * output.deviceRate);
    // A stale clock (its thread or the driver's did not run) is carried no further.
    return std::min(frame, output.heardFrame + kLongestGuess * output.deviceRate);
}

// Seconds since the device's clock took the position GetPosition returned with `qpcAt`
// (100 ns units of the performance counter; 0 when the driver does not say).
double positionAge(UINT64 qpcAt) {
    LARGE_INTEGER counter{};
    LARGE_INTEGER frequency{};
    if (qpcAt == 0 || !QueryPerformanceCounter(&counter) || !QueryPerformanceFrequency(&frequency))
        return 0.0;
    const double now =
        static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
    return std::clamp(now - static_cast<double>(qpcAt) * 1e-7, 0.0, kLongestGuess);
}

void runSilent() {
    const double start = monotonicSeconds();
    std::vector<float> scratch;
    while (output.running.load()) {
        const double now = monotonicSeconds();
        {
            std::lock_guard lock(output.mutex);
            // What a device would have played by now, and 10 ms ahead of it.
            const double heard = (now - start) * kSilentRate;
            const auto due = static_cast<int64_t>(heard + kSilentRate * 0.01);
            // After a stall go on from now, as a sound card does after an underrun.
            if (due - output.written > static_cast<int64_t>(kSilentRate / 4))
                output.written = due - static_cast<int64_t>(kSilentRate * 0.01);
            if (due > output.written) {
                scratch.resize(static_cast<size_t>(due - output.written));
                render(due - output.written, 1,
                       [&](int64_t i, float v) { scratch[static_cast<size_t>(i)] = v; });
            }
            noteHeard(heard, true, now);
        }
        Sleep(4);
    }
}

struct Device {
    IMMDevice* device = nullptr;
    IAudioClient* client = nullptr;
    IAudioRenderClient* renderClient = nullptr;
    IAudioClock* clock = nullptr;
    WAVEFORMATEX* format = nullptr;
    HANDLE ready = nullptr;

    ~Device() {
        if (client)
            client->Stop();
        release(clock);
        release(renderClient);
        release(client);
        release(device);
        if (format)
            CoTaskMemFree(format);
        if (ready)
            CloseHandle(ready);
    }
};

bool isFloat(const WAVEFORMATEX* f) {
    if (f->wFormatTag == WAVE_FORMAT_IEEE_FLOAT)
        return true;
    if (f->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        const auto* x = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(f);
        return IsEqualGUID(x->SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
    }
    return false;
}

// Opens the default device on this thread (COM objects stay in it). Empty when it started.
std::string startDevice(Device& d, UINT32* bufferFrames) {
    IMMDeviceEnumerator* devices = nullptr;
    HRESULT hr =
        CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                         __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&devices));
    if (FAILED(hr))
        return "no sound devices (WASAPI)";
    hr = devices->GetDefaultAudioEndpoint(eRender, eConsole, &d.device);
    release(devices);
    if (FAILED(hr))
        return "no sound device opened";
    if (FAILED(d.device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                  reinterpret_cast<void**>(&d.client))))
        return "the sound device refused a client";
    if (FAILED(d.client->GetMixFormat(&d.format)))
        return "the sound device has no mix format";
    const bool floats = isFloat(d.format) && d.format->wBitsPerSample == 32;
    const bool shorts = !isFloat(d.format) && d.format->wBitsPerSample == 16;
    if (!floats && !shorts)
        return "the sound device mixes in a format the show does not write";
    d.ready = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (FAILED(d.client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                    kBufferDuration, 0, d.format, nullptr)) ||
        FAILED(d.client->SetEventHandle(d.ready)) ||
        FAILED(d.client->GetBufferSize(bufferFrames)) ||
        FAILED(d.client->GetService(__uuidof(IAudioRenderClient),
                                    reinterpret_cast<void**>(&d.renderClient))) ||
        FAILED(d.client->GetService(__uuidof(IAudioClock), reinterpret_cast<void**>(&d.clock))))
        return "the sound device did not start";
    // Start on silence, so the device's clock runs from the first frame.
    BYTE* data = nullptr;
    if (SUCCEEDED(d.renderClient->GetBuffer(*bufferFrames, &data))) {
        std::lock_guard lock(output.mutex);
        output.deviceRate = d.format->nSamplesPerSec;
        render(*bufferFrames, 0, [](int64_t, float) {});
        d.renderClient->ReleaseBuffer(*bufferFrames, AUDCLNT_BUFFERFLAGS_SILENT);
    }
    if (FAILED(d.client->Start()))
        return "the sound device did not start";
    return {};
}

void runDevice(std::promise<std::string>* started) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The device's buffer must be refilled on time whatever the drawing threads are doing.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    {
        Device d;
        UINT32 bufferFrames = 0;
        const std::string why = startDevice(d, &bufferFrames);
        started->set_value(why);
        if (why.empty()) {
            const int channels = d.format->nChannels;
            const bool floats = isFloat(d.format);
            UINT64 frequency = 1;
            d.clock->GetFrequency(&frequency);
            const double framesPerTick = d.format->nSamplesPerSec / static_cast<double>(frequency);
            while (output.running.load()) {
                WaitForSingleObject(d.ready, 20);
                UINT32 padding = 0;
                HRESULT hr = d.client->GetCurrentPadding(&padding);
                UINT64 position = 0;
                UINT64 positionQpc = 0;
                if (SUCCEEDED(hr))
                    hr = d.clock->GetPosition(&position, &positionQpc);
                if (FAILED(hr)) {
                    output.connected = false; // unplugged, or the service went away
                    break;
                }
                const UINT32 room = bufferFrames - padding;
                BYTE* data = nullptr;
                std::lock_guard lock(output.mutex);
                // The position as of when the device took it, not when it was asked for.
                noteHeard(static_cast<double>(position) * framesPerTick, true,
                          monotonicSeconds() - positionAge(positionQpc));
                if (room == 0 || FAILED(d.renderClient->GetBuffer(room, &data)))
                    continue;
                if (floats) {
                    auto* out = reinterpret_cast<float*>(data);
                    render(room, channels, [out](int64_t i, float v) { out[i] = v; });
                } else {
                    auto* out = reinterpret_cast<int16_t*>(data);
                    render(room, channels, [out](int64_t i, float v) {
                        out[i] = static_cast<int16_t>(
                            std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
                    });
                }
                d.renderClient->ReleaseBuffer(room, 0);
            }
        }
    }
    CoUninitialize();
}

void resetQueueState() {
    output.samples.clear();
    output.state = AudioOutputState::Initial;
    output.next = 0.0;
    output.written = 0;
    output.spans.clear();
    output.heardFrame = 0.0;
    output.heardAt = monotonicSeconds();
    output.heardMoving = false;
    output.readings.clear();
    output.connected = true;
}

} // namespace

void closeAudioOutput() {
    if (output.thread.joinable()) {
        output.running = false;
        output.thread.join();
    }
    std::lock_guard lock(output.mutex);
    resetQueueState();
    output.open = false;
    output.silent = false;
    output.name.clear();
}

bool openAudioDevice(std::string& why) {
    closeAudioOutput();
    std::promise<std::string> started;
    std::future<std::string> result = started.get_future();
    output.running = true;
    output.thread = std::thread(runDevice, &started);
    why = result.get();
    if (!why.empty()) {
        output.running = false;
        output.thread.join();
        return false;
    }
    std::lock_guard lock(output.mutex);
    output.open = true;
    output.name = "default";
    return true;
}

bool openSilentAudio(std::string& why) {
    closeAudioOutput();
    (void)why;
    {
        std::lock_guard lock(output.mutex);
        output.deviceRate = kSilentRate;
        output.open = true;
        output.silent = true;
        output.name = "silent";
    }
    output.running = true;
    output.thread = std::thread(runSilent);
    return true;
}

bool audioOutputOpen() {
    std::lock_guard lock(output.mutex);
    return output.open;
}

const char* audioOutputName() {
    return output.name.c_str();
}

bool audioOutputConnected() {
    return output.connected.load();
}

void clearAudioQueue() {
    std::lock_guard lock(output.mutex);
    output.samples.clear();
    output.state = AudioOutputState::Initial;
    output.next = 0.0;
}

bool queueAudioChunk(const int16_t* samples, size_t count, int rate) {
    std::lock_guard lock(output.mutex);
    if (!output.open || rate <= 0)
        return false;
    output.rate = rate;
    output.samples.insert(output.samples.end(), samples, samples + count);
    return true;
}

AudioOutputState audioOutputState() {
    std::lock_guard lock(output.mutex);
    return output.open ? output.state : AudioOutputState::Initial;
}

void audioPlayedAndLatency(double* playedSamples, double* latencySeconds) {
    std::lock_guard lock(output.mutex);
    // The device's clock was read on the output's thread a few milliseconds ago: carry it
    // forward to now.
    const double frame =
        std::min(heardFrameAt(monotonicSeconds()), static_cast<double>(output.written));
    *playedSamples = sampleAtFrame(frame);
    *latencySeconds = 0.0; // the sample is the one heard already
}

void playAudioOutput() {
    std::lock_guard lock(output.mutex);
    if (!output.open)
        return;
    if (output.state == AudioOutputState::Stopped && output.next >= output.samples.size())
        output.next = 0.0; // as a source played out starts over
    output.state = AudioOutputState::Playing;
}

void pauseAudioOutput() {
    std::lock_guard lock(output.mutex);
    if (output.state == AudioOutputState::Playing)
        output.state = AudioOutputState::Paused;
}

void stopAudioOutput() {
    std::lock_guard lock(output.mutex);
    if (output.open)
        output.state = AudioOutputState::Stopped;
}

void setAudioOutputOffset(int64_t sample) {
    std::lock_guard lock(output.mutex);
    if (output.open)
        output.next = std::clamp(static_cast<double>(sample), 0.0,
                                 static_cast<double>(output.samples.size()));
}
