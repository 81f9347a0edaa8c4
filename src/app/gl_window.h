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

// An off-screen window (SDL's offscreen driver, no X needed) of the given size with a
// current context and the entry points loaded; for offline rendering, previews and tests.
bool createOffscreenGL(int width, int height);

// Size of the window's drawable in pixels (0 x 0 before createGLWindow).
void glWindowSize(int* width, int* height);
