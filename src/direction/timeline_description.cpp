/*
 * Runs the real drawTimelineAt with recording routines in place of drawing ones. Each scene slot
 * holds a template stub that appends its schedule name. The transitions append their kind, both
 * scene names and a rounded percent. The noise fade only stores its level, which
 * describeTimelineAt appends last. The record is one file-level global, reset on each call, so
 * calls must not overlap. The letterbox, credits and save/restore entries stay empty and leave no
 * trace.
 */
#include "direction/timeline_description.h"

#include "audio/schedule.h"
#include "direction/timeline.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int kSceneCount = static_cast<int>(ShowScene::Closing) + 1;

// The viewer's word for a scene: the name of its window in the schedule.
const char* sceneName(int index) {
    // Takes the first Scene or SceneWithCredits window for the index, so a scene that no such
    // window names reads as "nothing".
    for (const ScheduleWindow& w : kSchedule) {
        const bool scene = w.kind == WindowKind::Scene || w.kind == WindowKind::SceneWithCredits;
        if (scene && static_cast<int>(w.scene) == index)
            return w.name;
    }
    return "nothing";
}

// What one pass of the schedule called.
struct Recorded {
    std::string text;
    float noise = -1.0f; // level of the noise flash, -1 when none
} recorded;

void append(const std::string& part) {
    if (!recorded.text.empty())
        recorded.text += ", ";
    recorded.text += part;
}

template <int Index> void sceneCalled() {
    append(sceneName(Index));
}

// Each template instance is its own function with its own address, which lets nameOf turn a
// routine passed to a transition back into a scene.
const SceneRoutine kSceneMarks[kSceneCount] = {
    sceneCalled<0>, sceneCalled<1>, sceneCalled<2>, sceneCalled<3>, sceneCalled<4>,  sceneCalled<5>,
    sceneCalled<6>, sceneCalled<7>, sceneCalled<8>, sceneCalled<9>, sceneCalled<10>,
};

const char* nameOf(SceneRoutine scene) {
    for (int i = 0; i < kSceneCount; ++i)
        if (kSceneMarks[i] == scene)
            return sceneName(i);
    // An empty routine, passed for a missing scene, falls through to "nothing".
    return "nothing";
}

int percent(float p) {
    // lround rounds halves away from zero: 0.125 gives 13, and 0.5 gives 50.
    return static_cast<int>(std::lround(p * 100.0f));
}

void transition(const char* kind, SceneRoutine outgoing, SceneRoutine incoming, float p) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %s > %s %d%%", kind, nameOf(outgoing), nameOf(incoming),
                  percent(p));
    append(text);
}

void crossFadeCalled(SceneRoutine outgoing, SceneRoutine incoming, float p) {
    transition("cross-fade", outgoing, incoming, p);
}

void zoomCalled(SceneRoutine outgoing, SceneRoutine incoming, float p) {
    transition("zoom", outgoing, incoming, p);
}

void noiseCalled(float a) {
    // Only the last flash of a pass is kept, and its text goes after the scenes rather than where
    // it was called.
    recorded.noise = a;
}

ShowRoutines recordingRoutines() {
    ShowRoutines r;
    r.opening = kSceneMarks[0];
    r.cube = kSceneMarks[1];
    r.flower = kSceneMarks[2];
    r.cauliflower = kSceneMarks[3];
    r.metaball = kSceneMarks[4];
    r.trail = kSceneMarks[5];
    r.pool = kSceneMarks[6];
    r.tunnel = kSceneMarks[7];
    r.tube = kSceneMarks[8];
    r.ripple = kSceneMarks[9];
    r.closing = kSceneMarks[10];
    r.crossFade = crossFadeCalled;
    r.zoom = zoomCalled;
    r.noiseFade = noiseCalled;
    return r;
}

} // namespace

std::string describeTimelineAt(float t) {
    // Built once, on the first call; the routines never change afterwards.
    static const ShowRoutines routines = recordingRoutines();
    recorded = Recorded{};
    drawTimelineAt(t, routines);
    // The -1 marks no flash, so a level of exactly 0 still prints "noise 0%".
    if (recorded.noise >= 0.0f) {
        char text[32];
        std::snprintf(text, sizeof text, "noise %d%%", percent(recorded.noise));
        append(text);
    }
    return recorded.text.empty() ? "no scene" : recorded.text;
}
