// Matrix stacks (push/pop, rotate, translate, scale, frustum through gluPerspective,
// gluLookAt, ortho, a matrix read back and loaded again) and every immediate-mode primitive.
#include "harness.h"

namespace {

// Each face lists its corners counter-clockwise as seen from outside the cube. Each vertex colour
// comes from the signs of its coordinates, so the colours stay fixed to the corners: vertex 6 at
// (1, 1, 1) is white, and vertex 0 at (-1, -1, -1) is grey at 0.2.
void cube() {
    static const float v[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                  {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    static const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                    {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    glBegin(GL_QUADS);
    for (const auto& f : faces)
        for (int i : f) {
            // The comparison gives a bool that becomes 0 or 1, so each channel is either 0.2 or
            // 1.0.
            glColor3f(0.2f + 0.8f * (v[i][0] > 0), 0.2f + 0.8f * (v[i][1] > 0),
                      0.2f + 0.8f * (v[i][2] > 0));
            glVertex3fv(v[i]);
        }
    glEnd();
}

} // namespace

void drawFeature(const Procs&) {
    glClearColor(0.1f, 0.1f, 0.15f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // With LEQUAL, a fragment at exactly the stored depth still passes.
    glDepthFunc(GL_LEQUAL);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(50.0, static_cast<double>(kWidth) / kHeight, 1.0, 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.0, 1.0, 6.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);

    glPushMatrix();
    // The calls apply to the cube in reverse order: first the scale by 0.8, then the 35° turn
    // about the normalised (1, 1, 0) axis, then the shift to the left.
    glTranslatef(-1.6f, 0.0f, 0.0f);
    glRotatef(35.0f, 1.0f, 1.0f, 0.0f);
    glScalef(0.8f, 0.8f, 0.8f);
    cube();
    glPopMatrix();

    glPushMatrix();
    glTranslatef(1.5f, 0.2f, 0.0f);
    glRotatef(-25.0f, 0.0f, 1.0f, 0.0f);
    glScalef(1.0f, 1.4f, 1.0f);
    glBegin(GL_TRIANGLE_FAN);
    glColor3f(1.0f, 1.0f, 1.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    // The loop runs i = 0..6, seven rim vertices, and i = 6 repeats angle 0 to close the fan. Each
    // byte is 128 + 127·cos or sin, which stays in 1..255: 255 at cos 0 and 1 at cos π.
    for (int i = 0; i <= 6; ++i) {
        const float a = 6.2831853f * i / 6;
        glColor4ub(static_cast<GLubyte>(128 + 127 * std::cos(a)), 90,
                   static_cast<GLubyte>(128 + 127 * std::sin(a)), 255);
        glVertex3f(std::cos(a), std::sin(a), 0.0f);
    }
    glEnd();
    glBegin(GL_QUAD_STRIP);
    // Seven vertex pairs give six quads in a ring from radius 1.1 to 1.4, sloping back in z. Green
    // alternates between 0 and 0.6 from pair to pair.
    for (int i = 0; i <= 6; ++i) {
        const float a = 6.2831853f * i / 6;
        glColor3f(0.9f, 0.6f * (i % 2), 0.1f);
        glVertex3f(1.1f * std::cos(a), 1.1f * std::sin(a), -0.3f);
        glVertex3f(1.4f * std::cos(a), 1.4f * std::sin(a), -0.6f);
    }
    glEnd();
    glPopMatrix();

    // A matrix read back, the stack cleared and the matrix loaded again must draw the same.
    GLfloat saved[16];
    // The push lets the pop bring back the gluLookAt view. The read gives view·translate·rotate in
    // column-major order, and loading it over the identity must leave the same matrix in place.
    glPushMatrix();
    glTranslatef(0.0f, -1.4f, 1.0f);
    glRotatef(60.0f, 0.0f, 0.0f, 1.0f);
    glGetFloatv(GL_MODELVIEW_MATRIX, saved);
    glLoadIdentity();
    glLoadMatrixf(saved);
    glBegin(GL_TRIANGLES);
    glColor3f(0.1f, 0.9f, 0.3f);
    glVertex3f(-0.5f, -0.5f, 0.0f);
    glColor3f(0.9f, 0.9f, 0.1f);
    glVertex3f(0.6f, -0.4f, 0.0f);
    glColor3f(0.1f, 0.4f, 0.9f);
    glVertex3f(0.0f, 0.7f, 0.0f);
    glEnd();
    glPopMatrix();

    // An overlay in window units on its own projection, pushed and popped.
    glMatrixMode(GL_PROJECTION);
    // The ortho 0..1 box maps the whole window to the unit square, so vertex positions are
    // fractions of the window. Depth testing is off, so the overlay covers whatever is below it.
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glBegin(GL_POLYGON);
    glColor4ub(240, 200, 40, 255);
    for (int i = 0; i < 5; ++i) {
        const float a = 6.2831853f * i / 5 + 0.3f;
        // Radii 0.1 and 0.12 come to about 32 px and 29 px on the 320 x 240 window.
        glVertex2f(0.14f + 0.1f * std::cos(a), 0.84f + 0.12f * std::sin(a));
    }
    glEnd();
    glBegin(GL_TRIANGLE_STRIP);
    // Eight vertices make six triangles, zigzagging between y = 0.82 and 0.92.
    for (int i = 0; i < 8; ++i) {
        glColor3f(i / 8.0f, 0.3f, 1.0f - i / 8.0f);
        glVertex2f(0.55f + 0.05f * i, 0.82f + 0.1f * (i % 2));
    }
    glEnd();
    // Each stack pops only in its own matrix mode, so the mode switches back before the projection
    // pop.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);

    // The projection popped back: this quad lands in perspective again.
    glEnable(GL_DEPTH_TEST);
    // This floor runs from z = 2 to -4 at y = -1.6, with depth testing back on.
    glBegin(GL_QUADS);
    glColor3f(0.5f, 0.5f, 0.55f);
    glVertex3f(-3.0f, -1.6f, 2.0f);
    glVertex3f(3.0f, -1.6f, 2.0f);
    glColor3f(0.15f, 0.15f, 0.3f);
    glVertex3f(3.0f, -1.6f, -4.0f);
    glVertex3f(-3.0f, -1.6f, -4.0f);
    glEnd();
}
