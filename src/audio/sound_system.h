// The show's sound system: decodes an Ogg Vorbis stream (downmixed to mono), plays it once
// on the sound output (platform/audio_output.h), and reports the sample the listener hears
// now: what the output has played minus the latency it reports for the rest of the way out.
// Without a sound output it plays silently in real time. Also validates a tracker module
// (loaded, never played). Positions are bytes of 16-bit mono at the stream's own rate. Main
// thread only; the output mixes on threads of its own.
#pragma once

#include <cstdint>

using SoundHandle = uint32_t; // 0: failed / none

enum class SoundOutput {
    Device,  // the default output; falls back to a silent real-time output
    Offline, // no device: the position moves only by soundSetOfflinePosition
};

// Opens the output (or its silent stand-in, with a notice on standard error). False, with
// the reason on standard error, when not even the silent output opens.
bool soundInit(SoundOutput output);
// Starts decoding a file on another thread, so soundStreamFromFile of the same path later
// takes the decode over where it has got to. Optional.
void soundPrefetchStream(const char* path);
// Opens the file (or takes over its prefetch) once its first samples are decoded; the rest
// is decoded on another thread while it plays. Whatever reads samples (the spectrum, a
// seek, soundSamples) waits for those it needs, so nothing reads a sample not decoded yet.
// 0 when the file is missing or unusable, with a message on standard error naming it; a
// stream that breaks off later is named there too and plays silence from that point.
SoundHandle soundStreamFromFile(const char* path);
void soundStart();                  // output runs from now on
void soundPlay(SoundHandle stream); // plays once from the start (or from an earlier seek)
// Loads and validates a tracker module. 0 when missing or invalid (message on stderr).
SoundHandle soundModuleLoad(const char* path);

// Bytes, the sample heard now; moves smoothly with the wall clock between readings, never
// backwards but on a seek. Each reading is stamped, see soundPositionTime.
int64_t soundPosition(SoundHandle stream);
// CLOCK_MONOTONIC seconds at which the last soundPosition reading was taken.
double soundPositionTime();
float soundBytesToSeconds(SoundHandle stream, int64_t bytes);
int64_t soundSecondsToBytes(SoundHandle stream, float seconds); // whole samples
// Exact to the sample; the position then holds there until that sample is heard.
void soundSetPosition(SoundHandle stream, int64_t bytes);

// Stops (true) or resumes the output; the heard position stands still while paused.
void soundPause(bool paused);

// Seconds added to the latency the output reports, for outputs that misreport it (a
// viewer's correction; may be negative).
void soundSetExtraLatency(double seconds);
// The latency the output last reported, in seconds (before the extra), -1 before any.
double soundReportedLatency();
// The output in use: the device's name, "silent" or "offline"; empty when none is open.
const char* soundOutputName();

// Magnitudes of the 1024 samples ending at the heard position the last soundPosition (or
// seek) gave, so a frame's spectrum and its music time agree (spectrum.h). False when
// there is no stream.
bool soundSpectrum(SoundHandle stream, float* bins512);
// The same for the 1024 samples ending just before `sample`.
bool soundSpectrumAt(SoundHandle stream, int64_t sample, float* bins512);

// Offline output: the heard position is set by the caller, in seconds.
void soundSetOfflinePosition(SoundHandle stream, double seconds);

// Decoded stream facts, for tests and offline rendering.
int soundSampleRate(SoundHandle stream);
int64_t soundSampleCount(SoundHandle stream); // the length the file declares
// Waits for the whole decode; the music in one piece (a copy, made once: for tests).
const int16_t* soundSamples(SoundHandle stream);

// For tests of the start-up: make soundInit treat the sound device, or the silent
// output, as if it could not be opened.
void soundRefuseOutputs(bool device, bool silent);
// For tests of reads that overtake the decode: the decode thread pauses this long after
// each block it decodes (0: not at all).
void soundSlowDecode(int microsecondsPerBlock);

void soundStop();
void soundFree(); // releases every stream and module
