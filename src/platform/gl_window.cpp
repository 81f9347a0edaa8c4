/*
 * Opens and manages the show's single SDL window and GL context, and letterboxes frames when the
 * window's drawable differs from the chosen size. createGLWindow sets the pixel format, makes the
 * window and context, and loads the entry points. killGLWindow leaves full screen and releases the
 * canvas and the context. Each live frame runs beginWindowFrame, then the scene's drawing, then
 * finishWindowFrame. When a canvas was bound, that last call clears the bars and draws the canvas
 * texture as a 4:3 quad inside a beginWindowOverlay/endWindowOverlay pair. The file-scope win and
 * canvas structs are the state these functions share.
 */
#include "platform/gl_window.h"

#include "platform/gl_context.h"
#include "platform/gl_extensions.h"
#include "platform/leak_check_support.h"
#include "platform/message_box.h"
#include "platform/platform_state.h"

#include <SDL.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// display.fullscreen here follows the window: createGLWindow and toggleGLWindowFullscreen write
// it.
PlatformState platformState;

namespace {

// The code here never sets modeChanged and desktopFullscreen together; either one means full
// screen is on, which is what toggleGLWindowFullscreen and killGLWindow test.
struct WindowState {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr; // the window's own context
    bool modeChanged = false;        // a full-screen mode is set and must be undone
    bool desktopFullscreen = false;  // full screen at the desktop's size (no mode change)
    int width = 0;                   // the chosen size, what the scenes draw at
    int height = 0;
    // Picks both the requested pixel format and the canvas texture's format: above 16 means 8 bits
    // per channel, otherwise 5-6-5.
    int bits = 32;
} win;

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

void errorBox(const char* text) {
    messageBox(text, "ERROR", BoxIcon::Exclamation);
}

// A display mode of exactly this size, any depth and rate.
bool findDisplayMode(int width, int height, int bits, SDL_DisplayMode* out) {
    // Only display 0 is searched; a negative count on error leaves the loop empty and the result
    // false.
    const int count = SDL_GetNumDisplayModes(0);
    bool found = false;
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        // Among modes of the right size, the first is kept until one of the asked depth appears.
        // With 1024 x 768 listed at 16 then 32 bits and 32 asked, out ends as the 32-bit mode.
        if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w != width || mode.h != height)
            continue;
        // Prefer the asked depth; take any depth of that size otherwise.
        if (!found || static_cast<int>(SDL_BITSPERPIXEL(mode.format)) == bits) {
            *out = mode;
            found = true;
        }
    }
    return found;
}

// Only sets SDL's attributes for the next window and context, so it must come before
// SDL_CreateWindow. The compatibility profile keeps the fixed-function calls made here and by the
// scenes (glBegin, matrix stacks) available.
void setPixelFormat(int bits) {
    const bool deep = bits > 16;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, deep ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, deep ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, deep ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, deep ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

void* resolveProc(const char* name) {
    return SDL_GL_GetProcAddress(name);
}

void releaseCanvas() {
    if (canvas.framebuffer) {
        // Unbound first so no deleted framebuffer stays bound; the window's context must be
        // current, which is why killGLWindow calls this before releasing it.
        glBindFramebufferPtr(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffersPtr(1, &canvas.framebuffer);
        glDeleteTextures(1, &canvas.color);
        glDeleteRenderbuffersPtr(1, &canvas.depth);
    }
    // The reset also clears failed, so the next frame that needs a canvas tries again.
    canvas = WindowCanvas{};
}

// Made on the first frame that needs it, in the window's context, at the chosen size and
// depth. False (once said on standard error) when the driver cannot.
bool makeCanvas() {
    if (canvas.framebuffer || canvas.failed)
        return canvas.framebuffer != 0;
    // Null when the framebuffer entry points were not found; the canvas is then marked failed
    // below without any GL calls.
    if (glGenFramebuffersPtr) {
        glGenFramebuffersPtr(1, &canvas.framebuffer);
        glGenRenderbuffersPtr(1, &canvas.depth);
        // A texture: the picture reaches the window as one filtered quad.
        GLint previous = 0;
        // The previous 2D binding is restored afterwards, so building the canvas mid-frame leaves
        // the scene's texture bound.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glGenTextures(1, &canvas.color);
        glBindTexture(GL_TEXTURE_2D, canvas.color);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (win.bits > 16)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, win.width, win.height, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB565, win.width, win.height, 0, GL_RGB,
                         GL_UNSIGNED_SHORT_5_6_5, nullptr);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        glBindRenderbufferPtr(GL_RENDERBUFFER, canvas.depth);
        glRenderbufferStoragePtr(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, win.width, win.height);
        glBindRenderbufferPtr(GL_RENDERBUFFER, 0);
        glBindFramebufferPtr(GL_FRAMEBUFFER, canvas.framebuffer);
        glFramebufferTexture2DPtr(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, canvas.color,
                                  0);
        glFramebufferRenderbufferPtr(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                     canvas.depth);
        const bool complete =
            glCheckFramebufferStatusPtr(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebufferPtr(GL_FRAMEBUFFER, 0);
        if (complete)
            return true;
        // releaseCanvas clears failed too, so failed is set only after it.
        releaseCanvas();
    }
    std::fprintf(stderr,
                 "window: cannot scale the picture to the window on this driver; it "
                 "stays at %d x %d\n",
                 win.width, win.height);
    canvas.failed = true;
    return false;
}

} // namespace

// Compares the window with 4:3 using 64-bit products, and rounds the other side to the nearest
// pixel. For 1920 x 1080, 5760 >= 4320, giving height 1080, width (4320+1)/3 = 1440, x 240 and y
// 0. For 1280 x 1024, 3840 < 4096, giving width 1280, height (3840+2)/4 = 960, x 0 and y 32. A
// zero or negative side gives the all-zero rectangle.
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
    // Keeps a rounded-up side within the window, so the centring offsets are never negative.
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
    // makeCanvas is reached only when the sizes differ, so a window at the chosen size never
    // creates a canvas. If it fails, the frame goes straight to the window, at the chosen size
    // from its lower-left corner.
    canvas.active = (drawableWidth != win.width || drawableHeight != win.height) && makeCanvas();
    if (canvas.active)
        glBindFramebufferPtr(GL_FRAMEBUFFER, canvas.framebuffer);
    glViewport(0, 0, win.width, win.height);
}

