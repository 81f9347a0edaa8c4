// Native side: a compatibility context on Mesa through SDL's off-screen driver; writes the
// frame as a binary PPM, top row first.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "harness.h"

int main(int argc, char** argv) {
    // A wrong argument count exits with 2; every other failure exits with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.ppm\n", argv[0]);
        return 2;
    }
    // Passing 0 as the third argument keeps any SDL_VIDEODRIVER already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    // Fixed-function calls need a compatibility profile, and these attributes only take effect if
    // they are set before the window is created.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_Window* window =
        SDL_CreateWindow("gl1", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    // A context is only tried when the window exists, so both failures end in the same message.
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "no GL context: %s\n", SDL_GetError());
        return 1;
    }
    Procs gl{};
    gl.activeTexture =
        reinterpret_cast<PFNGLACTIVETEXTUREARBPROC>(SDL_GL_GetProcAddress("glActiveTextureARB"));
    gl.clientActiveTexture = reinterpret_cast<PFNGLCLIENTACTIVETEXTUREARBPROC>(
        SDL_GL_GetProcAddress("glClientActiveTextureARB"));
    gl.multiTexCoord2f = reinterpret_cast<PFNGLMULTITEXCOORD2FARBPROC>(
        SDL_GL_GetProcAddress("glMultiTexCoord2fARB"));
    gl.multiDrawElements = reinterpret_cast<PFNGLMULTIDRAWELEMENTSEXTPROC>(
        SDL_GL_GetProcAddress("glMultiDrawElementsEXT"));
    gl.lookup = SDL_GL_GetProcAddress;
    glViewport(0, 0, kWidth, kHeight);
    drawFeature(gl);
    // glFinish waits for drawing to complete before the readback.
    glFinish();
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    // A row of 320 RGBA pixels is 1280 bytes, so the rows are tightly packed either way.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // glGetError returns one recorded error and clears it. An error is printed, but the file is
    // still written and the exit code becomes 1.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        std::fprintf(stderr, "GL error 0x%04x\n", error);
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    // The binary PPM header holds width, height and a maximum sample value of 255.
    std::fprintf(out, "P6\n%d %d\n255\n", kWidth, kHeight);
    // GL rows run from the bottom up, so the loop starts at row 239 to write the top row first,
    // and only 3 of each pixel's 4 bytes are written, dropping alpha.
    for (int y = kHeight - 1; y >= 0; --y)
        for (int x = 0; x < kWidth; ++x)
            std::fwrite(&rgba[(static_cast<size_t>(y) * kWidth + x) * 4], 1, 3, out);
    std::fclose(out);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return error == GL_NO_ERROR ? 0 : 1;
}
