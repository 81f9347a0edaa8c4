// The off-screen render target the transitions draw scenes into: a second GL context that
// shares textures with the window's but keeps its own state (viewport, matrices, enables,
// colours) from frame to frame, drawing into framebuffer objects whose colour textures (two
// pictures) the window's context can bind. No pixels are copied. Main thread only; between
// frames the window's context is current.
#pragma once

#include "platform/gl_api.h"

#include <cstdint>

#include "platform/gl_context.h"

// One use: beginTargetDrawing, draw (beginSecondPicture, draw the second), endTargetDrawing,
// bindTargetTexture (bindSecondTexture), draw with the textures, releaseTargetTexture.
struct RenderTarget {
    int32_t width = 0;                 // pixels
    int32_t height = 0;                // pixels
    int32_t colorDepth = 32;           // bits per pixel of the colour texture (RGBA, 8 bits each)
    int32_t depthBits = 0;             // bits of the depth renderbuffer
    GLuint texture = 0;                // colour texture, made in the window's context and shared
    GLuint secondTexture = 0;          // the second picture's, likewise
    GLuint framebuffer = 0;            // framebuffer object, a name of the target's context
    GLuint secondFramebuffer = 0;      // the second picture's, with the same depth buffer
    GLuint depthBuffer = 0;            // depth renderbuffer, a name of the target's context
    GlContext targetContext = nullptr; // owned; current only between begin and end
    GlContext windowContext = nullptr; // not owned; nullptr names the window's own
    GLsync drawn = nullptr;   // set by endTargetDrawing; the window waits on it before sampling
    GLsync sampled = nullptr; // set by releaseTargetTexture; the target waits before drawing
};

// Makes a target of width x height with a depthBits (16, 24 or 32) depth buffer. Call with
// the window's context current; it stays current. Returns nullptr, after saying why on
// standard error, when the driver gives no shared context or no complete framebuffer.
RenderTarget* createRenderTarget(int width, int height, int depthBits);

// The texture passes between the two contexts with a fence each way (glFinish where the
// driver has no sync objects): the window samples only a finished picture, and the target
// draws again only once the window is done sampling. This holds on drivers that run the
// two contexts' commands apart, not just where one queue serves both.

// Makes the target's context current, waits until the window is done with the texture,
// and clears its colour and depth buffers with the clear colour that context last set.
void beginTargetDrawing(RenderTarget* target);

// Between beginTargetDrawing and endTargetDrawing: brings the target's context back to the
// state it was made with (attributes, client attributes, identity matrices), whatever the
// scenes drawn into it before left there.
void resetTargetState(RenderTarget* target);

// Between beginTargetDrawing and endTargetDrawing: what is drawn from here on goes into the
// target's second picture, cleared as the first was. Both are handed over together, so a
// transition that needs two pictures draws them without waiting on the window in between.
void beginSecondPicture(RenderTarget* target);

// Fences the target's drawing and makes the window's context current again.
void endTargetDrawing(RenderTarget* target);

// Waits for the target's drawing, then binds its picture to GL_TEXTURE_2D of the window's
// context.
void bindTargetTexture(RenderTarget* target);

// The same for the second picture, to whichever texture unit is active.
void bindSecondTexture(RenderTarget* target);

// Unbinds it again and fences the window's use of it (of both pictures); required before
// drawing into the target again.
void releaseTargetTexture(RenderTarget* target);

// Called with true right after beginTargetDrawing made the target current and cleared it,
// and with false just before endTargetDrawing leaves it: the benchmark counts the
// fragments drawn into the target there, with a query of the target's own context.
using TargetDrawingObserver = void (*)(bool begin);
void setTargetDrawingObserver(TargetDrawingObserver observer); // nullptr: none

// Frees the target, its context and its GL objects. nullptr is ignored.
void destroyRenderTarget(RenderTarget* target);
