/*
 * Tests the shared drawing helpers against a GL test context and a replaceable spectrum source.
 * Beat tests install a fake spectrum, map frequencies to bins, and check that each step-clock
 * frame takes one spectrum and shares it across every beat query. Hermite and rotation tests
 * compare the returned coefficients and matrices with ones built by hand. Rendering tests run in
 * DrawingTest, which saves all attributes and resets the matrices before each test and restores
 * them and deletes kept textures after; they read pixels back to check the screen quad,
 * billboards, mesh drawers and frame set-ups.
 */
#include "assets/shared_drawing.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/gl_extensions.h"
#include "platform/step_clock.h"
#include "support/gl_test_context.h"

namespace {

// ---- Beat test ----------------------------------------------------------------------------

struct BinCase {
    // Frequency in hertz given to spectrumBinIndex, and the bin it must map to.
    float frequency;
    int bin;
};

class SpectrumBin : public ::testing::TestWithParam<BinCase> {};

TEST_P(SpectrumBin, FrequencyMapsToTheShowsBins) {
    EXPECT_EQ(spectrumBinIndex(GetParam().frequency), GetParam().bin);
}

// The cases put the first bin boundary between 43.066 and 43.1 Hz and map 0 Hz to bin 1, the same
// as 20 Hz.
INSTANTIATE_TEST_SUITE_P(ShowCallers, SpectrumBin,
                         ::testing::Values(BinCase{20.0f, 1}, BinCase{35.0f, 1}, BinCase{120.0f, 3},
                                           BinCase{0.0f, 1}, BinCase{43.066f, 1},
                                           BinCase{43.1f, 2}));

// A fake spectrum for spectrumAbove: one loud bin, the rest silent.
std::array<float, 512> fakeBins{};
// When false, fakeSpectrum reports that no spectrum is available, as when nothing is playing.
bool fakeAvailable = true;
// Copies all 512 fake bins into the caller's array and reports success; when unavailable it leaves
// the array untouched and returns false.
bool fakeSpectrum(float bins[512]) {
    if (!fakeAvailable) {
        return false;
    }
    for (int i = 0; i < 512; ++i) {
        bins[i] = fakeBins[i];
    }
    return true;
}

class BeatTest : public ::testing::Test {
  protected:
    // Each test starts silent, with a spectrum available and the fake installed as the source.
    void SetUp() override {
        fakeBins.fill(0.0f);
        fakeAvailable = true;
        setSpectrumSource(fakeSpectrum);
    }
    // Puts back the default source so later tests read the music's own spectrum.
    void TearDown() override { setSpectrumSource(nullptr); }
};

TEST_F(BeatTest, StrictlyAboveTheThreshold) {
    struct Case {
        float binValue;
        bool above;
    };
    // 0.225 itself is not above the threshold but the next float above it is, so the comparison is
    // a strict greater-than with no tolerance.
    for (const Case c : {Case{0.3f, true}, Case{0.225f, false}, Case{0.2f, false},
                         Case{std::nextafter(0.225f, 1.0f), true}}) {
        fakeBins[3] = c.binValue;
        // Without this the spectrum taken for the first case would be reused for the rest of the
        // frame, and later cases would not see their bin value.
        forgetFrameSpectrum(); // each case is a frame of its own
        EXPECT_EQ(spectrumAbove(0, 120.0f, 0.225f), c.above) << c.binValue;
    }
}

TEST_F(BeatTest, ReadsOnlyTheBinOfItsFrequency) {
    // Only bin 3 is loud: 120 Hz reads it, and 20 Hz reads bin 1, which is silent.
    fakeBins[3] = 1.0f;
    EXPECT_FALSE(spectrumAbove(0, 20.0f, 0.225f)); // bin 1
    EXPECT_TRUE(spectrumAbove(0, 120.0f, 0.225f)); // bin 3
}

TEST_F(BeatTest, NoSpectrumIsNoBeat) {
    fakeBins.fill(1.0f);
    // Every bin is loud, but a source that fails counts as silence.
    fakeAvailable = false;
    EXPECT_FALSE(spectrumAbove(0, 120.0f, 0.225f));
}

TEST_F(BeatTest, FrequencyBeyondTheSpectrumIsNoBeat) {
    fakeBins.fill(1.0f);
    // Both frequencies fall outside the 512 bins, and neither gives a beat.
    EXPECT_FALSE(spectrumAbove(0, 30000.0f, 0.225f)); // bin 697
    EXPECT_FALSE(spectrumAbove(0, -1000.0f, 0.225f));
}

// Every beat test of a frame hears the same spectrum, taken once at the frame's first test:
// the spring camera's eye and target then step on the same frames.
TEST_F(BeatTest, OneSpectrumPerFrameSharedByEveryTest) {
    // Static so that the capture-free lambda, which setSpectrumSource takes as a plain function,
    // can count its calls.
    static int taken = 0;
    taken = 0;
    setSpectrumSource([](float bins[512]) {
        ++taken;
        for (int i = 0; i < 512; ++i)
            bins[i] = fakeBins[i];
        return true;
    });
    fakeBins[3] = 1.0f;
    // The first query after this clock step takes the spectrum, so taken becomes 1.
    advanceStepClock(0.0);
    EXPECT_TRUE(spectrumAbove(0, 120.0f, 0.225f));
    fakeBins[3] = 0.0f; // the music moves on within the frame: not heard until the next one
    EXPECT_TRUE(spectrumAbove(0, 120.0f, 0.225f));
    EXPECT_FALSE(spectrumAbove(0, 20.0f, 0.225f)); // another bin of the same spectrum
    // Three queries in one frame made a single call to the source.
    EXPECT_EQ(taken, 1);
    // A new frame takes a fresh spectrum, now silent in bin 3, so both queries fail and together
    // add just one more call.
    advanceStepClock(0.02);
    EXPECT_FALSE(spectrumAbove(0, 120.0f, 0.225f));
    EXPECT_FALSE(spectrumAbove(0, 120.0f, 0.225f));
    EXPECT_EQ(taken, 2);
}

TEST(BeatTestDefault, WithoutMusicThereIsNoBeat) {
    setSpectrumSource(nullptr); // the music's own spectrum; no stream is playing in tests
    // With a threshold of -1 an all-zero spectrum would count as a beat, so false shows that no
    // spectrum was read at all.
    EXPECT_FALSE(spectrumAbove(0, 120.0f, -1.0f));
}

// ---- Hermite and rotation -----------------------------------------------------------------

Vec3 curveAt(const Vec3 c[4], float s) {
    // Evaluates c0 s^3 + c1 s^2 + c2 s + c3, the order in which the tests read
    // hermiteCoefficients' output.
    return (s * s * s) * c[0] + (s * s) * c[1] + s * c[2] + c[3];
}

TEST(HermiteCoefficients, EqualUnitTangentsGiveAStraightLine) {
    // From (0, 0, 0) to (1, 0, 0) with both tangents (1, 0, 0): the cubic and square terms vanish,
    // leaving p(s) = (s, 0, 0).
    const Vec3 in[4] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    Vec3 out[4];
    hermiteCoefficients(out, in);
    for (const Vec3& zero : {out[0], out[1]}) {
        EXPECT_EQ(zero.x, 0.0f);
        EXPECT_EQ(zero.y, 0.0f);
        EXPECT_EQ(zero.z, 0.0f);
    }
    for (float s : {0.0f, 0.25f, 0.5f, 1.0f}) {
        const Vec3 p = curveAt(out, s);
        EXPECT_FLOAT_EQ(p.x, s);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_EQ(p.z, 0.0f);
    }
}

TEST(HermiteCoefficients, CurveMeetsEndsAndTangents) {
    // The checks below read the input as start point, end point, start tangent and end tangent:
    // the curve at 1 is in[1], its slope at 1 is in[3], c2 is in[2] and c3 is in[0].
    const Vec3 in[4] = {{1, -2, 3}, {4, 5, -6}, {0.5f, 2, -1}, {-3, 1, 2}};
    Vec3 out[4];
    hermiteCoefficients(out, in);
    const Vec3 end = curveAt(out, 1.0f);
    EXPECT_FLOAT_EQ(end.x, 4.0f);
    EXPECT_FLOAT_EQ(end.y, 5.0f);
    EXPECT_FLOAT_EQ(end.z, -6.0f);
    // Derivative at 1: 3 c0 + 2 c1 + c2 = T1.
    const Vec3 t1 = 3.0f * out[0] + 2.0f * out[1] + out[2];
    EXPECT_FLOAT_EQ(t1.x, -3.0f);
    EXPECT_FLOAT_EQ(t1.y, 1.0f);
    EXPECT_FLOAT_EQ(t1.z, 2.0f);
    // Compared exactly: at s = 0 the slope is c2 and the value is c3, copied straight from the
    // inputs with no arithmetic.
    EXPECT_EQ(out[2].y, 2.0f);
    EXPECT_EQ(out[3].x, 1.0f);
}

struct RotationCase {
    const char* name;
    float a, b, c;
};

class RotationFromAngles : public ::testing::TestWithParam<RotationCase> {};

// Single-axis matrices, row order, for p' = M p.
std::array<float, 9> aboutY(float t) {
    return {std::cos(t), 0, -std::sin(t), 0, 1, 0, std::sin(t), 0, std::cos(t)};
}
std::array<float, 9> aboutX(float t) {
    return {1, 0, 0, 0, std::cos(t), std::sin(t), 0, -std::sin(t), std::cos(t)};
}
std::array<float, 9> aboutZ(float t) {
    return {std::cos(t), std::sin(t), 0, -std::sin(t), std::cos(t), 0, 0, 0, 1};
}
// Row-major 3 x 3 product l r; for example m[1] = l0 r1 + l1 r4 + l2 r7.
std::array<float, 9> product(const std::array<float, 9>& l, const std::array<float, 9>& r) {
    std::array<float, 9> m{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) {
                m[3 * i + j] += l[3 * i + k] * r[3 * k + j];
            }
        }
    }
    return m;
}

