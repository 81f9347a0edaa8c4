/*
 * Writes PNG files in three steps: it filters every row with Sub, compresses the whole image in
 * one libdeflate call at level 1, and hands that zlib stream to libpng as a single IDAT chunk
 * after the header. libpng itself only writes the chunk framing. The compressor and both buffers
 * are thread_local, so each writing thread reuses its own. readFramebufferRgb returns RGB with the
 * top row first. It lets the GL invert the rows when GL_MESA_pack_invert is offered, and otherwise
 * copies them in reverse order.
 */
#include "app/png_writer.h"

#include "platform/gl_api.h"

#include <libdeflate.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// Every row behind its filter byte, each byte less the same channel of the pixel before it
// (PNG's "Sub" filter): what compresses best for its cost in frames.
void filterRowsSub(const std::vector<uint8_t>& rgb, int width, int height,
                   std::vector<uint8_t>& out) {
    // Each output row is one filter byte plus width * 3 data bytes; example: width 640 gives 1921
    // bytes per row.
    const size_t row = static_cast<size_t>(width) * 3;
    out.resize((row + 1) * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = rgb.data() + row * y;
        uint8_t* o = out.data() + (row + 1) * y;
        *o++ = 1;
        for (size_t x = 0; x < row; ++x)
            o[x] = static_cast<uint8_t>(in[x] - (x >= 3 ? in[x - 3] : 0));
    }
}

} // namespace

bool writePngRgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    // This size check also keeps filterRowsSub reading only inside rgb.
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height * 3) {
        std::fprintf(stderr, "png: %s: picture size does not match its data\n", path.c_str());
        return false;
    }
    // Frames are many and large: libdeflate's fastest level compresses a frame in about
    // two thirds of zlib's fastest time, into fewer bytes. libpng frames the chunks.
    // Deterministic: the same picture gives the same file.
    thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(1));
    thread_local std::vector<uint8_t> filtered, packed;
    if (!compressor) {
        std::fprintf(stderr, "png: %s: no memory to compress\n", path.c_str());
        return false;
    }
    filterRowsSub(rgb, width, height, filtered);
    // The bound is libdeflate's worst case for this input, so packed has room for any result; a
    // return of 0 is still treated as failure.
    packed.resize(libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
    const size_t packedBytes = libdeflate_zlib_compress(
        compressor.get(), filtered.data(), filtered.size(), packed.data(), packed.size());
    if (packedBytes == 0 || packedBytes > 0x7fffffff) { // a chunk holds at most 2^31 - 1
        std::fprintf(stderr, "png: %s: picture too large\n", path.c_str());
        return false;
    }

    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "png: %s: cannot write (%s)\n", path.c_str(), std::strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by longjmp back to this setjmp, which then frees both structures and
    // closes the file.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        std::fprintf(stderr, "png: %s: write failed\n", path.c_str());
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // IHDR declares the default compression and filter methods; the filter byte at the head of
    // each row tells a reader how to undo the filtering.
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), packed.data(), packedBytes);
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    png_destroy_write_struct(&png, &info);
    const bool ok = std::fclose(file) == 0;
    if (!ok)
        std::fprintf(stderr, "png: %s: write failed\n", path.c_str());
    return ok;
}

namespace {

// Mesa can write the rows top first itself, saving a copy of every frame.
bool canPackInverted() {
    // The extension string is checked once per process, on the first call, in whatever context is
    // current then.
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
    // Alignment 1 keeps rows packed at width * 3 bytes with no padding, which matches the size of
    // rgb.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!flipWithCopy && canPackInverted()) {
        glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        // Clears the invert flag again so later reads are not flipped.
        glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
        return;
    }
    std::vector<uint8_t> bottomUp(rgb.size());
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    const size_t row = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(rgb.data() + y * row, bottomUp.data() + (height - 1 - y) * row, row);
}
