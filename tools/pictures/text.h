// Anti-aliased text from the DejaVu fonts through FreeType, as coverage masks that the
// pictures place, glow and colour.
#pragma once

#include "canvas.h"

#include <memory>
#include <string>
#include <string_view>

struct FontFace;

class Font {
  public:
    // `file` is a DejaVu file name, looked up in the system's DejaVu directory.
    explicit Font(const std::string& file);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    bool ok() const { return face_ != nullptr; }

    // Coverage mask of `text` with letters `pixelHeight` pixels from baseline to cap
    // height, widened by `xScale` (below 1 condenses: pictures stretched 4:3 on screen are
    // drawn narrow so their letters look right there) and spaced by `tracking` pixels.
    Grey render(std::string_view text, float pixelHeight, float xScale = 1,
                float tracking = 0) const;

  private:
    FontFace* face_ = nullptr;
};

// Adds `mask` times `gain` into `dst` centred at (cx, cy) pixels, clipped.
void placeCentred(Grey& dst, const Grey& mask, float cx, float cy, float gain = 1);

// Letters plus a soft halo: the mask, a tight glow and a wide one.
Grey withGlow(const Grey& mask, float tightSigma, float tightGain, float wideSigma, float wideGain);
