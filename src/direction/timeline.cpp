#include "direction/timeline.h"

#include "audio/music.h"

#include <cmath>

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

void noise(const ShowRoutines& r, float a) {
    if (r.noiseFade)
        r.noiseFade(a);
}

} // namespace

// Every test is on 32-bit floats; a window "a to b" holds a <= t < b.
void drawTimelineAt(float t, const ShowRoutines& r) {
    if (t > 0.0f && t < 25.611f)
        drawSaved(r, r.opening);
    if (t >= 25.611f && t < 39.032f)
        drawSaved(r, r.cube);
    if (t >= 39.032f && t < 50.464f)
        drawSaved(r, r.flower);
    if (t >= 50.464f && t < 54.464f && r.crossFade)
        r.crossFade(r.flower, r.cauliflower, (t - 50.464f) / kTransitionLength);
    if (t >= 54.464f && t < 77.317f)
        drawSaved(r, r.cauliflower);
    if (t >= 77.317f && t < 81.317f && r.crossFade)
        r.crossFade(r.cauliflower, r.metaball, (t - 77.317f) / kTransitionLength);
    if (t >= 81.317f && t < 106.171f && (r.metaball || r.creditsOverlay)) {
        if (r.saveState)
            r.saveState();
        if (r.metaball)
            r.metaball();
        if (r.creditsOverlay)
            r.creditsOverlay(79.317f, 106.171f, t);
        if (r.restoreState)
            r.restoreState();
    }
    if (t >= 104.171f && t < 106.171f)
        noise(r, 1.0f - std::fabs((t - 106.171f) / 2.0f));
    if (t >= 106.171f && t < 131.02f)
        drawSaved(r, r.trail);
    if (t >= 106.171f && t < 108.171f)
        noise(r, std::fabs((t - 108.171f) / 2.0f));
    if (t >= 131.02f && t < 135.02f && r.zoom)
        r.zoom(r.trail, r.pool, (t - 131.02f) / kTransitionLength);
    if (t >= 135.02f && t < 159.87f)
        drawSaved(r, r.pool);
    // The tunnel runs up to the noise flash's mark, like every scene before a flash: it
    // must not stop 2 s early, which would leave the rising noise over a stale buffer.
    if (t >= 159.87f && t < 173.302f)
        drawSaved(r, r.tunnel);
    if (t >= 171.302f && t < 173.302f)
        noise(r, 1.0f - std::fabs((t - 173.302f) / 2.0f));
    if (t >= 173.302f && t < 186.72f)
        drawSaved(r, r.tube);
    if (t >= 173.302f && t < 175.302f)
        noise(r, std::fabs((t - 175.302f) / 2.0f));
    if (t >= 186.72f && t < 200.15f)
        drawSaved(r, r.ripple);
    if (t >= 200.15f)
        drawSaved(r, r.closing);
    if (r.letterbox)
        r.letterbox(92, 0.6f);
}

void drawTimeline() {
    updateMusicTime();
    drawTimelineAt(musicState.musicTime, showRoutines);
}
