// One feature of the fixed-function layer per program: the program defines drawFeature,
// the harness makes a kWidth x kHeight context (native GL on Mesa, or WebGL 2 through the
// layer in a page), calls it once and hands the pixels on for comparison.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <vector>

// The entry points the show loads at run time, loaded the same way here.
struct Procs {
    PFNGLACTIVETEXTUREARBPROC activeTexture;
    PFNGLCLIENTACTIVETEXTUREARBPROC clientActiveTexture;
    PFNGLMULTITEXCOORD2FARBPROC multiTexCoord2f;
    PFNGLMULTIDRAWELEMENTSEXTPROC multiDrawElements;
    void* (*lookup)(const char* name); // any other entry point
};

constexpr int kWidth = 320;
constexpr int kHeight = 240;

void drawFeature(const Procs& gl);

// A smooth test picture (no detail finer than a few texels, so filtering differences between
// renderers stay small): `seed` picks the colours, BGR(A) byte order, rows padded to 4 bytes.
inline std::vector<uint8_t> testPicture(int w, int h, int channels, int seed) {
    const int pitch = (w * channels + 3) / 4 * 4;
    std::vector<uint8_t> bytes(static_cast<size_t>(pitch) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
            const float r = 0.5f + 0.5f * std::sin(6.2832f * (u + 0.25f * seed));
            const float g = v;
            const float b = 0.5f + 0.5f * std::cos(6.2832f * (v * (1 + seed % 2) + u));
            const float a = 0.25f + 0.75f * u;
            uint8_t* p = &bytes[static_cast<size_t>(y) * pitch + x * channels];
            p[0] = static_cast<uint8_t>(b * 255.0f + 0.5f); // BGR(A)
            p[1] = static_cast<uint8_t>(g * 255.0f + 0.5f);
            p[2] = static_cast<uint8_t>(r * 255.0f + 0.5f);
            if (channels == 4)
                p[3] = static_cast<uint8_t>(a * 255.0f + 0.5f);
        }
    return bytes;
}

// A unit sphere of quad strips with normals and texture coordinates.
inline void drawSphere(int slices, int stacks) {
    for (int i = 0; i < stacks; ++i) {
        const float t0 = 3.14159265f * i / stacks, t1 = 3.14159265f * (i + 1) / stacks;
        glBegin(GL_QUAD_STRIP);
        for (int j = 0; j <= slices; ++j) {
            const float p = 6.2831853f * j / slices;
            for (float t : {t0, t1}) {
                const float x = std::sin(t) * std::cos(p), y = std::cos(t),
                            z = std::sin(t) * std::sin(p);
                glNormal3f(x, y, z);
                glTexCoord2f(static_cast<float>(j) / slices, t / 3.14159265f);
                glVertex3f(x, y, z);
            }
        }
        glEnd();
    }
}
