// The light trails: every vertex of the power-ball mesh leaves a streak through the places
// it held in the last eleven drawn frames, as the ball spins and swings around the middle
// of the screen; a soft grey band and a ring frame that follows the swing are added over
// it. Advances one slot per drawn frame, wherever it is drawn (timeline or transition), so
// the streaks are shorter at higher frame rates. Rendering thread only.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "assets/asc_mesh.h"

constexpr int kTrailSlots = 12;  // frames of positions kept; the oldest is not drawn
constexpr int kTrailPoints = 11; // points per streak, newest first

struct TrailScene {
    AscMesh trailMesh;                    // only its positions are used; read by prepareTrailScene
    GLuint bandTexture = 0;               // bitmap 181, a soft grey band over the whole screen
    GLuint ringTexture = 0;               // bitmap 194, a ring frame with a glow in its middle
    float* trailFrames[kTrailSlots] = {}; // vertexCount x (x, y, z) each; prepareTrailScene
    int32_t trailWriteIndex = 0;          // slot written this frame; drawTrailScene moves it on
    float spinAngle = 0.0f;               // radians-ish; drawTrailScene adds half the frame time
    // Rows (M r0, M r1, M r2, t r): rotation M and translation t of the ball this frame.
    float trailTransform[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

extern TrailScene trailScene;

// Reads the mesh, loads the two textures and fills every slot with the untransformed mesh.
void prepareTrailScene();

// Allocates the twelve slots for trailMesh and fills each with its untransformed positions.
void prepareTrailFrames();

// One whole frame; moves the ring on by one slot and the spin by the last frame's time.
void drawTrailScene();

// Frees the mesh, the slots and the textures.
void releaseTrailScene();

// frame[i] = M p_i + t for every vertex p_i of trailMesh.
void transformPositions(const float transform[3][4], float* frame);

// One eleven-point line strip per mesh vertex, from the slot just written back through
// the ten before it, with a fixed wiggle and a grey ramp from black at the newest end.
void drawTrails();

// Slot of streak point k (0 newest, 10 oldest drawn) when writeIndex was just written.
constexpr int trailSlot(int writeIndex, int k) {
    return (writeIndex + 24 - k) % kTrailSlots;
}
