// The sound output in a web page: Web Audio. The queued samples are one buffer, played by
// a buffer source from an offset; what has been played is worked out from the audio
// context's clock, and the latency from the context's output timestamp where the browser
// gives one, else from the latencies the context reports. It behaves as the
// desktop's OpenAL source does: a seek on a playing output jumps, a stopped one starts
// again from 0 unless an offset was set, playing past the end stops it. There is no silent
// output: without Web Audio the show plays without sound on its own clock.
#include "platform/audio_output.h"

#include <emscripten.h>

// clang-format off: the JavaScript below is not C++.
// Module.showAudio holds the state; the functions below are its only users.
EM_JS(int, pageAudioOpen, (int rate), {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context)
        return 0;
    try {
        // Buffers of 0.1 s: with the default ("interactive", 512 samples here) a busy machine
        // starved the browser's writer to the sound server, which then played silence: about
        // one dropout a second on two loaded cores, where these gave none in a minute. The
        // pictures still follow the sound (by the output timestamp); a seek or a pause is
        // heard later.
        var context;
        try {
            context = new Context({sampleRate : rate, latencyHint : 0.1});
        } catch (e) { // a browser that takes no latency in seconds
            context = new Context({sampleRate : rate});
        }
        Module.showAudio = {
            context : context,
            chunks : [],
            total : 0,
            rate : rate,
            buffer : null,
            node : null,
            state : 0,     // 0 initial, 1 playing, 2 paused, 3 stopped
            position : 0,  // samples, where the node started or the output stands
            startedAt : 0, // the context's time when the node started
            pendingOffset : -1,
        };
        if (context.state == "suspended")
            context.resume();
        return 1;
    } catch (e) {
        console.error("audio: " + e);
        return 0;
    }
});

EM_JS(void, pageAudioClose, (), {
    var a = Module.showAudio;
    if (!a)
        return;
    if (a.node)
        a.node.stop();
    a.context.close();
    Module.showAudio = null;
});

EM_JS(int, pageAudioQueue, (const int16_t* samples, int count, int rate), {
    var a = Module.showAudio;
    if (!a)
        return 0;
    var chunk = new Float32Array(count);
    var from = samples >> 1;
    for (var i = 0; i < count; ++i)
        chunk[i] = HEAP16[from + i] / 32768;
    a.chunks.push(chunk);
    a.total += count;
    a.rate = rate;
    a.buffer = null;
    if (a.state == 1) { // the node plays the old buffer: go on from the same sample
        var p = Module.showAudioPlayed();
        Module.showAudioStart(p);
    }
    return 1;
});

EM_JS(void, pageAudioDefine, (), {
    // The sample playing now; a node that reached the end leaves the output stopped.
    Module.showAudioPlayed = function() {
        var a = Module.showAudio;
        if (a.state != 1)
            return a.position;
        var p = a.position + (a.context.currentTime - a.startedAt) * a.rate;
        if (p >= a.total) {
            Module.showAudioHalt();
            a.state = 3;
            a.position = 0;
            return 0;
        }
        return p;
    };
    Module.showAudioHalt = function() {
        var a = Module.showAudio;
        if (a.node) {
            a.node.onended = null;
            a.node.stop();
            a.node.disconnect();
            a.node = null;
        }
    };
    Module.showAudioStart = function(from) {
        var a = Module.showAudio;
        Module.showAudioHalt();
        if (!a.buffer) {
            a.buffer = a.context.createBuffer(1, Math.max(1, a.total), a.rate);
            var data = a.buffer.getChannelData(0);
            var at = 0;
            for (var i = 0; i < a.chunks.length; ++i) {
                data.set(a.chunks[i], at);
                at += a.chunks[i].length;
            }
        }
        if (from >= a.total) {
            a.state = 3;
            a.position = 0;
            return;
        }
        var node = a.context.createBufferSource();
        node.buffer = a.buffer;
        node.connect(a.context.destination);
        a.startedAt = a.context.currentTime;
        a.position = from;
        node.start(0, from / a.rate);
        a.node = node;
        a.state = 1;
    };
});

EM_JS(void, pageAudioPlay, (), {
    var a = Module.showAudio;
    if (!a)
        return;
    var from = 0;
    if (a.pendingOffset >= 0)
        from = a.pendingOffset;
    else if (a.state == 2)
        from = a.position;
    a.pendingOffset = -1;
    Module.showAudioStart(from);
});

EM_JS(void, pageAudioPause, (), {
    var a = Module.showAudio;
    if (!a || a.state != 1)
        return;
    a.position = Module.showAudioPlayed();
    if (a.state != 1)
        return; // it had just played out
    Module.showAudioHalt();
    a.state = 2;
});

