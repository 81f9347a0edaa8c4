// The light trails: every vertex of the power-ball mesh leaves a streak through the places
// it held in the last eleven steps of the step clock, as the ball spins and swings around
// the middle of the screen; a soft grey band and a ring frame that follows the swing are
// added over it. Advances one slot per step while it is drawn (timeline or transition).
// Rendering thread only.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "assets/asc_mesh.h"

constexpr int kTrailSlots = 12;  // steps of positions kept; the oldest is not drawn
constexpr int kTrailPoints = 11; // points per streak, newest first

struct TrailScene {
    AscMesh trailMesh;                    // only its positions are used; read by prepareTrailScene
    GLuint bandTexture = 0;               // bitmap 181, a soft grey band over the whole screen
    GLuint ringTexture = 0;               // bitmap 194, a ring frame with a glow in its middle
    float* trailFrames[kTrailSlots] = {}; // vertexCount x (x, y, z) each; prepareTrailScene
    int32_t trailWriteIndex = 0;          // slot the next step writes; stepTrails moves it on
    float spinAngle = 0.0f;               // radians-ish; stepTrails adds half the step time
    // Rows (M r0, M r1, M r2, t r): rotation M and translation t of the ball at the last step.
    float trailTransform[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    // true: drawTrails sends every streak in one draw of separate segments from arrays;
    // false: each streak as a line strip in immediate mode, the form it is tested against.
    // The same pixels either way.
    bool trailsInOneDraw = true;
    // The one draw's arrays, kTrailPoints per mesh vertex: positions refilled per frame, the
    // greys and the segments' ends kept while the mesh's vertex count stays.
    std::vector<GLfloat> streakPoints;
    std::vector<GLfloat> streakGreys;
    std::vector<GLuint> streakSegments;
};

extern TrailScene trailScene;

// Reads the mesh, loads the two textures and fills every slot with the untransformed mesh.
void prepareTrailScene();

// Allocates the twelve slots for trailMesh and fills each with its untransformed positions.
void prepareTrailFrames();

// The steps of the current step frame (platform/step_clock.h).
void stepTrailScene();

// One whole frame of the trails as they are.
void drawTrailScene();

// One step at timer time t: writes the ball's positions into the next slot, then moves the
// spin on by half the step time and the ring on by one slot.
void stepTrails(float t);

// Frees the mesh, the slots and the textures.
void releaseTrailScene();

// frame[i] = M p_i + t for every vertex p_i of trailMesh.
void transformPositions(const float transform[3][4], float* frame);

// One eleven-point line strip per mesh vertex, from the slot the last step wrote back
// through the ten before it, with a fixed wiggle and a grey ramp from black at the newest
// end.
void drawTrails();

// Slot of streak point k (0 newest, 10 oldest drawn) when writeIndex was just written.
constexpr int trailSlot(int writeIndex, int k) {
    return (writeIndex + 24 - k) % kTrailSlots;
}
