/*
 * Turns a packed DIB into a mipmapped GL texture through GLU. For each texture name, two
 * file-level maps keep the size of level 0 and its box of lit texels: bitmapTextureSize and
 * bitmapTextureInk read them, and releaseTextures erases them. Entries are recorded only when GLU
 * succeeds and both sides are powers of two; otherwise any stale entry under a name the GL gives
 * again is removed. dibTextureLevels rebuilds the mipmap chain on the processor without any GL
 * call. Every path starts with parseDib.
 */
#include "assets/bitmap_texture.h"

#include "assets/bitmap_resources.h"

#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Level 0's size of each texture loadDibTexture made from a picture GLU keeps as it is.
std::unordered_map<GLuint, std::pair<int32_t, int32_t>> textureSizes;
// The box of level 0's lit texels, for the same textures.
std::unordered_map<GLuint, TextureInk> textureInks;

// n & (n - 1) clears the lowest set bit, so the result is zero only for a single bit: 8 & 7 = 0,
// while 12 & 11 = 8. The n > 0 test rejects 0 and negative values.
bool powerOfTwo(int32_t n) {
    return n > 0 && (n & (n - 1)) == 0;
}

} // namespace

// The box starts inverted at (width, height, 0, 0), so the first lit pixel sets all four edges. A
// pixel is lit when any of its three bytes is non-zero: if only (2, 1) is lit, the result is {2,
// 1, 3, 2}.
TextureInk pictureInk(const uint8_t* bgr, size_t stride, int32_t width, int32_t height) {
    TextureInk ink{width, height, 0, 0};
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = bgr + size_t(y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            if ((row[3 * x] | row[3 * x + 1] | row[3 * x + 2]) == 0)
                continue;
            ink.x0 = std::min(ink.x0, x);
            ink.y0 = std::min(ink.y0, y);
            ink.x1 = std::max(ink.x1, x + 1);
            ink.y1 = std::max(ink.y1, y + 1);
        }
    }
    // An x1 still at 0 means no lit pixel was seen, and the inverted starting box is replaced by
    // the all-zero empty one.
    if (ink.x1 == 0)
        ink = TextureInk{};
    return ink;
}

GLuint loadDibTexture(std::span<const uint8_t> dib) {
    const std::optional<DibView> view = parseDib(dib);
    if (!view)
        return 0;

    // A 32-bit DIB without bit fields keeps its fourth byte unused: read blue, green and
    // red like every other picture, so all the show's textures are opaque.
    const uint8_t* pixels = view->pixels;
    size_t stride = view->rowStride;
    std::vector<uint8_t> packed;
    // 32-bit rows are repacked to 3 bytes a pixel with their own 4-byte padding, so GLU always
    // receives BGR: 5 pixels go from 20 source bytes to 15, padded to 16.
    if (view->bitsPerPixel == 32) {
        stride = (size_t(view->width) * 3 + 3) & ~size_t(3);
        packed.assign(stride * size_t(view->height), 0);
        for (int32_t y = 0; y < view->height; ++y) {
            const uint8_t* in = view->pixels + size_t(y) * view->rowStride;
            uint8_t* out = packed.data() + size_t(y) * stride;
            for (int32_t x = 0; x < view->width; ++x, in += 4, out += 3)
                std::memcpy(out, in, 3);
        }
        pixels = packed.data();
    }

    GLuint name = 0;
    glGenTextures(1, &name);
    // An alignment of 4 matches both the DIB row padding and the repacked stride, so the GL steps
    // from row to row correctly.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GLU returns 0 on success. It rescales pictures whose sides are not powers of two, which is
    // why only powers of two are recorded below.
    const GLint status = gluBuild2DMipmaps(GL_TEXTURE_2D, 4, view->width, view->height, GL_BGR_EXT,
                                           GL_UNSIGNED_BYTE, pixels);
    if (status != 0)
        std::fprintf(stderr, "bitmap: building mipmaps of %d x %d failed: %s\n", view->width,
                     view->height, reinterpret_cast<const char*>(gluErrorString(status)));
    // Set anew for a name the GL gives again (a name from a context since destroyed).
    if (status == 0 && powerOfTwo(view->width) && powerOfTwo(view->height)) {
        textureSizes[name] = {view->width, view->height};
        // The ink box is measured on the same BGR rows handed to GLU, bottom row first, so y
        // counts from the first row the GL holds.
        textureInks[name] = pictureInk(pixels, stride, view->width, view->height);
    } else {
        textureSizes.erase(name);
        textureInks.erase(name);
    }
    // The name is returned even when building the mipmaps failed, so the caller still owns and
    // must release it.
    return name;
}

