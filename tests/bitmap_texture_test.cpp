/*
 * Exercises the bitmap path from raw DIB bytes to GL textures. makeDib builds a small packed DIB
 * with a 40-byte header and known pixel values, and put16/put32 patch its header so parseDib can
 * be shown both reading and refusing it, and dibToRgbTopDown shown turning it into top-down RGB.
 * The embedded pictures are checked against kTable for size and depth, and some of them for
 * content. The BitmapTexture fixture needs a GL test context, deletes every name its load helpers
 * made, and reads levels back with texels. Those readbacks are compared with the DIB, with the
 * mipmap levels built on the processor, and with the size and ink queries.
 */
#include "assets/bitmap_resources.h"
#include "assets/bitmap_texture.h"

#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/gl_test_context.h"

namespace {

// ---- A small DIB to take apart -----------------------------------------------------------

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    // Little-endian, low byte first, the order DIB header fields are stored in; the vector must
    // already be long enough, since operator[] does not grow it.
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// A packed DIB of width x height pixels whose pixel i (bottom row first) has blue i,
// green 100 + i, red 200 + i and, at 32 bits, fourth byte 50 + i.
std::vector<uint8_t> makeDib(int width, int height, int bits) {
    // Rows are padded to a multiple of four bytes. For example, width 3 at 24 bits gives 9 bytes,
    // (9 + 3) & ~3 = 12; width 2 gives 6, rounded up to 8; width 3 at 32 bits is already 12.
    const size_t stride = (size_t(width) * bits / 8 + 3) & ~size_t(3);
    // Filling with 0xEE means any padding byte that leaks into a texture or an RGB row shows up as
    // a wrong value instead of a plausible zero.
    std::vector<uint8_t> b(40 + stride * height, 0xEE); // 0xEE marks the row padding
    // Info header fields by offset: size 40, width, height (positive, so the rows are bottom-up),
    // planes, bits, compression 0, image bytes, two resolution fields, colours used (the colour
    // table length parseDib skips) and colours important.
    put32(b, 0, 40);
    put32(b, 4, uint32_t(width));
    put32(b, 8, uint32_t(height));
    put16(b, 12, 1);
    put16(b, 14, uint16_t(bits));
    put32(b, 16, 0);
    put32(b, 20, uint32_t(stride * height));
    put32(b, 24, 2835);
    put32(b, 28, 2835);
    put32(b, 32, 0);
    put32(b, 36, 0);
    // i runs on across rows, so each pixel has its own values; in a 3 x 2 picture, pixel (1, 1) is
    // i = 4, with blue 4, green 104 and red 204. The bytes wrap past 255, so red repeats after 56
    // pixels.
    int i = 0;
    for (int y = 0; y < height; ++y) {
        uint8_t* p = b.data() + 40 + y * stride;
        for (int x = 0; x < width; ++x, ++i) {
            *p++ = uint8_t(i);
            *p++ = uint8_t(100 + i);
            *p++ = uint8_t(200 + i);
            if (bits == 32)
                *p++ = uint8_t(50 + i);
        }
    }
    return b;
}

// The expected stride is 12 at both depths: 9 bytes padded at 24 bits, exactly 12 at 32. pixels
// must point into dib itself, so a DibView borrows the caller's buffer and is only good while that
// buffer lives.
TEST(ParseDib, ReadsAValidBottomUpBitmap) {
    const std::vector<uint8_t> dib = makeDib(3, 2, 24);
    const std::optional<DibView> view = parseDib(dib);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->width, 3);
    EXPECT_EQ(view->height, 2);
    EXPECT_EQ(view->bitsPerPixel, 24);
    EXPECT_EQ(view->rowStride, 12u); // 9 bytes of pixels padded to 12
    EXPECT_EQ(view->pixels, dib.data() + 40);

    const std::optional<DibView> deep = parseDib(makeDib(3, 2, 32));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->rowStride, 12u);
}

// Colours used = 2, and each table entry takes four bytes, so 8 bytes go in after the header and
// the pixels start at 40 + 8 = 48. Byte 2 there is red in BGR order.
TEST(ParseDib, SkipsAColourTable) {
    std::vector<uint8_t> dib = makeDib(2, 2, 24);
    put32(dib, 32, 2); // two table entries before the pixels
    dib.insert(dib.begin() + 40, 8, 0);
    const std::optional<DibView> view = parseDib(dib);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->pixels, dib.data() + 48);
    EXPECT_EQ(view->pixels[2], 200); // red of the first pixel
}

