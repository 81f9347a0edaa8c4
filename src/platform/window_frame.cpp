/*
 * Routes each frame into the window: straight into the window's framebuffer when the drawable has
 * the chosen picture size, otherwise into an offscreen canvas of that size that finishWindowFrame
 * scales into the window, 4:3 between black bars. The chosen picture, the canvas and the
 * framebuffer standing for the window are file-wide state shared by every call. A frame runs
 * beginWindowFrame or beginWindowFrameFor, then the scene's drawing, then finishWindowFrame.
 * beginWindowOverlay and endWindowOverlay must be paired; between them, drawing is in window
 * pixels with the caller's GL state saved.
 */
#include "platform/window_frame.h"

#include "platform/gl_extensions.h"
#include "platform/gl_window.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

WindowPicture picture;

// The frame's own framebuffer while the window has another size than the chosen one.
struct WindowCanvas {
    GLuint framebuffer = 0;
    GLuint color = 0; // texture, drawn onto the window as a quad
    GLuint depth = 0;
    bool failed = false;   // could not be made: frames go straight to the window
    bool active = false;   // bound for the current frame
    int drawableWidth = 0; // the window's drawable for the current frame
    int drawableHeight = 0;
} canvas;

GLuint windowFramebuffer = 0; // what stands for the window

void releaseCanvas() {
    if (canvas.framebuffer) {
        // The window's framebuffer is bound before deleting, so the deleted canvas never stays
        // bound; resetting the struct also clears `failed`, so the next frame that needs a canvas
        // tries again.
        glBindFramebufferPtr(GL_FRAMEBUFFER, windowFramebuffer);
        glDeleteFramebuffersPtr(1, &canvas.framebuffer);
        glDeleteTextures(1, &canvas.color);
        glDeleteRenderbuffersPtr(1, &canvas.depth);
    }
    canvas = WindowCanvas{};
}

// Made on the first frame that needs it, in the window's context, at the chosen size and
// depth. False (once said on standard error) when the driver cannot.
bool makeCanvas() {
    // One attempt per picture: after a failure no retry or second message until releaseCanvas
    // runs.
    if (canvas.framebuffer || canvas.failed)
        return canvas.framebuffer != 0;
    // Without the framebuffer entry points, it goes straight to the message.
    if (glGenFramebuffersPtr) {
        glGenFramebuffersPtr(1, &canvas.framebuffer);
        glGenRenderbuffersPtr(1, &canvas.depth);
        // A texture: the picture reaches the window as one filtered quad.
        GLint previous = 0;
        // The caller's texture binding is saved and restored at 114, so making the canvas leaves
        // texture state as it was.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glGenTextures(1, &canvas.color);
        glBindTexture(GL_TEXTURE_2D, canvas.color);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Deeper than 16 bits gets RGBA8; a 16-bit picture gets RGB565.
        if (picture.bits > 16)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB565, picture.width, picture.height, 0, GL_RGB,
                         GL_UNSIGNED_SHORT_5_6_5, nullptr);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        glBindRenderbufferPtr(GL_RENDERBUFFER, canvas.depth);
        glRenderbufferStoragePtr(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, picture.width,
                                 picture.height);
        glBindRenderbufferPtr(GL_RENDERBUFFER, 0);
        glBindFramebufferPtr(GL_FRAMEBUFFER, canvas.framebuffer);
        glFramebufferTexture2DPtr(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, canvas.color,
                                  0);
        glFramebufferRenderbufferPtr(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                     canvas.depth);
        const bool complete =
            glCheckFramebufferStatusPtr(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Leaves the window bound either way; beginWindowFrameFor binds the canvas itself.
        glBindFramebufferPtr(GL_FRAMEBUFFER, windowFramebuffer);
        if (complete)
            return true;
        // releaseCanvas clears `failed`, so it is set again at 135 after the message.
        releaseCanvas();
    }
    std::fprintf(stderr,
                 "window: cannot scale the picture to the window on this driver; it "
                 "stays at %d x %d\n",
                 picture.width, picture.height);
    canvas.failed = true;
    return false;
}

} // namespace

void setWindowPicture(int width, int height, int bits) {
    releaseCanvas();
    picture = {width, height, bits};
}

const WindowPicture& windowPicture() {
    return picture;
}

void setWindowFramebuffer(unsigned framebuffer) {
    windowFramebuffer = framebuffer;
}

void releaseWindowCanvas() {
    releaseCanvas();
}

