#include "scenes/winding_tube/winding_tube_scene.h"

#include <GL/glu.h>

#include <cmath>

#include "assets/bitmap_texture.h"
#include "assets/shared_drawing.h"
#include "direction/letterbox.h"
#include "platform/hires_timer.h"
#include "scenes/scene_overlay_pictures.h"

TubeScene tubeScene;

namespace {

// The winding is a sum of slow sines; their frequencies are single-precision constants.
constexpr float kInv27 = 1.0f / 27.0f;
constexpr float kInv13 = 1.0f / 13.0f;
constexpr float kInv17 = 1.0f / 17.0f;
constexpr float kSwing = 0.04f;
// Slightly above a quarter of pi: column 8 lands within a millionth of a radian of column 0.
constexpr float kAngleStep = 0.785398f;

constexpr GLfloat kFogColour[4] = {kShowRed[0], kShowRed[1], kShowRed[2], 1.0f};

} // namespace

void buildTubeGrid(float t, TubeGrid& grid) {
    const float p = 30.0f * t;
    // Shifts that keep the mouth of the tube in front of the eye.
    const float x0 = 2.0f * std::sin(p * kInv27) + std::cos(p * kInv13);
    const float y0 = 2.0f * std::cos(p * kSwing) + std::sin(p * kInv17);

    for (int k = 0; k < kTubeColumns; ++k) {
        const float a = kAngleStep * static_cast<float>(k);
        const float ca = std::cos(a);
        const float sa = std::sin(a);
        for (int j = 0; j < kTubeRings; ++j) {
            const float m = p + 2.0f * static_cast<float>(j);
            const float r = 3.0f - static_cast<float>(j) / 12.0f;
            float* out = grid.positions[k][j];
            out[0] = 2.0f * std::sin(m * kInv27) + std::cos(m * kInv13) + r * ca - x0;
            out[1] = 2.5f * std::cos(m * kSwing) + std::sin(m * kInv17) + r * sa - y0;
            out[2] = -static_cast<float>(j);
        }
        grid.s[k] = static_cast<float>(k - 1) / 8.0f;
    }
    for (int j = 0; j < kTubeRings; ++j)
        grid.t[j] = 2.0f * (0.025f * p + static_cast<float>(j) / 32.0f + t / 16.0f);
}

void prepareTubeScene() {
    tubeScene.tubeWallTexture = loadBitmapTexture(131);
}

void drawWindingTube(float t) {
    TubeGrid grid;
    buildTubeGrid(t, grid);

    glPushMatrix();
    // Counter-clockwise seen from inside: the inner wall faces the eye. Triangles, not quads:
    // a quad of the tube is not flat, and how a driver splits one may change from frame to
    // frame (Mesa's depends on where the quad lands in its vertex buffer).
    // Each quad split along its diagonal from (k + 1, j) to (k, j + 1), the split Mesa made
    // in almost every frame before.
    glBegin(GL_TRIANGLES);
    for (int j = 0; j + 1 < kTubeRings; ++j) {
        for (int k = 0; k + 1 < kTubeColumns; ++k) {
            const int corners[4][2] = {{k, j}, {k + 1, j}, {k + 1, j + 1}, {k, j + 1}};
            for (int c : {0, 1, 3, 1, 2, 3}) {
                const int column = corners[c][0];
                const int ring = corners[c][1];
                glTexCoord2f(grid.s[column], grid.t[ring]);
                glVertex3fv(grid.positions[column][ring]);
            }
        }
    }
    glEnd();
    glPopMatrix();
}

void drawTubeScene() {
    beginSceneFrame();

    // The far half of the tube fades into the background colour.
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 10.0f);
    glFogf(GL_FOG_END, 20.0f);
    glFogfv(GL_FOG_COLOR, kFogColour);
    glFogf(GL_FOG_DENSITY, 10.0f);
    glEnable(GL_FOG);

    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, tubeScene.tubeWallTexture);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glColor4ub(255, 255, 255, 255);

    gluLookAt(0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    drawWindingTube(programClock.timerTime);

    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);

    drawLetterbox(92, 0.6f);
    drawScreenQuad(sceneOverlayPictures.tubePicture, 1.0f, 0.75f, 0.0f, 0.0f, 0.0f);
}