// A named way to spoil the valid 3 x 2, 24-bit DIB that WithAMessage starts from.
struct Malformed {
    const char* what;
    void (*spoil)(std::vector<uint8_t>&);
};

class ParseDibRefuses : public ::testing::TestWithParam<Malformed> {};

// Each spoiled header must give nullopt and a message on standard error; rfind(..., 0) == 0 is the
// prefix test for "bitmap: ".
TEST_P(ParseDibRefuses, WithAMessage) {
    std::vector<uint8_t> dib = makeDib(3, 2, 24);
    GetParam().spoil(dib);
    testing::internal::CaptureStderr();
    const std::optional<DibView> view = parseDib(dib);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(view);
    EXPECT_EQ(message.rfind("bitmap: ", 0), 0u) << message;
}

// Note "last byte missing": the byte dropped is padding of the top row (9 of its 12 bytes hold
// pixels), so parseDib requires the whole last stride. "colour table too long" asks for 0x40000000
// four-byte entries, 2^32 bytes in all.
INSTANTIATE_TEST_SUITE_P(
    Headers, ParseDibRefuses,
    ::testing::Values(
        Malformed{"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        Malformed{"cut inside the header", [](std::vector<uint8_t>& b) { b.resize(39); }},
        Malformed{"core header size", [](std::vector<uint8_t>& b) { put32(b, 0, 12); }},
        Malformed{"v5 header size", [](std::vector<uint8_t>& b) { put32(b, 0, 124); }},
        Malformed{"zero width", [](std::vector<uint8_t>& b) { put32(b, 4, 0); }},
        Malformed{"negative width", [](std::vector<uint8_t>& b) { put32(b, 4, uint32_t(-3)); }},
        Malformed{"top-down rows", [](std::vector<uint8_t>& b) { put32(b, 8, uint32_t(-2)); }},
        Malformed{"one row more than the data", [](std::vector<uint8_t>& b) { put32(b, 8, 3); }},
        Malformed{"huge height", [](std::vector<uint8_t>& b) { put32(b, 8, 0x7FFFFFFF); }},
        Malformed{"wider than the rows", [](std::vector<uint8_t>& b) { put32(b, 4, 5); }},
        Malformed{"last byte missing", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        Malformed{"8 bits per pixel", [](std::vector<uint8_t>& b) { put16(b, 14, 8); }},
        Malformed{"two planes", [](std::vector<uint8_t>& b) { put16(b, 12, 2); }},
        Malformed{"bit fields", [](std::vector<uint8_t>& b) { put32(b, 16, 3); }},
        Malformed{"colour table past the end", [](std::vector<uint8_t>& b) { put32(b, 32, 200); }},
        Malformed{"colour table too long",
                  [](std::vector<uint8_t>& b) { put32(b, 32, 0x40000000); }}),
    [](const auto& info) {
        // gtest names may hold only letters, digits and underscores, so "top-down rows" becomes
        // "top_down_rows".
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// At both depths the output has three bytes a pixel, no padding, and no fourth byte. It starts
// with the DIB's top row (y = 1: pixels 3, 4, 5), each pixel swapped from BGR to RGB, so pixel 3
// gives 203, 103, 3.
TEST(DibToRgb, TurnsBottomUpBgrIntoTopDownRgb) {
    for (int bits : {24, 32}) {
        const std::vector<uint8_t> dib = makeDib(3, 2, bits);
        const std::vector<uint8_t> rgb = dibToRgbTopDown(*parseDib(dib));
        // Top row first: pixels 3, 4, 5 of the bottom-up numbering, then 0, 1, 2.
        const std::vector<uint8_t> expected = {203, 103, 3, 204, 104, 4, 205, 105, 5,
                                               200, 100, 0, 201, 101, 1, 202, 102, 2};
        EXPECT_EQ(rgb, expected) << bits << " bits";
    }
}

// ---- The embedded pictures -----------------------------------------------------------------

struct TableRow {
    uint16_t id;
    int width, height, bits;
};
// All 32 embedded ids. 181 is the only 32-bit picture, and 169 (508 x 98) is the only one whose
// sides are not powers of two; the level test below relies on both facts.
const TableRow kTable[] = {
    {101, 256, 256, 24}, {106, 256, 256, 24},  {114, 128, 128, 24}, {121, 512, 512, 24},
    {122, 256, 256, 24}, {123, 128, 128, 24},  {124, 128, 128, 24}, {127, 256, 256, 24},
    {131, 128, 128, 24}, {133, 1024, 256, 24}, {135, 256, 256, 24}, {138, 128, 128, 24},
    {139, 128, 128, 24}, {140, 128, 128, 24},  {143, 128, 128, 24}, {144, 512, 512, 24},
    {146, 128, 128, 24}, {151, 128, 128, 24},  {152, 512, 512, 24}, {155, 512, 512, 24},
    {160, 512, 512, 24}, {169, 508, 98, 24},   {181, 512, 512, 32}, {182, 512, 512, 24},
    {194, 512, 512, 24}, {195, 512, 512, 24},  {196, 512, 512, 24}, {198, 512, 512, 24},
    {199, 512, 512, 24}, {200, 512, 512, 24},  {201, 512, 512, 24}, {202, 256, 256, 24},
};

// The count check means a new resource needs a new row here before this test passes; the last
// check shows each resource holds no bytes after its rows.
TEST(BitmapResources, EveryIdHasItsSizeAndDepth) {
    EXPECT_EQ(kEmbeddedBitmapCount, std::size(kTable));
    for (const TableRow& row : kTable) {
        const std::span<const uint8_t> dib = findBitmapResource(row.id);
        const std::optional<DibView> view = parseDib(dib);
        ASSERT_TRUE(view) << row.id;
        EXPECT_EQ(view->width, row.width) << row.id;
        EXPECT_EQ(view->height, row.height) << row.id;
        EXPECT_EQ(view->bitsPerPixel, row.bits) << row.id;
        // Nothing but header and rows: the pixels end where the resource ends.
        EXPECT_EQ(view->pixels + view->rowStride * view->height, dib.data() + dib.size()) << row.id;
    }
}

// Ids next to real ones, and both ends of the uint16_t range, find nothing.
TEST(BitmapResources, UnknownIdsAreEmpty) {
    for (uint16_t id : {0, 1, 100, 102, 149, 170, 203, 65535})
        EXPECT_TRUE(findBitmapResource(id).empty()) << id;
}

// Byte c (0 blue, 1 green, 2 red) of pixel (x, y), y counted from the bottom.
uint8_t channel(const DibView& v, int x, int y, int c) {
    return v.pixels[size_t(y) * v.rowStride + size_t(x) * (v.bitsPerPixel / 8) + c];
}

// In picture 181 the three colour bytes must agree everywhere, and the largest grey must lie
// between 140 and 150. The fourth byte must be zero in more than 35% and less than 50% of the
// pixels.
TEST(BitmapResources, GreyBandIsGreyWithAGrainyFourthByte) {
    const DibView v = *parseDib(findBitmapResource(181));
    size_t zeros = 0, maxGrey = 0;
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x) {
            const uint8_t b = channel(v, x, y, 0);
            ASSERT_EQ(channel(v, x, y, 1), b);
            ASSERT_EQ(channel(v, x, y, 2), b);
            maxGrey = std::max<size_t>(maxGrey, b);
            zeros += channel(v, x, y, 3) == 0;
        }
    EXPECT_LE(maxGrey, 150u);
    EXPECT_GE(maxGrey, 140u);
    const double zeroShare = double(zeros) / (v.width * v.height);
    EXPECT_GT(zeroShare, 0.35);
    EXPECT_LT(zeroShare, 0.5);
    // A band: bright across the middle, black at top and bottom.
    EXPECT_GT(channel(v, 256, 256, 0), 140);
    EXPECT_EQ(channel(v, 256, 0, 0), 0);
    EXPECT_EQ(channel(v, 256, 511, 0), 0);
}

// Mean absolute difference between columns a and b (across) or rows a and b of a picture.
double seamStep(const DibView& v, bool across, int a, int b) {
    double sum = 0;
    const int n = across ? v.height : v.width;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            sum += across ? std::abs(channel(v, a, i, c) - channel(v, b, i, c))
                          : std::abs(channel(v, i, a, c) - channel(v, i, b, c));
    return sum / (3.0 * n);
}

// The wrap counts as a seam only above twice the larger of the two neighbouring steps plus one, so
// beside = 3 allows up to 7. The +1 lets very smooth pictures, whose steps are near zero, pass.
TEST(BitmapResources, TileableTexturesHaveNoSeam) {
    for (uint16_t id : {101, 106, 114, 122, 123, 127, 131, 135, 138, 140, 143, 146, 195}) {
        const DibView v = *parseDib(findBitmapResource(id));
        // A seam is a jump: the step across the wrap stands out from the steps beside it.
        for (const bool across : {true, false}) {
            const int n = across ? v.width : v.height;
            const double seam = seamStep(v, across, n - 1, 0);
            const double beside =
                std::max(seamStep(v, across, n - 2, n - 1), seamStep(v, across, 0, 1));
            EXPECT_LE(seam, 2 * beside + 1) << id << (across ? " across" : " down");
        }
    }
}

// One index walks both the rows and the columns, so this check assumes square pictures, which
// these four ids are in kTable.
TEST(BitmapResources, GlowsAndDotsAreBlackAtTheBorder) {
    for (uint16_t id : {121, 124, 144, 194}) {
        const DibView v = *parseDib(findBitmapResource(id));
        for (int i = 0; i < v.width; ++i)
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(channel(v, i, 0, c), 0) << id;
                ASSERT_EQ(channel(v, i, v.height - 1, c), 0) << id;
                ASSERT_EQ(channel(v, 0, i, c), 0) << id;
                ASSERT_EQ(channel(v, v.width - 1, i, c), 0) << id;
            }
    }
}

// ---- Textures ----------------------------------------------------------------------------

class BitmapTexture : public ::testing::Test {
  protected:
    // An ASSERT in SetUp stops the test before its body runs when no context can be made.
    void SetUp() override { ASSERT_TRUE(ensureGlTestContext(128, 128)); }
    // Only names recorded by load and loadBytes are deleted here; tests that call loadDibTexture
    // directly release their own textures.
    void TearDown() override {
        for (GLuint name : made_)
            glDeleteTextures(1, &name);
    }
    // A zero name means the load failed, and it is not recorded, so TearDown never deletes name 0.
    GLuint load(uint16_t id) {
        const GLuint name = loadBitmapTexture(id);
        if (name)
            made_.push_back(name);
        return name;
    }
    GLuint loadBytes(const std::vector<uint8_t>& dib) {
        const GLuint name = loadDibTexture(dib);
        if (name)
            made_.push_back(name);
        return name;
    }
    // Level `level` of the bound texture as RGBA bytes, bottom row first.
    static std::vector<uint8_t> texels(GLuint name, int level = 0) {
        glBindTexture(GL_TEXTURE_2D, name);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        std::vector<uint8_t> out(size_t(w) * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

  private:
    std::vector<GLuint> made_;
};

// If a failed load had generated a name, the second glGenTextures would not return before + 1.
TEST_F(BitmapTexture, MissingIdGivesZero) {
    GLuint before = 0;
    glGenTextures(1, &before);
    EXPECT_EQ(load(999), 0u);
    EXPECT_EQ(load(0), 0u);
    // No texture name is used up by a failed load.
    GLuint after = 0;
    glGenTextures(1, &after);
    EXPECT_EQ(after, before + 1);
    glDeleteTextures(1, &before);
    glDeleteTextures(1, &after);
}

// Two loads of one id give two separate textures with equal level-0 texels and leave no GL error.
TEST_F(BitmapTexture, SameIdTwiceGivesTwoNamesWithTheSamePixels) {
    const GLuint a = load(123), b = load(123);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(texels(a), texels(b));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The unpack alignment is set to 1 first, so reading 4 afterwards shows that the loader sets it
// itself. The load leaves its texture bound with mipmapped linear filtering and repeat wrapping on
// both axes.
TEST_F(BitmapTexture, LeavesTheTextureBoundWithItsFiltersAndAlignmentFour) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLuint name = load(124);
    GLint bound = 0, alignment = 0, minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    EXPECT_EQ(GLuint(bound), name);
    EXPECT_EQ(alignment, 4);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(magFilter, GL_LINEAR);
    EXPECT_EQ(wrapS, GL_REPEAT);
    EXPECT_EQ(wrapT, GL_REPEAT);
}

// 128 halves down to 1 over levels 0 to 7; level 8 does not exist, so its width reads as 0.
TEST_F(BitmapTexture, A128PictureHasEightMipmapLevels) {
    load(114);
    for (int level = 0; level < 8; ++level) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        EXPECT_EQ(w, 128 >> level) << level;
        EXPECT_EQ(h, 128 >> level) << level;
    }
    GLint beyond = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 8, GL_TEXTURE_WIDTH, &beyond);
    EXPECT_EQ(beyond, 0);
}

// Texel row y is DIB row y, both counted from the bottom, so the upload does not flip rows the way
// dibToRgbTopDown does. Only the channel order changes, and alpha is always 255.
TEST_F(BitmapTexture, LowerLeftTexelIsTheFirstPixelOfTheBottomRow) {
    for (uint16_t id : {114, 127, 181, 201}) {
        const DibView v = *parseDib(findBitmapResource(id));
        const std::vector<uint8_t> t = texels(load(id));
        ASSERT_EQ(t.size(), size_t(v.width) * v.height * 4) << id;
        // Lower-left, and the upper-right corner as the last pixel of the top row.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{v.width - 1, v.height - 1},
                                   std::pair{v.width / 3, v.height / 2}}) {
            const uint8_t* texel = &t[(size_t(y) * v.width + x) * 4];
            EXPECT_EQ(texel[0], channel(v, x, y, 2)) << id << " at " << x << "," << y;
            EXPECT_EQ(texel[1], channel(v, x, y, 1)) << id << " at " << x << "," << y;
            EXPECT_EQ(texel[2], channel(v, x, y, 0)) << id << " at " << x << "," << y;
            EXPECT_EQ(texel[3], 255) << id << " at " << x << "," << y;
        }
    }
}

