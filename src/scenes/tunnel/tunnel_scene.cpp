/*
 * Builds a capped cylinder from fixed ring tables, then draws it four times per frame with
 * blending, each pass under a longer chain of transforms on one modelview matrix.
 * buildTunnelCylinder fills tunnelScene's parallel position, texture-coordinate and triangle
 * arrays; drawTunnelPass reads them through the per-corner index arrays and feeds both texture
 * units for every vertex. drawTunnelScene pushes the projection, texture and modelview matrices,
 * sets its state, runs the passes and pops all three, so prepareTunnelScene must have run first.
 */
#include "scenes/tunnel/tunnel_scene.h"

#include <GL/glu.h>

#include <cmath>

#include "assets/bitmap_texture.h"
#include "assets/shared_drawing.h"
#include "platform/gl_extensions.h"
#include "platform/hires_timer.h"

TunnelScene tunnelScene;

namespace {

// Height of each ring along the axis.
constexpr float kRingY[kCylinderRingCount] = {1.12f, 27.01f, 52.91f, 78.8f, 104.69f, 130.59f};

// One row per position around the axis, at -20 degrees x k, radius about 61.86. u and v are
// the planar projection of x and z onto the rings' extent, rounded to two decimals.
struct RingRow {
    float x, z, u, v;
};
constexpr RingRow kRingRows[kCylinderRingSize] = {
    {61.46f, -1.39f, 1.0f, -0.5f},     // k = 0
    {57.73f, -22.55f, 0.97f, -0.67f},  // 1
    {46.99f, -41.15f, 0.88f, -0.83f},  // 2
    {30.53f, -54.97f, 0.75f, -0.94f},  // 3
    {10.34f, -62.31f, 0.59f, -1.0f},   // 4
    {-11.14f, -62.31f, 0.41f, -1.0f},  // 5
    {-31.33f, -54.97f, 0.25f, -0.94f}, // 6
    {-47.79f, -41.15f, 0.12f, -0.83f}, // 7
    {-58.54f, -22.55f, 0.03f, -0.67f}, // 8
    {-62.27f, -1.39f, 0.0f, -0.5f},    // 9
    {-58.54f, 19.77f, 0.03f, -0.33f},  // 10
    {-47.79f, 38.38f, 0.12f, -0.17f},  // 11
    {-31.33f, 52.19f, 0.25f, -0.06f},  // 12
    {-11.14f, 59.54f, 0.41f, 0.0f},    // 13
    {10.34f, 59.54f, 0.59f, 0.0f},     // 14
    {30.53f, 52.19f, 0.75f, -0.06f},   // 15
    {46.99f, 38.38f, 0.88f, -0.17f},   // 16
    {57.73f, 19.77f, 0.97f, -0.33f},   // 17
};

// The cap centres sit on the axis, which is off the origin by (-0.4, -1.39).
constexpr float kAxisX = -0.4f;
constexpr float kAxisZ = -1.39f;
constexpr float kCapU = 0.5f;
constexpr float kCapV = -0.5f;
// Vertex layout: 0 is the bottom centre, ring r starts at 1 + 18 r, 109 is the top centre; ring 2,
// k = 5 is vertex 1 + 36 + 5 = 42.
constexpr int kBottomCentre = 0;
constexpr int kTopCentre = kCylinderVertexCount - 1;

// Writes position and texture coordinate at the same index, which keeps the two arrays parallel
// for drawTunnelPass.
void setVertex(TunnelScene& scene, int index, float x, float y, float z, float u, float v) {
    scene.cylinderPositions[index][0] = x;
    scene.cylinderPositions[index][1] = y;
    scene.cylinderPositions[index][2] = z;
    scene.cylinderTexCoords[index][0] = u;
    scene.cylinderTexCoords[index][1] = v;
}

// Each corner goes into its own array at the same column; the shared counter must end at
// kCylinderTriangleCount, 216, or the arrays overflow or leave triangles unset.
void setTriangle(TunnelScene& scene, int& triangle, int a, int b, int c) {
    scene.cylinderTriangles[0][triangle] = a;
    scene.cylinderTriangles[1][triangle] = b;
    scene.cylinderTriangles[2][triangle] = c;
    ++triangle;
}

} // namespace

void buildTunnelCylinder(TunnelScene& scene) {
    setVertex(scene, kBottomCentre, kAxisX, kRingY[0], kAxisZ, kCapU, kCapV);
    for (int r = 0; r < kCylinderRingCount; ++r) {
        for (int k = 0; k < kCylinderRingSize; ++k) {
            const RingRow& row = kRingRows[k];
            setVertex(scene, 1 + kCylinderRingSize * r + k, row.x, kRingY[r], row.z, row.u, row.v);
        }
    }
    setVertex(scene, kTopCentre, kAxisX, kRingY[kCylinderRingCount - 1], kAxisZ, kCapU, kCapV);

    // Counts 18 bottom-cap triangles, then 5 ring gaps x 18 columns x 2 = 180 wall triangles, then
    // 18 top-cap triangles.
    int triangle = 0;
    for (int k = 0; k < kCylinderRingSize; ++k) {
        // Wraps k = 17 back to 0 so that the fan closes the ring.
        const int next = (k + 1) % kCylinderRingSize;
        // Wound (centre, next, k), the reverse of the top fan's (centre, k, next), so the caps
        // wind opposite ways seen from one side of the axis.
        setTriangle(scene, triangle, kBottomCentre, 1 + next, 1 + k);
    }
    // Two triangles per column join ring r to ring r + 1; for r = 0, k = 17: a = 1, b = 19, next =
    // 0, giving (18, 19, 36) and (18, 1, 19).
    for (int r = 0; r + 1 < kCylinderRingCount; ++r) {
        const int a = 1 + kCylinderRingSize * r;
        const int b = 1 + kCylinderRingSize * (r + 1);
        for (int k = 0; k < kCylinderRingSize; ++k) {
            const int next = (k + 1) % kCylinderRingSize;
            setTriangle(scene, triangle, a + k, b + next, b + k);
            setTriangle(scene, triangle, a + k, a + next, b + next);
        }
    }
    // 1 + 18 x 5 = 91, so the top ring is vertices 91 to 108.
    const int lastRing = 1 + kCylinderRingSize * (kCylinderRingCount - 1);
    for (int k = 0; k < kCylinderRingSize; ++k) {
        const int next = (k + 1) % kCylinderRingSize;
        setTriangle(scene, triangle, kTopCentre, lastRing + k, lastRing + next);
    }
}

