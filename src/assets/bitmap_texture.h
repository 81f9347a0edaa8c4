// Textures from the show's bitmap resources: each call makes a new mipmapped GL texture
// (trilinear minification, linear magnification, default wrap, alpha 1). Needs a current
// GL context; main thread only. The caller owns the returned texture names.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <initializer_list>
#include <span>

// The texture of bitmap resource `id`, left bound to GL_TEXTURE_2D with the unpack
// alignment at 4. 0 when there is no such resource or it is malformed.
GLuint loadBitmapTexture(uint16_t id);

// The same from the bytes of a packed DIB (as findBitmapResource returns them).
GLuint loadDibTexture(std::span<const uint8_t> dib);

// Deletes each texture that was made (non-zero) and sets its name to 0.
void releaseTextures(std::initializer_list<GLuint*> names);
