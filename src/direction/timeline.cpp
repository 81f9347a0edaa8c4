/*
 * Turns a music time into the frame's simulation steps and its drawing. drawTimeline reads the
 * music clock once and first runs performSceneSteps. That function replays each step of the frame
 * at the step's own music time, giving it to the scenes scenesOnScreenAt names for that time. Then
 * drawTimelineAt walks kSchedule twice, once for scenes and transitions and once for noise
 * flashes, and ends with the letterbox. The step frame is shared state: performSceneSteps narrows
 * it to one step around each scene step and puts the whole frame back afterwards.
 */
#include "direction/timeline.h"

#include "audio/music.h"
#include "audio/schedule.h"
#include "platform/step_clock.h"

#include <cmath>
#include <iterator>

namespace {

// An empty scene skips the save and restore as well, so the pair always brackets exactly one call.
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

static_assert(std::size(kSceneRoutines) == kShowSceneCount);
static_assert(std::size(ShowRoutines{}.steps) == kShowSceneCount);

// Expects scene within ShowScene's range, since the value indexes the table directly.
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
    // The first pass handles every kind but noise flashes; the second loop draws those afterwards,
    // so a flash lies over the scene whatever the windows' order.
    for (const ScheduleWindow& w : kSchedule) {
        if (!insideWindow(w, t))
            continue;
        switch (w.kind) {
        case WindowKind::Scene:
            drawSaved(r, routineOf(r, w.scene));
            break;
        case WindowKind::SceneWithCredits: {
            const SceneRoutine scene = routineOf(r, w.scene);
            // With neither piece present the save and restore are skipped too; with only the
            // overlay, it still runs inside the pair.
            if (!scene && !r.creditsOverlay)
                break;
            if (r.saveState)
                r.saveState();
            if (scene)
                scene();
            // The overlay gets the credits' start and this window's end, not the window's own
            // start.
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
    // 92 / 255 is about 0.36, so the bands keep about a third of what lies under them.
    if (r.letterbox)
        r.letterbox(92, 0.6f);
}

namespace {

// The zoom shows its outgoing scene for the first half, its incoming one from the middle.
bool zoomShowsOutgoing(float p) {
    // A negative p counts as incoming, and p of exactly 0.5 is already incoming, the same test
    // drawZoomTransition uses.
    return p >= 0.0f && p < 0.5f;
}

} // namespace

int scenesOnScreenAt(float t, int scenes[2]) {
    int n = 0;
    for (const ScheduleWindow& w : kSchedule) {
        // Once two entries are filled the loop keeps going but writes nothing, so scenes never
        // overflows.
        if (!insideWindow(w, t) || n == 2)
            continue;
        switch (w.kind) {
        case WindowKind::Scene:
        case WindowKind::SceneWithCredits:
            scenes[n++] = static_cast<int>(w.scene);
            break;
        case WindowKind::CrossFade: // incoming first, as it is drawn
            scenes[n++] = static_cast<int>(w.incoming);
            // The check matters when an earlier window already filled one entry; then only the
            // incoming scene is recorded.
            if (n < 2)
                scenes[n++] = static_cast<int>(w.scene);
            break;
        case WindowKind::Zoom:
            // Same progress as the drawing uses, so the step goes to the scene the frame shows;
            // for example, 0.25 through gives the outgoing scene.
            scenes[n++] = static_cast<int>(
                zoomShowsOutgoing((t - w.from) / kTransitionLength) ? w.scene : w.incoming);
            break;
        case WindowKind::NoiseFlash:
            break;
        }
    }
    return n;
}

unsigned scenesOnScreenBetween(float from, float to) {
    unsigned mask = 0;
    for (const ScheduleWindow& w : kSchedule) {
        // A window with no end overlaps any range from its start on. Otherwise the test is open at
        // w.to and closed at w.from: the range 5 to 10 overlaps a window from 10 to 12 but not one
        // from 2 to 5.
        const bool overlaps = (w.to == kNoEnd || from < w.to) && to >= w.from;
        if (!overlaps || w.kind == WindowKind::NoiseFlash)
            continue;
        // Both fields are ORed in for every kind of window; with 11 scenes the shifts stay well
        // inside 32 bits.
        mask |= 1u << static_cast<int>(w.scene);
        mask |= 1u << static_cast<int>(w.incoming);
    }
    return mask;
}

void performSceneSteps(const ShowRoutines& r, unsigned sceneMask) {
    const StepFrame frame = currentStepFrame();
    StepFrame one = frame;
    one.count = 1;
    // Steps run in step order and, within a step, in scenesOnScreenAt's order, which puts a
    // cross-fade's incoming scene first.
    for (int64_t k = 0; k < frame.count; ++k) {
        one.first = frame.first + k;
        int scenes[2];
        // The music time is worked out in double, then narrowed to float to match the float tests
        // of the drawing.
        const int n = scenesOnScreenAt(static_cast<float>(stepMusicTime(frame, one.first)), scenes);
        for (int i = 0; i < n; ++i) {
            if ((sceneMask >> scenes[i] & 1u) == 0)
                continue;
            if (const SceneRoutine step = r.steps[scenes[i]]) {
                setCurrentStepFrame(one);
                step();
            }
        }
    }
    // Restored so that code after this sees the whole frame again, not its last step.
    setCurrentStepFrame(frame);
}

void drawTimeline() {
    // One reading of the music time feeds the step frame, the steps and the drawing, so all three
    // agree.
    updateMusicTime();
    noteStepFrameMusic(static_cast<double>(musicState.musicTime));
    performSceneSteps(showRoutines);
    drawTimelineAt(musicState.musicTime, showRoutines);
}
