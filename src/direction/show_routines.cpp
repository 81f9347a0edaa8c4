// The one place the show's pieces are wired into the timeline.
#include "direction/timeline.h"

#include "direction/letterbox.h"
#include "direction/noise_fade.h"
#include "direction/transitions.h"
#include "scenes/cauliflower/cauliflower_scene.h"
#include "scenes/closing/closing_scene.h"
#include "scenes/metaball/metaball_scene.h"

#include <GL/gl.h>

namespace {
void saveAllState() { glPushAttrib(GL_ALL_ATTRIB_BITS); }
void restoreAllState() { glPopAttrib(); }

ShowRoutines wireShow() {
    ShowRoutines r;
    r.saveState = saveAllState;
    r.restoreState = restoreAllState;
    r.cauliflower = drawCauliflowerScene;
    r.metaball = drawMetaballScene;
    r.creditsOverlay = drawCreditsOverlay;
    r.closing = drawClosingScene;
    r.crossFade = drawCrossFade;
    r.zoom = drawZoomTransition;
    r.noiseFade = drawNoiseFade;
    r.letterbox = drawLetterbox;
    return r;
}
} // namespace

const ShowRoutines showRoutines = wireShow();
