#include "direction/transitions.h"

#include <GL/glu.h>

RenderTarget* transitionTarget = nullptr;

namespace {

// Alpha byte of a weight 0..1, truncated as the integer conversion does.
GLubyte weightByte(float w) {
    return static_cast<GLubyte>(static_cast<int>(w * 255.0f));
}

// Covers a 45-degree, 4:3 view at distance 3 with a little to spare.
void drawScreenQuadAt3() {
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.67f, 1.25f, -3.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.67f, 1.25f, -3.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.67f, -1.25f, -3.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.67f, -1.25f, -3.0f);
    glEnd();
}

// Without a target: the scene straight to the screen, its state kept from the window's.
void drawSceneDirectly(SceneRoutine scene) {
    if (scene) {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        scene();
        glPopAttrib();
    }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
}

void drawIntoTarget(RenderTarget* target, SceneRoutine scene) {
    beginTargetDrawing(target);
    if (scene)
        scene();
    endTargetDrawing(target);
}

} // namespace

void drawCrossFade(SceneRoutine outgoing, SceneRoutine incoming, float p) {
    RenderTarget* target = transitionTarget;
    if (!target) {
        drawSceneDirectly(p < 0.5f ? outgoing : incoming);
        return;
    }
    drawIntoTarget(target, incoming);
    glEnable(GL_TEXTURE_2D);
    bindTargetTexture(target);

    glClearColor(0.65882355f, 0.039215688f, 0.039215688f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 1.33333, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // The first picture replaces the screen, scaled; the second is added.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
    glDisable(GL_DEPTH_TEST);
    glColor4ub(255, 255, 255, weightByte(p));
    drawScreenQuadAt3();
    releaseTargetTexture(target);

    drawIntoTarget(target, outgoing);
    bindTargetTexture(target);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4ub(255, 255, 255, weightByte(1.0f - p));
    glLoadIdentity();
    drawScreenQuadAt3();

    releaseTargetTexture(target);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

void drawZoomTransition(SceneRoutine outgoing, SceneRoutine incoming, float p) {
    // The picture switches scenes at the middle, where the copies hide it most.
    const bool first = p >= 0.0f && p < 0.5f;
    const SceneRoutine scene = first ? outgoing : incoming;
    const float a = first ? p : 1.0f - p;

    RenderTarget* target = transitionTarget;
    if (!target) {
        drawSceneDirectly(scene);
        return;
    }
    beginTargetDrawing(target);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    if (scene)
        scene();
    glPopAttrib();
    endTargetDrawing(target);
    glEnable(GL_TEXTURE_2D);
    bindTargetTexture(target);

    const float step = 0.4f * a;   // growth of each copy over the one before, per side
    const float spread = 4.0f * a; // growth of the first copy
    const float d = step + spread; // tip of the base quad
    const float level = a * 255.0f;

    glClearColor(0.666f, 0.035f, 0.035f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(50.0, 1.33333, 1.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // Base quad, opaque: the top edge comes forward and the bottom edge recedes as a grows.
    glColor4ub(255, 255, 255, 255);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.67f - d, 1.25f, -3.0f + d);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.67f + d, 1.25f, -3.0f + d);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.67f + d, -1.25f, -3.0f - d);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.67f - d, -1.25f, -3.0f - d);
    glEnd();

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glBegin(GL_QUADS);
    for (int i = 1; i <= 19 && level > 0.0f; ++i) {
        glColor4ub(255, 255, 255, static_cast<GLubyte>(static_cast<int>(level)));
        const float e = spread + step * static_cast<float>(i);
        glTexCoord2f(0.0f, 1.0f);
        glVertex3f(-1.67f - e, 1.25f + e, -3.0f);
        glTexCoord2f(1.0f, 1.0f);
        glVertex3f(1.67f + e, 1.25f + e, -3.0f);
        glTexCoord2f(1.0f, 0.0f);
        glVertex3f(1.67f + e, -1.25f - e, -3.0f);
        glTexCoord2f(0.0f, 0.0f);
        glVertex3f(-1.67f - e, -1.25f - e, -3.0f);
    }
    glEnd();

    releaseTargetTexture(target);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}