// The expected bytes are pixels 0 to 3 in RGBA. Neither the 0xEE padding at 24 bits nor the 50 + i
// fourth bytes at 32 bits may show up.
TEST_F(BitmapTexture, PaddedRowsAndFourBytePixelsUploadExactly) {
    // 2 x 2 pixels: 6 bytes a row padded to 8 at 24 bits; the fourth byte is not alpha.
    for (int bits : {24, 32}) {
        const std::vector<uint8_t> t = texels(loadBytes(makeDib(2, 2, bits)));
        const std::vector<uint8_t> expected = {200, 100, 0, 255, 201, 101, 1, 255,
                                               202, 102, 2, 255, 203, 103, 3, 255};
        EXPECT_EQ(t, expected) << bits << " bits";
    }
}

// Identity matrices let drawViewportQuad fill the viewport, and GL_REPLACE makes each fragment the
// texel itself. Modulate mode and disabled texturing are restored before the readback. The
// tolerance of 1 allows for rounding at texel centres.
TEST_F(BitmapTexture, DrawnPictureShowsItsLowerLeftCornerAtTheLowerLeft) {
    // A 128 x 128 picture drawn 1:1 over a 128 x 128 viewport samples texel centres.
    const GLuint name = load(140);
    const DibView v = *parseDib(findBitmapResource(140));
    glViewport(0, 0, 128, 128);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    drawViewportQuad();
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const std::vector<uint8_t> screen = readPixelsRgba(0, 0, 128, 128);
    for (const auto& [x, y] :
         {std::pair{0, 0}, std::pair{127, 0}, std::pair{0, 127}, std::pair{64, 40}}) {
        const uint8_t* p = &screen[(size_t(y) * 128 + x) * 4];
        EXPECT_NEAR(p[0], channel(v, x, y, 2), 1) << x << "," << y;
        EXPECT_NEAR(p[1], channel(v, x, y, 1), 1) << x << "," << y;
        EXPECT_NEAR(p[2], channel(v, x, y, 0), 1) << x << "," << y;
    }
}

