/*
 * Finds an embedded bitmap by id, checks a packed DIB before any pixel is read, and turns a
 * checked view into top-down RGB bytes. parseDib reads little-endian fields at fixed offsets. It
 * accepts only one-plane, uncompressed, 24- or 32-bit bottom-up pictures of 1 to 32768 pixels a
 * side, and only when the colour table and padded rows fit inside the span. dibToRgbTopDown does
 * no bounds checks of its own, so it relies on a view that parseDib produced.
 */
#include "assets/bitmap_resources.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kInfoHeaderSize = 40; // BITMAPINFOHEADER
constexpr uint32_t kUncompressed = 0;  // BI_RGB

// DIB fields are little-endian, so the value is built byte by byte; host byte order and alignment
// then do not matter.
uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Width and height are signed in the header, so the same bits are reinterpreted as a signed value.
int32_t readI32(const uint8_t* p) {
    return static_cast<int32_t>(readU32(p));
}
uint16_t readU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

} // namespace

// A linear scan in which the first entry with a matching id wins; with no match the result is an
// empty span, which callers test with empty().
std::span<const uint8_t> findBitmapResource(uint16_t id) {
    for (size_t i = 0; i < kEmbeddedBitmapCount; ++i) {
        const EmbeddedBitmap& entry = kEmbeddedBitmaps[i];
        if (entry.id == id)
            return {entry.begin, static_cast<size_t>(entry.end - entry.begin)};
    }
    return {};
}

std::optional<DibView> parseDib(std::span<const uint8_t> dib) {
    // Checking the length first keeps every fixed-offset read below, the last at byte 32, inside
    // the span.
    if (dib.size() < kInfoHeaderSize) {
        std::fprintf(stderr, "bitmap: %zu bytes, too short for a 40-byte bitmap header\n",
                     dib.size());
        return std::nullopt;
    }
    const uint8_t* h = dib.data();
    const uint32_t headerSize = readU32(h);
    const int32_t width = readI32(h + 4);
    const int32_t height = readI32(h + 8);
    const uint16_t planes = readU16(h + 12);
    const uint16_t bitsPerPixel = readU16(h + 14);
    const uint32_t compression = readU32(h + 16);
    const uint32_t coloursUsed = readU32(h + 32);

    if (headerSize != kInfoHeaderSize) {
        std::fprintf(stderr, "bitmap: header size %u, expected a 40-byte BITMAPINFOHEADER\n",
                     headerSize);
        return std::nullopt;
    }
    if (planes != 1 || (bitsPerPixel != 24 && bitsPerPixel != 32) || compression != kUncompressed) {
        std::fprintf(stderr,
                     "bitmap: %u planes, %u bits per pixel, compression %u; only "
                     "uncompressed 24 or 32 bits per pixel in one plane are read\n",
                     planes, bitsPerPixel, compression);
        return std::nullopt;
    }
    // Negative heights mean top-down rows; the loader's orientation relies on bottom-up.
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768) {
        std::fprintf(stderr, "bitmap: %d x %d pixels; expected 1 to 32768 bottom-up rows\n", width,
                     height);
        return std::nullopt;
    }
    // A colour table is allowed (and ignored) at these depths; it sits before the pixels.
    if (coloursUsed > 256) {
        std::fprintf(stderr, "bitmap: colour table of %u entries\n", coloursUsed);
        return std::nullopt;
    }
    // The pixels follow the header and a table of 4-byte entries: 0 colours puts them at offset
    // 40, 256 colours at 40 + 1024 = 1064.
    const size_t offset = kInfoHeaderSize + size_t(coloursUsed) * 4;
    // Rows are rounded up to a multiple of 4 bytes: 5 pixels at 24 bits make 15 bytes, padded to
    // 16, while 32-bit rows are always width * 4.
    const size_t rowStride = (size_t(width) * bitsPerPixel / 8 + 3) & ~size_t(3);
    const size_t needed = rowStride * size_t(height);
    // The first test guards the subtraction, so an offset past the end cannot wrap around into a
    // large size.
    if (dib.size() < offset || dib.size() - offset < needed) {
        std::fprintf(stderr,
                     "bitmap: %d x %d at %u bits per pixel needs %zu bytes of pixels, "
                     "%zu present\n",
                     width, height, bitsPerPixel, needed,
                     dib.size() < offset ? size_t(0) : dib.size() - offset);
        return std::nullopt;
    }
    return DibView{width, height, bitsPerPixel, rowStride, h + offset};
}

// DIB rows are stored bottom-up, so walking y down from height - 1 emits the top row first; each
// pixel's blue, green and red are swapped into red, green and blue, and the fourth byte of a
// 32-bit pixel is skipped.
std::vector<uint8_t> dibToRgbTopDown(const DibView& dib) {
    const size_t bytesPerPixel = dib.bitsPerPixel / 8;
    std::vector<uint8_t> rgb(size_t(dib.width) * size_t(dib.height) * 3);
    uint8_t* out = rgb.data();
    for (int32_t y = dib.height - 1; y >= 0; --y) {
        const uint8_t* in = dib.pixels + size_t(y) * dib.rowStride;
        for (int32_t x = 0; x < dib.width; ++x, in += bytesPerPixel, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return rgb;
}
