#include "scenes/cube_grid/cube_grid_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/gl_test_context.h"
#include "support/scene_fixture.h"

namespace {

constexpr int kWidth = 160; // every scene test uses one window size
constexpr int kHeight = 120;

struct CentreCase {
    int i, j, k;
    Vec3 centre;
};

class CubeGridCentres : public ::testing::TestWithParam<CentreCase> {};

// The scene's grid (2, 7, 0, 0, 0, 1.5): spacing 9, start -13.5, x sheared by cos 1.02 and
// y by sin 0.51 per step.
TEST_P(CubeGridCentres, OfTheScenesGrid) {
    const CentreCase& c = GetParam();
    const Vec3 p = cubeGridCentre(c.i, c.j, c.k, 2.0f, 7.0f, 0.0f, 0.0f, 0.0f, 1.5f);
    EXPECT_NEAR(p.x, c.centre.x, 1e-4f);
    EXPECT_NEAR(p.y, c.centre.y, 1e-4f);
    EXPECT_NEAR(p.z, c.centre.z, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cubes, CubeGridCentres,
                         ::testing::Values(CentreCase{0, 0, 0, {-13.5f, -13.5f, -13.5f}},
                                           CentreCase{3, 3, 3, {15.070117f, 14.964544f, 13.5f}},
                                           CentreCase{1, 2, 3, {-3.976628f, 5.476363f, 13.5f}},
                                           CentreCase{2, 0, 1, {5.546745f, -13.5f, -4.5f}},
                                           CentreCase{0, 1, 2, {-13.5f, -4.011819f, 4.5f}}));

TEST(CubeGridCentres, OriginAndSkewZeroGiveAPlainLatticeMovedByOneStep) {
    // skew 0: cos 0 = 1 adds one unit per x step, sin 0 adds nothing to y.
    const Vec3 p = cubeGridCentre(3, 3, 3, 1.0f, 1.0f, 10.0f, 20.0f, 30.0f, 0.0f);
    EXPECT_FLOAT_EQ(p.x, 3 * 2 - 3 + 10 + 3);
    EXPECT_FLOAT_EQ(p.y, 3 * 2 - 3 + 20);
    EXPECT_FLOAT_EQ(p.z, 3 * 2 - 3 + 30);
}

// drawCubeGrid in feedback mode: 64 cubes of six faces (the driver may hand each quad back
// as two triangles), in i, j, k order, each with half-size 2 around its centre and
// counter-clockwise seen from outside.
TEST(CubeGridDrawing, EmitsSixOutwardFacesPerCubeAroundItsCentre) {
    ASSERT_TRUE(ensureGlTestContext(kWidth, kHeight));
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glViewport(0, 0, 100, 100);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-50, 50, -50, 50, -50, 50);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_CULL_FACE);

    std::vector<GLfloat> buffer(64 * 12 * (2 + 4 * 3));
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    drawCubeGrid(2.0f, 7.0f, 0.0f, 0.0f, 0.0f, 1.5f);
    const GLint used = glRenderMode(GL_RENDER);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    ASSERT_GT(used, 0);

    // Polygons as object-space corners (window to object coordinates of the ortho box).
    std::vector<std::vector<Vec3>> polygons;
    for (GLint at = 0; at < used;) {
        ASSERT_EQ(buffer[at++], GL_POLYGON_TOKEN);
        const int n = static_cast<int>(buffer[at++]);
        std::vector<Vec3>& corners = polygons.emplace_back();
        for (int v = 0; v < n; ++v, at += 3)
            corners.push_back(
                {buffer[at] - 50.0f, buffer[at + 1] - 50.0f, 50.0f - 100.0f * buffer[at + 2]});
    }
    ASSERT_TRUE(polygons.size() == 64 * 6 || polygons.size() == 64 * 12) << polygons.size();
    const size_t perCube = polygons.size() / 64;

    for (size_t p = 0; p < polygons.size(); ++p) {
        const int cube = static_cast<int>(p / perCube);
        const Vec3 centre =
            cubeGridCentre(cube / 16, cube / 4 % 4, cube % 4, 2.0f, 7.0f, 0.0f, 0.0f, 0.0f, 1.5f);
        const std::vector<Vec3>& corners = polygons[p];
        Vec3 mean;
        for (const Vec3& c : corners) {
            EXPECT_NEAR(std::fabs(c.x - centre.x), 2.0f, 1e-3f) << "cube " << cube;
            EXPECT_NEAR(std::fabs(c.y - centre.y), 2.0f, 1e-3f) << "cube " << cube;
            EXPECT_NEAR(std::fabs(c.z - centre.z), 2.0f, 1e-3f) << "cube " << cube;
            mean = mean + (1.0f / static_cast<float>(corners.size())) * c;
        }
        // Outward: the winding's normal points away from the cube's centre.
        const Vec3 normal = (corners[1] - corners[0]).cross(corners[2] - corners[0]);
        EXPECT_GT(normal.dot(mean - centre), 0.0f) << "cube " << cube << " polygon " << p;
    }
}

// The whole frame with white cube textures: every pixel is either the background darkened
// to black by a cube or left red, and both overlays are added on top of it.
TEST(CubeGridScene, CubesDarkenToBlackAndBothOverlaysAreAdded) {
    ASSERT_TRUE(ensureGlTestContext(kWidth, kHeight));
    startVirtualFrameClock();
    installTestSpectrum();
    const CubeGridScene saved = cubeGridScene;
    prepareCubeScene();
    const GLuint loaded[] = {cubeGridScene.swirlTexture, cubeGridScene.framesTexture,
                             cubeGridScene.bandTexture, cubeGridScene.titleTexture};
    glDeleteTextures(4, loaded);
    cubeGridScene.swirlTexture = solidTestTexture(255, 255, 255);
    cubeGridScene.framesTexture = solidTestTexture(255, 255, 255);
    cubeGridScene.bandTexture = solidTestTexture(30, 30, 30);
    cubeGridScene.titleTexture = solidTestTexture(20, 20, 20);
    // Far from the grid, so cubes and background both show.
    cubeGridScene.cubeCamera.eye = {0.0f, -40.0f, -120.0f};

    advanceFrame(1.0 / 30.0);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    stepCubeScene();
    drawCubeScene();
    glPopAttrib();

    const std::vector<uint8_t> pixels = readPixelsRgba(0, 0, kWidth, kHeight);
    int red = 0, black = 0, other = 0;
    for (size_t p = 0; p < pixels.size(); p += 4) {
        const int r = pixels[p], g = pixels[p + 1], b = pixels[p + 2];
        if (std::abs(r - (168 + 50)) <= 1 && std::abs(g - (10 + 50)) <= 1 &&
            std::abs(b - (10 + 50)) <= 1)
            ++red;
        else if (std::abs(r - 50) <= 1 && std::abs(g - 50) <= 1 && std::abs(b - 50) <= 1)
            ++black;
        else
            ++other;
    }
    EXPECT_GT(red, kWidth * kHeight / 10);
    EXPECT_GT(black, kWidth * kHeight / 50);
    EXPECT_EQ(other, 0);

    const GLuint ours[] = {cubeGridScene.swirlTexture, cubeGridScene.framesTexture,
                           cubeGridScene.bandTexture, cubeGridScene.titleTexture};
    glDeleteTextures(4, ours);
    cubeGridScene = saved;
    removeTestSpectrum();
    stopVirtualFrameClock();
}

} // namespace