// The levels made on the processor are what the GL holds after GLU built them, byte for byte:
// every embedded picture, and small ones whose sides reach 1 at different levels. (Not 2 or 4
// texels wide and over 2 high: GLU hands its tight level 1 of those to the GL with the
// picture's row alignment of 4, so the GL holds shifted texels there.)
TEST_F(BitmapTexture, LevelsMadeOnTheProcessorAreTheGlsByteForByte) {
    // Each case is either an embedded picture copied out of its resource or a made-up DIB, named
    // for SCOPED_TRACE.
    struct Case {
        std::string what;
        std::vector<uint8_t> dib;
    };
    std::vector<Case> cases;
    for (const TableRow& row : kTable) {
        const std::span<const uint8_t> dib = findBitmapResource(row.id);
        cases.push_back({"picture " + std::to_string(row.id), {dib.begin(), dib.end()}});
    }
    for (const auto& [w, h, bits] :
         {std::tuple{1, 1, 24}, std::tuple{2, 2, 24}, std::tuple{4, 2, 32}, std::tuple{8, 2, 24},
          std::tuple{8, 8, 32}, std::tuple{16, 4, 24}, std::tuple{8, 32, 32}})
        cases.push_back({std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bits),
                         makeDib(w, h, bits)});
    // Counts only the cases actually compared with the GL, so a case skipped by mistake changes
    // the total checked below.
    int compared = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<DibView> view = parseDib(c.dib);
        ASSERT_TRUE(view);
        const std::vector<TextureLevel> levels = dibTextureLevels(c.dib);
        const auto powerOfTwo = [](int n) { return (n & (n - 1)) == 0; };
        // Sides that are not powers of two produce no processor levels at all, because GLU
        // rescales them before building mipmaps.
        if (!powerOfTwo(view->width) || !powerOfTwo(view->height)) {
            EXPECT_TRUE(levels.empty()); // GLU rescales these first
            continue;
        }
        const GLuint name = loadBytes(c.dib);
        ASSERT_NE(name, 0u);
        // One level plus one per halving of the longer side. For 1024 x 256 that is 11 levels; the
        // 256 side reaches 1 at level 8 and stays 1 through level 10, as the max(..., 1) checks
        // expect.
        int expectedLevels = 1;
        for (int n = std::max(view->width, view->height); n > 1; n /= 2)
            ++expectedLevels;
        ASSERT_EQ(levels.size(), size_t(expectedLevels));
        for (int level = 0; level < expectedLevels; ++level) {
            const TextureLevel& l = levels[size_t(level)];
            EXPECT_EQ(l.width, std::max(view->width >> level, 1)) << level;
            EXPECT_EQ(l.height, std::max(view->height >> level, 1)) << level;
            // Comparing inside EXPECT_TRUE keeps a failure from printing two whole texel vectors.
            EXPECT_TRUE(l.rgba == texels(name, level)) << "level " << level;
        }
        ++compared;
    }
    // 32 pictures minus 508 x 98 leave 31, plus the 7 made-up sizes.
    EXPECT_EQ(compared, 31 + 7); // all but the 508 x 98 picture
    // 124 is 128 x 128, so 8 levels; an unknown id gives none.
    EXPECT_EQ(bitmapTextureLevels(124).size(), 8u);
    EXPECT_TRUE(bitmapTextureLevels(999).empty());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// lying declares 64 rows but holds data for 4, and truncated stops at 30 bytes, inside the 40-byte
