// The frame's way into the window, the same on every platform's window layer: straight into
// the window's drawable while it has the chosen size, else through a canvas of the chosen
// size shown 4:3 between bars (gl_window.h has the frame calls). The window layer tells it
// the chosen size when the window opens and has it release the canvas with the context.
#pragma once

// The chosen size and depth: what the scenes draw at, whatever the window's size.
struct WindowPicture {
    int width = 0;
    int height = 0;
    int bits = 32;
};

void setWindowPicture(int width, int height, int bits);
const WindowPicture& windowPicture();
void releaseWindowCanvas(); // with the window's context current
// The framebuffer that stands for the window: 0, or the one a window layer draws into in
// place of a window nobody sees.
void setWindowFramebuffer(unsigned framebuffer);
