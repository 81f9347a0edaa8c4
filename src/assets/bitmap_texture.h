// Textures from the show's bitmap resources: each call makes a new mipmapped GL texture
// (trilinear minification, linear magnification, default wrap, alpha 1). Needs a current
// GL context; main thread only. The caller owns the returned texture names.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

// The texture of bitmap resource `id`, left bound to GL_TEXTURE_2D with the unpack
// alignment at 4. 0 when there is no such resource or it is malformed.
GLuint loadBitmapTexture(uint16_t id);

// The same from the bytes of a packed DIB (as findBitmapResource returns them).
GLuint loadDibTexture(std::span<const uint8_t> dib);

// One mipmap level as the GL holds it: width x height RGBA texels, bottom row first.
struct TextureLevel {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

// The mipmap levels loadBitmapTexture gives the GL for bitmap `id`, made on the processor
// as GLU makes them: level 0 the picture (alpha 255), each further level the rounded mean of
// 2 x 2 texels of the one before (of 2 once a side is down to 1), to 1 x 1. Only for
// pictures whose sides are powers of two (GLU rescales the others first); empty for any other
// picture and when there is no such resource or it is malformed. No GL needed. (GLU hands
// level 1 to the GL with the picture's row alignment although it packs it tightly: for
// pictures 2 or 4 texels wide and over 2 high the GL's level 1 is shifted; not these.)
std::vector<TextureLevel> bitmapTextureLevels(uint16_t id);

// The same from the bytes of a packed DIB.
std::vector<TextureLevel> dibTextureLevels(std::span<const uint8_t> dib);

// Deletes each texture that was made (non-zero) and sets its name to 0.
void releaseTextures(std::initializer_list<GLuint*> names);

// The size of level 0 of a texture loadDibTexture made (until releaseTextures frees it):
// false for any other name, and for pictures whose sides are not powers of two (GLU
// rescales those to a size of its choosing).
bool bitmapTextureSize(GLuint name, int32_t* width, int32_t* height);

// Where a picture has ink: the box of texels of level 0 whose colour is not black, in texels
// from the first row the GL holds (the bottom one), x0 and y0 included, x1 and y1 not. Empty
// (all zero) for a picture that is black throughout. Mipmap levels are means of level 0's
// texels, so they are black wherever level 0 is black over the texels they sum.
struct TextureInk {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// The box of width x height pixels of 3 bytes each (any order), rows stride bytes apart.
TextureInk pictureInk(const uint8_t* pixels, size_t stride, int32_t width, int32_t height);

// The box of a texture loadDibTexture made, recorded when bitmapTextureSize is: false for any
// other name.
bool bitmapTextureInk(GLuint name, TextureInk* ink);
