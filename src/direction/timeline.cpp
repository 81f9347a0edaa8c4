#include "direction/timeline.h"

#include "audio/music.h"
#include "direction/schedule.h"

#include <cmath>
#include <iterator>

namespace {

void drawSaved(const ShowRoutines& r, SceneRoutine scene) {
    if (!scene)
        return;
    if (r.saveState)
        r.saveState();
    scene();
    if (r.restoreState)
        r.restoreState();
}

// The routine of each scene, in the order of ShowScene.
constexpr SceneRoutine ShowRoutines::*kSceneRoutines[] = {
    &ShowRoutines::opening,     &ShowRoutines::cube,     &ShowRoutines::flower,
    &ShowRoutines::cauliflower, &ShowRoutines::metaball, &ShowRoutines::trail,
    &ShowRoutines::pool,        &ShowRoutines::tunnel,   &ShowRoutines::tube,
    &ShowRoutines::ripple,      &ShowRoutines::closing,
};

static_assert(std::size(kSceneRoutines) == static_cast<size_t>(ShowScene::Closing) + 1);

SceneRoutine routineOf(const ShowRoutines& r, ShowScene scene) {
    return r.*kSceneRoutines[static_cast<int>(scene)];
}

void noise(const ShowRoutines& r, float a) {
    if (r.noiseFade)
        r.noiseFade(a);
}

} // namespace

// Every test is on 32-bit floats. Scenes and transitions tile the music, so at most one of
// them runs; a noise flash comes after the scene of its frame.
void drawTimelineAt(float t, const ShowRoutines& r) {
    for (const ScheduleWindow& w : kSchedule) {
        if (!insideWindow(w, t))
            continue;
        switch (w.kind) {
        case WindowKind::Scene:
            drawSaved(r, routineOf(r, w.scene));
            break;
        case WindowKind::SceneWithCredits: {
            const SceneRoutine scene = routineOf(r, w.scene);
            if (!scene && !r.creditsOverlay)
                break;
            if (r.saveState)
                r.saveState();
            if (scene)
                scene();
            if (r.creditsOverlay)
                r.creditsOverlay(kCreditsFrom, w.to, t);
            if (r.restoreState)
                r.restoreState();
            break;
        }
        case WindowKind::CrossFade:
        case WindowKind::Zoom: {
            const auto transition = w.kind == WindowKind::CrossFade ? r.crossFade : r.zoom;
            if (transition)
                transition(routineOf(r, w.scene), routineOf(r, w.incoming),
                           (t - w.from) / kTransitionLength);
            break;
        }
        case WindowKind::NoiseFlash: // over the frame's scene, below
            break;
        }
    }
    for (const ScheduleWindow& w : kSchedule) {
        if (w.kind != WindowKind::NoiseFlash || !insideWindow(w, t))
            continue;
        // Rising to the mark, falling after it, each written from its own end of the window.
        if (t < w.mark)
            noise(r, 1.0f - std::fabs((t - w.mark) / kHalfTransition));
        else
            noise(r, std::fabs((t - w.to) / kHalfTransition));
    }
    if (r.letterbox)
        r.letterbox(92, 0.6f);
}

void drawTimeline() {
    updateMusicTime();
    drawTimelineAt(musicState.musicTime, showRoutines);
}
