/*
 * Renders text into Grey masks with FreeType and adds masks into larger Grey pictures. One
 * FreeType library handle is started on first use and shared. Each Font opens one face from the
 * DejaVu directory and closes it when destroyed. render lays glyphs along a pen line with kerning
 * and tracking, renders each one unhinted with the squeeze and a subpixel shift, then copies all
 * of them into one box around the ink, with a margin for glows.
 */
#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";
FT_Library library() {
    // The lambda runs once. If FreeType fails to start, the handle stays null and every Font then
    // skips opening its face.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0)
            std::fprintf(stderr, "pictures: FreeType did not start\n");
        return l;
    }();
    return lib;
}
} // namespace

struct FontFace {
    FT_Face face = nullptr;
};

// On any failure face_ is not set here, so render returns a 1x1 mask.
Font::Font(const std::string& file) {
    FT_Library lib = library();
    if (!lib)
        return;
    FT_Face face = nullptr;
    const std::string path = kFontDir + file;
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "pictures: cannot open font %s (install fonts-dejavu-core)\n",
                     path.c_str());
        return;
    }
    face_ = new FontFace{face};
}

Font::~Font() {
    if (face_) {
        FT_Done_Face(face_->face);
        delete face_;
    }
}

Grey Font::render(std::string_view text, float pixelHeight, float xScale, float tracking) const {
    if (!face_)
        return Grey(1, 1);
    FT_Face face = face_->face;
    // Size so that a capital's height (about 0.73 em in DejaVu) is `pixelHeight`.
    const float emPixels = pixelHeight / 0.729f;
    // At 72 dpi a point is one pixel. Example: pixelHeight 64 gives 87.8 px per em, or 5619 in
    // 26.6 units.
    FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(emPixels * 64)), 72, 72);
    // A 16.16 fixed-point matrix that scales x only: xScale 0.75 becomes 49152.
    FT_Matrix squeeze{FT_Fixed(std::lround(xScale * 65536)), 0, 0, 0x10000};

    struct Glyph {
        Grey mask;
        int left, top;
        float penX;
    };
    std::vector<Glyph> glyphs;
    float pen = 0;
    FT_UInt previous = 0;
    for (unsigned char c : text) {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        // Kerning applies only between two glyphs the face has.
        if (previous && index) {
            FT_Vector kern;
            FT_Get_Kerning(face, previous, index, FT_KERNING_UNFITTED, &kern);
            pen += kern.x / 64.0f * xScale;
        }
        const float whole = std::floor(pen);
        // The whole pixel goes to penX and the fraction becomes a shift in 1/64 px. Pen 10.3 gives
        // whole 10 and shift 19, so glyphs land between pixels and spacing stays even.
        FT_Vector shift{FT_Pos(std::lround((pen - whole) * 64)), 0};
        FT_Set_Transform(face, &squeeze, &shift);
        // A glyph that fails to load is skipped without moving the pen.
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
            continue;
        const FT_Bitmap& bm = face->glyph->bitmap;
        Glyph g{Grey(int(bm.width), int(bm.rows)), face->glyph->bitmap_left,
                face->glyph->bitmap_top, whole};
        for (unsigned y = 0; y < bm.rows; ++y)
            for (unsigned x = 0; x < bm.width; ++x)
                g.mask.at(int(x), int(y)) = bm.buffer[y * bm.pitch + x] / 255.0f;
        glyphs.push_back(std::move(g));
        pen += face->glyph->advance.x / 64.0f + tracking;
        previous = index;
    }
    // The fonts are shared statics, so the transform is reset rather than left on the face.
    FT_Set_Transform(face, nullptr, nullptr);

    // Tight box around the ink, with a margin the glows can spread into.
    int minX = 1 << 30, maxX = -(1 << 30), minY = 1 << 30, maxY = -(1 << 30);
    for (const Glyph& g : glyphs) {
        if (g.mask.width == 0)
            continue;
        minX = std::min(minX, int(g.penX) + g.left);
        maxX = std::max(maxX, int(g.penX) + g.left + g.mask.width);
        minY = std::min(minY, -g.top);
        maxY = std::max(maxY, -g.top + g.mask.height);
    }
    if (minX > maxX)
        return Grey(1, 1);
    // The margin grows with the letter size and leaves room for glows.
    const int margin = int(pixelHeight) + 8;
    Grey out(maxX - minX + 2 * margin, maxY - minY + 2 * margin);
    for (const Glyph& g : glyphs) {
        const int ox = int(g.penX) + g.left - minX + margin, oy = -g.top - minY + margin;
        for (int y = 0; y < g.mask.height; ++y)
            for (int x = 0; x < g.mask.width; ++x) {
                float& d = out.at(ox + x, oy + y);
                // The min caps overlapping glyph edges at 1.
                d = std::min(1.0f, d + g.mask.at(x, y));
            }
    }
    return out;
}

void placeCentred(Grey& dst, const Grey& mask, float cx, float cy, float gain) {
    // The offset is rounded to whole pixels. Mask pixels outside dst are dropped, and the rest are
    // added with gain.
    const int ox = int(std::lround(cx - mask.width / 2.0f));
    const int oy = int(std::lround(cy - mask.height / 2.0f));
    for (int y = 0; y < mask.height; ++y) {
        const int ty = oy + y;
        if (ty < 0 || ty >= dst.height)
            continue;
        for (int x = 0; x < mask.width; ++x) {
            const int tx = ox + x;
            if (tx >= 0 && tx < dst.width)
                dst.at(tx, ty) += gain * mask.at(x, y);
        }
    }
}

Grey withGlow(const Grey& mask, float tightSigma, float tightGain, float wideSigma,
              float wideGain) {
    // The same sums as glowingLetters, but the result stays grey.
    const Grey tight = blur(mask, tightSigma, Edge::zero);
    const Grey wide = blur(mask, wideSigma, Edge::zero);
    Grey out = mask;
    for (size_t i = 0; i < out.v.size(); ++i)
        out.v[i] = mask.v[i] + tightGain * tight.v[i] + wideGain * wide.v[i];
    return out;
}
