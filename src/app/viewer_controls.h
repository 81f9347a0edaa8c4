// The viewer's keys over the running show: pause, seeks relative to the music, the info
// line, full screen; and the frame's presentation around drawTimeline. Main thread only.
#pragma once

#include "platform/window_events.h"

constexpr float kSeekStep = 5.0f; // seconds moved by Left and Right

// Pauses or resumes the music and the program timer together.
void setShowPaused(bool paused);
bool showPaused();

// The music position the viewer hears now, in seconds.
float heardMusicSeconds();
// Moves the music by `seconds` from where it is heard now, kept within the music.
void seekMusicBy(float seconds);
// Moves the music to `seconds`, kept within the music.
void seekMusicTo(float seconds);

void toggleInfoLine();
bool infoLineShown();

// Space pauses and resumes, Left and Right seek kSeekStep back and forward, Home goes
// back to 0, Tab shows or hides the info line, Alt+Enter switches full screen; held keys
// repeat only the seeks. Returns the key's Windows key code (0x20, 0x25, 0x27, 0x24, 0x09,
// 0x0D) when it acted, else 0.
int handleViewerKey(const WindowEvent& key);

// Around drawTimeline in the live loop: the first picks where the frame is drawn (the
// window, or a canvas of the chosen size when the window has another size), the second
// shows it 4:3 in the window and draws the info line over it.
void beginViewerFrame();
void finishViewerFrame();