EM_JS(void, pageAudioStop, (), {
    var a = Module.showAudio;
    if (!a || a.state == 0)
        return;
    Module.showAudioHalt();
    a.state = 3;
    a.position = 0;
    a.pendingOffset = -1;
});

EM_JS(void, pageAudioSetOffset, (double sample), {
    var a = Module.showAudio;
    if (!a)
        return;
    if (a.state == 1)
        Module.showAudioStart(sample);
    else
        a.pendingOffset = sample;
});

EM_JS(int, pageAudioState, (), {
    var a = Module.showAudio;
    if (!a)
        return 0;
    if (a.state == 1)
        Module.showAudioPlayed();
    return a.state;
});

EM_JS(double, pageAudioPlayed, (), { return Module.showAudio ? Module.showAudioPlayed() : 0; });

EM_JS(void, pageAudioDefineLatency, (), {
    // The context's time being heard now, by the browser's output timestamp (the sample at
    // the speaker at a moment of the page's clock), or -1 where there is none yet.
    Module.showAudioStampLatency = function(c) {
        if (!c.getOutputTimestamp)
            return -1;
        var stamp = c.getOutputTimestamp();
        if (!stamp || !(stamp.contextTime > 0) || !(stamp.performanceTime > 0))
            return -1;
        var heard = stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
        var latency = c.currentTime - heard;
        return latency >= 0 && latency < 2 ? latency : -1;
    };
    // What the context says its output adds: ran about 17 ms behind the heard sound in
    // Chromium, where the timestamp agreed with a recording to about 1 ms.
    Module.showAudioReportedLatency = function(c) {
        return (c.outputLatency || 0) + (c.baseLatency || 0);
    };
    // Both, for a test or a viewer comparing them, with the context's time and the page's
    // clock they were read at (seconds; -1 without a timestamp).
    Module.audioLatencies = function() {
        var c = Module.showAudio ? Module.showAudio.context : null;
        if (!c)
            return null;
        return {
            stamp : Module.showAudioStampLatency(c),
            reported : Module.showAudioReportedLatency(c),
            contextTime : c.currentTime,
            now : performance.now() / 1000,
        };
    };
});

EM_JS(double, pageAudioLatency, (), {
    var c = Module.showAudio ? Module.showAudio.context : null;
    if (!c)
        return 0;
    var stamped = Module.showAudioStampLatency(c);
    return stamped >= 0 ? stamped : Module.showAudioReportedLatency(c);
});

EM_JS(void, pageAudioClear, (), {
    var a = Module.showAudio;
    if (!a)
        return;
    Module.showAudioHalt();
    a.chunks = [];
    a.total = 0;
    a.buffer = null;
    a.state = 3;
    a.position = 0;
    a.pendingOffset = -1;
});

// clang-format on

namespace {

constexpr int kOutputRate = 44100;
bool outputOpen = false;

} // namespace

bool openAudioDevice(std::string& why) {
    closeAudioOutput();
    pageAudioDefine();
    pageAudioDefineLatency();
    if (!pageAudioOpen(kOutputRate)) {
        why = "this browser gives no Web Audio";
        return false;
    }
    outputOpen = true;
    return true;
}

bool openSilentAudio(std::string& why) {
    why = "a web page has no silent output";
    return false;
}

void closeAudioOutput() {
    if (outputOpen)
        pageAudioClose();
    outputOpen = false;
}

bool audioOutputOpen() {
    return outputOpen;
}

const char* audioOutputName() {
    return outputOpen ? "Web Audio" : "";
}

bool audioOutputConnected() {
    return true;
}

void clearAudioQueue() {
    if (outputOpen)
        pageAudioClear();
}

bool queueAudioChunk(const int16_t* samples, size_t count, int rate) {
    return outputOpen && pageAudioQueue(samples, static_cast<int>(count), rate) != 0;
}

AudioOutputState audioOutputState() {
    switch (outputOpen ? pageAudioState() : 0) {
    case 1:
        return AudioOutputState::Playing;
    case 2:
        return AudioOutputState::Paused;
    case 3:
        return AudioOutputState::Stopped;
    default:
        return AudioOutputState::Initial;
    }
}

void audioPlayedAndLatency(double* playedSamples, double* latencySeconds) {
    *playedSamples = outputOpen ? pageAudioPlayed() : 0.0;
    *latencySeconds = outputOpen ? pageAudioLatency() : 0.0;
}

void playAudioOutput() {
    if (outputOpen)
        pageAudioPlay();
}

void pauseAudioOutput() {
    if (outputOpen)
        pageAudioPause();
}

void stopAudioOutput() {
    if (outputOpen)
        pageAudioStop();
}

void setAudioOutputOffset(int64_t sample) {
    if (outputOpen)
        pageAudioSetOffset(static_cast<double>(sample));
}
