// The tunnel: a capped cylinder built into the program, seen from inside along its axis,
// drawn four times with additive blending under a growing chain of look-at transforms, two
// sliding textures and a breathing field of view. Animated by timerTime only; rendering
// thread only. Nothing to release: the tables are static and the textures go with the
// process.
#pragma once

#include <GL/gl.h>

#include <cstdint>

constexpr int kCylinderRingCount = 6;       // rings along the axis (y)
constexpr int kCylinderRingSize = 18;       // vertices per ring, 20 degrees apart
constexpr int kCylinderVertexCount = 110;   // bottom centre, 6 x 18 ring vertices, top centre
constexpr int kCylinderTriangleCount = 216; // 18 bottom cap, 180 wall, 18 top cap

struct TunnelScene {
    float cylinderPositions[kCylinderVertexCount][3]; // x, y, z; filled by buildTunnelCylinder
    float cylinderTexCoords[kCylinderVertexCount][2]; // u, v; planar projection along the axis
    // Vertex indices, one array per corner, triangles in drawing order.
    int32_t cylinderTriangles[3][kCylinderTriangleCount];
    GLuint wallTexture = 0;    // bitmap 127 on unit 0; written by prepareTunnelScene
    GLuint overlayTexture = 0; // bitmap 135 on unit 1, at half scale
};

extern TunnelScene tunnelScene;

// Fills the three cylinder arrays; needs no GL context.
void buildTunnelCylinder(TunnelScene& scene);

// Builds the cylinder, then loads the two textures. Needs a current GL context.
void prepareTunnelScene();

// Vertical field of view in degrees at timer time t: breathes between 10 and 80.
float tunnelFieldOfView(float t);

// One whole frame: clears, sets its own matrices (restored on return) and state.
void drawTunnelScene();

// The whole cylinder once under the current matrices, with both units' coordinates slid by
// timerTime; the modelview matrix is saved and restored around it.
void drawTunnelPass();
