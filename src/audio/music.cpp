#include "audio/music.h"

#include "audio/clock_log.h"
#include "audio/step_clock.h"
#include "platform/data_folder.h"
#include "platform/exit_request.h"
#include "platform/quit_request.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

float musicTime = 0.0f;
SoundHandle streamHandle = 0;
SoundHandle moduleHandle = 0;

namespace {

bool offlineMusic = false; // set by the capture mode before startMusic

// Seconds of music; F2 onwards are the timeline's marks.
constexpr float kSeekMarks[kSeekKeyCount] = {
    12.184f, 25.611f, 39.032f, 52.464f,  79.317f,
    106.171f, 133.02f, 159.87f, 173.302f, 186.72f,
};

} // namespace

void setMusicOffline(bool offline) { offlineMusic = offline; }

void prefetchMusic() { soundPrefetchStream(dataPath(kMusicFile).c_str()); }

void startMusic() {
    if (!soundInit(offlineMusic ? SoundOutput::Offline : SoundOutput::Device)) {
        postQuitRequest(); // the reason is on standard error
        return;
    }
    streamHandle = soundStreamFromFile(dataPath(kMusicFile).c_str());
    if (!streamHandle) {
        requestExit(kExitMissingMusic);
        postQuitRequest();
        return;
    }
    soundStart();
    soundPlay(streamHandle);
    moduleHandle = soundModuleLoad(dataPath(kModuleFile).c_str());
    if (!moduleHandle) {
        requestExit(kExitMissingMusic);
        postQuitRequest();
    }
}

void updateMusicTime() {
    const int64_t position = soundPosition(streamHandle);
    musicTime = soundBytesToSeconds(streamHandle, position);
    writeClockLog(soundPositionTime(), musicTime);
}

void seekMusic(float seconds) {
    const int64_t position = soundSecondsToBytes(streamHandle, seconds);
    soundSetPosition(streamHandle, position);
    resyncStepClock(); // the time the seek took is not caught up
}

void pauseMusic(bool paused) { soundPause(paused); }

float musicLength() {
    const int rate = soundSampleRate(streamHandle);
    return rate > 0 ? static_cast<float>(static_cast<double>(soundSampleCount(streamHandle)) / rate)
                    : 0.0f;
}

void stopMusic() {
    soundStop();
    soundFree();
    closeClockLog();
}

void setMusicAudioOffset(double milliseconds) { soundSetExtraLatency(milliseconds / 1000.0); }

bool openMusicClockLog(const std::string& path) {
    std::string error;
    if (openClockLog(path, error))
        return true;
    std::fprintf(stderr, "audio: cannot write the clock log %s\n", error.c_str());
    return false;
}

float seekMark(int key) { return key >= 0 && key < kSeekKeyCount ? kSeekMarks[key] : 0.0f; }

float seekPosition(int key) { return seekMark(key) - 4.0f; }

bool musicSpectrum(float* bins512) { return soundSpectrum(streamHandle, bins512); }

bool musicSpectrumAt(double musicSeconds, float* bins512) {
    const int rate = soundSampleRate(streamHandle);
    if (rate <= 0 || !std::isfinite(musicSeconds))
        return false;
    const int64_t total = soundSampleCount(streamHandle);
    const auto end = static_cast<int64_t>(
        std::llround(std::clamp(musicSeconds * rate, 0.0, static_cast<double>(total))));
    return soundSpectrumAt(streamHandle, end, bins512);
}
