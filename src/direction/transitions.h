// The two four-second transitions between scenes: a cross-fade and a zoom. Each draws scene
// routines into the show's render target and lays the picture over the screen as textured
// quads; the scene routines draw exactly as they do on the screen. Called by the timeline
// with the window's context current, without an attribute save; both return with the
// window's context current, texturing and blending off and the modelview matrix selected.
// Main thread only.
#pragma once

#include "direction/render_target.h"
#include "direction/timeline.h"

struct DirectionState {
    // The target both transitions draw through; made by prepareTransitionTarget, freed by
    // releaseTransitionTarget. While it is missing, a transition becomes a cut at its
    // middle: the scene it shows at that progress is drawn straight to the screen inside an
    // attribute save.
    RenderTarget* transitionTarget = nullptr;
    // true: the zoom's copies are summed by one shader pass over the largest copy, each
    // copy's share rounded as its own blended quad would round it; false: 19 blended quads,
    // the plain form kept for the equivalence test and the benchmark. Without shaders the
    // plain form runs.
    bool zoomCopiesInOnePass = true;
    // The cross-fade drawn last, and the frame (stepClockFrame) it was drawn in: a frame
    // that does not follow it in the same cross-fade starts the target's state afresh.
    const RenderTarget* lastTarget = nullptr;
    SceneRoutine lastOutgoing = nullptr;
    SceneRoutine lastIncoming = nullptr;
    uint64_t lastCrossFadeFrame = 0;
    bool crossFadeDrawn = false;
    // true (with the one pass): while every copy covers the whole view, the copies are
    // summed at half the width and height and that sum is filtered up over the screen,
    // within the tests' tolerance of the full-size sum; false: the full-size sum.
    bool zoomCopiesAtHalfSize = true;
    // true (with the one pass of the copies): the zoom's whole frame, the base quad, the
    // copies at full size and the half-size sum, is one shader pass over the view, each
    // step rounded as its blended quad would round it; false: a quad for each, the form
    // kept for the equivalence tests. Without shaders the quads run.
    bool zoomInOnePass = true;
    // true: the cross-fade lays both pictures over the screen in one shader pass, each
    // share rounded as its own blended quad would round it; false: the two blended quads,
    // kept for the equivalence test and the benchmark. Without shaders the quads run.
    bool crossFadeInOnePass = true;
};
extern DirectionState directionState;

// Makes the transitions' target, 512 x 512 with a 16-bit depth buffer, with the window's
// context current; missing when the driver gives none (createRenderTarget says why). A
// preparation step of its own, run just before the closing scene's.
void prepareTransitionTarget();
// Frees the target, and the programs the transitions made, with the context that made them
// current; transitions cut from then on.
void releaseTransitionTarget();

// p from 0 (outgoing alone) to 1 (incoming alone); the weights are p and 1 - p in 1/255
// steps, truncated. The scenes run in the target's context without an attribute save, so
// each picks up what the other left there: the incoming scene what the outgoing one left in
// the frame before. A frame that does not follow one of the same cross-fade (its first, or
// after a seek or a gap) starts the target from its made state and draws the outgoing scene
// once, unseen, first, so that every frame of a cross-fade starts from the same stated
// state whichever frames came before. An empty routine draws nothing.
void drawCrossFade(SceneRoutine outgoing, SceneRoutine incoming, float p);

// Shows the outgoing scene for 0 <= p < 0.5 and the incoming one otherwise, on a quad that
// tips towards the viewer, under 19 additive enlarged copies; strongest at p = 0.5 and
// plain at p = 0 and near 1. The scene starts from the target's made state every frame.
void drawZoomTransition(SceneRoutine outgoing, SceneRoutine incoming, float p);
