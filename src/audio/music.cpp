#include "audio/music.h"

#include "platform/exit_request.h"
#include "platform/quit_request.h"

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

void prefetchMusic() { soundPrefetchStream(kMusicFile); }

void startMusic() {
    soundInit(offlineMusic ? SoundOutput::Offline : SoundOutput::Device);
    streamHandle = soundStreamFromFile(kMusicFile);
    if (!streamHandle) {
        requestExit(kExitMissingMusic);
        postQuitRequest();
        return;
    }
    soundStart();
    soundPlay(streamHandle);
    moduleHandle = soundModuleLoad(kModuleFile);
    if (!moduleHandle) {
        requestExit(kExitMissingMusic);
        postQuitRequest();
    }
}

void updateMusicTime() {
    const int64_t position = soundPosition(streamHandle);
    musicTime = soundBytesToSeconds(streamHandle, position);
}

void seekMusic(float seconds) {
    const int64_t position = soundSecondsToBytes(streamHandle, seconds);
    soundSetPosition(streamHandle, position);
}

void stopMusic() {
    soundStop();
    soundFree();
}

float seekMark(int key) { return key >= 0 && key < kSeekKeyCount ? kSeekMarks[key] : 0.0f; }

float seekPosition(int key) { return seekMark(key) - 4.0f; }

bool musicSpectrum(float* bins512) { return soundSpectrum(streamHandle, bins512); }
