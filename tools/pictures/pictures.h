// The show's 32 pictures: id, size, depth and the function that paints each.
#pragma once

#include "canvas.h"

#include <cstdint>

struct PictureRecipe {
    uint16_t id;
    int width, height;
    int bitsPerPixel; // 24, or 32 for the one picture with a fourth byte
    Picture (*paint)();
    const char* what;     // one line for the contact sheet and the logs
    float reviewGain = 1; // brightens a dim picture on the contact sheet only
};

extern const PictureRecipe kPictures[];
extern const int kPictureCount;
