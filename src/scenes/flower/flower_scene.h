// The flower scene: a flower mesh with two drifting texture layers, turning in a cloud of
// 200 glowing dots that swell on every bass beat, seen through the beat-stepped spring
// camera, with two full-screen pictures added on top. Drawn directly by the timeline and,
// while it fades out, into the render target by the cross-fade. Rendering thread only.
#pragma once

#include <GL/gl.h>

#include "assets/asc_mesh.h"
#include "assets/spring_camera.h"

constexpr int kGlowCount = 200;

struct FlowerScene {
    AscMesh flowerMesh;                 // projected texture coordinates; prepareFlowerScene
    float glowPositions[kGlowCount][3]; // x, y, z, whole numbers -399..400; prepareFlowerScene
    GLuint secondLayerTexture = 0;      // bitmap 114, caustics on unit 1 of the flower
    GLuint firstLayerTexture = 0;       // bitmap 123, caustics on unit 0 of the flower
    GLuint dotTexture = 0;              // bitmap 124, the glowing dots
    GLuint bandTexture = 0;             // bitmap 181, first overlay
    GLuint titleTexture = 0;            // bitmap 182, second overlay
    SpringCamera flowerCamera;          // 9 eye keys, 10 target keys; moved every frame
    float glowSize = 20.0f;             // dots' half-size in model units; drawFlowerScene
};

extern FlowerScene flowerScene;

// The dots' half-size after one step of dt seconds: 110 on a beat, then shrinking at 100
// per second down to just below 40.
float stepGlowSize(float glowSize, bool beat, float dt);

void prepareFlowerScene(); // loads the mesh and five textures, places the dots (showRand)
// The current step frame's steps (platform/step_clock.h): the camera and the dots' size.
void stepFlowerScene();
void drawFlowerScene();    // one whole frame of the scene's state; changes none of it
void releaseFlowerScene(); // frees the mesh and the textures