PictureRect finishWindowFrame() {
    // Without a canvas the picture sits where the viewport put it: the chosen size at the window's
    // lower-left corner.
    if (!canvas.active)
        return {0, 0, win.width, win.height};
    canvas.active = false;
    const PictureRect r = fitPicture(canvas.drawableWidth, canvas.drawableHeight);
    glBindFramebufferPtr(GL_FRAMEBUFFER, 0);
    // Entered with the window's framebuffer bound again. The clear colour, scissor and texture
    // state changed below are set inside its saved attributes, so endWindowOverlay restores them.
    beginWindowOverlay(canvas.drawableWidth, canvas.drawableHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // Only the bars: a clear of the whole window costs about as much as the picture.
    glEnable(GL_SCISSOR_TEST);
    const int w = canvas.drawableWidth;
    const int h = canvas.drawableHeight;
    // Four strips around the picture, in window pixels. For a 1920 x 1080 drawable the picture is
    // 1440 x 1080 at x 240: left and right are 240 wide, while bottom and top have height 0 and
    // are skipped.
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
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    // Texture coordinate (0, 0) is the canvas's first row, which is the bottom in GL, and the
    // projection's origin is the lower-left, so the picture needs no flip.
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
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // Texturing on unit 0 alone, plain.
    if (glActiveTextureARBPtr) {
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
        // Disables units from the highest down to 1, at most three of them: with 8 units reported,
        // that is units 3, 2 and 1. Unit 0 is then left active.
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
    // Each matrix stack gets its own push. endWindowOverlay pops them in reverse order and then
    // pops the attributes, so the two calls must pair up within the frame.
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit per pixel with the origin at the lower-left, matching PictureRect's coordinates.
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

// With full screen on, returns to a resizable window and shows the cursor. Otherwise it tries an
// exact mode of the chosen size first, then the desktop's size, where the canvas letterboxes the
// picture. If both are refused it stays windowed with all state unchanged.
void toggleGLWindowFullscreen() {
    if (!win.window)
        return;
    if (win.modeChanged || win.desktopFullscreen) {
        SDL_SetWindowFullscreen(win.window, 0);
        SDL_ShowCursor(SDL_ENABLE);
        SDL_SetWindowResizable(win.window, SDL_TRUE);
        win.modeChanged = false;
        win.desktopFullscreen = false;
        platformState.display.fullscreen = 0;
        return;
    }
    SDL_DisplayMode mode{};
    if (findDisplayMode(win.width, win.height, win.bits, &mode) &&
        SDL_SetWindowDisplayMode(win.window, &mode) == 0 &&
        SDL_SetWindowFullscreen(win.window, SDL_WINDOW_FULLSCREEN) == 0) {
        win.modeChanged = true;
    } else if (SDL_SetWindowFullscreen(win.window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
        std::fprintf(stderr, "window: no %d x %d display mode; full screen at the desktop's size\n",
                     win.width, win.height);
        win.desktopFullscreen = true;
    } else {
        std::fprintf(stderr, "window: full screen refused: %s\n", SDL_GetError());
        return;
    }
    SDL_ShowCursor(SDL_DISABLE);
    platformState.display.fullscreen = 1;
}

// fullscreenFlag is recorded first. When no matching mode exists and the viewer picks windowed, it
// is cleared; a refusal returns false. After each later failure, killGLWindow undoes what was done
// so far. A false from loadExtensions still leaves the window and context in place.
bool createGLWindow(const char* title, int width, int height, int bits, int fullscreenFlag) {
    platformState.display.fullscreen = fullscreenFlag;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "window: %s\n", SDL_GetError());
        errorBox("Failed To Register The Window Class.");
        return false;
    }

    SDL_DisplayMode mode{};
    if (platformState.display.fullscreen && !findDisplayMode(width, height, bits, &mode)) {
        if (askYesNo("The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use "
                     "Windowed Mode Instead?",
                     "Zera GL")) {
            platformState.display.fullscreen = 0;
        } else {
            messageBox("Program Will Now Close.", "ERROR", BoxIcon::Stop);
            return false;
        }
    }

    setPixelFormat(bits);
    win.width = width;
    win.height = height;
    win.bits = bits;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
    if (platformState.display.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN;
    else
        flags |= SDL_WINDOW_RESIZABLE;
    // On a full-screen start, mode was filled by findDisplayMode above and is applied below.
    win.window = SDL_CreateWindow(title, 0, 0, width, height, flags);
    if (!win.window) {
        const char* why = SDL_GetError();
        std::fprintf(stderr, "window: %s\n", why);
        killGLWindow();
        // SDL gives only a text reason, so the message is chosen by searching it for those words.
        errorBox(std::strstr(why, "visual") || std::strstr(why, "pixel")
                     ? "Can't Find A Suitable PixelFormat."
                     : "Window Creation Error.");
        return false;
    }
    if (platformState.display.fullscreen) {
        if (SDL_SetWindowDisplayMode(win.window, &mode) != 0) {
            std::fprintf(stderr, "window: %s\n", SDL_GetError());
            killGLWindow();
            errorBox("Window Creation Error.");
            return false;
        }
        win.modeChanged = true;
        SDL_ShowCursor(SDL_DISABLE);
    }

    win.context = SDL_GL_CreateContext(win.window);
    if (!win.context) {
        std::fprintf(stderr, "window: %s\n", SDL_GetError());
        killGLWindow();
        errorBox("Can't Create A GL Rendering Context.");
        return false;
    }
    if (SDL_GL_MakeCurrent(win.window, win.context) != 0) {
        std::fprintf(stderr, "window: %s\n", SDL_GetError());
        killGLWindow();
        errorBox("Can't Activate The GL Rendering Context.");
        return false;
    }
    SDL_RaiseWindow(win.window);
    return loadExtensions(resolveProc);
}

void shutDownPlatform() {
    keepDriverLibrariesForLeakChecks();
    SDL_Quit();
}

void killGLWindow() {
    // Leaves full screen first, so the desktop is back even if the context steps below fail.
    if ((win.modeChanged || win.desktopFullscreen) && win.window) {
        SDL_SetWindowFullscreen(win.window, 0);
        SDL_ShowCursor(SDL_ENABLE);
        win.modeChanged = false;
        win.desktopFullscreen = false;
    }
    if (win.context) {
        // The canvas's objects are deleted while the context is still current, before it is
        // detached and deleted.
        releaseCanvas();
        if (SDL_GL_MakeCurrent(win.window, nullptr) != 0)
            messageBox("Release Of DC And RC Failed.", "SHUTDOWN ERROR", BoxIcon::Information);
        SDL_GL_DeleteContext(win.context);
        win.context = nullptr;
    }
}

void swapGLWindow() {
    SDL_GL_SwapWindow(win.window);
}

bool createOffscreenGL(int width, int height) {
    // Must be chosen before SDL's video starts; an earlier start keeps its driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    return createGLWindow(kWindowTitle, width, height, 32, 0);
}

void glWindowSize(int* width, int* height) {
    *width = 0;
    *height = 0;
    if (win.window)
        SDL_GL_GetDrawableSize(win.window, width, height);
}

GlContext createSharedGLContext() {
    // SDL shares with whichever context is current, meant to be the window's. The flag is reset at
    // once so later contexts do not share.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext shared = SDL_GL_CreateContext(win.window);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!shared)
        std::fprintf(stderr, "gl: no shared context: %s\n", SDL_GetError());
    // SDL makes a newly created context current, so the window's is made current again, even when
    // creation failed.
    SDL_GL_MakeCurrent(win.window, win.context);
    return shared;
}

bool makeGLContextCurrent(GlContext context) {
    return SDL_GL_MakeCurrent(win.window, context ? context : win.context) == 0;
}

void deleteGLContext(GlContext context) {
    if (context)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}
