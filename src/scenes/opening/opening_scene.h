// The opening scene: the power ball spinning in front of two additive ring pictures, a white
// flash and camera jump on every bass beat, the title fading in, then the makers' logo.
// State is program-wide and never reset; rendering thread only, inside the timeline's
// save and restore of all GL attribute state.
#pragma once

#include <GL/gl.h>

#include "assets/asc_mesh.h"
#include "assets/shared_drawing.h"

struct OpeningScene {
    AscMesh ballMesh;             // the power ball; written by prepareOpeningScene
    GLuint swirlTexture = 0;      // bitmap 101, unit 1 of the ball
    GLuint causticTexture = 0;    // bitmap 114, unit 0 of the ball
    GLuint ringsTexture = 0;      // bitmap 121, the two ring squares
    GLuint logoTexture = 0;       // bitmap 201, after the title
    GLuint titleTexture = 0;      // bitmap 198, until the title time
    float eyeZ = -1300.0f;        // z of the camera's eye; beat sets -300, recedes to -1300
    float backgroundColour[3] = { // clear colour, RGB 0..1; beat sets white, fades back
        kShowRed[0], kShowRed[1], kShowRed[2]};
    float lookX = 20.0f;     // x of the look-at point; swings to 340 after the title
    float logoWobble = 0.8f; // amplitude of the logo's size wobble, falls to 0
    float logoX = 0.0f;      // horizontal centre of the logo, NDC; slides to -0.25
};

extern OpeningScene openingScene;

// Music time (s) after which the logo replaces the title.
constexpr float kOpeningTitleEnd = 12.183f;

// The title picture's brightness at a music time up to kOpeningTitleEnd: rises to 1 over 6 s.
float openingTitleBrightness(float musicSeconds);

void prepareOpeningScene(); // loads the mesh and five textures
// The current step frame's steps (platform/step_clock.h), at 50 a second: the beat's flash
// and jump, their fading back, the pan and the logo's moves once the title is over.
void stepOpeningScene();
void drawOpeningScene();    // one whole frame of the scene's state; changes none of it
void releaseOpeningScene(); // frees the mesh and the textures
