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
    // Each scene's steps (platform/step_clock.h), in the order of ShowScene; empty for a
    // scene that has none. Called with the current step frame narrowed to one step.
    SceneRoutine steps[11] = {};
};

// The routines the show has, wired in one place.
extern const ShowRoutines showRoutines;

// Reads the music position, performs the frame's steps, then draws the frame with
// showRoutines.
void drawTimeline();

// Performs the current step frame's steps: each step goes to the scenes on screen at the
// step's own music time (both of a cross-fade, the one a zoom shows), whether or not the
// frame draws them, so what a scene has done depends on the music alone, not on which
// frames were drawn. A capture from a later start runs the steps before it this way.
// sceneMask: bit i for ShowScene i; the steps of a scene left out are skipped.
void performSceneSteps(const ShowRoutines& routines, unsigned sceneMask = ~0u);

// The scenes on screen at some time from `from` to `to` (a zoom counts both of its scenes),
// as a mask for performSceneSteps. The scenes keep their own state apart from each other,
// so a scene that is not shown again needs none of its steps.
unsigned scenesOnScreenBetween(float from, float to);

// The scenes on screen at music time t, as the frame at t draws them; returns how many
// (0 to 2) were written to scenes.
int scenesOnScreenAt(float t, int scenes[2]);

// Draws the frame for music time t with the given routines.
void drawTimelineAt(float t, const ShowRoutines& routines);
