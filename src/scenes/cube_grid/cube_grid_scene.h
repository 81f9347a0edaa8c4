// The cube grid scene: a 4 x 4 x 4 grid of tumbling cubes that darken the red background
// (each fragment multiplies it by one minus its colour), seen through the beat-stepped
// spring camera, with two full-screen pictures added on top. Rendering thread only.
#pragma once

#include <GL/gl.h>

#include "assets/spring_camera.h"
#include "assets/vec3.h"

struct CubeGridScene {
    GLuint swirlTexture = 0;  // bitmap 106, unit 0 of the cubes; written by prepareCubeScene
    GLuint framesTexture = 0; // bitmap 122, unit 1 of the cubes
    GLuint bandTexture = 0;   // bitmap 181, first overlay
    GLuint titleTexture = 0;  // bitmap 182, second overlay
    SpringCamera cubeCamera;  // 11 eye keys, target fixed at the origin; moved every frame
};

extern CubeGridScene cubeGridScene;

// One cube of half-size h around (x, y, z): 24 corners as quads, counter-clockwise from
// outside; unit 1's coordinates are unit 0's moved by (+s, -s).
void drawCube(float h, float x, float y, float z, float s);

// Centre of cube (i, j, k), each 0..3, of the grid drawCubeGrid draws with these arguments.
Vec3 cubeGridCentre(int i, int j, int k, float h, float extra, float ox, float oy, float oz,
                    float skew);

// The 64 cubes, spaced h + extra, x and y sheared by skew; unit 1 drifts with timerTime.
void drawCubeGrid(float h, float extra, float ox, float oy, float oz, float skew);

void prepareCubeScene(); // loads four textures, sets up the camera
void stepCubeScene();    // the camera's steps of the current step frame
void drawCubeScene();    // one whole frame from where the camera is
