// The show's one window and its OpenGL context (SDL2 underneath). createGLWindow opens it
// with the chosen size and depth, in full screen when asked and possible; killGLWindow
// restores the desktop and releases the context. Main thread only.
#pragma once

constexpr const char* kWindowTitle = "*** Rod[ar] - .zAVUDOZE ***";

// True when the window exists, its context is current and every required entry point was
// found. On failure the reason was shown (message box or standard error).
bool createGLWindow(const char* title, int width, int height, int bits, int fullscreenFlag);
void killGLWindow();
void swapGLWindow();
// The process's last call: closes SDL, keeping the drivers' libraries loaded for the leak
// checker (leak_check_support.h).
void shutDownPlatform();

// An off-screen window (SDL's offscreen driver, no X needed) of the given size with a
// current context and the entry points loaded; for offline rendering, previews and tests.
bool createOffscreenGL(int width, int height);

// Size of the window's drawable in pixels (0 x 0 before createGLWindow).
void glWindowSize(int* width, int* height);

// Where the picture lies in the window, in pixels from the lower-left corner.
struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The largest 4:3 rectangle centred in a window of that size.
PictureRect fitPicture(int windowWidth, int windowHeight);

// A frame of the live show: while the window's drawable has the chosen size the frame is
// drawn straight into it; otherwise into a canvas of the chosen size (so the scenes see
// what they always see), which finishWindowFrame shows 4:3, centred, between black bars.
// The viewport is the chosen size. beginWindowFrameFor takes the drawable size as given.
void beginWindowFrame();
void beginWindowFrameFor(int drawableWidth, int drawableHeight);
// Leaves the window's framebuffer bound and returns where the picture is.
PictureRect finishWindowFrame();

// For drawing over the finished frame in window pixels: saves every GL state, then sets a
// plain fixed-function one (texture unit 0 only and off, no lighting, depth test, blending
// or fog, identity matrices, a projection of the window's pixels). endWindowOverlay
// restores what was saved.
void beginWindowOverlay(int windowWidth, int windowHeight);
void endWindowOverlay();

// Full screen on and off: a display mode of the chosen size as at start-up, or the
// desktop's size with the picture between bars when the display has no such mode.
void toggleGLWindowFullscreen();