TEST_P(RotationFromAngles, IsRyRxRz) {
    const RotationCase& c = GetParam();
    float m[9];
    rotationFromAngles(m, c.a, c.b, c.c);
    // Expected result is Ry(a) Rx(b) Rz(c); the 1e-6 tolerance allows for a different float
    // rounding of the same product.
    const std::array<float, 9> expected = product(product(aboutY(c.a), aboutX(c.b)), aboutZ(c.c));
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(m[i], expected[i], 1e-6f) << c.name << " m" << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Angles, RotationFromAngles,
                         ::testing::Values(RotationCase{"identity", 0, 0, 0},
                                           RotationCase{"aAlone", 0.7f, 0, 0},
                                           RotationCase{"bAlone", 0, -1.2f, 0},
                                           RotationCase{"cAlone", 0, 0, 2.5f},
                                           RotationCase{"all", 0.3f, -0.8f, 1.9f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Exact comparison: zero angles must give exact zeros and ones, with no rounding residue.
TEST(RotationFromAnglesExact, ZeroAnglesGiveTheIdentity) {
    float m[9];
    rotationFromAngles(m, 0, 0, 0);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(m[i], identity[i]) << i;
    }
}

TEST(RotationFromAnglesExact, AQuarterTurnAboutYSendsXToMinusZ) {
    float m[9];
    // From aboutY, a = pi/2 puts cos a at m0, -sin a = -1 at m2 and sin a = 1 at m6; pi/2 in float
    // makes cos a tiny rather than zero, hence the tolerance.
    rotationFromAngles(m, static_cast<float>(std::numbers::pi / 2), 0, 0);
    // x' = m0 x + m1 y + m2 z for p = (1, 0, 0) is m0; z' is m6.
    EXPECT_NEAR(m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(m[6], 1.0f, 1e-6f);
    EXPECT_NEAR(m[2], -1.0f, 1e-6f);
}

// ---- Rendering ----------------------------------------------------------------------------

constexpr int kSize = 64;

// A mipmapped RGB texture from rows of pixels, bottom row first.
GLuint makeTexture(int width, int height, const std::vector<uint8_t>& rgb, GLint filter) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Byte alignment because a row of 2 RGB texels is 6 bytes; the default 4-byte alignment would
    // misread the 2 x 2 texture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // Nearest sampling also drops mipmaps for minification, so each pixel reads one exact texel;
    // every other filter gets trilinear minification.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    filter == GL_NEAREST ? GL_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    return texture;
}

// A 4 x 4 single-colour texture: no filtering can change its colour.
GLuint solidTexture(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16; ++i) {
        rgb.insert(rgb.end(), {r, g, b});
    }
    return makeTexture(4, 4, rgb, GL_LINEAR);
}

class DrawingTest : public ::testing::Test {
  protected:
    // Saves every attribute before changing anything, so TearDown's pop undoes whatever the test
    // enabled or bound.
    void SetUp() override {
        ASSERT_TRUE(ensureGlTestContext(kSize, kSize));
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        // The matrix stacks are not covered by the attribute save, so every test loads identity
        // into all three.
        for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glLoadIdentity();
        }
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        // Selects unit 0 first, because several tests end with unit 1 active.
        glActiveTextureARBPtr(GL_TEXTURE0_ARB);
        glPopAttrib();
        // Deletes every texture registered through keep.
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    }
    // Registers a texture for deletion in TearDown and returns it, so creating and registering fit
    // in one expression.
    GLuint keep(GLuint texture) {
        textures.push_back(texture);
        return texture;
    }
    std::vector<GLuint> textures;
};

