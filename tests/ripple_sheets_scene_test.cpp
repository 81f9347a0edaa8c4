#include "scenes/ripple_sheets/ripple_sheets_scene.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/hires_timer.h"
#include "support/gl_test_context.h"

namespace {

// As the timeline calls a scene: inside a save of all attribute state.
void saved(void (*draw)()) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    draw();
    glPopAttrib();
}

TEST(RippleGrid, FlatAtTimeZeroWithTheCornerTextureCoordinate) {
    auto grid = std::make_unique<RippleGrid>();
    buildRippleGrid(0.0f, *grid);
    for (const auto& p : grid->positions)
        ASSERT_EQ(p[2], 0.0f);
    EXPECT_FLOAT_EQ(grid->texCoords[0][0], -0.9375f);
    EXPECT_FLOAT_EQ(grid->texCoords[0][1], -0.9375f);
    EXPECT_FLOAT_EQ(grid->positions[0][0], -7500.0f);
    EXPECT_FLOAT_EQ(grid->positions[99 * 100 + 99][0], 7350.0f);
    EXPECT_FLOAT_EQ(grid->positions[99 * 100 + 99][1], 7350.0f);
}

// The height is a wave along the rows plus a wave along the columns, both under one swell:
// hand-computed values at t = 2 s, and the sum's signature, h(r, c) + h(r', c') =
// h(r, c') + h(r', c), over the whole grid.
TEST(RippleGrid, HeightsAreARowWavePlusAColumnWaveUnderOneSwell) {
    auto grid = std::make_unique<RippleGrid>();
    buildRippleGrid(2.0f, *grid);
    const auto height = [&](int r, int c) { return grid->positions[r * 100 + c][2]; };
    struct Point {
        int r, c;
        float h;
    };
    for (const Point p : {Point{0, 0, 105.4009f}, Point{7, 13, 30.9356f}, Point{99, 98, 26.3159f}})
        EXPECT_NEAR(height(p.r, p.c), p.h, 1e-2f) << p.r << ", " << p.c;
    for (int r = 1; r < 100; r += 7)
        for (int c = 1; c < 100; c += 5)
            ASSERT_NEAR(height(r, c) + height(0, 0), height(r, 0) + height(0, c), 1e-3f)
                << r << ", " << c;
    float highest = 0.0f;
    for (const auto& p : grid->positions)
        highest = std::max(highest, std::fabs(p[2]));
    EXPECT_LE(highest, 204.0f);
    // Flat again after pi / 1.5 x 3.2 seconds.
    buildRippleGrid(3.14159265f / 1.5f * 3.2f, *grid);
    for (const auto& p : grid->positions)
        ASSERT_NEAR(p[2], 0.0f, 1e-3f);
}

// The array drawing must give the same picture as corner-by-corner immediate mode.
TEST(RippleRendering, ArraysMatchImmediateModePixelForPixel) {
    ASSERT_TRUE(ensureGlTestContext(320, 240));
    prepareRippleScene();
    glBindTexture(GL_TEXTURE_2D, 0); // loading leaves the last texture bound
    programClock.timerTime = 4.3f;
    auto drawWith = [](void (*sheet)()) {
        glClearColor(0.2f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, 1.33333, 1.0, 5000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(5000.0, 1000.0, 4000.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
        glRotatef(45.0f, 1.0f, 0.0f, 0.0f);
        glRotatef(-220.0f, 0.0f, 0.0f, 1.0f);
        glEnable(GL_TEXTURE_2D);
        glColor4ub(255, 255, 255, 255);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_SRC_ALPHA);
        sheet();
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        return readPixelsRgba(0, 0, 320, 240);
    };
    const std::vector<uint8_t> immediate = drawWith(drawRippleSheetImmediate);
    const std::vector<uint8_t> arrays = drawWith(drawRippleSheet);
    EXPECT_EQ(immediate, arrays);
    // And the sheet did cover something.
    int changed = 0;
    for (size_t i = 0; i < arrays.size(); i += 4)
        changed += arrays[i] != 51;
    EXPECT_GT(changed, 1000);
    GLboolean vertexArray = GL_TRUE;
    glGetBooleanv(GL_VERTEX_ARRAY, &vertexArray);
    EXPECT_FALSE(vertexArray);
}

TEST(RippleRendering, WholeSceneDrawsOverTheClearColour) {
    ASSERT_TRUE(ensureGlTestContext(160, 120));
    prepareRippleScene();
    glBindTexture(GL_TEXTURE_2D, 0); // loading leaves the last texture bound
    programClock.timerTime = 1.0f;
    saved(drawRippleScene);
    const std::vector<uint8_t> pixels = readPixelsRgba(0, 0, 160, 120);
    int differ = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        differ += pixels[i] != 168 || pixels[i + 1] != 10;
    EXPECT_GT(differ, 160 * 120 / 4);
    programClock.timerTime = 0.0f;
}

} // namespace
