/*
 * Opens the show's one SDL window with a compatibility-profile GL context, switches it to full
 * screen by display mode or at the desktop's size, and tears it down. createGLWindow goes in
 * order: video subsystem, mode check, pixel attributes, window, display mode, context, extension
 * loading, and for a hidden window a framebuffer object standing in for its pixels. All of this
 * state lives in win, which the toggle, teardown and context helpers share. killGLWindow undoes
 * whatever stage was reached, and most failing steps call it before returning. Extra contexts
 * share objects with the window's, and a null context means the window's own.
 */
#include "platform/gl_window.h"

#include "platform/desktop/offscreen_video.h"
#include "platform/exit_request.h"
#include "platform/gl_context.h"
#include "platform/gl_extensions.h"
#include "platform/leak_check_support.h"
#include "platform/message_box.h"
#include "platform/platform_state.h"
#include "platform/window_frame.h"

#include <SDL.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

PlatformState platformState;

namespace {

struct WindowState {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr; // the window's own context
    bool modeChanged = false;        // a full-screen mode is set and must be undone
    bool desktopFullscreen = false;  // full screen at the desktop's size (no mode change)
    bool hidden = false;             // an off-screen window of the ordinary video driver
    // A hidden window's own pixels may never be drawn (nothing of it is on screen): its
    // frames go to this framebuffer object, bound for the whole run, instead.
    GLuint framebuffer = 0;
    // Renderbuffers attached to framebuffer; zero while no hidden framebuffer exists.
    GLuint color = 0;
    GLuint depth = 0;
} win;

void errorBox(const char* text) {
    messageBox(text, "ERROR", BoxIcon::Exclamation);
}

// A display mode of exactly this size, any depth and rate.
bool findDisplayMode(int width, int height, int bits, SDL_DisplayMode* out) {
    // Only display 0 is searched; an error count below zero leaves the loop unrun.
    const int count = SDL_GetNumDisplayModes(0);
    bool found = false;
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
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

void setPixelFormat(int bits) {
    // Above 16 bits asks 8-8-8-8 colour; 16 or fewer asks 5-6-5 with no alpha. The depth buffer is
    // 16 bits either way.
    const bool deep = bits > 16;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, deep ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, deep ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, deep ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, deep ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The compatibility profile keeps the fixed-function pipeline available.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

void* resolveProc(const char* name) {
    // Looked up only after the context is made current, because loadExtensions uses it then.
    return SDL_GL_GetProcAddress(name);
}

// The hidden window's picture: colour and depth as the window would have them.
bool bindHiddenFramebuffer(int width, int height) {
    // Sized to the window's width and height; RGBA8 and 16-bit depth match the deep form of
    // setPixelFormat.
    glGenFramebuffersPtr(1, &win.framebuffer);
    glGenRenderbuffersPtr(1, &win.color);
    glGenRenderbuffersPtr(1, &win.depth);
    glBindRenderbufferPtr(GL_RENDERBUFFER, win.color);
    glRenderbufferStoragePtr(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbufferPtr(GL_RENDERBUFFER, win.depth);
    glRenderbufferStoragePtr(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
    glBindRenderbufferPtr(GL_RENDERBUFFER, 0);
    glBindFramebufferPtr(GL_FRAMEBUFFER, win.framebuffer);
    glFramebufferRenderbufferPtr(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, win.color);
    glFramebufferRenderbufferPtr(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, win.depth);
    // Only a complete framebuffer is handed to setWindowFramebuffer; an incomplete one keeps its
    // names in win, so releaseHiddenFramebuffer still frees them.
    if (glCheckFramebufferStatusPtr(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        setWindowFramebuffer(win.framebuffer);
        return true;
    }
    std::fprintf(stderr, "window: no framebuffer object of %d x %d to draw off screen into\n",
                 width, height);
    return false;
}

void releaseHiddenFramebuffer() {
    // Also a no-op for shown windows, which never made one.
    if (!win.framebuffer)
        return;
    // The window's framebuffer is cleared and the binding returned to 0 before the objects are
    // deleted.
    setWindowFramebuffer(0);
    glBindFramebufferPtr(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffersPtr(1, &win.framebuffer);
    glDeleteRenderbuffersPtr(1, &win.color);
    glDeleteRenderbuffersPtr(1, &win.depth);
    win.framebuffer = win.color = win.depth = 0;
}

} // namespace

void toggleGLWindowFullscreen() {
    if (!win.window)
        return;
    // Either kind of full screen returns to a resizable window with the cursor shown.
    if (win.modeChanged || win.desktopFullscreen) {
        SDL_SetWindowFullscreen(win.window, 0);
        SDL_ShowCursor(SDL_ENABLE);
        SDL_SetWindowResizable(win.window, SDL_TRUE);
        win.modeChanged = false;
        win.desktopFullscreen = false;
        platformState.display.fullscreen = 0;
        return;
    }
    const WindowPicture& chosen = windowPicture();
    SDL_DisplayMode mode{};
    // The exact mode of the recorded picture is tried first, then full screen at the desktop's
    // size, which sets no mode; if both are refused, nothing changes.
    if (findDisplayMode(chosen.width, chosen.height, chosen.bits, &mode) &&
        SDL_SetWindowDisplayMode(win.window, &mode) == 0 &&
        SDL_SetWindowFullscreen(win.window, SDL_WINDOW_FULLSCREEN) == 0) {
        win.modeChanged = true;
    } else if (SDL_SetWindowFullscreen(win.window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
        std::fprintf(stderr, "window: no %d x %d display mode; full screen at the desktop's size\n",
                     chosen.width, chosen.height);
        win.desktopFullscreen = true;
    } else {
        std::fprintf(stderr, "window: full screen refused: %s\n", SDL_GetError());
        return;
    }
    SDL_ShowCursor(SDL_DISABLE);
    platformState.display.fullscreen = 1;
}

// Runs a call that may start the driver's threads (GL's rasterisers, say) so they never take
// the exit signals.
template <typename Call> auto withoutExitSignals(Call call) {
    // Default-constructed so the lambda can assign it; this serves both the int and the pointer
    // results used below.
    decltype(call()) result{};
    startWithExitSignalsBlocked([&] { result = call(); });
    return result;
}

bool createGLWindow(const char* title, int width, int height, int bits, int fullscreenFlag) {
    platformState.display.fullscreen = fullscreenFlag;
    if (withoutExitSignals([] { return SDL_InitSubSystem(SDL_INIT_VIDEO); }) != 0) {
        std::fprintf(stderr, "window: %s\n", SDL_GetError());
        errorBox("Failed To Register The Window Class.");
        return false;
    }

    SDL_DisplayMode mode{};
    // mode is kept for SDL_SetWindowDisplayMode below; answering yes opens a window instead.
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
    // Recorded for toggleGLWindowFullscreen, which asks windowPicture for the mode to seek.
    setWindowPicture(width, height, bits);
    Uint32 flags = SDL_WINDOW_OPENGL | (win.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    if (platformState.display.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN;
    else
        flags |= SDL_WINDOW_RESIZABLE;
    win.window =
        withoutExitSignals([&] { return SDL_CreateWindow(title, 0, 0, width, height, flags); });
    if (!win.window) {
        const char* why = SDL_GetError();
        std::fprintf(stderr, "window: %s\n", why);
        killGLWindow();
        // The message is chosen from SDL's text: one naming a visual or pixel points at the pixel
        // format.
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
        // Set so that killGLWindow and the toggle restore the desktop's mode.
        win.modeChanged = true;
        SDL_ShowCursor(SDL_DISABLE);
    }

    win.context = withoutExitSignals([] { return SDL_GL_CreateContext(win.window); });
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
    if (!win.hidden)
        SDL_RaiseWindow(win.window);
    // Proc addresses are resolved here, after the context became current.
    if (!loadExtensions(resolveProc))
        return false;
    // A shown window is done; a hidden one succeeds only with a complete framebuffer.
    return !win.hidden || bindHiddenFramebuffer(width, height);
}

void shutDownPlatform() {
    keepDriverLibrariesForLeakChecks();
    SDL_Quit();
}

void killGLWindow() {
    // The display mode is restored before the context goes.
    if ((win.modeChanged || win.desktopFullscreen) && win.window) {
        SDL_SetWindowFullscreen(win.window, 0);
        SDL_ShowCursor(SDL_ENABLE);
        win.modeChanged = false;
        win.desktopFullscreen = false;
    }
    if (win.context) {
        // Both release GL objects, so they run while the context is still current, before
        // MakeCurrent(nullptr).
        releaseWindowCanvas();
        releaseHiddenFramebuffer();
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
    // Decided before createGLWindow starts SDL's video, as chooseOffscreenVideo requires; the
    // window is 32 bits and windowed.
    win.hidden = chooseOffscreenVideo();
    return createGLWindow(kWindowTitle, width, height, 32, 0);
}

void glWindowSize(int* width, int* height) {
    *width = 0;
    *height = 0;
    if (win.window)
        SDL_GL_GetDrawableSize(win.window, width, height);
}

GlContext createSharedGLContext() {
    // Sharing is switched on only around this call, so later contexts do not share by accident.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext shared = SDL_GL_CreateContext(win.window);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!shared)
        std::fprintf(stderr, "gl: no shared context: %s\n", SDL_GetError());
    // Creating a context makes it current, so the window's own context is restored whether or not
    // creation worked.
    SDL_GL_MakeCurrent(win.window, win.context);
    return shared;
}

bool makeGLContextCurrent(GlContext context) {
    // Null selects the window's own context.
    return SDL_GL_MakeCurrent(win.window, context ? context : win.context) == 0;
}

void deleteGLContext(GlContext context) {
    if (context)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}