// header. Both must give name 0, print a "bitmap: " message and leave no GL error.
TEST_F(BitmapTexture, MalformedBitmapIsRefusedWithZero) {
    std::vector<uint8_t> lying = makeDib(4, 4, 24);
    put32(lying, 8, 64); // claims 64 rows, holds 4
    std::vector<uint8_t> truncated = makeDib(4, 4, 24);
    truncated.resize(30);
    for (const std::vector<uint8_t>* dib : {&lying, &truncated}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(loadBytes(*dib), 0u);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("bitmap: "), std::string::npos);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace

// The size the screen quads weigh against the viewport: the GL's level 0 for power-of-two
// pictures, unknown for pictures GLU rescales and once the texture is released.
TEST_F(BitmapTexture, KnowsTheSizeOfPowerOfTwoPicturesUntilReleased) {
    // Level-0 size is known only when both sides are powers of two, and it then matches what the
    // GL reports. The name is copied before releaseTextures and queried afterwards, and name 0 is
    // never known.
    for (const auto& [width, height] :
         {std::pair{512, 512}, std::pair{128, 128}, std::pair{8, 2}, std::pair{3, 2}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        GLuint name = loadDibTexture(makeDib(width, height, 24));
        ASSERT_NE(name, 0u);
        int32_t w = 0, h = 0;
        const bool known = bitmapTextureSize(name, &w, &h);
        const bool powerOfTwo = (width & (width - 1)) == 0 && (height & (height - 1)) == 0;
        EXPECT_EQ(known, powerOfTwo);
        if (known) {
            GLint glWidth = 0, glHeight = 0;
            glBindTexture(GL_TEXTURE_2D, name);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &glWidth);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &glHeight);
            EXPECT_EQ(w, glWidth);
            EXPECT_EQ(h, glHeight);
        }
        const GLuint released = name;
        releaseTextures({&name});
        EXPECT_FALSE(bitmapTextureSize(released, &w, &h));
    }
    int32_t w = 0, h = 0;
    EXPECT_FALSE(bitmapTextureSize(0, &w, &h));
}