// Left half (u < 0.5) red 200, right half blue 200: one texel per pixel at 64 x 64.
GLuint splitTexture() {
    // 32 red columns, then 32 blue; at one texel per pixel, linear sampling lands on texel
    // centres, so columns 31 and 32 stay pure.
    std::vector<uint8_t> rgb;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            rgb.insert(rgb.end(),
                       {uint8_t(x < kSize / 2 ? 200 : 0), 0, uint8_t(x < kSize / 2 ? 0 : 200)});
        }
    }
    return makeTexture(kSize, kSize, rgb, GL_LINEAR);
}

struct QuadCase {
    const char* name;
    float brightness;
    float centreX;
    int boundary;   // first blue column
    int coveredEnd; // first column the quad leaves uncovered
    // Level is 200 times the brightness: 100 for the half case.
    uint8_t level;  // red or blue value where covered
};

class ScreenQuad : public DrawingTest, public ::testing::WithParamInterface<QuadCase> {};

TEST_P(ScreenQuad, AddsThePictureOverTheViewport) {
    const QuadCase& c = GetParam();
    const GLuint texture = keep(splitTexture());
    // Something already on screen: the quad adds to it.
    glClearColor(0, 20.0f / 255.0f, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    // For shiftedLeft, a centre of -0.25 in normalised units is 0.25 x 32 = 8 pixels: the boundary
    // moves from 32 to 24, the right edge from 64 to 56, and columns 56..63 keep only the green.
    drawScreenQuad(texture, c.brightness, 1.0f, c.centreX, 0.0f, 0.0f);
    const std::vector<uint8_t> px = readPixelsRgba(0, 0, kSize, kSize);
    // Bottom, middle and top rows: the quad covers the full height.
    for (int y : {0, kSize / 2, kSize - 1}) {
        for (int x = 0; x < kSize; ++x) {
            const uint8_t* p = &px[4 * (y * kSize + x)];
            const bool covered = x < c.coveredEnd;
            const int red = covered && x < c.boundary ? c.level : 0;
            const int blue = covered && x >= c.boundary ? c.level : 0;
            ASSERT_NEAR(p[0], red, 1) << c.name << " x " << x << " y " << y;
            ASSERT_EQ(p[1], 20) << c.name << " x " << x << " y " << y;
            ASSERT_NEAR(p[2], blue, 1) << c.name << " x " << x << " y " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenQuad,
                         ::testing::Values(QuadCase{"full", 1.0f, 0.0f, 32, 64, 200},
                                           QuadCase{"half", 0.5f, 0.0f, 32, 64, 100},
                                           QuadCase{"shiftedLeft", 1.0f, -0.25f, 24, 56, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

// Non-identity matrices are set first, so a quad that loaded its own matrices without restoring
// them would be caught.
TEST_F(DrawingTest, ScreenQuadRestoresMatricesAndLeavesAdditiveBlending) {
    const GLuint texture = keep(splitTexture());
    glMatrixMode(GL_PROJECTION);
    glOrtho(-2, 2, -2, 2, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(3, 0, 0);
    GLfloat projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);

    drawScreenQuad(texture, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);

    GLfloat projectionAfter[16], modelviewAfter[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projectionAfter);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelviewAfter);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(projectionAfter[i], projection[i]);
        EXPECT_EQ(modelviewAfter[i], modelview[i]);
    }
    GLint mode = 0, source = 0, destination = 0, minFilter = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    // Matrix contents come back, but projection mode stays selected, blending stays one/one,
    // texturing is off and depth writes are on.
    EXPECT_EQ(mode, GL_PROJECTION);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(destination, GL_ONE);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(depthWrites, GL_TRUE);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
}

// With the default counter-clockwise front face, the clockwise quad is a back face, so culling
// back faces leaves the screen black.
TEST_F(DrawingTest, ScreenQuadIsClockwiseSoCullingDropsIt) {
    const GLuint texture = keep(splitTexture());
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    drawScreenQuad(texture, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    const Rgba p = pixelAt(10, 10);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.b, 0);
}

TEST_F(DrawingTest, BillboardAxesFromTheModelview) {
    glMatrixMode(GL_MODELVIEW);
    glRotatef(90.0f, 0.0f, 0.0f, 1.0f); // camera rolled: world y is screen left
    // Reads the right and up axes from the current modelview; after a 90-degree roll, right is (0,
    // -1) and up is (1, 0).
    captureBillboardAxes();
    EXPECT_NEAR(sharedDrawingState.billboardAxes.right.x, 0.0f, 1e-6f);
    EXPECT_NEAR(sharedDrawingState.billboardAxes.right.y, -1.0f, 1e-6f);
    EXPECT_NEAR(sharedDrawingState.billboardAxes.up.x, 1.0f, 1e-6f);
    EXPECT_NEAR(sharedDrawingState.billboardAxes.up.y, 0.0f, 1e-6f);
}

// Identity matrices: drawBillboard(1, 0, 0, 0) is the square (-1, -1)..(1, 1), so the
// texture's four texels show up in the four quarters, (0, 1) at the bottom right.
TEST_F(DrawingTest, BillboardWithIdentityFillsTheViewportWithItsCorners) {
    // 2 x 2 texels, bottom row first: (s, t) = (0, 0) red, (1, 0) green, (0, 1) blue,
    // (1, 1) white.
    const GLuint texture =
        keep(makeTexture(2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, GL_NEAREST));
    // With identity matrices the axes are x and y, so the billboard lies in the screen plane.
    captureBillboardAxes();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4f(1, 1, 1, 1);
    // Size 1 at the origin covers -1..1: the whole viewport.
    drawBillboard(1.0f, 0.0f, 0.0f, 0.0f);

    struct Quarter {
        int x, y;
        Rgba colour;
    };
    // Texture (s, t) runs with position (-R - U) + 2 t R + 2 s U: t to the right, s up.
    for (const Quarter q :
         {Quarter{8, 8, {255, 0, 0, 255}}, Quarter{56, 8, {0, 0, 255, 255}},
          Quarter{8, 56, {0, 255, 0, 255}}, Quarter{56, 56, {255, 255, 255, 255}}}) {
        // Sample points 8 and 56 are the centres of the 32-pixel quarters, and nearest filtering
        // makes each quarter one exact texel.
        const Rgba p = pixelAt(q.x, q.y);
        EXPECT_EQ(p.r, q.colour.r) << q.x << "," << q.y;
        EXPECT_EQ(p.g, q.colour.g) << q.x << "," << q.y;
        EXPECT_EQ(p.b, q.colour.b) << q.x << "," << q.y;
    }
}

TEST_F(DrawingTest, BillboardOfHalfSizeCoversItsSquareOnly) {
    captureBillboardAxes();
    glColor4f(1, 1, 1, 1);
    // The square has side 0.5 in normalised units, which is 16 pixels; x starts at (0.25 + 1) x 32
    // = 40 and y at (-0.75 + 1) x 32 = 8.
    drawBillboard(0.25f, 0.5f, -0.5f, 0.0f); // x 0.25..0.75, y -0.75..-0.25
    const std::vector<uint8_t> px = readPixelsRgba(0, 0, kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const bool inside = x >= 40 && x < 56 && y >= 8 && y < 24;
            // Untextured white, so the red byte is 255 inside the square and 0 everywhere else.
            ASSERT_EQ(px[4 * (y * kSize + x)], inside ? 255 : 0) << x << "," << y;
        }
    }
}

// One triangle over the lower-left half of the viewport.
struct TriangleMesh {
    // The fields read as position, two texture coordinates, then a normal facing +z, as the shift
    // test uses them.
    AscVertex vertices[3] = {
        {-1, -1, 0, 0, 0, 0, 0, 1}, {1, -1, 0, 1, 0, 0, 0, 1}, {-1, 1, 0, 0, 1, 0, 0, 1}};
    AscFace faces[1] = {{0, 1, 2}};
    // Counts come first, then pointers into this struct's own arrays, so the mesh is valid only
    // while the struct lives.
    AscMesh mesh{3, 1, vertices, faces};
};

TEST_F(DrawingTest, AscMeshDrawsWithTheCallersColourAndDisablesTexturing) {
    TriangleMesh t;
    glEnable(GL_TEXTURE_2D);
    glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
    // The current colour is used untextured: green in the lower-left half, while (54, 54), above
    // the diagonal, stays black.
    drawAscMesh(t.mesh);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    const Rgba inside = pixelAt(10, 10);
    const Rgba outside = pixelAt(54, 54);
    EXPECT_EQ(inside.g, 255);
    EXPECT_EQ(inside.r, 0);
    EXPECT_EQ(outside.g, 0);
}

TEST_F(DrawingTest, EmptyAscMeshDrawsNothing) {
    // A default mesh has zero counts; both drawers must draw nothing and raise no GL error.
    AscMesh empty;
    glColor4f(1, 1, 1, 1);
    drawAscMesh(empty);
    drawAscMeshTextured(empty, 0, 0, 0.0f, false, false);
    EXPECT_EQ(pixelAt(10, 10).r, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawingTest, TwoUnitMeshLeavesUnitOneActiveAndUnitZeroEnabled) {
    TriangleMesh t;
    const GLuint first = keep(solidTexture(100, 0, 0));
    const GLuint second = keep(solidTexture(0, 80, 0));
    glActiveTextureARBPtr(GL_TEXTURE1_ARB);
    // Unit 1 adds its texel to unit 0's result instead of multiplying it.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);
    glColor4f(1, 1, 1, 1);

    drawAscMeshTextured(t.mesh, first, second, 0.3f, true, true);

    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    // The two-unit drawer ends with unit 1 active and its texturing off, while unit 0 stays
    // enabled with the first texture bound; later code must select unit 0 itself.
    EXPECT_EQ(active, GL_TEXTURE1_ARB);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)); // unit 1
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), first);

    // Both layers were drawn: unit 0's red plus unit 1's green.
    const Rgba p = pixelAt(10, 10);
    // Red 100 from unit 0, modulated by white, plus green 80 added on unit 1.
    EXPECT_NEAR(p.r, 100, 1);
    EXPECT_NEAR(p.g, 80, 1);
    glActiveTextureARBPtr(GL_TEXTURE1_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_2D);
}

