// The sound output: 16-bit mono samples queued in buffers and played once on one OpenAL
// Soft source, on the default device or on a silent stand-in (OpenAL's loopback device, consumed
// at the real-time rate by a thread of its own, so clock, seeks and pauses behave as on a
// sound card). Reports what the source played and the latency the stack still holds; the
// caller works out the sample heard. Main thread only; OpenAL mixes on threads of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class AudioOutputState { Initial, Playing, Paused, Stopped };

// Each opens its output and the one source (closing whatever was open). False, with the
// reason in `why`, when it cannot; what it opened so far stays for closeAudioOutput.
bool openAudioDevice(std::string& why);
bool openSilentAudio(std::string& why);
void closeAudioOutput(); // safe when nothing is open

bool audioOutputOpen();        // a source exists
const char* audioOutputName(); // the device's name, "silent", or empty when closed
// False once the device went away (its server stopped, unplugged); the silent output stays.
bool audioOutputConnected();

// The source plays a queue of buffers that reads as one: offsets and seeks count from the
// start of the first. clearAudioQueue stops the source and empties it; queueAudioChunk adds
// samples at its end (false when the output cannot hold them).
void clearAudioQueue();
bool queueAudioChunk(const int16_t* samples, size_t count, int rate);

AudioOutputState audioOutputState(); // Initial when nothing is open
// Samples of the buffer the source has played (fractional) and the seconds of output the
// stack still holds, read together.
void audioPlayedAndLatency(double* playedSamples, double* latencySeconds);
void playAudioOutput();
void pauseAudioOutput();
void stopAudioOutput();
void setAudioOutputOffset(int64_t sample); // where the source plays from next
