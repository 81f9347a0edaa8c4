// The info line's font: printable ASCII (32 to 126) in DejaVu Sans Mono, rasterised at
// build time into one coverage atlas of fixed cells (tools/info_font), row 0 at the top.
#pragma once

#include <cstdint>

constexpr int kInfoFontCellWidth = 8;   // pixels, also the advance
constexpr int kInfoFontCellHeight = 16; // pixels, line to line
constexpr int kInfoFontBaseline = 12;   // pixels from a cell's top to the baseline
constexpr int kInfoFontFirstChar = 32;
constexpr int kInfoFontCharCount = 95;
constexpr int kInfoFontColumns = 16;
constexpr int kInfoFontAtlasWidth = kInfoFontColumns * kInfoFontCellWidth;
constexpr int kInfoFontAtlasHeight =
    (kInfoFontCharCount + kInfoFontColumns - 1) / kInfoFontColumns * kInfoFontCellHeight;

// Coverage 0 to 255, kInfoFontAtlasWidth x kInfoFontAtlasHeight, top row first.
extern const uint8_t kInfoFontAtlas[kInfoFontAtlasWidth * kInfoFontAtlasHeight];
