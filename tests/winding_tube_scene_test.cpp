#include "scenes/winding_tube/winding_tube_scene.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/hires_timer.h"
#include "scenes/scene_overlay_pictures.h"
#include "support/gl_test_context.h"

namespace {

// As the timeline calls a scene: inside a save of all attribute state.
void saved(void (*draw)()) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    draw();
    glPopAttrib();
}

// Centre of ring j: the mean of its eight distinct columns.
std::array<float, 3> ringCentre(const TubeGrid& grid, int j) {
    std::array<float, 3> c{};
    for (int k = 0; k < 8; ++k) {
        for (int i = 0; i < 3; ++i)
            c[i] += grid.positions[k][j][i] / 8.0f;
    }
    return c;
}

TEST(TubeGrid, RingCentresAtTimeZero) {
    static TubeGrid grid;
    buildTubeGrid(0.0f, grid);
    struct Ring {
        int j;
        float x, y;
    };
    // Mouth at (0, 0.5); the next ring already swings away from the axis.
    for (const Ring ring : {Ring{0, 0.0f, 0.5f}, Ring{1, 0.136f, 0.609f}}) {
        const auto c = ringCentre(grid, ring.j);
        EXPECT_NEAR(c[0], ring.x, 1e-3f) << ring.j;
        EXPECT_NEAR(c[1], ring.y, 1e-3f) << ring.j;
        EXPECT_FLOAT_EQ(c[2], -static_cast<float>(ring.j));
    }
}

TEST(TubeGrid, RadiusShrinksAlongTheTubeAndTheOctagonCloses) {
    static TubeGrid grid;
    buildTubeGrid(7.25f, grid);
    for (int j : {0, 12, 31}) {
        const auto c = ringCentre(grid, j);
        const float* p = grid.positions[0][j];
        EXPECT_NEAR(std::hypot(p[0] - c[0], p[1] - c[1]), 3.0f - j / 12.0f, 1e-4f) << j;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(grid.positions[8][j][i], grid.positions[0][j][i], 1e-5f);
    }
}

TEST(TubeGrid, TextureCoordinates) {
    static TubeGrid grid;
    buildTubeGrid(0.0f, grid);
    EXPECT_FLOAT_EQ(grid.s[0], -0.125f);
    EXPECT_FLOAT_EQ(grid.s[8], 0.875f);
    EXPECT_FLOAT_EQ(grid.t[16], 1.0f); // repeats every 16 rings
    buildTubeGrid(1.0f, grid);
    // 2 x (0.025 x 30 + 1/16) per second of timer time.
    EXPECT_NEAR(grid.t[0], 1.625f, 1e-6f);
}

TEST(TubeRendering, FarEndInFogColourAndWallNearer) {
    ASSERT_TRUE(ensureGlTestContext(160, 120));
    prepareTubeScene();
    glBindTexture(GL_TEXTURE_2D, 0); // loading leaves the last texture bound
    // A black picture adds nothing: the tube alone is seen.
    const uint8_t black[4] = {0, 0, 0, 255};
    glGenTextures(1, &sceneOverlayPictures.tubePicture);
    glBindTexture(GL_TEXTURE_2D, sceneOverlayPictures.tubePicture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    programClock.timerTime = 0.0f;
    saved(drawTubeScene);
    // The middle of the view looks down the tube into the fog: the clear (and fog) colour,
    // under no letterbox there.
    const Rgba centre = pixelAt(80, 60);
    EXPECT_NEAR(centre.r, 168, 3);
    EXPECT_NEAR(centre.g, 10, 3);
    EXPECT_NEAR(centre.b, 10, 3);
    // The bands of the scene's own letterbox darken the top rows to about 36 %.
    const Rgba top = pixelAt(80, 118);
    EXPECT_LT(top.r, 168 * 0.5);
    glDeleteTextures(1, &sceneOverlayPictures.tubePicture);
    sceneOverlayPictures.tubePicture = 0;
}

} // namespace
