// The one place the show's pieces are wired into the timeline.
#include "direction/timeline.h"

#include "audio/schedule.h"
#include "direction/letterbox.h"
#include "direction/noise_fade.h"
#include "direction/transitions.h"
#include "scenes/cauliflower/cauliflower_scene.h"
#include "scenes/closing/closing_scene.h"
#include "scenes/cube_grid/cube_grid_scene.h"
#include "scenes/flower/flower_scene.h"
#include "scenes/light_trails/light_trails_scene.h"
#include "scenes/metaball/metaball_scene.h"
#include "scenes/opening/opening_scene.h"
#include "scenes/pool/pool_scene.h"
#include "scenes/ripple_sheets/ripple_sheets_scene.h"
#include "scenes/tunnel/tunnel_scene.h"
#include "scenes/winding_tube/winding_tube_scene.h"

#include <GL/gl.h>

namespace {
// Saves every server attribute group, so whatever a directly drawn scene enables is undone by
// restoreAllState; matrices and client state are not on this stack.
void saveAllState() {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
}
// Must pair one-for-one with saveAllState; drawSaved calls them around each scene.
void restoreAllState() {
    glPopAttrib();
}

ShowRoutines wireShow() {
    ShowRoutines r;
    r.saveState = saveAllState;
    r.restoreState = restoreAllState;
    // Field names matter, not the order of assignment: the timeline reaches these fields from
    // ShowScene through its own member table.
    r.opening = drawOpeningScene;
    r.cube = drawCubeScene;
    r.flower = drawFlowerScene;
    r.cauliflower = drawCauliflowerScene;
    r.metaball = drawMetaballScene;
    r.trail = drawTrailScene;
    r.pool = drawPoolScene;
    r.tunnel = drawTunnelScene;
    r.tube = drawTubeScene;
    r.ripple = drawRippleScene;
    r.creditsOverlay = drawCreditsOverlay;
    r.closing = drawClosingScene;
    r.crossFade = drawCrossFade;
    r.zoom = drawZoomTransition;
    r.noiseFade = drawNoiseFade;
    r.letterbox = drawLetterbox;
    // Only the seven scenes assigned here have steps; every other slot keeps its empty default,
    // and performSceneSteps skips it.
    r.steps[static_cast<int>(ShowScene::Opening)] = stepOpeningScene;
    r.steps[static_cast<int>(ShowScene::Cube)] = stepCubeScene;
    r.steps[static_cast<int>(ShowScene::Flower)] = stepFlowerScene;
    r.steps[static_cast<int>(ShowScene::Cauliflower)] = stepCauliflowerScene;
    r.steps[static_cast<int>(ShowScene::Metaball)] = stepMetaballScene;
    r.steps[static_cast<int>(ShowScene::Trail)] = stepTrailScene;
    r.steps[static_cast<int>(ShowScene::Pool)] = stepPoolScene;
    return r;
}
} // namespace

// Built during static initialisation from function addresses alone; no scene code runs here.
const ShowRoutines showRoutines = wireShow();
