// The two pictures laid over the winding tube and the ripple sheets, loaded together at
// the end of the preparations. Needs a current GL context; main thread only.
#pragma once

// Loads the ripple sheets' picture (bitmap 196), then the winding tube's (bitmap 199).
void loadSceneOverlayPictures();
