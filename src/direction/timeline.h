// The show's schedule: once per frame, from the music position alone, which scene,
// transition and noise fade the frame draws, then the letterbox bands. Main thread only.
#pragma once

using SceneRoutine = void (*)();

// Everything a frame may call. An empty entry is a piece the show does not have, and is
// left out of the frame (a scene routine passed to a transition may be empty too).
struct ShowRoutines {
    SceneRoutine opening = nullptr;
    SceneRoutine cube = nullptr;
    SceneRoutine flower = nullptr;
    SceneRoutine cauliflower = nullptr;
    SceneRoutine metaball = nullptr;
    SceneRoutine trail = nullptr;
    SceneRoutine pool = nullptr;
    SceneRoutine tunnel = nullptr;
    SceneRoutine tube = nullptr;
    SceneRoutine ripple = nullptr;
    SceneRoutine closing = nullptr;
    void (*crossFade)(SceneRoutine outgoing, SceneRoutine incoming, float p) = nullptr;
    void (*zoom)(SceneRoutine outgoing, SceneRoutine incoming, float p) = nullptr;
    void (*noiseFade)(float a) = nullptr;
    void (*creditsOverlay)(float start, float end, float t) = nullptr;
    void (*letterbox)(int level, float edge) = nullptr;
    void (*saveState)() = nullptr; // around direct scene calls
    void (*restoreState)() = nullptr;
};

// The routines the show has, wired in one place.
extern const ShowRoutines showRoutines;

// Reads the music position, then draws the frame with showRoutines.
void drawTimeline();

// Draws the frame for music time t with the given routines.
void drawTimelineAt(float t, const ShowRoutines& routines);