// Starts at 45 degrees at t = 0, with a period of about 2π / 0.4926 ≈ 12.75 timer seconds.
float tunnelFieldOfView(float t) {
    return 45.0f + 35.0f * std::sin(0.49261084f * t);
}

// Must run before the first drawTunnelScene, which reads both the arrays and the texture names.
void prepareTunnelScene() {
    buildTunnelCylinder(tunnelScene);
    tunnelScene.wallTexture = loadBitmapTexture(127);
    tunnelScene.overlayTexture = loadBitmapTexture(135);
}

// Unit 1 gets (shift + u) / 2, so the overlay tiles half as often as the wall and slides at most 1
// unit instead of 2.
void drawTunnelPass() {
    const float t = programClock.timerTime;
    // The same shift for every vertex: both textures slide over the walls as a whole.
    const float s0 = 2.0f * std::sin(0.32f * t);
    const float t0 = 2.0f * std::sin(0.32f * t + 0.1f);
    const float s1 = 2.0f * std::sin(0.52f * t + 0.2f);
    const float t1 = 2.0f * std::sin(0.12f * t + 0.5f);

    glPushMatrix();
    glBegin(GL_TRIANGLES);
    for (int triangle = 0; triangle < kCylinderTriangleCount; ++triangle) {
        for (int corner = 0; corner < 3; ++corner) {
            const int index = tunnelScene.cylinderTriangles[corner][triangle];
            const float u = tunnelScene.cylinderTexCoords[index][0];
            const float v = tunnelScene.cylinderTexCoords[index][1];
            // Both units' coordinates are set before glVertex3fv, which emits the vertex with
            // whatever coordinates are current.
            glMultiTexCoord2fARBPtr(GL_TEXTURE0_ARB, s0 + u, t0 + v);
            glMultiTexCoord2fARBPtr(GL_TEXTURE1_ARB, (s1 + u) / 2.0f, (t1 + v) / 2.0f);
            glVertex3fv(tunnelScene.cylinderPositions[index]);
        }
    }
    glEnd();
    glPopMatrix();
}

void drawTunnelScene() {
    const float t = programClock.timerTime;

    clearFrame(kShowRed, 1.0f);

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Fixed 4:3 aspect; the near plane at 1 and far plane at 5000.
    gluPerspective(tunnelFieldOfView(t), 1.33333f, 1.0f, 5000.0f);

    // Unit 0 is the active unit on entry; selecting it keeps the push and the pop below on
    // the same texture matrix stack whatever the caller left active.
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    // Adds a steady drift of (0.2 t, 0.1 t) to unit 0's coordinates only, on top of the per-vertex
    // shift in drawTunnelPass.
    glTranslatef(0.2f * t, 0.1f * t, 0.0f);

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    setNicestHints();
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);

    bindUnitTextures(tunnelScene.wallTexture, tunnelScene.overlayTexture);
    setUnitCombine(GL_MODULATE);

    glColor4ub(255, 255, 255, 128);
    glEnable(GL_BLEND);
    // Each pass adds its fragments in full to the frame already scaled by its own destination
    // alpha.
    glBlendFunc(GL_ONE, GL_DST_ALPHA);

    // Each pass multiplies onto the last: the scale stretches all four tunnels along their
    // axis and the rotation turns that axis onto z.
    gluLookAt(0.0, 0.0, -2.0, 0.3f * std::sin(t), 0.7f * std::cos(0.89285713f * t), 5.0, 0.0, 1.0,
              0.0);
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    glScalef(1.0f, 10.0f, 1.0f);
    drawTunnelPass();

    gluLookAt(0.0, 0.0, -1.0, 0.6f * std::cos(t), 0.04f * std::sin(3.0f * t), 5.0, 0.0, 1.0, 0.0);
    drawTunnelPass();

    gluLookAt(0.0, 0.0, -1.0, 1.04f * std::sin(t), 0.04f * std::sin(3.0f * t), 5.0, 0.0, 1.0, 0.0);
    // Stays on the matrix, so it moves the third and fourth passes only.
    glTranslatef(15.0f * std::cos(t), 0.0f, 10.0f * std::sin(1.12f * t));
    drawTunnelPass();

    gluLookAt(0.0, 0.0, -1.0, 0.2f * std::cos(0.5f * t), 0.4f * std::cos(1.12f * t), 5.0, 0.0, 1.0,
              0.0);
    drawTunnelPass();

    // Unit 1's texturing goes off first and unit 0 is selected last, so the texture-matrix pop
    // below works on unit 0's stack, where the push was made.
    glDisable(GL_BLEND);
    glActiveTextureARBPtr(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);

    // Pops each of the three pushed stacks and leaves the matrix mode at modelview.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
