// The show's window in a web page: the page's canvas and its one WebGL 2 context, drawn
// through the fixed-function layer. Full screen is the browser's, scaling the canvas with
// its aspect kept; the drawing buffer always has the chosen size.
#include "page.h"
#include "platform/gl_context.h"
#include "platform/gl_extensions.h"
#include "platform/gl_window.h"
#include "platform/platform_state.h"
#include "platform/window_frame.h"

#include "gl1.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>

PlatformState platformState;

namespace {

constexpr const char* kCanvas = "#canvas";

struct PageWindow {
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
} page;

bool openCanvas(int width, int height, bool keepPicture) {
    if (page.context)
        return true;
    emscripten_set_canvas_element_size(kCanvas, width, height);
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = true; // the scenes blend with the destination's alpha
    attributes.depth = true;
    attributes.stencil = false;
    attributes.antialias = false;
    attributes.premultipliedAlpha = false;
    // A captured frame must still be there when the page is photographed.
    attributes.preserveDrawingBuffer = keepPicture;
    page.context = emscripten_webgl_create_context(kCanvas, &attributes);
    if (page.context <= 0) {
        std::fprintf(stderr, "window: this browser gives no WebGL 2 context\n");
        page.context = 0;
        return false;
    }
    emscripten_webgl_make_context_current(page.context);
    if (!gl1Init())
        return false;
    setWindowPicture(width, height, 32);
    return loadExtensions(gl1GetProcAddress);
}

// The browser's Fullscreen API, asked directly: browsers grant it within a short while of
// the viewer's click or key press, which is when the show asks. The canvas keeps its size;
// the browser scales it to the screen with its aspect kept, between black bars.
void requestFullscreen() {
    // clang-format off
    const int asked = EM_ASM_INT({
        var canvas = Module.canvas;
        if (!canvas || !canvas.requestFullscreen || !document.fullscreenEnabled)
            return 0;
        canvas.requestFullscreen({navigationUI : "hide"}).catch(function(e) {
            console.warn("window: the browser refused full screen: " + e.message);
        });
        // clang-format on
        return 1;
    });
    if (asked) {
        platformState.display.fullscreen = 1;
        lockEscapeKey(true);
    } else {
        std::fprintf(stderr, "window: this browser has no full screen for the page\n");
    }
}

bool inFullscreen() {
    return EM_ASM_INT({ return document.fullscreenElement ? 1 : 0; }) != 0;
}

void leaveFullscreen() {
    // clang-format off
    EM_ASM({
        if (document.fullscreenElement)
            document.exitFullscreen().catch(function() {});
    });
    // clang-format on
}

} // namespace

bool createGLWindow(const char* title, int width, int height, int bits, int fullscreenFlag) {
    (void)bits; // the page's canvas has 8 bits a channel whatever was chosen
    emscripten_set_window_title(title);
    platformState.display.fullscreen = 0;
    if (!openCanvas(width, height, false))
        return false;
    startPageEvents();
    if (fullscreenFlag)
        requestFullscreen();
    return true;
}

void killGLWindow() {
    leaveFullscreen();
    lockEscapeKey(false);
    platformState.display.fullscreen = 0;
    if (page.context)
        releaseWindowCanvas();
    stopPageEvents();
}

void swapGLWindow() {
    // The browser shows the canvas when the frame's callback returns; its alpha must be 1,
    // as a window's is, or the page would show through.
    gl1OpaqueAlpha();
}

void shutDownPlatform() {}

bool createOffscreenGL(int width, int height) {
    return openCanvas(width, height, true);
}

void glWindowSize(int* width, int* height) {
    // The drawing buffer is the chosen size: the browser scales it, never the show.
    const WindowPicture& chosen = windowPicture();
    *width = page.context ? chosen.width : 0;
    *height = page.context ? chosen.height : 0;
}

void toggleGLWindowFullscreen() {
    if (inFullscreen()) {
        leaveFullscreen();
        lockEscapeKey(false);
        platformState.display.fullscreen = 0;
    } else {
        requestFullscreen();
    }
}

GlContext createSharedGLContext() {
    // Handles count from 1; 0 stays the window's own, as nullptr names it.
    const int handle = gl1CreateContext();
    return reinterpret_cast<GlContext>(static_cast<intptr_t>(handle));
}

bool makeGLContextCurrent(GlContext context) {
    return gl1MakeCurrent(static_cast<int>(reinterpret_cast<intptr_t>(context))) != 0;
}

void deleteGLContext(GlContext context) {
    if (context)
        gl1DeleteContext(static_cast<int>(reinterpret_cast<intptr_t>(context)));
}
