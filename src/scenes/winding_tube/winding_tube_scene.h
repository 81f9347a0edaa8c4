// The winding tube: an octagonal tube that narrows into the distance and winds from side to
// side, its wall texture streaming towards the viewer, dark red fog at the far end, its own
// letterbox and a picture added over the middle. A function of timerTime alone; rendering
// thread only. Nothing to release.
#pragma once

#include <GL/gl.h>

constexpr int kTubeColumns = 9; // around the tube; column 8 closes the octagon onto column 0
constexpr int kTubeRings = 32;  // along it, ring j at z = -j

struct TubeScene {
    GLuint tubeWallTexture = 0; // bitmap 131; written by prepareTubeScene
};

extern TubeScene tubeScene;

// The tube for one timer time: positions (x, y, z) per column and ring, and the texture
// coordinate of each column (s) and ring (t).
struct TubeGrid {
    float positions[kTubeColumns][kTubeRings][3];
    float s[kTubeColumns];
    float t[kTubeRings];
};

// Fills grid for timer time t (seconds). Needs no GL context.
void buildTubeGrid(float t, TubeGrid& grid);

// Loads the wall texture. Needs a current GL context.
void prepareTubeScene();

// One whole frame, ending with the scene's own letterbox and the picture.
void drawTubeScene();

// Builds the grid for timer time t and draws the inner wall as one quad strip per ring
// pair under the current matrices; the modelview matrix is left unchanged.
void drawWindingTube(float t);
