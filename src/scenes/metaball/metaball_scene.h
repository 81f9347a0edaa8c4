// The fifth scene: four metaballs (one of them an endless column) polygonised every frame by
// marching cubes on a fixed 33 x 33 x 33 grid, twisted about the vertical axis, lit by one
// moving coloured light and textured with a surface picture plus an additive sphere-mapped
// environment; and the credits overlay drawn over it. Animates on timerTime; the field
// moves and decays once per step of the step clock. Rendering thread only; all storage is
// static, nothing is allocated after preparation.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "assets/vec3.h"

struct Metaball {
    float s;       // strength; the field adds s^2 / distance^2 (point) or s^2 / (dx^6 + dz^6)
    float x, y, z; // centre in grid space; the column ignores y
};

struct FieldSample {
    float x, y, z;    // grid-space position, fixed at preparation
    float gx, gy, gz; // unscaled central differences along a, i and j (j runs along -z)
    float v;          // field value, carried from step to step
};

// The eight corner samples of one cell, in the marching-cubes corner order.
struct FieldCell {
    const FieldSample* corners[8];
};

// Where the surface crosses one cell edge.
struct EdgeVertex {
    Vec3 position; // grid space, before the twist
    Vec3 normal;   // interpolated raw gradient, not unit length
};

constexpr int kFieldSize = 33;            // samples per axis
constexpr int kCellSize = kFieldSize - 1; // cells per axis
constexpr int kMetaballCount = 4;         // entry 2 is the column
constexpr int kColumnBall = 2;
constexpr float kFieldThreshold = 1.0f; // the surface is where the field crosses it

constexpr int sampleIndex(int a, int i, int j) {
    return (a * kFieldSize + i) * kFieldSize + j;
}
constexpr int cellIndex(int a, int i, int j) {
    return (a * kCellSize + i) * kCellSize + j;
}

struct MetaballScene {
    Metaball balls[kMetaballCount]; // strengths: preparation; centres: each step
    FieldSample samples[kFieldSize * kFieldSize * kFieldSize]; // a slowest, j fastest
    FieldCell cells[kCellSize * kCellSize * kCellSize];        // same order; built at preparation
    EdgeVertex edgeVertices[12];   // rewritten by every polygonised cell
    float twistPhase = 0.0f;       // w = 2 pi / 10 per second of timerTime, radians; set each frame
    float twistOffset = 0.0f;      // b = 0.04 per second of timerTime, radians; set each frame
    GLuint surfaceTexture = 0;     // bitmap 140, unit 0
    GLuint environmentTexture = 0; // bitmap 123, unit 1, sphere-mapped and added
    GLuint creditTextures[3] = {}; // bitmaps 152, 160 and 155, in the order they are shown
};
extern MetaballScene metaballScene;

// Once, at start-up: strengths, grid, cells and textures.
void prepareMetaballScene();

// The field steps of the current step frame (balls moved to each step's time).
void stepMetaballScene();

// One whole frame: clears, sets its own matrices and draws the surface of the field as it is.
void drawMetaballScene();

// Fades one of the three credit pictures over the left of the frame already drawn; the
// window from start to end (seconds of music) is shared in thirds, m is the music time.
void drawCreditsOverlay(float start, float end, float m);

// ---- Steps, exposed for tests and benchmarks ---------------------------------------------

// Writes every sample position and every cell's corner references.
void buildFieldGrid();

// Lighting on, one directional coloured light 0 swinging with x.
void setMetaballLights(float x);

// Centres of the four balls at timer time t.
void moveMetaballs(float t);

// One step of the field: a quarter of the old value plus every ball's share.
void updateMetaballField();

// Central differences for every sample whose three indices lie in 1 to 31.
void updateFieldGradients();

// Twist parameters for timer time t.
void setMetaballTwist(float t);

// Sends the triangles of every cell with all indices from 1 to 31 (inside the caller's
// glBegin(GL_TRIANGLES)).
void polygoniseField();

// The same for the cells whose first index lies in first to end - 1 (within 1 to 31), in the
// same order: consecutive ranges send what the whole field sends.
void polygoniseLayers(int first, int end);

// Sends the triangles of one cell (inside the caller's glBegin(GL_TRIANGLES)): threshold
// 1.0, twisted positions, untwisted normals.
void polygoniseCell(const FieldCell& cell);

// Where the surface crosses the edge from a to b: a sample exactly at the threshold is
// the crossing itself (a first), equal values give a, otherwise linear interpolation.
EdgeVertex interpolateEdgeVertex(const FieldSample& a, const FieldSample& b);

// Twisted position of a grid-space point, with the current twist parameters.
Vec3 twistPosition(const Vec3& p);

// What the credits overlay shows at music time m.
struct CreditsFrame {
    int phase;         // trunc(3 (m - start) / (end - start))
    float alpha;       // ramp^0.4, ramp = 1 - |2 r - 1|, r the fraction of the phase
    uint8_t alphaByte; // alpha x 255 truncated; 0 outside 0..1
    int pictureIndex;  // 0, 1 or 2: which of creditTextures (bitmaps 152, 160, 155)
};
CreditsFrame creditsFrameAt(float start, float end, float m);
