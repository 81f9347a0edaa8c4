// Float pictures and the operations every generated picture shares: seeded noise that
// tiles, cellular noise, blurs, colour ramps. Rows run top to bottom here; the BMP writer
// turns them bottom-up. Deterministic: everything derives from integer hashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Rgb {
    float r = 0, g = 0, b = 0;
};
inline Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator*(Rgb a, float s) {
    return {a.r * s, a.g * s, a.b * s};
}
inline Rgb operator*(Rgb a, Rgb b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}
Rgb mix(Rgb a, Rgb b, float t);
Rgb rgb255(int r, int g, int b);

// One channel, 0 = black, 1 = white (values may leave that range until written).
struct Grey {
    int width = 0, height = 0;
    std::vector<float> v;
    Grey() = default;
    Grey(int w, int h, float fill = 0) : width(w), height(h), v(size_t(w) * h, fill) {}
    float& at(int x, int y) { return v[size_t(y) * width + x]; }
    float at(int x, int y) const { return v[size_t(y) * width + x]; }
};

struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> px;
    std::vector<uint8_t> fourth; // the fourth byte of 32-bit pixels; empty for 24 bits
    Picture() = default;
    Picture(int w, int h) : width(w), height(h), px(size_t(w) * h) {}
    Rgb& at(int x, int y) { return px[size_t(y) * width + x]; }
    const Rgb& at(int x, int y) const { return px[size_t(y) * width + x]; }
};

Picture fromGrey(const Grey& g, Rgb tint = {1, 1, 1});

// Helpers on scalars.
float clamp01(float x);
float smoothstep(float e0, float e1, float x);
float gaussian(float x, float sigma); // exp(-x^2 / 2 sigma^2), 1 at 0
constexpr float kPi = 3.14159265358979f;

// Hashes (uniform in [0, 1)).
uint32_t hash3(uint32_t a, uint32_t b, uint32_t c);
float hashUnit(uint32_t a, uint32_t b, uint32_t c);

// Gradient noise in about -1..1, periodic with `period` lattice cells on both axes.
float periodicNoise(float x, float y, int periodX, int periodY, uint32_t seed);

// Fractal sum over (u, v) in [0, 1)^2 that tiles with period 1: octave k has
// baseX * 2^k by baseY * 2^k cells and weight gain^k. About -1..1.
float tileFbm(float u, float v, int baseX, int baseY, int octaves, uint32_t seed,
              float gain = 0.5f);

// Cellular noise over (u, v) in [0, 1)^2 with cells x cells jittered points, tiling with
// period 1. Distances are in cell widths.
struct Cells {
    float f1, f2; // nearest and second nearest point distance
    uint32_t id;  // hash of the nearest cell
    float dx, dy; // offset from the nearest point to (u, v), cell widths
};
Cells tileCells(float u, float v, int cells, uint32_t seed, float jitter = 0.9f);

// Gaussian blur (three box passes). Wrap for tileable pictures, zero outside otherwise.
enum class Edge { wrap, zero };
Grey blur(const Grey& g, float sigma, Edge edge);

// Bilinear sample with wrap-around, in pixels.
float sampleWrap(const Grey& g, float x, float y);
