// A square height field of water in the x-z plane, centred on the origin, rippling by an
// explicit finite-difference step of the damped 2D wave equation, drawn as indexed triangle
// strips with a sphere-mapped picture. One step per stepWater or advanceWater call, never
// catching up on missed time. Owned by the pool scene; rendering thread only.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "assets/vec3.h"

struct WaterSurface {
    Vec3* renderPositions = nullptr;       // size^2 points handed to GL as the vertex array
    Vec3* renderNormals = nullptr;         // size^2 normals handed to GL as the normal array
    uint32_t pointCount = 0;               // size^2
    float spacing = 0.0f;                  // distance between neighbouring grid points
    uint32_t size = 0;                     // points per side
    Vec3* heights[2] = {nullptr, nullptr}; // the two latest states; only y moves
    Vec3* normals = nullptr;               // working normals, y fixed at 2 x spacing
    int32_t current = 0;                   // 0 or 1, selects a heights array
    uint32_t** strips = nullptr;           // size strips of 2 x size indices (rows r and r + 1)
    float timeStep = 0.0f;                 // seconds per step
    float waveSpeed = 0.0f;
    float damping = 0.0f;
    float k1 = 0.0f;           // weight of the point's current height
    float k2 = 0.0f;           // weight of its previous height
    float k3 = 0.0f;           // weight of each of the four neighbours
    double lastStepTime = 0.0; // timer seconds of the last step
    GLuint texture = 0;        // sphere-mapped picture, 0 for none; owned

    WaterSurface() = default;
    ~WaterSurface() { releaseWater(); }
    WaterSurface(const WaterSurface&) = delete;
    WaterSurface& operator=(const WaterSurface&) = delete;

    // Flat, still surface; grid point (row i, column j) rests at
    // ((j - size/2) x spacing, 0, (i - size/2) x spacing). 0, or -1 when an allocation
    // fails (what was allocated stays owned). Can be called again.
    int initWaterSurface(float timeStep, uint32_t size, float spacing, float waveSpeed,
                         float damping);

    // The arrays handed to GL. 0, or -1 when one could not be allocated (it stays null and
    // stepWater skips it).
    int allocateWaterOutputs();

    // Replaces the held texture by the bitmap resource id (0 for none). 0, or -1 when no
    // texture could be made from the bitmap. Needs a current GL context.
    int setWaterTexture(uint16_t id);

    // One step when at least timeStep has passed since the last one: 0 after a step, -1
    // (nothing changed) otherwise. now: program timer seconds.
    int stepWater(double now);

    // The step itself, whatever the time: for an owner that keeps time itself.
    void advanceWater();

    // Writes point at row b, column a into the older of the two states: the next step reads
    // it as the previous height and then overwrites it. Indices outside 0 to size - 1 are
    // refused without writing: returns false.
    bool setWaterPoint(int32_t a, int32_t b, const Vec3& point);
    bool setWaterPoint(int32_t a, int32_t b, float x, float y, float z) {
        return setWaterPoint(a, b, Vec3(x, y, z));
    }

    // Lit from straight above by light 0 (left enabled), sphere-mapped when textured.
    void drawWater() const;

    // Frees every array; the texture is kept.
    void releaseWater();

    // The update coefficients for the given parameters: out k1, k2, k3.
    static void waterCoefficients(float timeStep, float spacing, float waveSpeed, float damping,
                                  float& k1, float& k2, float& k3);
};
