#include "assets/bitmap_texture.h"

#include "assets/bitmap_resources.h"

#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstring>
#include <vector>

GLuint loadDibTexture(std::span<const uint8_t> dib) {
    const std::optional<DibView> view = parseDib(dib);
    if (!view)
        return 0;

    // A 32-bit DIB without bit fields keeps its fourth byte unused: read blue, green and
    // red like every other picture, so all the show's textures are opaque.
    const uint8_t* pixels = view->pixels;
    std::vector<uint8_t> packed;
    if (view->bitsPerPixel == 32) {
        const size_t stride = (size_t(view->width) * 3 + 3) & ~size_t(3);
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
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint status = gluBuild2DMipmaps(GL_TEXTURE_2D, 4, view->width, view->height, GL_BGR_EXT,
                                           GL_UNSIGNED_BYTE, pixels);
    if (status != 0)
        std::fprintf(stderr, "bitmap: building mipmaps of %d x %d failed: %s\n", view->width,
                     view->height, reinterpret_cast<const char*>(gluErrorString(status)));
    return name;
}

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

void releaseTextures(std::initializer_list<GLuint*> names) {
    for (GLuint* name : names) {
        if (*name)
            glDeleteTextures(1, name);
        *name = 0;
    }
}