// The second layer's coordinates move by (-shift, +shift): with a split texture on unit 1
// (left red, right blue) and a shift of 0.25, a point at u = 0.6 samples u = 0.35 (red).
TEST_F(DrawingTest, TwoUnitMeshShiftsTheSecondLayer) {
    // All three vertices share the coordinates (0.6, 0.5), so each unit samples a single texel
    // everywhere; reaching 3 on each axis, the triangle covers the whole viewport.
    AscVertex vertices[3] = {{-1, -1, 0, 0.6f, 0.5f, 0, 0, 1},
                             {3, -1, 0, 0.6f, 0.5f, 0, 0, 1},
                             {-1, 3, 0, 0.6f, 0.5f, 0, 0, 1}};
    AscFace faces[1] = {{0, 1, 2}};
    AscMesh mesh{3, 1, vertices, faces};
    // Black on unit 0 means the screen shows only what unit 1 adds.
    const GLuint first = keep(solidTexture(0, 0, 0));
    const GLuint second = keep(splitTexture());
    glActiveTextureARBPtr(GL_TEXTURE1_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
    glColor4f(1, 1, 1, 1);
    // With shift 0, u = 0.6 falls on the blue half; with shift 0.25 it becomes 0.35, on the red
    // half.
    for (const auto& [shift, red, blue] : {std::tuple{0.0f, 0, 200}, std::tuple{0.25f, 200, 0}}) {
        glClear(GL_COLOR_BUFFER_BIT);
        drawAscMeshTextured(mesh, first, second, shift, true, true);
        const Rgba p = pixelAt(32, 32);
        EXPECT_NEAR(p.r, red, 1) << shift;
        EXPECT_NEAR(p.b, blue, 1) << shift;
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_2D);
}

TEST_F(DrawingTest, OneUnitMeshBindsItsTextureOnTheActiveUnit) {
    TriangleMesh t;
    const GLuint first = keep(solidTexture(0, 0, 150));
    glColor4f(1, 1, 1, 1);
    // With one unit, the first texture is bound on the active unit 0, modulated by white, and
    // texturing is switched off again afterwards.
    drawAscMeshTextured(t.mesh, first, 0, 0.0f, false, true);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_NEAR(pixelAt(10, 10).b, 150, 1);
}

// The array form against the immediate form on a real mesh, lit and in perspective, with
// two textures whose layers drift apart: every pixel and the current values left behind.
TEST_F(DrawingTest, ArrayFormMatchesTheImmediateFormByteForByte) {
    AscMesh ball;
    // The path is relative to the working directory.
    ASSERT_TRUE(loadAscMesh("datas/kel_powerball2.asc", &ball)) << "run from the build folder";
    std::vector<uint8_t> rgb;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            rgb.insert(rgb.end(), {uint8_t(x * 4), uint8_t(y * 4), uint8_t((x * y) & 0xFF)});
    const GLuint first = keep(makeTexture(kSize, kSize, rgb, GL_LINEAR));
    const GLuint second = keep(splitTexture());
    glMatrixMode(GL_PROJECTION);
    gluPerspective(45.0, 1.0, 1.0, 5000.0);
    glMatrixMode(GL_MODELVIEW);
    gluLookAt(0, 0, -1300, 20, -50, 0, 0, 1, 0);
    glRotatef(33.0f, 0.3f, 1.0f, 0.2f);
    glScalef(4.5f, 4.5f, 4.5f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glActiveTextureARBPtr(GL_TEXTURE1_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);

    struct Form {
        const char* name;
        bool twoUnits, textured, plainMesh;
    };
    for (const Form form :
         {Form{"two units", true, true, false}, Form{"one texture", false, true, false},
          Form{"untextured", false, false, false}, Form{"outline drawer", false, false, true}}) {
        SCOPED_TRACE(form.name);
        struct Result {
            std::vector<uint8_t> pixels;
            std::array<float, 4> normal{}, texCoord0{}, texCoord1{};
        };
        auto draw = [&](bool arrays) {
            // Chooses the array path or the immediate path for the drawers.
            sharedDrawingState.ascMeshFromArrays = arrays;
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glActiveTextureARBPtr(GL_TEXTURE0_ARB);
            // The current normal and coordinates are reset, so the values read after drawing come
            // from this drawer and not from the previous round.
            glNormal3f(0, 0, 0);
            glMultiTexCoord2fARBPtr(GL_TEXTURE0_ARB, 0, 0);
            glMultiTexCoord2fARBPtr(GL_TEXTURE1_ARB, 0, 0);
            if (form.plainMesh)
                drawAscMesh(ball);
            else
                drawAscMeshTextured(ball, first, second, 0.37f, form.twoUnits, form.textured);
            Result r;
            r.pixels = readPixelsRgba(0, 0, kSize, kSize);
            glGetFloatv(GL_CURRENT_NORMAL, r.normal.data());
            glActiveTextureARBPtr(GL_TEXTURE1_ARB);
            glGetFloatv(GL_CURRENT_TEXTURE_COORDS, r.texCoord1.data());
            // Texturing is disabled on both units so the next form starts untextured.
            glDisable(GL_TEXTURE_2D);
            glActiveTextureARBPtr(GL_TEXTURE0_ARB);
            glGetFloatv(GL_CURRENT_TEXTURE_COORDS, r.texCoord0.data());
            glDisable(GL_TEXTURE_2D);
            return r;
        };
        const Result plain = draw(false);
        const Result fast = draw(true);
        EXPECT_EQ(plain.pixels, fast.pixels);
        // The array path must also leave the same current normal and texture coordinates as the
        // last immediate-mode vertex.
        EXPECT_EQ(plain.normal, fast.normal);
        EXPECT_EQ(plain.texCoord0, fast.texCoord0);
        EXPECT_EQ(plain.texCoord1, fast.texCoord1);
        long lit = 0;
        for (size_t i = 0; i < fast.pixels.size(); i += 4)
            lit += fast.pixels[i] + fast.pixels[i + 1] + fast.pixels[i + 2] > 0;
        // Guards against a ball out of view, where both forms would match as plain black.
        EXPECT_GT(lit, kSize * kSize / 10) << "the ball must be in view";
    }
    // Leaves the array path selected for later tests.
    sharedDrawingState.ascMeshFromArrays = true;
    glActiveTextureARBPtr(GL_TEXTURE1_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);
    freeAscMesh(&ball);
}

// ---- Frame and combiner set-ups ------------------------------------------------------------

// gluPerspective's matrix written out (column order), the reference for the scenes' views.
std::array<double, 16> perspectiveMatrix(double fovy, double aspect, double zNear, double zFar) {
    // f is the cotangent of half the field of view: fovy x pi / 360 is that half angle in radians,
    // so f is about 2.414 for 45 degrees.
    const double f = 1.0 / std::tan(fovy * std::numbers::pi / 360.0);
    std::array<double, 16> m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (zFar + zNear) / (zNear - zFar);
    m[11] = -1.0;
    // Column order: m[11] = -1 copies -z into w, and m[14] carries the depth offset.
    m[14] = 2.0 * zFar * zNear / (zNear - zFar);
    return m;
}

TEST_F(DrawingTest, SceneFrameClearsToTheDarkRedAndLoadsThe45DegreeView) {
    // Depth is filled with 0.25 and the clear value is put back to 1, so reading 1.0 later shows
    // that beginSceneFrame cleared depth itself.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    glMatrixMode(GL_PROJECTION);
    glOrtho(-2, 2, -2, 2, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    // Non-identity matrices, so the test sees beginSceneFrame replace them.
    glTranslatef(1.0f, 2.0f, 3.0f);

    beginSceneFrame();

    const Rgba p = pixelAt(kSize / 2, kSize / 2);
    EXPECT_EQ(p.r, 168);
    EXPECT_EQ(p.g, 10);
    EXPECT_EQ(p.b, 10);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[3], 1.0f);
    GLfloat depth = 0.0f;
    glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth, 1.0f);

    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLfloat projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    // 45 degrees, aspect 1.33333, near 1 and far 5000: the same view the ripple rendering test
    // sets up by hand.
    const std::array<double, 16> expected = perspectiveMatrix(45.0, 1.33333, 1.0, 5000.0);
    for (int i = 0; i < 16; ++i) {
        // Relative tolerance: 1e-5 absolute for entries up to 1, scaled with size above that.
        EXPECT_NEAR(projection[i], expected[i], 1e-5 * std::max(1.0, std::fabs(expected[i]))) << i;
        // i % 5 == 0 picks the diagonal entries 0, 5, 10 and 15: the modelview must be the
        // identity.
        EXPECT_EQ(modelview[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    }
}

TEST_F(DrawingTest, ClearFrameKeepsTheAlphaAndScenePerspectiveItsRange) {
    // Colour and alpha are given separately; the clear colour takes the red's three components and
    // the alpha of 0 exactly.
    clearFrame(kCauliflowerRed, 0.0f);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.666f);
    EXPECT_EQ(clear[1], 0.035f);
    EXPECT_EQ(clear[2], 0.035f);
    EXPECT_EQ(clear[3], 0.0f);

    // Only the field of view and depth range are given; the aspect stays 1.33333.
    setScenePerspective(50.0, 0.1, 100.0);
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    const std::array<double, 16> expected = perspectiveMatrix(50.0, 1.33333, 0.1, 100.0);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(projection[i], expected[i], 1e-5 * std::max(1.0, std::fabs(expected[i]))) << i;
}

TEST_F(DrawingTest, NicestHintsForPerspectiveAndLines) {
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
    // Both hints start at fastest, so a nicest value afterwards can only come from setNicestHints.
    setNicestHints();
    GLint perspective = 0, line = 0;
    glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &perspective);
    glGetIntegerv(GL_LINE_SMOOTH_HINT, &line);
    EXPECT_EQ(perspective, GL_NICEST);
    EXPECT_EQ(line, GL_NICEST);
}

// Unit 0 grey 100, unit 1 grey 200: add-signed gives 100 + 200 - 128 on screen, and only
// unit 1's environment changes.
TEST_F(DrawingTest, TwoUnitTexturesCombinedOnUnitOne) {
    const GLuint first = keep(solidTexture(100, 100, 100));
    const GLuint second = keep(solidTexture(200, 200, 200));
    // Binds and enables the first texture on unit 0 and the second on unit 1, leaving unit 1
    // active.
    bindUnitTextures(first, second);
    GLint active = 0, bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), second);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));

    // Configures the combiner on the active unit: add-signed of the previous stage's colour and
    // this unit's texel.
    setUnitCombine(GL_ADD_SIGNED);

    const struct {
        GLenum name;
        GLint value;
    } unitOne[] = {
        {GL_TEXTURE_ENV_MODE, GL_COMBINE}, {GL_COMBINE_RGB, GL_ADD_SIGNED},
        {GL_SOURCE0_RGB, GL_PREVIOUS},     {GL_OPERAND0_RGB, GL_SRC_COLOR},
        {GL_SOURCE1_RGB, GL_TEXTURE},      {GL_OPERAND1_RGB, GL_SRC_COLOR},
    };
    for (const auto& e : unitOne) {
        GLint v = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, e.name, &v);
        EXPECT_EQ(v, e.value) << std::hex << e.name;
    }
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    const Rgba p = pixelAt(kSize / 2, kSize / 2);
    // Unit 0 gives 100 times white = 100; add-signed gives 100 + 200 - 128 = 172.
    EXPECT_NEAR(p.r, 172, 1);
    EXPECT_NEAR(p.g, 172, 1);

    glActiveTextureARBPtr(GL_TEXTURE0_ARB);
    GLint unitZero = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &unitZero);
    EXPECT_EQ(unitZero, GL_MODULATE);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), first);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(DrawingTest, SphereMapOnTheActiveUnitOnly) {
    glActiveTextureARBPtr(GL_TEXTURE1_ARB);
    // Sets S and T generation to sphere mapping and enables both on the active unit only; unit 0
    // is checked below to be untouched.
    enableSphereMap();
    for (GLenum coord : {GL_S, GL_T}) {
        GLint mode = 0;
        glGetTexGeniv(coord, GL_TEXTURE_GEN_MODE, &mode);
        EXPECT_EQ(mode, GL_SPHERE_MAP);
    }
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
}

} // namespace
