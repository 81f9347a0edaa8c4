// The two pictures laid over the winding tube and the ripple sheets, loaded together at
// the end of the preparations and read by those two scenes. Needs a current GL context;
// main thread only.
#pragma once

#include <GL/gl.h>

struct SceneOverlayPictures {
    GLuint ripplePicture = 0; // bitmap 196, over the ripple sheets
    GLuint tubePicture = 0;   // bitmap 199, over the winding tube
};
extern SceneOverlayPictures sceneOverlayPictures; // written by loadSceneOverlayPictures

// Loads the ripple sheets' picture (bitmap 196), then the winding tube's (bitmap 199).
void loadSceneOverlayPictures();
