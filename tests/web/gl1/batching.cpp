// Draws the layer sends together and the calls that must come between them: many short
// runs of one state (one draw in the page), runs split by blending and texture changes,
// strips, fans and loops from immediate mode and from index arrays (gathered and
// scattered), and a scissored clear after draws still being collected, which must come
// after them.
#include "harness.h"

namespace {

void quad(float x, float y, float w, float h) {
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(x, y);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(x + w, y);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(x + w, y + h);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(x, y + h);
    glEnd();
}

// A ring of n corners around (cx, cy) as a strip of inner and outer corners.
void ringVertices(float cx, float cy, float r0, float r1, int n, std::vector<GLfloat>& out) {
    for (int i = 0; i <= n; ++i) {
        const float a = 6.2831853f * i / n;
        for (float r : {r0, r1}) {
            out.push_back(cx + r * std::cos(a));
            out.push_back(cy + r * std::sin(a));
        }
    }
}

} // namespace

void drawFeature(const Procs& gl) {
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, kWidth, 0.0, kHeight, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // Forty runs of one state, each its own colour.
    for (int i = 0; i < 40; ++i) {
        glColor3f((i % 8) / 7.0f, (i / 8) / 4.0f, 1.0f - (i % 5) / 4.0f);
        quad(8.0f + (i % 8) * 12.0f, 8.0f + (i / 8) * 12.0f, 10.0f, 10.0f);
    }

    // Runs that alternate additive and alpha blending, and two textures.
    GLuint textures[2];
    glGenTextures(2, textures);
    for (int t = 0; t < 2; ++t) {
        const std::vector<uint8_t> picture = testPicture(32, 32, 4, t + 1);
        glBindTexture(GL_TEXTURE_2D, textures[t]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 32, 32, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     picture.data());
    }
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 1.0f, 0.7f);
    for (int i = 0; i < 6; ++i) {
        glBlendFunc(i % 2 ? GL_ONE : GL_SRC_ALPHA, i % 2 ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        glBindTexture(GL_TEXTURE_2D, textures[i / 3]);
        quad(112.0f + i * 10.0f, 8.0f + i * 6.0f, 40.0f, 30.0f);
    }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);

    // Strips, fans and loops from immediate mode, one after another.
    glColor3f(0.9f, 0.5f, 0.1f);
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 10; ++i)
        glVertex2f(190.0f + i * 10.0f, 10.0f + (i % 2) * 25.0f);
    glEnd();
    glColor3f(0.2f, 0.8f, 0.5f);
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(220.0f, 70.0f);
    for (int i = 0; i <= 8; ++i)
        glVertex2f(220.0f + 22.0f * std::cos(0.6f * i), 70.0f + 22.0f * std::sin(0.6f * i));
    glEnd();
    glColor3f(1.0f, 1.0f, 0.3f);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < 12; ++i)
        glVertex2f(250.0f + i * 5.0f, 50.0f + (i % 3) * 9.0f);
    glEnd();
    glBegin(GL_LINE_LOOP);
    glVertex2f(252.5f, 80.5f);
    glVertex2f(300.5f, 80.5f);
    glVertex2f(276.5f, 110.5f);
    glEnd();

    // Rings from index arrays: strips through one multi-draw, gathered indices, and a fan
    // whose indices lie far apart in a long array.
    std::vector<GLfloat> ring;
    ringVertices(60.0f, 150.0f, 20.0f, 40.0f, 24, ring);
    const GLsizei corners = static_cast<GLsizei>(ring.size() / 2);
    std::vector<GLushort> strip(static_cast<size_t>(corners));
    for (GLsizei i = 0; i < corners; ++i)
        strip[i] = static_cast<GLushort>(i);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, ring.data());
    glColor3f(0.3f, 0.6f, 1.0f);
    const GLsizei half = corners / 2 + 1;
    const GLsizei counts[2] = {half, corners - half + 2};
    const void* starts[2] = {strip.data(), strip.data() + half - 2};
    if (gl.multiDrawElements)
        gl.multiDrawElements(GL_TRIANGLE_STRIP, counts, GL_UNSIGNED_SHORT, starts, 2);
    std::vector<GLfloat> far(2 * 2000, 0.0f);
    const GLuint fan[6] = {0, 400, 800, 1200, 1600, 1999};
    for (int i = 0; i < 6; ++i) {
        far[2 * fan[i]] = 150.0f + 30.0f * std::cos(1.1f * i);
        far[2 * fan[i] + 1] = 150.0f + 30.0f * std::sin(1.1f * i);
    }
    glVertexPointer(2, GL_FLOAT, 0, far.data());
    glColor3f(0.8f, 0.3f, 0.7f);
    glDrawElements(GL_TRIANGLE_FAN, 6, GL_UNSIGNED_INT, fan);
    glDisableClientState(GL_VERTEX_ARRAY);

    // A scissored clear over draws still being collected, then more drawn over it.
    glColor3f(0.9f, 0.9f, 0.9f);
    quad(200.0f, 200.0f, 100.0f, 30.0f);
    glEnable(GL_SCISSOR_TEST);
    glScissor(220, 205, 40, 20);
    glClearColor(0.6f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glColor3f(0.1f, 0.7f, 0.2f);
    quad(250.0f, 210.0f, 30.0f, 10.0f);
    glDeleteTextures(2, textures);
}
