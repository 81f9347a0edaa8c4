// Smooth lines: a fan of single segments at every angle, a strip and a loop in perspective,
// one and three pixels wide, blended the way the light trails blend (the colour added, the
// picture below kept by the line's alpha), so the coverage in alpha shows in the picture.
#include "harness.h"

void drawFeature(const Procs&) {
    glClearColor(0.6f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, kWidth, 0.0, kHeight, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_SRC_ALPHA);

    glLineWidth(1.0f);
    glBegin(GL_LINES);
    for (int i = 0; i < 24; ++i) {
        const float a = 6.2832f * static_cast<float>(i) / 24.0f + 0.05f;
        glColor3f(0.2f + 0.03f * static_cast<float>(i), 0.3f, 0.4f);
        glVertex2f(80.0f + 12.0f * std::cos(a), 120.0f + 12.0f * std::sin(a));
        glVertex2f(80.0f + 70.0f * std::cos(a), 120.0f + 70.0f * std::sin(a));
    }
    glEnd();

    glLineWidth(3.0f);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i <= 20; ++i) {
        glColor3f(0.1f, 0.05f * static_cast<float>(i), 0.5f);
        glVertex2f(170.0f + 7.0f * static_cast<float>(i), 30.0f + 40.0f * std::sin(0.4f * i));
    }
    glEnd();

    glLineWidth(1.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(50.0, static_cast<double>(kWidth) / kHeight, 1.0, 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1.2f, 0.9f, -5.0f);
    glRotatef(60.0f, 1.0f, 0.3f, 0.0f);
    glColor3f(0.5f, 0.5f, 0.5f);
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < 16; ++i) {
        const float a = 6.2832f * static_cast<float>(i) / 16.0f;
        glVertex3f(std::cos(a), std::sin(a), 0.0f);
    }
    glEnd();
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
}
