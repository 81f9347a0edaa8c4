// Browser side: a WebGL 2 context on the page's canvas, the layer over it; the frame goes to
// window.gl1Pixels (RGB, top row first) and the title to "ready" (or "error: ...").
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>

#include "harness.h"

namespace {

// The page title is the only completion signal: either "ready" or "error: ..." followed by a
// reason.
void finish(const char* title) {
    EM_ASM({ document.title = UTF8ToString($0); }, title);
}

} // namespace

int main() {
    // The canvas is sized before the context is created, so the drawing buffer is kWidth x
    // kHeight.
    emscripten_set_canvas_element_size("#canvas", kWidth, kHeight);
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    // No multisampling is requested, so edges are not smoothed beyond what each feature draws
    // itself.
    attributes.antialias = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.alpha = EM_FALSE;
    // This keeps the frame in the drawing buffer after it is presented, so the pixels can still be
    // read back.
    attributes.preserveDrawingBuffer = EM_TRUE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
        emscripten_webgl_create_context("#canvas", &attributes);
    // A handle of 0 or less means creation failed.
    if (context <= 0 ||
        emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
        finish("error: no WebGL 2 context");
        return 1;
    }
    // gl1Init runs only after the context is current.
    if (!gl1Init()) {
        finish("error: gl1Init failed");
        return 1;
    }
    Procs gl{};
    gl.activeTexture =
        reinterpret_cast<PFNGLACTIVETEXTUREARBPROC>(gl1GetProcAddress("glActiveTextureARB"));
    gl.clientActiveTexture = reinterpret_cast<PFNGLCLIENTACTIVETEXTUREARBPROC>(
        gl1GetProcAddress("glClientActiveTextureARB"));
    gl.multiTexCoord2f =
        reinterpret_cast<PFNGLMULTITEXCOORD2FARBPROC>(gl1GetProcAddress("glMultiTexCoord2fARB"));
    gl.multiDrawElements = reinterpret_cast<PFNGLMULTIDRAWELEMENTSEXTPROC>(
        gl1GetProcAddress("glMultiDrawElementsEXT"));
    gl.lookup = gl1GetProcAddress;
    // Any missing entry point stops the run before drawFeature, which calls them without checking.
    if (!gl.activeTexture || !gl.clientActiveTexture || !gl.multiTexCoord2f ||
        !gl.multiDrawElements) {
        finish("error: gl1GetProcAddress lacks an entry point");
        return 1;
    }
    drawFeature(gl);
    glFinish();
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // The error is taken right after the readback. The script below copies the bytes out of HEAPU8
    // at the address $0, reversing the rows and dropping alpha, so output row 0 comes from GL row
    // 239.
    const GLenum error = glGetError();
    // No commas outside brackets here: the macro would split the script at them.
    EM_ASM(
        {
            var w = $1;
            var h = $2;
            var rgb = new Array(w * h * 3);
            for (var y = 0; y < h; ++y)
                for (var x = 0; x < w; ++x)
                    for (var c = 0; c < 3; ++c)
                        rgb[(y * w + x) * 3 + c] = HEAPU8[$0 + ((h - 1 - y) * w + x) * 4 + c];
            window.gl1Pixels = rgb;
        },
        rgba.data(), kWidth, kHeight);
    // Sixty-four bytes hold "error: GL error 0x" and four hex digits with room to spare.
    char title[64];
    if (error != GL_NO_ERROR)
        std::snprintf(title, sizeof title, "error: GL error 0x%04x", error);
    else
        std::snprintf(title, sizeof title, "ready");
    // The exit status is 0 even after a GL error, which is reported only in the title.
    finish(title);
    return 0;
}
