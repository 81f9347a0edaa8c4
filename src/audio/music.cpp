/*
 * Wraps the sound system in one global state for the show. startMusic opens an output, the music
 * stream and the tracker module, in that order. updateMusicTime turns the stream's heard byte
 * position into seconds each frame, and the seek, spectrum and length helpers convert between
 * seconds, samples and bytes using the stream's sample rate.
 */
#include "audio/music.h"

#include "audio/clock_log.h"
#include "audio/schedule.h"
#include "audio/spectrum.h"
#include "platform/data_folder.h"
#include "platform/exit_request.h"
#include "platform/quit_request.h"
#include "platform/step_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

MusicState musicState;

namespace {

// F1 seeks near the opening's mark, F2 onwards near the timeline's.
static_assert(kSeekKeyCount < kMusicMarkCount);

} // namespace

void setMusicOffline(bool offline) {
    musicState.offline = offline;
}

void prefetchMusic() {
    soundPrefetchStream(dataPath(kMusicFile).c_str());
}

void startMusic() {
    if (!soundInit(musicState.offline ? SoundOutput::Offline : SoundOutput::Device)) {
        postQuitRequest(); // the reason is on standard error
        return;
    }
    musicState.streamHandle = soundStreamFromFile(dataPath(kMusicFile).c_str());
    if (!musicState.streamHandle) {
        requestExit(kExitMissingMusic);
        postQuitRequest();
        return;
    }
    soundStart();
    soundPlay(musicState.streamHandle);
    // Loaded after playback has begun, so a missing module asks the show to end while the music
    // already plays.
    musicState.moduleHandle = soundModuleLoad(dataPath(kModuleFile).c_str());
    if (!musicState.moduleHandle) {
        requestExit(kExitMissingMusic);
        postQuitRequest();
    }
}

void updateMusicTime() {
    // This reading also sets soundPositionTime, so the log row has to be written after it.
    const int64_t position = soundPosition(musicState.streamHandle);
    musicState.musicTime = soundBytesToSeconds(musicState.streamHandle, position);
    writeClockLog(soundPositionTime(), musicState.musicTime);
}

void seekMusic(float seconds) {
    // A negative time, such as seekPosition of an unknown key (0 - 4 s), is clamped to the start
    // by soundSetPosition.
    const int64_t position = soundSecondsToBytes(musicState.streamHandle, seconds);
    soundSetPosition(musicState.streamHandle, position);
    resyncStepClock(); // the time the seek took is not caught up
}

void pauseMusic(bool paused) {
    soundPause(paused);
}

float musicLength() {
    const int rate = soundSampleRate(musicState.streamHandle);
    return rate > 0 ? static_cast<float>(
                          static_cast<double>(soundSampleCount(musicState.streamHandle)) / rate)
                    : 0.0f;
}

void stopMusic() {
    soundStop();
    soundFree();
    closeClockLog();
}

void setMusicAudioOffset(double milliseconds) {
    // 30 ms becomes 0.03 s, which the heard clock subtracts along with the output's latency: 1323
    // samples at 44100 Hz.
    soundSetExtraLatency(milliseconds / 1000.0);
}

bool openMusicClockLog(const std::string& path) {
    std::string error;
    if (openClockLog(path, error))
        return true;
    std::fprintf(stderr, "audio: cannot write the clock log %s\n", error.c_str());
    return false;
}

float seekMark(int key) {
    // Key 0 gives the opening mark, near 12.184 s, so seekPosition(0) is about 8.184 s; keys
    // outside 0 to 9 give 0.
    return key >= 0 && key < kSeekKeyCount ? kMusicMarks[key] : 0.0f;
}

float seekPosition(int key) {
    return seekMark(key) - 4.0f;
}

bool musicSpectrum(float* bins512) {
    return soundSpectrum(musicState.streamHandle, bins512);
}

bool musicSpectrumAt(double musicSeconds, float* bins512) {
    const int rate = soundSampleRate(musicState.streamHandle);
    // Non-finite times are refused before llround; at 44100 Hz, 2.5 s ends the window at sample
    // 110250, clamped to the stream's length.
    if (rate <= 0 || !std::isfinite(musicSeconds))
        return false;
    const int64_t total = soundSampleCount(musicState.streamHandle);
    const auto end = static_cast<int64_t>(
        std::llround(std::clamp(musicSeconds * rate, 0.0, static_cast<double>(total))));
    return soundSpectrumAt(musicState.streamHandle, end, bins512);
}
