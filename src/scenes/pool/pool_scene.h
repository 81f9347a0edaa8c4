// The pool: a 3DS pool model with a rippling water surface inside it and a stream of drops
// falling from a fixed point above; each drop that lands raises the water where it falls.
// The camera flies a key path on the music time and always looks at the origin; the water
// and the drops move with the step clock, the water's 0.02 s step being its step. Nothing
// waits for the clock. Rendering thread only.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "assets/camera_path.h"
#include "assets/model_3ds.h"
#include "assets/vec3.h"
#include "assets/water_surface.h"

struct Drop {
    Vec3 position;
    Vec3 velocity;     // units per second
    Vec3 acceleration; // units per second squared
    uint8_t colour[4]; // r, g, b fade by one per update; black means dead
};

constexpr int32_t kDropCapacity = 128000;

// Live drops are first .. end - 1. Spawning appends at end; dying advances first.
struct DropStore {
    Drop* drops = nullptr; // kDropCapacity records; null when the allocation failed
    int32_t first = 0;     // oldest live drop
    int32_t end = 0;       // one past the newest
};

struct PoolScene {
    WaterSurface* water = nullptr;     // null: the scene draws nothing; preparePoolScene
    Model3ds* model = nullptr;         // null when "datas/pool.3ds" did not load
    GLuint dropTexture = 0;            // bitmap 124, the drop sprite
    GLuint modelTexture = 0;           // bitmap 123
    GLuint spareTexture = 0;           // bitmap 146, loaded with the rest and never drawn
    CameraPath cameraPath;             // seven keys once prepared, empty before
    std::vector<CameraKey> cameraKeys; // what cameraPath points at; reserved, never moved
    DropStore dropStore;
    Vec3 emitter{-25.5f, 83.66f, -1.796f}; // where every drop starts
    int32_t poolSize = 100;                // water points per side times the spacing
    double dropAccumulator = 0.0;          // drops owed, in drops; stepWaterAndDrops
    // The drops' sideways speeds: a sequence of their own, so that they neither shift nor
    // are shifted by the show's (the cauliflower's particles draw from that).
    uint32_t dropRandom = 1;
};

extern PoolScene poolScene;

void preparePoolScene();
// The water and drop steps of the current step frame (platform/step_clock.h).
void stepPoolScene();
void drawPoolScene();
void releasePoolScene();

// The model's 400 records, lit, with the bluish diffuse light on record 2.
void drawPoolModel();

// The frame's part: the water and the drops drawn where they are.
void updateWaterAndDrops();

// One step of seconds: the water, then the drops owed (10 a second, the fraction dropped
// when one or more are made), then every drop moved.
void stepWaterAndDrops(double seconds);

// Every drop at rest at the origin, falling at 9.81; nothing live.
void initDropStore();

// Appends one drop at (x, y, z) with the colour, its sideways speeds from dropRandom.
// When the store is full the live drops are first moved down to its start; a store that
// is full of live drops, or missing, takes no more (false).
bool spawnDrop(float x, float y, float z, uint8_t r, uint8_t g, uint8_t b);

// Moves every live drop by d seconds, fades it by one, and retires the dead ones (the oldest
// live drop takes a dead one's slot); hitTest(old, new) is 0 for a landing.
void stepDrops(int (*hitTest)(const Vec3& oldPosition, const Vec3& newPosition), float d);

// Every live drop as a billboard in its colour (texture and blending are the caller's).
void drawDrops();

// 0 when the move from oldPosition to newPosition ends in the pool (below y = 0 within the
// box): the water is then raised by 0.8 at the crossing, kept off its fixed border. 1
// otherwise.
int dropHitsWater(const Vec3& oldPosition, const Vec3& newPosition);

// The eye for a music time: on the key path, or at the first key when the path is empty.
Vec3 poolCameraEye(float musicSeconds);

// Water grid column or row for a coordinate already shifted to 0 .. size: truncated and
// held within 1 .. 98, so the fixed border is never written.
int32_t poolGridIndex(float shifted);