// Where a screen quad may leave a picture out: the box of level 0's texels that are not
// black, as the GL holds them (bottom row first), whatever the row padding and fourth bytes
// hold; empty for a black picture; unknown where the size is.
TEST_F(BitmapTexture, KnowsWhereAPictureHasInk) {
    struct Case {
        const char* what;
        int width, height, bits;
        std::vector<std::pair<int, int>> lit; // (x, y), bottom row first; one channel each
    };
    const Case cases[] = {
        {"black", 8, 4, 24, {}},
        {"black, four bytes a pixel", 8, 4, 32, {}},
        {"one texel", 8, 4, 24, {{5, 2}}},
        {"two corners", 16, 8, 24, {{1, 6}, {14, 0}}},
        {"edge to edge", 4, 4, 32, {{0, 0}, {3, 3}}},
        {"padded rows", 2, 8, 24, {{1, 3}}},
        {"not a power of two", 6, 4, 24, {{2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the three colour bytes of each pixel are zeroed; the fourth bytes and the 0xEE
        // padding keep their values, so the ink box must ignore both.
        std::vector<uint8_t> dib = makeDib(c.width, c.height, c.bits);
        const size_t bytes = size_t(c.bits / 8),
                     stride = (size_t(c.width) * bytes + 3) & ~size_t(3);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) // colour black; the fourth byte keeps its value
                std::memset(&dib[40 + size_t(y) * stride + size_t(x) * bytes], 0, 3);
        // Each lit texel gets a 1 in one channel, taken in turn as blue, green, red, so every
        // channel alone must count as ink.
        int channel = 0;
        for (const auto& [x, y] : c.lit)
            dib[40 + size_t(y) * stride + size_t(x) * bytes + size_t(channel++ % 3)] = 1;
        GLuint name = loadDibTexture(dib);
        ASSERT_NE(name, 0u);
        const GLuint made = name;
        TextureInk ink;
        const bool powerOfTwo = (c.width & (c.width - 1)) == 0 && (c.height & (c.height - 1)) == 0;
        // As with the size, the ink is known only for power-of-two pictures; the other case is
        // released straight away.
        EXPECT_EQ(bitmapTextureInk(name, &ink), powerOfTwo);
        if (!powerOfTwo) {
            releaseTextures({&name});
            continue;
        }
        // The box from the GL's own texels.
        const std::vector<uint8_t> t = texels(name);
        // The box starts inverted (x0 = width, x1 = 0) and is half-open, and each lit texel widens
        // it to [x, x + 1). For "two corners", (1, 6) and (14, 0) give x0 1, y0 0, x1 15, y1 7.
        TextureInk expected{c.width, c.height, 0, 0};
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint8_t* texel = &t[(size_t(y) * c.width + x) * 4];
                if (texel[0] == 0 && texel[1] == 0 && texel[2] == 0)
                    continue;
                expected = {std::min(expected.x0, x), std::min(expected.y0, y),
                            std::max(expected.x1, x + 1), std::max(expected.y1, y + 1)};
            }
        // An all-black picture must report an empty box, not a box of zero texels somewhere in it.
        EXPECT_EQ(ink.empty(), c.lit.empty());
        if (!c.lit.empty()) {
            EXPECT_EQ(std::tuple(ink.x0, ink.y0, ink.x1, ink.y1),
                      std::tuple(expected.x0, expected.y0, expected.x1, expected.y1));
        }
        releaseTextures({&name});
        // Once the texture is released the query fails for its old name, just as it does for name
        // 0.
        EXPECT_FALSE(bitmapTextureInk(made, &ink));
    }
    TextureInk ink;
    EXPECT_FALSE(bitmapTextureInk(0, &ink));
}
