// Attribute push/pop (everything, then the lighting group alone) and polygon mode lines:
// a wireframe sphere with back faces culled, after a pushed state (blending and a scissor
// box among it) whose every change must be gone after the pop; then a box scissored with
// the scissor group pushed alone.
#include "harness.h"

void drawFeature(const Procs& gl) {
    glClearColor(0.1f, 0.12f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(kWidth) / kHeight, 1.0, 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -5.0f);

    const GLfloat red[4] = {1.0f, 0.2f, 0.1f, 1.0f};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, red);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat green[4] = {0.2f, 1.0f, 0.3f, 1.0f};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, green);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 1.0f); // everything past one unit is fog: the pop must take it away
    glViewport(0, 0, kWidth / 2, kHeight / 2);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kWidth / 4, kHeight / 4);
    glColor3f(0.0f, 0.0f, 1.0f);
    glPopAttrib();

    // Wireframe on its own: lines, back faces culled. Unblended: where many lines meet at the
    // poles, additive overlap magnifies the renderers' different line rules past the limit.
    glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glColor3f(0.6f, 0.5f, 0.2f);
    glPushMatrix();
    glTranslatef(-1.2f, 0.0f, 0.0f);
    glRotatef(30.0f, 1.0f, 0.0f, 0.0f);
    drawSphere(16, 10);
    glPopMatrix();
    glPopAttrib();

    // After the pops: filled, unblended, unfogged, full viewport, the current colour white
    // again; lighting with the first (red) diffuse, pushed as a group and changed inside.
    glPushAttrib(GL_LIGHTING_BIT);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, green);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD); // not in the group: stays
    glPopAttrib();
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    glPushMatrix();
    glTranslatef(1.2f, 0.0f, 0.0f);
    drawSphere(24, 16);
    glPopMatrix();
    glDisable(GL_LIGHTING);

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    // A strip whose colour tells what the queries said: green only if both are as set.
    const bool right = viewport[2] == kWidth && viewport[3] == kHeight && units >= 2;
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    right ? glColor3f(0.1f, 0.8f, 0.1f) : glColor3f(1.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, -0.8f);
    glVertex2f(-1.0f, -0.8f);
    glEnd();

    // A whole-screen quad scissored to a box at the top, then one after the pop that must
    // reach the whole top strip again.
    glPushAttrib(GL_SCISSOR_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(kWidth / 2, kHeight - 20, kWidth / 4, 20);
    const auto strip = [](float bottom, float top) {
        glBegin(GL_QUADS);
        glVertex2f(-1.0f, bottom);
        glVertex2f(1.0f, bottom);
        glVertex2f(1.0f, top);
        glVertex2f(-1.0f, top);
        glEnd();
    };
    glColor3f(0.9f, 0.9f, 0.2f);
    strip(-1.0f, 1.0f);
    glPopAttrib();
    glColor3f(0.2f, 0.3f, 0.9f);
    strip(0.95f, 1.0f);
    (void)gl;
}
