// The show's sound system: decodes an Ogg Vorbis stream (downmixed to mono), plays it once
// through SDL audio on SDL's own thread, and reports what the listener hears now. Also
// validates a tracker module (loaded, never played). Positions are bytes of 16-bit mono
// at the stream's own rate. Only the main thread calls in; the device thread only reads
// samples and stamps the clock.
#pragma once

#include <cstdint>

using SoundHandle = uint32_t; // 0: failed / none

enum class SoundOutput {
    Device,  // the default output; falls back to a silent real-time output
    Offline, // no device: the position moves only by soundSetOfflinePosition
};

// Opens the output (or its silent stand-in, with a notice on standard error).
bool soundInit(SoundOutput output);
// Starts decoding a file on another thread, so soundStreamFromFile of the same path later
// only collects the result. Optional.
void soundPrefetchStream(const char* path);
// Decodes the whole file (or collects its prefetch). 0 on failure, with a message on
// standard error naming it.
SoundHandle soundStreamFromFile(const char* path);
void soundStart();                // output runs from now on
void soundPlay(SoundHandle stream); // plays once from the start
// Loads and validates a tracker module. 0 when missing or invalid (message on stderr).
SoundHandle soundModuleLoad(const char* path);

int64_t soundPosition(SoundHandle stream); // bytes, the sample heard now
float soundBytesToSeconds(SoundHandle stream, int64_t bytes);
int64_t soundSecondsToBytes(SoundHandle stream, float seconds); // whole samples
void soundSetPosition(SoundHandle stream, int64_t bytes);        // exact to the sample

// Magnitudes of the 1024 samples ending at the heard position (spectrum.h). False when
// there is no stream.
bool soundSpectrum(SoundHandle stream, float* bins512);

// Offline output: the heard position is set by the caller, in seconds.
void soundSetOfflinePosition(SoundHandle stream, double seconds);

// Decoded stream facts, for tests and offline rendering.
int soundSampleRate(SoundHandle stream);
int64_t soundSampleCount(SoundHandle stream);
const int16_t* soundSamples(SoundHandle stream);

// Stops (true) or resumes (false) the output. While paused the heard position holds still
// (a seek still moves it); playback resumes from the sample that was heard.
void soundPause(bool paused);

void soundStop();
void soundFree(); // releases every stream and module
