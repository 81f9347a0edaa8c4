// The music that drives the show: started last in the preparation, sampled once per frame
// into musicTime, moved by the seek keys, stopped at shut-down. Main thread only.
#pragma once

#include "audio/sound_system.h"

#include <cstdint>
#include <string>

constexpr const char* kMusicFile = "datas/Raz_udiv00ev_-_zavudoze.ogg";
constexpr const char* kModuleFile = "datas/VOVEDEVA.XM";

struct MusicState {
    float musicTime = 0.0f;       // seconds of music; set by updateMusicTime each frame
    SoundHandle streamHandle = 0; // the music stream; 0 when it could not be opened
    SoundHandle moduleHandle = 0; // the tracker module; loaded, never played
    bool offline = false;         // no device; set by setMusicOffline before startMusic
};
extern MusicState musicState;

// Offline rendering: no device, the frame's time is the music's (call before startMusic).
void setMusicOffline(bool offline);

// Starts decoding the music in the background while the preparations run (optional).
void prefetchMusic();
// Asks the show to end (kExitMissingMusic) when the stream or the module cannot be opened;
// posts a quit request when no output (not even a silent one) can be opened.
void startMusic();
void updateMusicTime(); // also writes the clock log's row, when one is open
void seekMusic(float seconds);
void pauseMusic(bool paused); // the music and its clock stand still while paused
// Length of the music in seconds; 0 without a stream.
float musicLength();
void stopMusic(); // also closes the clock log

// The viewer's correction of the output's latency, in milliseconds (later when positive).
void setMusicAudioOffset(double milliseconds);
// Starts the clock log (clock_log.h); false, with the reason on standard error, when the
// file cannot be written.
bool openMusicClockLog(const std::string& path);

// Marks of the ten seek keys (F1 is key 0), and the position each seeks to: 4 s earlier.
constexpr int kSeekKeyCount = 10;
float seekMark(int key);
float seekPosition(int key);

// The spectrum of what is heard now (512 bins); false when there is no stream.
bool musicSpectrum(float* bins512);

// The same for the 1024 samples ending at the given music position (nearest sample).
bool musicSpectrumAt(double musicSeconds, float* bins512);
