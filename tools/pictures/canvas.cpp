/*
 * Shared helpers for float pictures: colour mixing, scalar curves, integer hashing, and tileable
 * gradient, fractal and cellular noise built on those hashes. A separable blur made of three box
 * passes approximates a Gaussian, and a bilinear sampler wraps around the edges. Tiling comes from
 * wrapIndex: lattice and cell coordinates are reduced modulo their period before hashing, so
 * points one period apart share gradients and feature points. The noise chain runs hashUnit, then
 * latticeGradient, then periodicNoise, then tileFbm; tileCells uses hash3 directly.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

// t = 0 gives a and t = 1 gives b. t is not clamped, so values outside 0..1 extrapolate.
Rgb mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb rgb255(int r, int g, int b) {
    return {r / 255.0f, g / 255.0f, b / 255.0f};
}

// Depends on Grey and Picture sharing the same row-major index layout.
Picture fromGrey(const Grey& g, Rgb tint) {
    Picture p(g.width, g.height);
    for (size_t i = 0; i < g.v.size(); ++i)
        p.px[i] = tint * g.v[i];
    return p;
}

float clamp01(float x) {
    return std::min(1.0f, std::max(0.0f, x));
}
float smoothstep(float e0, float e1, float x) {
    // Worked example: smoothstep(0, 1, 0.5) = 0.25 × 2 = 0.5.
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
float gaussian(float x, float sigma) {
    return std::exp(-x * x / (2 * sigma * sigma));
}

uint32_t hash3(uint32_t a, uint32_t b, uint32_t c) {
    // Jenkins-style final mix of three words.
    uint32_t h =
        a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    // Alternating shift-xor and multiply steps spread every input bit across the whole result.
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}
float hashUnit(uint32_t a, uint32_t b, uint32_t c) {
    // The top 24 bits times 2^-24 lie in [0, 1) and are exact in a float.
    return (hash3(a, b, c) >> 8) * (1.0f / 16777216.0f);
}

namespace {
int wrapIndex(int i, int n) {
    // C++ % keeps the dividend's sign, so wrapIndex(-1, 8) gives -1 + 8 = 7.
    const int m = i % n;
    return m < 0 ? m + n : m;
}
float latticeGradient(int ix, int iy, uint32_t seed, float fx, float fy) {
    // A hashed angle gives a unit gradient, dotted with the offset from the corner.
    const float angle = hashUnit(uint32_t(ix), uint32_t(iy), seed) * 2 * kPi;
    return std::cos(angle) * fx + std::sin(angle) * fy;
}
float fade(float t) {
    // 6t^5 - 15t^4 + 10t^3 has zero first and second derivatives at 0 and 1, so neighbouring cells
    // join smoothly.
    return t * t * t * (t * (t * 6 - 15) + 10);
}
} // namespace

float periodicNoise(float x, float y, int periodX, int periodY, uint32_t seed) {
    const float flX = std::floor(x), flY = std::floor(y);
    const int x0 = int(flX), y0 = int(flY);
    const float fx = x - flX, fy = y - flY;
    // x0 + 1 wraps to 0 at the last cell, so the far edge reuses the first column's gradients and
    // the noise tiles.
    const int ax = wrapIndex(x0, periodX), bx = wrapIndex(x0 + 1, periodX);
    const int ay = wrapIndex(y0, periodY), by = wrapIndex(y0 + 1, periodY);
    const float n00 = latticeGradient(ax, ay, seed, fx, fy);
    const float n10 = latticeGradient(bx, ay, seed, fx - 1, fy);
    const float n01 = latticeGradient(ax, by, seed, fx, fy - 1);
    const float n11 = latticeGradient(bx, by, seed, fx - 1, fy - 1);
    const float u = fade(fx), w = fade(fy);
    const float top = n00 + (n10 - n00) * u, bottom = n01 + (n11 - n01) * u;
    return (top + (bottom - top) * w) * 1.41f;
}

float tileFbm(float u, float v, int baseX, int baseY, int octaves, uint32_t seed, float gain) {
    float sum = 0, weight = 1, norm = 0;
    int px = baseX, py = baseY;
    for (int k = 0; k < octaves; ++k) {
        // Doubling both cell count and coordinate keeps the period in u at 1, and the seed offset
        // decorrelates octaves. Worked example: base 4, three octaves, gain 0.5 gives periods 4, 8
        // and 16, weights 1, 0.5 and 0.25, and norm 1.75.
        sum += weight * periodicNoise(u * px, v * py, px, py, seed + 977u * k);
        norm += weight;
        weight *= gain;
        px *= 2;
        py *= 2;
    }
    return sum / norm * 1.6f;
}

Cells tileCells(float u, float v, int cells, uint32_t seed, float jitter) {
    const float x = u * cells, y = v * cells;
    const int cx = int(std::floor(x)), cy = int(std::floor(y));
    Cells out{1e9f, 1e9f, 0, 0, 0};
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            // Points are hashed by wrapped index but placed at unwrapped gx and gy. Distances stay
            // continuous across the tile edge while the same cells recur one period away.
            const int gx = cx + i, gy = cy + j;
            const uint32_t hx = uint32_t(wrapIndex(gx, cells)), hy = uint32_t(wrapIndex(gy, cells));
            const float pxp = gx + 0.5f + jitter * (hashUnit(hx, hy, seed) - 0.5f);
            const float pyp = gy + 0.5f + jitter * (hashUnit(hx, hy, seed + 1) - 0.5f);
            const float dx = x - pxp, dy = y - pyp;
            const float d = std::sqrt(dx * dx + dy * dy);
            // A new nearest point demotes the old nearest to f2.
            if (d < out.f1) {
                out.f2 = out.f1;
                out.f1 = d;
                out.id = hash3(hx, hy, seed + 2);
                out.dx = dx;
                out.dy = dy;
            } else if (d < out.f2) {
                out.f2 = d;
            }
        }
    }
    return out;
}

namespace {
// One box pass of radius r along a line of n values read with the given stride.
void boxLine(const float* in, float* out, int n, int stride, int r, Edge edge) {
    const float scale = 1.0f / float(2 * r + 1);
    auto read = [&](int i) -> float {
        if (edge == Edge::wrap)
            return in[size_t(wrapIndex(i, n)) * stride];
        return (i < 0 || i >= n) ? 0.0f : in[size_t(i) * stride];
    };
    // A running sum adds the entering value and drops the leaving one, so the cost does not grow
    // with r.
    double sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += read(i);
    for (int i = 0; i < n; ++i) {
        out[size_t(i) * stride] = float(sum * scale);
        sum += read(i + r + 1) - read(i - r);
    }
}
} // namespace

Grey blur(const Grey& g, float sigma, Edge edge) {
    if (sigma <= 0.3f)
        return g;
    // Three boxes of width w give a variance of 3 (w^2 - 1) / 12.
    const int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    // Rows go from a into b and columns from b back into a, so a holds the result after every
    // pass.
    Grey a = g, b(g.width, g.height);
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < g.height; ++y)
            boxLine(&a.v[size_t(y) * g.width], &b.v[size_t(y) * g.width], g.width, 1, r, edge);
        for (int x = 0; x < g.width; ++x)
            boxLine(&b.v[x], &a.v[x], g.height, g.width, r, edge);
    }
    return a;
}

float sampleWrap(const Grey& g, float x, float y) {
    const float flX = std::floor(x), flY = std::floor(y);
    const int x0 = wrapIndex(int(flX), g.width), y0 = wrapIndex(int(flY), g.height);
    const int x1 = (x0 + 1) % g.width, y1 = (y0 + 1) % g.height;
    const float fx = x - flX, fy = y - flY;
    const float top = g.at(x0, y0) + (g.at(x1, y0) - g.at(x0, y0)) * fx;
    const float bottom = g.at(x0, y1) + (g.at(x1, y1) - g.at(x0, y1)) * fx;
    return top + (bottom - top) * fy;
}