// A missing or malformed resource returns 0 with no texture created, because loadDibTexture
// returns before glGenTextures when parseDib fails.
GLuint loadBitmapTexture(uint16_t id) {
    const std::span<const uint8_t> dib = findBitmapResource(id);
    if (dib.empty()) {
        std::fprintf(stderr, "bitmap: picture %u is missing; the default texture is drawn\n", id);
        return 0;
    }
    const GLuint name = loadDibTexture(dib);
    if (name == 0)
        std::fprintf(stderr, "bitmap: picture %u cannot be read; the default texture is drawn\n",
                     id);
    return name;
}

std::vector<TextureLevel> dibTextureLevels(std::span<const uint8_t> dib) {
    std::vector<TextureLevel> levels;
    const std::optional<DibView> view = parseDib(dib);
    if (!view)
        return levels;
    if (!powerOfTwo(view->width) || !powerOfTwo(view->height))
        return levels;

    TextureLevel base;
    base.width = view->width;
    base.height = view->height;
    // Rows stay in DIB order, bottom first, which matches how the GL stores level 0.
    base.rgba.resize(size_t(base.width) * size_t(base.height) * 4);
    const size_t bytesPerPixel = view->bitsPerPixel / 8;
    for (int32_t y = 0; y < base.height; ++y) {
        const uint8_t* in = view->pixels + size_t(y) * view->rowStride;
        uint8_t* out = base.rgba.data() + size_t(y) * size_t(base.width) * 4;
        for (int32_t x = 0; x < base.width; ++x, in += bytesPerPixel, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 255;
        }
    }
    levels.push_back(std::move(base));

    // Each side is halved until both reach 1: 8 x 2 gives 4 x 1, then 2 x 1, then 1 x 1, four
    // levels in all.
    while (levels.back().width > 1 || levels.back().height > 1) {
        const TextureLevel& from = levels.back();
        TextureLevel next;
        next.width = std::max(from.width / 2, 1);
        next.height = std::max(from.height / 2, 1);
        next.rgba.resize(size_t(next.width) * size_t(next.height) * 4);
        // Steps to the second texel of a pair across and down (none along a side of 1).
        const size_t across = from.width > 1 ? 4 : 0;
        const size_t down = from.height > 1 ? size_t(from.width) * 4 : 0;
        // With both sides above 1 a texel is the mean of a 2 x 2 block; otherwise one of across
        // and down is 0, and the mean is of t and its single neighbour.
        const bool square = across != 0 && down != 0;
        for (int32_t y = 0; y < next.height; ++y)
            for (int32_t x = 0; x < next.width; ++x) {
                // Along a side of 1 the source index stays at 0 instead of doubling past the edge.
                const size_t sx = from.width > 1 ? size_t(x) * 2 : 0;
                const size_t sy = from.height > 1 ? size_t(y) * 2 : 0;
                const uint8_t* t = from.rgba.data() + (sy * size_t(from.width) + sx) * 4;
                uint8_t* out = next.rgba.data() + (size_t(y) * size_t(next.width) + x) * 4;
                for (int c = 0; c < 4; ++c) {
                    // Adding 2 before dividing rounds to nearest: 10, 11, 12 and 13 sum to 46, and
                    // (46 + 2) / 4 = 12.
                    if (square)
                        out[c] = uint8_t(
                            (t[c] + t[c + across] + t[c + down] + t[c + across + down] + 2) / 4);
                    else
                        out[c] = uint8_t((t[c] + t[c + across + down]) / 2);
                }
            }
        levels.push_back(std::move(next));
    }
    return levels;
}

std::vector<TextureLevel> bitmapTextureLevels(uint16_t id) {
    return dibTextureLevels(findBitmapResource(id));
}

// Erasing the map entries keeps a name the GL gives out again from inheriting an old size or ink
// box; setting the caller's variable to 0 makes a second call skip it.
void releaseTextures(std::initializer_list<GLuint*> names) {
    for (GLuint* name : names) {
        if (*name) {
            glDeleteTextures(1, name);
            textureSizes.erase(*name);
            textureInks.erase(*name);
        }
        *name = 0;
    }
}

// Name 0 is refused explicitly, and on false the outputs are left untouched.
bool bitmapTextureSize(GLuint name, int32_t* width, int32_t* height) {
    const auto found = textureSizes.find(name);
    if (name == 0 || found == textureSizes.end())
        return false;
    *width = found->second.first;
    *height = found->second.second;
    return true;
}

// Follows the same rules as bitmapTextureSize, since both maps are filled and erased together.
bool bitmapTextureInk(GLuint name, TextureInk* ink) {
    const auto found = textureInks.find(name);
    if (name == 0 || found == textureInks.end())
        return false;
    *ink = found->second;
    return true;
}
