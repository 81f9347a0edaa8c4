// The cauliflower scene's sprite showers: a fixed-capacity particle store, an emitter, a
// step with gravity, respawn below the floor and deflection off the triangles of an
// invisible mesh, and a one-triangle-per-particle sprite batch. Stepped by the step clock.
// Rendering thread only; the random draws come from the show's one sequence.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <span>
#include <vector>

#include "assets/asc_mesh.h"
#include "assets/bitmap_texture.h"
#include "assets/vec3.h"

struct Particle {
    Vec3 position;
    Vec3 velocity;         // distance per step
    Vec3 previousPosition; // start of the segment tested for deflection
    Vec3 spawnPosition;    // where respawns put it back
    Vec3 spawnVelocity;    // velocity at emission
    float speedFactor;     // scales the velocity a deflection gives
};

struct ParticleSystem {
    int32_t capacity = 0;          // slots in particles
    int32_t first = 0;             // first live particle (always 0)
    int32_t end = 0;               // one past the last live particle, at most capacity
    Particle* particles = nullptr; // capacity slots, owned; slots from end on are unused
};

// One triangle of the deflector, with what the deflection test needs precomputed.
struct DeflectorFace {
    Vec3 corners[3];              // v0, v1, v2 in the face's corner order
    Vec3 edgeNormals[3];          // e_l = normal x unit(v_l - v_(l+1)), pointing into the triangle
    float minX, maxX, minY, maxY; // extent, for the quick reject
    Vec3 normal;                  // unit, never pointing up (y <= 0)
    float planeOffset;            // -(normal . v0)
};

// The capacity the scene uses.
constexpr int32_t kParticleCapacity = 6000;

// Random number in [0, 0.6413]: the shower's random unit, from the show's rand.
float particleRandomUnit();

// Allocates capacity uninitialised slots, nothing live. false when the allocation fails
// (capacity is then 0).
bool initParticleSystem(ParticleSystem& system, int32_t capacity);
void freeParticleSystem(ParticleSystem& system);

// One face record per mesh face, from the vertex positions as they stand now.
std::vector<DeflectorFace> buildDeflectorFaces(const AscMesh& mesh);
inline std::vector<DeflectorFace> buildDeflectorFaces(const AscMesh* mesh) {
    return buildDeflectorFaces(*mesh);
}

// Spawns count particles after the live ones, at most as many as there is room for (the
// rest are dropped), around (x0, y0, z0) with the given spread and horizontal speed.
void emitParticles(int32_t count, ParticleSystem& system, float x0, float y0, float z0,
                   float spread, float speed, float speedFactor);

// One step of every live particle: move, gravity (dt x 0.5 per step), respawn below
// y = -300; then, when collide is set, deflection off faces in table order.
void stepParticles(float dt, ParticleSystem& system, bool collide,
                   std::span<const DeflectorFace> faces);

// Sprite alpha at height y: opaque down to -45, then fading to 0 at the floor (-300).
uint8_t particleAlpha(float y);

// true: drawParticles sends the batch as one vertex array; false: corner by corner in
// immediate mode, the plain form kept for the equivalence test and the benchmark. Same
// picture, same current colour and texture coordinate left behind.
extern bool particlesFromArrays;

// The sprite texture's mipmap filtering, baked per level of detail: each of these textures is
// what the trilinear filter gives at one level of detail (a step of 1/kSpriteLodSteps of a
// mip level), at eight times the resolution of the finer level it reads (at most level 0's),
// so one bilinear sample stands for the two the trilinear filter takes.
constexpr int kSpriteLodSteps = 32;
constexpr int kSpriteLodMax = 7; // a 128-texel sprite texture has levels 0 to 7
struct SpriteLevels {
    int size = 0;                 // texels across level 0 of the texture they stand for
    std::vector<GLuint> textures; // index: level of detail x kSpriteLodSteps; empty: none built
};

// Builds the baked textures from the mipmap levels the sprite texture holds (as
// bitmapTextureLevels makes them: square, a power of two, level 0 at most 128 texels wide, down
// to 1 x 1). Leaves no texture bound. Empty when the levels are not of that shape.
SpriteLevels buildSpriteLevels(std::span<const TextureLevel> levels);
void releaseSpriteLevels(SpriteLevels& levels);

// true (with levels built): drawParticles picks each sprite's baked texture by the level of
// detail its triangle has on screen and samples it once per pixel, skipping sprites wholly
// outside the view; false: one batch with the bound texture, the exact form the faster one is
// tested against. Additive sprites do not depend on their order.
extern bool spritesFromBakedLevels;

// One GL_TRIANGLES batch of sprites, one triangle per live particle, facing the camera of
// modelview (16 floats, GL column order, saved by the scene after setting its camera).
// Sets colour per particle; texture and blending are the caller's.
void drawParticles(const ParticleSystem& system, const float modelview[16],
                   const SpriteLevels* levels = nullptr);
