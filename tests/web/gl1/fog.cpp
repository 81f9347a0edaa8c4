// Fog: linear between a start and an end (as the tube scene sets it, density given too),
// then exponential, over a floor and rows of posts receding from the eye.
#include "harness.h"

namespace {

void post(float x, float z) {
    glBegin(GL_QUADS);
    glColor3f(0.9f, 0.8f, 0.3f);
    glVertex3f(x - 0.2f, -1.0f, z);
    glVertex3f(x + 0.2f, -1.0f, z);
    glColor3f(0.9f, 0.3f, 0.2f);
    glVertex3f(x + 0.2f, 1.0f, z);
    glVertex3f(x - 0.2f, 1.0f, z);
    glEnd();
}

} // namespace

void drawFeature(const Procs&) {
    const GLfloat fogColour[4] = {0.4f, 0.5f, 0.6f, 1.0f};
    glClearColor(fogColour[0], fogColour[1], fogColour[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, static_cast<double>(kWidth) / kHeight, 0.5, 40.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogfv(GL_FOG_COLOR, fogColour);
    glFogf(GL_FOG_START, 3.0f);
    glFogf(GL_FOG_END, 14.0f);
    glFogf(GL_FOG_DENSITY, 10.0f); // ignored by linear fog
    glBegin(GL_QUADS);
    glColor3f(0.2f, 0.6f, 0.2f);
    glVertex3f(-6.0f, -1.0f, -1.0f);
    glVertex3f(6.0f, -1.0f, -1.0f);
    glColor3f(0.1f, 0.3f, 0.6f);
    glVertex3f(6.0f, -1.0f, -30.0f);
    glVertex3f(-6.0f, -1.0f, -30.0f);
    glEnd();
    for (int i = 0; i < 8; ++i)
        post(-1.5f, -2.0f - 2.0f * i);

    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, 0.15f);
    for (int i = 0; i < 8; ++i)
        post(1.5f, -2.0f - 2.0f * i);
}
