// The show's bitmap resources: 32 pictures generated at build time and embedded in the
// program as packed device-independent bitmaps (a BITMAPINFOHEADER, then bottom-up pixel
// rows padded to 4 bytes), looked up by resource id. Read-only data, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The bytes of bitmap resource `id`; an empty span when the program has no such resource.
std::span<const uint8_t> findBitmapResource(uint16_t id);

// A checked view of a packed DIB. The pixel rows stay in the resource's memory.
struct DibView {
    int32_t width = 0;               // pixels
    int32_t height = 0;              // pixels
    uint16_t bitsPerPixel = 0;       // 24 (blue, green, red) or 32 (blue, green, red, unused)
    size_t rowStride = 0;            // bytes from one row to the next, a multiple of 4
    const uint8_t* pixels = nullptr; // first byte of the bottom row
};

// Checks header size, planes, depth, compression and that every row lies inside `dib`.
// Returns nothing, with a "bitmap: ..." line on standard error, when anything is off.
std::optional<DibView> parseDib(std::span<const uint8_t> dib);

// The picture as tightly packed red-green-blue bytes, top row first (the order a toolkit
// image wants); the fourth byte of 32-bit pixels is dropped.
std::vector<uint8_t> dibToRgbTopDown(const DibView& dib);

// The table the build generates (one entry per embedded bitmap, ascending ids).
struct EmbeddedBitmap {
    uint16_t id;
    const uint8_t* begin;
    const uint8_t* end;
};
extern const EmbeddedBitmap kEmbeddedBitmaps[];
extern const size_t kEmbeddedBitmapCount;
