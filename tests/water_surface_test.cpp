/*
 * Checks WaterSurface, a ripple simulation on a square grid that keeps two height states and
 * switches current between them each time it steps. A surface is initialised with its time step,
 * size, spacing, wave speed and damping; outputs for drawing are allocated separately, pokes write
 * into the state at current, and stepWater moves on only once a time step has passed since
 * lastStepTime. The tests cover the coefficients, grid layout, step timing, symmetry of a
 * spreading ripple, which state is drawn, refusals of bad input, release and repeated init, and
 * the lit drawing seen from straight above.
 */
#include "assets/water_surface.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/gl_test_context.h"

namespace {

// The pool's parameters.
constexpr float kTimeStep = 0.02f;
constexpr float kSpacing = 1.0f;
constexpr float kWaveSpeed = 10.0f;
constexpr float kDamping = 0.5f;

// With damping x step = 0.5 x 0.02 = 0.01 and (speed x step / spacing)^2 = 0.04, the expected
// values are k1 = (4 - 8 x 0.04) / 2.01, k2 = (0.01 - 2) / 2.01 and k3 = 2 x 0.04 / 2.01.
TEST(WaterSurface, PoolCoefficients) {
    WaterSurface water;
    ASSERT_EQ(water.initWaterSurface(kTimeStep, 100, kSpacing, kWaveSpeed, kDamping), 0);
    EXPECT_NEAR(water.k1, 1.830846f, 1e-6f);
    EXPECT_NEAR(water.k2, -0.990050f, 1e-6f);
    EXPECT_NEAR(water.k3, 0.039801f, 1e-6f);
}

// Before its initialisation (or after a failed one) a surface takes every call without
// touching memory it does not have, and is released any number of times.
TEST(WaterSurface, AnUninitialisedSurfaceRefusesWorkSafely) {
    WaterSurface water;
    EXPECT_FALSE(water.setWaterPoint(0, 0, 0.0f, 1.0f, 0.0f));
    water.advanceWater();
    EXPECT_EQ(water.stepWater(1.0), 0); // a step falls due; there is nothing to move
    water.releaseWater();
    water.releaseWater();
    // On a 4 x 4 grid, index 3 is the last one accepted and 4 is refused.
    ASSERT_EQ(water.initWaterSurface(kTimeStep, 4, kSpacing, kWaveSpeed, kDamping), 0);
    EXPECT_TRUE(water.setWaterPoint(3, 3, 0.0f, 1.0f, 0.0f));
    EXPECT_FALSE(water.setWaterPoint(4, 0, 0.0f, 1.0f, 0.0f));
}

TEST(WaterSurface, GridRunsFromMinusHalfToOneShortOfHalf) {
    WaterSurface water;
    ASSERT_EQ(water.initWaterSurface(kTimeStep, 100, kSpacing, kWaveSpeed, kDamping), 0);
    // 100 x 100 points.
    EXPECT_EQ(water.pointCount, 10000u);
    struct Point {
        uint32_t i, j;
        float x, z;
    };
    // Point (i, j) sits at x = (j - size / 2) x spacing and z = (i - size / 2) x spacing, e.g.
    // (10, 70) gives x = 20, z = -40; both states start alike and flat.
    for (const Point p : {Point{0, 0, -50, -50}, Point{0, 99, 49, -50}, Point{99, 0, -50, 49},
                          Point{50, 50, 0, 0}, Point{10, 70, 20, -40}}) {
        for (int state = 0; state < 2; ++state) {
            const Vec3& h = water.heights[state][p.i * 100 + p.j];
            EXPECT_EQ(h.x, p.x);
            EXPECT_EQ(h.y, 0.0f);
            EXPECT_EQ(h.z, p.z);
        }
    }
    // Odd sizes: size / 2 is taken as a real number.
    ASSERT_EQ(water.initWaterSurface(kTimeStep, 5, 2.0f, kWaveSpeed, kDamping), 0);
    // Size 5, spacing 2: x = (0 - 2.5) x 2 = -5 and (4 - 2.5) x 2 = 3.
    EXPECT_EQ(water.heights[0][0].x, -5.0f);
    EXPECT_EQ(water.heights[0][4].x, 3.0f);
}

TEST(WaterSurface, StripsPairEachRowWithTheNext) {
    WaterSurface water;
    ASSERT_EQ(water.initWaterSurface(kTimeStep, 4, kSpacing, kWaveSpeed, kDamping), 0);
    // Strip r alternates row r and row r + 1, column by column: for size 4, strip 1 is 4, 8, 5, 9
    // and so on, 2 x size indices.
    const std::vector<uint32_t> row1(water.strips[1], water.strips[1] + 8);
    EXPECT_EQ(row1, (std::vector<uint32_t>{4, 8, 5, 9, 6, 10, 7, 11}));
}

struct StepTimeCase {
    const char* name;
    double first, second;
    int secondResult;
};

class OneStepPerCall : public ::testing::TestWithParam<StepTimeCase> {};

// A step runs, returning 0 and switching current, only when at least kTimeStep has passed since
// lastStepTime; otherwise -1 and nothing changes. lastStepTime takes the call's own time, so from
// 1 to 5 s it becomes 5.
TEST_P(OneStepPerCall, StepsOnlyWhenATimeStepHasPassed) {
    const StepTimeCase& c = GetParam();
    WaterSurface water;
    ASSERT_EQ(water.initWaterSurface(kTimeStep, 8, kSpacing, kWaveSpeed, kDamping), 0);
    ASSERT_EQ(water.stepWater(c.first), 0);
    const int current = water.current;
    EXPECT_EQ(water.stepWater(c.second), c.secondResult) << c.name;
    EXPECT_EQ(water.current != current, c.secondResult == 0) << c.name;
    EXPECT_EQ(water.lastStepTime, c.secondResult == 0 ? c.second : c.first) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Times, OneStepPerCall,
                         ::testing::Values(StepTimeCase{"sameTime", 1.0, 1.0, -1},
                                           StepTimeCase{"justShort", 1.0, 1.0 + 0.019, -1},
                                           StepTimeCase{"exactlyOneStep", 1.0,
                                                        1.0 + double(kTimeStep), 0},
                                           StepTimeCase{"muchLater", 1.0, 5.0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaterSurface, FirstStepNeedsATimeStepFromZero) {
    WaterSurface water;
    ASSERT_EQ(water.initWaterSurface(kTimeStep, 8, kSpacing, kWaveSpeed, kDamping), 0);
    // lastStepTime starts at 0, so 0.01 s is half a step short and current stays 0.
    EXPECT_EQ(water.stepWater(0.01), -1);
    EXPECT_EQ(water.current, 0);
}

TEST(WaterSurface, UntouchedWaterStaysFlat) {
    WaterSurface water;
    ASSERT_EQ(water.initWaterSurface(kTimeStep, 20, kSpacing, kWaveSpeed, kDamping), 0);
    ASSERT_EQ(water.allocateWaterOutputs(), 0);
    for (int n = 1; n <= 50; ++n) {
        // The extra 0.001 s keeps each call past its step whatever the rounding of n x 0.02.
        ASSERT_EQ(water.stepWater(n * 0.02 + 0.001), 0);
    }
    for (uint32_t k = 0; k < water.pointCount; ++k) {
        for (int state = 0; state < 2; ++state) {
            ASSERT_EQ(water.heights[state][k].y, 0.0f);
        }
        ASSERT_EQ(water.renderPositions[k].y, 0.0f);
        ASSERT_EQ(water.normals[k].x, 0.0f);
        // On flat water the normal is (0, 2 x spacing, 0), left unnormalised.
        ASSERT_EQ(water.normals[k].y, 2.0f * kSpacing);
        ASSERT_EQ(water.normals[k].z, 0.0f);
        ASSERT_EQ(water.renderNormals[k].y, 2.0f * kSpacing);
    }
}

// One poke at the centre of an odd grid: every state stays mirror-symmetric in rows and
// columns and about the diagonal, and the border never moves.
TEST(WaterSurface, PokeSpreadsSymmetricallyAndTheBorderHolds) {
    constexpr uint32_t kSize = 21;
    constexpr uint32_t kCentre = 10;
    WaterSurface water;
    ASSERT_EQ(water.initWaterSurface(kTimeStep, kSize, kSpacing, kWaveSpeed, kDamping), 0);
    ASSERT_EQ(water.allocateWaterOutputs(), 0);
    // Copied from the grid so x and z keep their place and only the height changes.
    Vec3 poked = water.heights[water.current][kCentre * kSize + kCentre];
    poked.y = 5.0f;
    ASSERT_TRUE(water.setWaterPoint(kCentre, kCentre, poked));

    auto height = [&](const Vec3* state, uint32_t i, uint32_t j) { return state[i * kSize + j].y; };
    float farthestReach = 0.0f;
    for (int n = 1; n <= 60; ++n) {
        ASSERT_EQ(water.stepWater(n * 0.02 + 0.001), 0);
        for (const Vec3* state : {water.heights[0], water.heights[1]}) {
            for (uint32_t i = 0; i < kSize; ++i) {
                for (uint32_t j = 0; j < kSize; ++j) {
                    const float h = height(state, i, j);
                    // The tolerance grows with the height, for float rounding between mirrored
                    // points.
                    const float tolerance = 1e-5f * (1.0f + std::fabs(h));
                    ASSERT_NEAR(h, height(state, kSize - 1 - i, j), tolerance) << n;
                    ASSERT_NEAR(h, height(state, i, kSize - 1 - j), tolerance) << n;
                    ASSERT_NEAR(h, height(state, j, i), tolerance) << n;
                    if (i == 0 || j == 0 || i == kSize - 1 || j == kSize - 1) {
                        ASSERT_EQ(h, 0.0f) << "border " << i << "," << j;
                    }
                }
            }
        }
        // Row 1 is the first row inside the fixed border; its centre column shows how far the
        // ripple has reached.
        farthestReach = std::fmax(farthestReach, std::fabs(height(water.heights[0], 1, kCentre)));
    }
    EXPECT_GT(farthestReach, 0.01f); // the ripple reached the edge
}

TEST(WaterSurface, DrawnStateIsTheOneTheStepRead) {
    WaterSurface water;
    ASSERT_EQ(water.initWaterSurface(kTimeStep, 9, kSpacing, kWaveSpeed, kDamping), 0);
    ASSERT_EQ(water.allocateWaterOutputs(), 0);
    ASSERT_EQ(water.stepWater(1.0), 0);
    // Between steps the poke goes into heights[current], the older state...
    ASSERT_TRUE(water.setWaterPoint(4, 4, Vec3(0, 3, 0)));
    ASSERT_EQ(water.stepWater(2.0), 0);
    // ...which this step used as D: the new state there is k2 x 3, and what is drawn is the
    // state it read (flat).
    const Vec3* newest = water.heights[water.current ^ 1];
    // With all its neighbours flat, only the k2 x D term is left at the poked point: about
    // -0.99005 x 3 = -2.970.
    EXPECT_FLOAT_EQ(newest[4 * 9 + 4].y, water.k2 * 3.0f);
    EXPECT_EQ(water.renderPositions[4 * 9 + 4].y, 0.0f);
    // Normals mix the new state on the left and above with the old on the right and below:
    // at (4, 3) the right neighbour still holds the poke when the normal is taken.
    EXPECT_EQ(water.normals[4 * 9 + 3].x, -3.0f);
    EXPECT_EQ(water.normals[3 * 9 + 4].z, -3.0f);
    EXPECT_FLOAT_EQ(water.renderNormals[4 * 9 + 3].x, water.normals[4 * 9 + 3].x);
    // At (4, 5) and (5, 4) the neighbour toward the poke was already updated.
    EXPECT_FLOAT_EQ(water.normals[4 * 9 + 5].x, newest[4 * 9 + 4].y);
    EXPECT_FLOAT_EQ(water.normals[5 * 9 + 4].z, newest[4 * 9 + 4].y);
}

TEST(WaterSurface, PointOutsideTheGridIsRefusedWithoutWriting) {
    WaterSurface water;
    ASSERT_EQ(water.initWaterSurface(kTimeStep, 6, kSpacing, kWaveSpeed, kDamping), 0);
    const std::vector<Vec3> before(water.heights[0], water.heights[0] + 36);
    struct Index {
        int32_t a, b;
    };
    // Just outside the 6 x 6 grid on each side, and far out at both ends of the int32 range: every
    // one must be refused without writing.
    for (const Index at : {Index{-1, 0}, Index{0, -1}, Index{6, 0}, Index{0, 6},
                           Index{1 << 30, 1 << 30}, Index{-2147483647 - 1, 3}}) {
        EXPECT_FALSE(water.setWaterPoint(at.a, at.b, 1.0f, 2.0f, 3.0f)) << at.a << "," << at.b;
    }
    for (int k = 0; k < 36; ++k) {
        EXPECT_EQ(water.heights[0][k].y, before[k].y);
        EXPECT_EQ(water.heights[0][k].x, before[k].x);
    }
    // Column a, row b.
    EXPECT_TRUE(water.setWaterPoint(5, 2, 1.0f, 2.0f, 3.0f));
    // Column 5, row 2 is element 2 x 6 + 5 = 17, and y takes the second value given.
    EXPECT_EQ(water.heights[0][2 * 6 + 5].y, 2.0f);
}

TEST(WaterSurface, ReleaseEmptiesAndInitCanRepeat) {
    WaterSurface water;
    ASSERT_EQ(water.initWaterSurface(kTimeStep, 6, kSpacing, kWaveSpeed, kDamping), 0);
    ASSERT_EQ(water.allocateWaterOutputs(), 0);
    ASSERT_EQ(water.stepWater(1.0), 0);
    // Release sets the pointers, current and lastStepTime back to their starting values, so the
    // surface refuses pokes and can be initialised again at another size.
    water.releaseWater();
    EXPECT_EQ(water.heights[0], nullptr);
    EXPECT_EQ(water.renderPositions, nullptr);
    EXPECT_EQ(water.strips, nullptr);
    EXPECT_EQ(water.current, 0);
    EXPECT_EQ(water.lastStepTime, 0.0);
    EXPECT_FALSE(water.setWaterPoint(0, 0, 1, 1, 1));
    ASSERT_EQ(water.initWaterSurface(kTimeStep, 10, kSpacing, kWaveSpeed, kDamping), 0);
    EXPECT_EQ(water.pointCount, 100u);
}

// ---- Drawing ------------------------------------------------------------------------------

class WaterDrawing : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ensureGlTestContext(64, 64));
        // Restored in TearDown so whatever drawWater changes stays in this test; the matrices are
        // not part of this push, and TearDown sets only the current one back to identity.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // A 12 x 12 view centred on the origin: an 11 x 11 grid of spacing 1 spans -5.5 to 4.5,
        // covering all but the left and bottom edges of the window.
        glOrtho(-6, 6, -6, 6, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(90, 1, 0, 0); // look straight down on the x-z plane
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        glPopAttrib();
        glLoadIdentity();
    }
};

TEST_F(WaterDrawing, FlatWaterIsEvenlyLitFromAboveAndStateIsPutBack) {
    WaterSurface water;
    ASSERT_EQ(water.initWaterSurface(kTimeStep, 11, kSpacing, kWaveSpeed, kDamping), 0);
    ASSERT_EQ(water.allocateWaterOutputs(), 0);
    ASSERT_EQ(water.stepWater(1.0), 0);
    water.drawWater();

    // Default material and light: 0.8 diffuse + 0.2 x 0.2 ambient = 0.84.
    const std::vector<uint8_t> px = readPixelsRgba(0, 0, 64, 64);
    // Every fourth pixel from 10 to 50, well inside the grid's edges.
    for (int y = 10; y < 54; y += 4) {
        for (int x = 10; x < 54; x += 4) {
            // 0.84 x 255 = 214.2.
            ASSERT_NEAR(px[4 * (y * 64 + x)], 214, 2) << x << "," << y;
        }
    }
    EXPECT_EQ(px[0], 0); // outside the grid (x, z < -5.5)
    // The state drawWater leaves behind, checked before TearDown pops the attributes.
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
}

TEST_F(WaterDrawing, RipplesShadeTheSurface) {
    WaterSurface water;
    ASSERT_EQ(water.initWaterSurface(kTimeStep, 11, kSpacing, kWaveSpeed, kDamping), 0);
    ASSERT_EQ(water.allocateWaterOutputs(), 0);
    water.setWaterPoint(5, 5, Vec3(0, 4, 0));
    for (int n = 1; n <= 4; ++n) {
        // Whole seconds apart, so each call is past a time step and four steps run after the poke.
        ASSERT_EQ(water.stepWater(n), 0);
    }
    water.drawWater();
    const std::vector<uint8_t> px = readPixelsRgba(0, 0, 64, 64);
    int darker = 0;
    for (int k = 0; k < 64 * 64; ++k) {
        // Inside the drawn grid (not black) yet well below flat water's 214.
        darker += px[4 * k] > 0 && px[4 * k] < 205;
    }
    EXPECT_GT(darker, 50);
}

TEST_F(WaterDrawing, TextureZeroDeletesTheHeldTexture) {
    WaterSurface water;
    GLuint held = 0;
    glGenTextures(1, &held);
    glBindTexture(GL_TEXTURE_2D, held);
    const uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    ASSERT_TRUE(glIsTexture(held));
    // A texture the surface did not create; setWaterTexture(0) must delete it and set texture to
    // 0.
    water.texture = held;
    EXPECT_EQ(water.setWaterTexture(0), 0);
    EXPECT_EQ(water.texture, 0u);
    EXPECT_FALSE(glIsTexture(held));
    // A bitmap that does not exist gives no texture.
    EXPECT_EQ(water.setWaterTexture(1), -1);
    EXPECT_EQ(water.texture, 0u);
}

} // namespace
