#include "app/png_writer.h"

#include <GL/gl.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

bool writePngRgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height * 3) {
        std::fprintf(stderr, "png: %s: picture size does not match its data\n", path.c_str());
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "png: %s: cannot write (%s)\n", path.c_str(), std::strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        std::fprintf(stderr, "png: %s: write failed\n", path.c_str());
        return false;
    }
    png_init_io(png, file);
    // Frames are many and large: one cheap filter and run-length matching compress a frame
    // in about a third of the time of the adaptive filters, for a tenth more bytes.
    // Deterministic: the same picture gives the same file.
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb.data() + static_cast<size_t>(y) * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    const bool ok = std::fclose(file) == 0;
    if (!ok)
        std::fprintf(stderr, "png: %s: write failed\n", path.c_str());
    return ok;
}

namespace {

// Mesa can write the rows top first itself, saving a copy of every frame.
bool canPackInverted() {
    static const bool can = [] {
        const auto* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        return all && std::strstr(all, "GL_MESA_pack_invert") != nullptr;
    }();
    return can;
}

} // namespace

std::vector<uint8_t> readFramebufferRgb(int width, int height) {
    std::vector<uint8_t> rgb;
    readFramebufferRgb(width, height, rgb);
    return rgb;
}

void readFramebufferRgb(int width, int height, std::vector<uint8_t>& rgb, bool flipWithCopy) {
    rgb.resize(static_cast<size_t>(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!flipWithCopy && canPackInverted()) {
        glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
        return;
    }
    std::vector<uint8_t> bottomUp(rgb.size());
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    const size_t row = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(rgb.data() + y * row, bottomUp.data() + (height - 1 - y) * row, row);
}
