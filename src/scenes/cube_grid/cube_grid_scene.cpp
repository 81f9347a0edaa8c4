#include "scenes/cube_grid/cube_grid_scene.h"

#include <cmath>
#include <iterator>

#include "assets/bitmap_texture.h"
#include "assets/shared_drawing.h"
#include "platform/gl_extensions.h"
#include "platform/hires_timer.h"
#include "platform/step_clock.h"

CubeGridScene cubeGridScene;

namespace {

const Vec3 kEyeKeys[] = {
    {0.0f, 0.0f, -10.0f},   {0.0f, 0.0f, -80.0f},  {-10.0f, -36.0f, -60.0f}, {10.0f, 27.0f, 50.0f},
    {30.0f, 18.0f, 30.0f},  {20.0f, 37.0f, 59.0f}, {30.0f, 30.0f, 60.0f},    {0.0f, -20.0f, 10.0f},
    {-45.0f, 46.0f, 70.0f}, {20.0f, 30.0f, 30.0f}, {-30.0f, 10.0f, -90.0f},
};
const Vec3 kTargetKeys[] = {{0.0f, 0.0f, 0.0f}};

// One corner of a face: signs of the offsets from the centre, and unit 0's coordinates.
struct CubeCorner {
    float sx, sy, sz;
    float u, v;
};

// Six faces of four corners, each counter-clockwise seen from outside.
constexpr CubeCorner kCubeCorners[24] = {
    {-1, -1, +1, 0, 0}, {+1, -1, +1, 1, 0}, {+1, +1, +1, 1, 1}, {-1, +1, +1, 0, 1}, // z + h
    {-1, -1, -1, 1, 0}, {-1, +1, -1, 1, 1}, {+1, +1, -1, 0, 1}, {+1, -1, -1, 0, 0}, // z - h
    {-1, +1, -1, 0, 1}, {-1, +1, +1, 0, 0}, {+1, +1, +1, 1, 0}, {+1, +1, -1, 1, 1}, // y + h
    {-1, -1, -1, 1, 1}, {+1, -1, -1, 0, 1}, {+1, -1, +1, 0, 0}, {-1, -1, +1, 1, 0}, // y - h
    {+1, -1, -1, 1, 0}, {+1, +1, -1, 1, 1}, {+1, +1, +1, 0, 1}, {+1, -1, +1, 0, 0}, // x + h
    {-1, -1, -1, 0, 0}, {-1, -1, +1, 1, 0}, {-1, +1, +1, 1, 1}, {-1, +1, -1, 0, 1}, // x - h
};

} // namespace

void drawCube(float h, float x, float y, float z, float s) {
    glBegin(GL_QUADS);
    for (const CubeCorner& c : kCubeCorners) {
        glMultiTexCoord2fARBPtr(GL_TEXTURE0_ARB, c.u, c.v);
        glMultiTexCoord2fARBPtr(GL_TEXTURE1_ARB, c.u + s, c.v - s);
        glVertex3f(x + c.sx * h, y + c.sy * h, z + c.sz * h);
    }
    glEnd();
}

Vec3 cubeGridCentre(int i, int j, int k, float h, float extra, float ox, float oy, float oz,
                    float skew) {
    const float g = h + extra;
    const float l = 1.5f * g;
    const float cx = std::cos(0.68f * skew);
    const float sy = std::sin(0.34f * skew);
    const auto fi = static_cast<float>(i);
    const auto fj = static_cast<float>(j);
    const auto fk = static_cast<float>(k);
    return {fi * g - l + ox + fi * cx, fj * g - l + oy + fj * sy, fk * g - l + oz};
}

void drawCubeGrid(float h, float extra, float ox, float oy, float oz, float skew) {
    const float shift = programClock.timerTime * 0.25f;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k) {
                const Vec3 c = cubeGridCentre(i, j, k, h, extra, ox, oy, oz, skew);
                drawCube(h, c.x, c.y, c.z, shift);
            }
        }
    }
}

void prepareCubeScene() {
    CubeGridScene& s = cubeGridScene;
    s.swirlTexture = loadBitmapTexture(106);
    s.framesTexture = loadBitmapTexture(122);
    s.bandTexture = loadBitmapTexture(181);
    s.titleTexture = loadBitmapTexture(182);

    setUpBeatCamera(s.cubeCamera, kEyeKeys, kTargetKeys);
}

void stepCubeScene() {
    updateSpringCameraSteps(cubeGridScene.cubeCamera, currentStepFrame());
}

void drawCubeScene() {
    CubeGridScene& s = cubeGridScene;
    const float t = programClock.timerTime;

    beginSceneFrame();

    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    setNicestHints();
    glEnable(GL_LINE_SMOOTH);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_BLEND);

    placeSpringCamera(s.cubeCamera);

    // With depth writes off the test rejects nothing; culling alone hides the far faces.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);

    // Each fragment scales the background by one minus its colour: bright texels darken.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);

    bindUnitTextures(s.swirlTexture, s.framesTexture);
    setUnitCombine(GL_MODULATE);

    glRotatef(t * 2.14f, 1.0f, 0.0f, 0.0f);
    glRotatef(t * 3.14f, 0.0f, 1.0f, 0.0f);
    glRotatef(t * 4.14f, 0.0f, 0.0f, 1.0f);

    drawCubeGrid(2.0f, 7.0f, 0.0f, 0.0f, 0.0f, 1.5f);

    glActiveTextureARBPtr(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_2D);

    // A black wireframe pass under this blending would leave every pixel as it is, so the
    // grid is not drawn again; the overlays still need front faces culled, as they are
    // clockwise on screen.
    glCullFace(GL_FRONT);

    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);

    drawScreenQuad(s.bandTexture, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    drawScreenQuad(s.titleTexture, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);

    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}
