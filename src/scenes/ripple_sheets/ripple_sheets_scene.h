// The ripple sheets: four large textured height fields rippling with timerTime, layered in
// drawing order without a depth test, two adding light and two taking it away; only the
// first moves with the camera. A picture is added over the lower middle. Rendering thread
// only. Nothing to release.
#pragma once

#include <GL/gl.h>

#include <cstdint>

constexpr int kRippleColumns = 100;
constexpr int kRippleRows = 100;
constexpr int kRippleTextureDivisor = 2000; // texture repeats every 4 x this many units
constexpr float kRippleTimeDivisor = 3.2f;  // timer seconds per radian of the ripple phase

struct RippleScene {
    GLuint rippleTexture = 0; // bitmap 195; written by prepareRippleScene
    // false: every sheet recomputes the grid and is drawn in immediate mode, the plain
    // form kept for the benchmark; the picture is the same either way.
    bool sheetArrays = true;
};

extern RippleScene rippleScene;

// One sheet for one timer time: position (x, y, z) and texture coordinate of every point,
// point (column c, row r) at index r x 100 + c. The four sheets of a frame are the same.
struct RippleGrid {
    float time;                                       // timer seconds it was computed for
    float positions[kRippleRows * kRippleColumns][3]; // x, y in the plane, z the height
    float texCoords[kRippleRows * kRippleColumns][2];
};

// Fills grid for timer time t. Needs no GL context.
void buildRippleGrid(float t, RippleGrid& grid);

// Loads the sheet texture. Needs a current GL context.
void prepareRippleScene();

// One whole frame: the four sheets, then the picture.
void drawRippleScene();

// The sheet for the current timerTime, as 99 x 99 quads under the current matrices,
// texture and blending. The grid is computed once per timer time and reused by the other
// sheets of the frame; it is drawn from client arrays (client texture unit 0), which are
// disabled again on return.
void drawRippleSheet();

// The same sheet in immediate mode, corner by corner: the plain form the array drawing
// must match, kept for the equivalence test and the benchmark.
void drawRippleSheetImmediate();