PictureRect fitPicture(int windowWidth, int windowHeight) {
    PictureRect r;
    if (windowWidth <= 0 || windowHeight <= 0)
        return r;
    // 4:3 in whole pixels, as wide as the window allows, else as high.
    if (int64_t{windowWidth} * 3 >= int64_t{windowHeight} * 4) {
        r.height = windowHeight;
        r.width = static_cast<int>((int64_t{windowHeight} * 4 + 1) / 3);
    } else {
        r.width = windowWidth;
        r.height = static_cast<int>((int64_t{windowWidth} * 3 + 2) / 4);
    }
    // Rounding up can pass the window by a pixel; these clamps keep the rectangle inside it.
    r.width = std::min(r.width, windowWidth);
    r.height = std::min(r.height, windowHeight);
    r.x = (windowWidth - r.width) / 2;
    r.y = (windowHeight - r.height) / 2;
    return r;
}

void beginWindowFrame() {
    int w = 0;
    int h = 0;
    glWindowSize(&w, &h);
    beginWindowFrameFor(w, h);
}

void beginWindowFrameFor(int drawableWidth, int drawableHeight) {
    canvas.drawableWidth = drawableWidth;
    canvas.drawableHeight = drawableHeight;
    // A drawable matching the picture, or a failed canvas, leaves the frame going straight to the
    // window.
    canvas.active =
        (drawableWidth != picture.width || drawableHeight != picture.height) && makeCanvas();
    if (canvas.active)
        glBindFramebufferPtr(GL_FRAMEBUFFER, canvas.framebuffer);
    // The viewport is always the picture's size; with no canvas on a larger window, the picture
    // fills only its own size at the bottom-left corner.
    glViewport(0, 0, picture.width, picture.height);
}

PictureRect finishWindowFrame() {
    // No canvas: the picture sits unscaled at the origin.
    if (!canvas.active)
        return {0, 0, picture.width, picture.height};
    canvas.active = false;
    const PictureRect r = fitPicture(canvas.drawableWidth, canvas.drawableHeight);
    glBindFramebufferPtr(GL_FRAMEBUFFER, windowFramebuffer);
    // The overlay's projection is in window pixels, so `r` can be used directly as vertex
    // coordinates.
    beginWindowOverlay(canvas.drawableWidth, canvas.drawableHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // Only the bars: a clear of the whole window costs about as much as the picture.
    glEnable(GL_SCISSOR_TEST);
    const int w = canvas.drawableWidth;
    const int h = canvas.drawableHeight;
    // For the 1920 x 1080 example, left and right are 240 wide and bottom and top have height 0,
    // so only two clears run.
    const PictureRect bars[] = {
        {0, 0, r.x, h},                                     // left
        {r.x + r.width, 0, w - r.x - r.width, h},           // right
        {r.x, 0, r.width, r.y},                             // bottom
        {r.x, r.y + r.height, r.width, h - r.y - r.height}, // top
    };
    for (const PictureRect& bar : bars) {
        if (bar.width > 0 && bar.height > 0) {
            glScissor(bar.x, bar.y, bar.width, bar.height);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, canvas.color);
    // REPLACE keeps the current color from tinting the picture; the attribute push restores the
    // mode afterwards.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    // GL's texture and window origins are both bottom-left, so the canvas rows land the right way
    // up without a flip.
    glTexCoord2i(0, 0);
    glVertex2i(r.x, r.y);
    glTexCoord2i(1, 0);
    glVertex2i(r.x + r.width, r.y);
    glTexCoord2i(1, 1);
    glVertex2i(r.x + r.width, r.y + r.height);
    glTexCoord2i(0, 1);
    glVertex2i(r.x, r.y + r.height);
    glEnd();
    endWindowOverlay();
    return r;
}

void beginWindowOverlay(int windowWidth, int windowHeight) {
    // Saves every attribute plus the texture, projection and modelview matrices; endWindowOverlay
    // pops them in reverse order.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // Texturing on unit 0 alone, plain.
    if (glActiveTextureARBPtr) {
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
        // Units from the highest (capped at 4) down to 1 are turned off, so only unit 0 can
        // texture.
        for (GLint u = std::min<GLint>(units, 4) - 1; u >= 1; --u) {
            glActiveTextureARBPtr(GL_TEXTURE0 + u);
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_TEXTURE_1D);
        }
        glActiveTextureARBPtr(GL_TEXTURE0);
    }
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Origin bottom-left, one unit per window pixel.
    glOrtho(0.0, windowWidth, 0.0, windowHeight, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glViewport(0, 0, windowWidth, windowHeight);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_COLOR_LOGIC_OP);
    glDisable(GL_BLEND);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void endWindowOverlay() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glPopAttrib();
}
