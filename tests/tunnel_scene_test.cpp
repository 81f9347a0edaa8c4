/*
 * Checks the tunnel scene's cylinder mesh from buildTunnelCylinder, its breathing field of view,
 * and one frame drawn into a test GL context. The mesh is built once into a TunnelScene shared by
 * the suite: a bottom cap centre at index 0, six rings of 18 vertices at 1 + 18 r + k, and a top
 * cap centre at 109. Its 216 triangles run bottom cap, wall, top cap, and every index must stay
 * below 110.
 */
#include "scenes/tunnel/tunnel_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "platform/gl_extensions.h"
#include "platform/hires_timer.h"
#include "support/gl_test_context.h"

namespace {

class TunnelCylinder : public ::testing::Test {
  protected:
    // Built once for the whole suite; the tests only read it, so their order does not matter.
    static void SetUpTestSuite() { buildTunnelCylinder(scene); }
    static TunnelScene scene;

    // The triangles are kept as three index arrays, one per corner; this gathers corners 0, 1 and
    // 2 of triangle t.
    static std::array<int, 3> triangle(int t) {
        return {scene.cylinderTriangles[0][t], scene.cylinderTriangles[1][t],
                scene.cylinderTriangles[2][t]};
    }
};
TunnelScene TunnelCylinder::scene;

TEST_F(TunnelCylinder, RingVerticesFollowTheRowTable) {
    struct Row {
        int k;
        float x, z, u, v;
    };
    const float ringY[6] = {1.12f, 27.01f, 52.91f, 78.8f, 104.69f, 130.59f};
    for (const Row row :
         {Row{0, 61.46f, -1.39f, 1.0f, -0.5f}, Row{4, 10.34f, -62.31f, 0.59f, -1.0f},
          Row{9, -62.27f, -1.39f, 0.0f, -0.5f}, Row{13, -11.14f, 59.54f, 0.41f, 0.0f},
          Row{17, 57.73f, 19.77f, 0.97f, -0.33f}}) {
        for (int r = 0; r < 6; ++r) {
            // Ring r starts after the bottom centre, so ring 2, row 4 is vertex 1 + 36 + 4 = 41.
            const int i = 1 + 18 * r + row.k;
            EXPECT_FLOAT_EQ(scene.cylinderPositions[i][0], row.x) << i;
            EXPECT_FLOAT_EQ(scene.cylinderPositions[i][1], ringY[r]) << i;
            EXPECT_FLOAT_EQ(scene.cylinderPositions[i][2], row.z) << i;
            EXPECT_FLOAT_EQ(scene.cylinderTexCoords[i][0], row.u) << i;
            EXPECT_FLOAT_EQ(scene.cylinderTexCoords[i][1], row.v) << i;
        }
    }
}

TEST_F(TunnelCylinder, EveryRingVertexLiesOnTheRadiusAtItsAngle) {
    for (int r = 0; r < 6; ++r) {
        for (int k = 0; k < 18; ++k) {
            const float* p = scene.cylinderPositions[1 + 18 * r + k];
            // Offsets from the axis at x = -0.4, z = -1.39, where the cap centres sit.
            const float dx = p[0] + 0.4f, dz = p[2] + 1.39f;
            EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 61.86f, 0.02f) << r << " " << k;
            // -20 degrees per row, measured from +x towards -z.
            const float expected = -20.0f * static_cast<float>(k) * 3.14159265f / 180.0f;
            // std::remainder folds the difference into -pi..pi, so the -340 degrees expected at k
            // = 17 match the +20 degrees atan2 gives.
            EXPECT_NEAR(std::remainder(std::atan2(dz, dx) - expected, 6.2831853f), 0.0f, 0.002f);
        }
    }
}

TEST_F(TunnelCylinder, CapCentresSitOnTheAxis) {
    for (const auto& [index, y] : {std::pair{0, 1.12f}, std::pair{109, 130.59f}}) {
        EXPECT_FLOAT_EQ(scene.cylinderPositions[index][0], -0.4f);
        EXPECT_FLOAT_EQ(scene.cylinderPositions[index][1], y);
        EXPECT_FLOAT_EQ(scene.cylinderPositions[index][2], -1.39f);
        EXPECT_FLOAT_EQ(scene.cylinderTexCoords[index][0], 0.5f);
        EXPECT_FLOAT_EQ(scene.cylinderTexCoords[index][1], -0.5f);
    }
}

// 18 triangles per cap and 36 per ring pair over five pairs put the wall at triangles 18 to 197
// and the top cap at 198 to 215.
TEST_F(TunnelCylinder, TrianglesComeInCapWallCapOrder) {
    using Tri = std::array<int, 3>;
    // Bottom cap, wrapping at k = 17.
    EXPECT_EQ(triangle(0), (Tri{0, 2, 1}));
    EXPECT_EQ(triangle(17), (Tri{0, 1, 18}));
    // Wall: ring pair 0 first, two triangles per k.
    EXPECT_EQ(triangle(18), (Tri{1, 20, 19}));
    EXPECT_EQ(triangle(19), (Tri{1, 2, 20}));
    EXPECT_EQ(triangle(18 + 2 * 17), (Tri{18, 19, 36})); // k = 17 wraps to k' = 0
    EXPECT_EQ(triangle(18 + 2 * 17 + 1), (Tri{18, 1, 19}));
    EXPECT_EQ(triangle(18 + 36 * 4), (Tri{73, 92, 91})); // ring pair 4, k = 0
    EXPECT_EQ(triangle(197), (Tri{90, 73, 91}));         // the last wall triangle
    // Top cap.
    EXPECT_EQ(triangle(198), (Tri{109, 91, 92}));
    EXPECT_EQ(triangle(215), (Tri{109, 108, 91}));
}

TEST_F(TunnelCylinder, WallUsesEveryRingEdgeExactlyTwiceAndNoIndexOutside) {
    std::set<std::pair<int, int>> undirected;
    int edgeUses = 0;
    for (int t = 0; t < 216; ++t) {
        const auto tri = triangle(t);
        for (int c = 0; c < 3; ++c) {
            ASSERT_GE(tri[c], 0);
            ASSERT_LT(tri[c], 110);
        }
        for (int c = 0; c < 3; ++c) {
            const int a = tri[c], b = tri[(c + 1) % 3];
            undirected.insert({std::min(a, b), std::max(a, b)});
            ++edgeUses;
        }
    }
    // A closed surface: every edge is shared by exactly two triangles.
    EXPECT_EQ(static_cast<int>(undirected.size()) * 2, edgeUses);
}

TEST(TunnelFieldOfView, BreathesBetweenTenAndEighty) {
    EXPECT_FLOAT_EQ(tunnelFieldOfView(0.0f), 45.0f);
    // A quarter period at 0.49261084 rad/s: the view widens from 45 to 80 there and narrows to 10
    // at three quarters, 35 either side of 45.
    const float quarter = 3.14159265f / 2.0f / 0.49261084f;
    EXPECT_NEAR(tunnelFieldOfView(quarter), 80.0f, 1e-3f);
    EXPECT_NEAR(tunnelFieldOfView(3.0f * quarter), 10.0f, 1e-3f);
}

TEST(TunnelRendering, DrawsOverTheClearColourAndRestoresMatrices) {
    ASSERT_TRUE(ensureGlTestContext(160, 120));
    prepareTunnelScene();
    glBindTexture(GL_TEXTURE_2D, 0); // loading leaves the last texture bound
    // Depths before drawing; drawTunnelScene must leave every matrix stack as deep as it found it.
    GLint projectionDepth = 0, modelviewDepth = 0, textureDepth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewDepth);
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &textureDepth);

    // A fixed time makes the frame the same on every run; it is set back to 0 at the end so later
    // tests do not inherit it.
    programClock.timerTime = 3.0f;
    glPushAttrib(GL_ALL_ATTRIB_BITS); // popped after the checks of what the scene leaves
    drawTunnelScene();

    GLint depth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, projectionDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, modelviewDepth);
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, textureDepth);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    glPopAttrib();

    // The walls are added over the dark red: the middle of the view is brighter than it.
    const std::vector<uint8_t> pixels = readPixelsRgba(0, 0, 160, 120);
    int brighter = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // Anything but the dark red clear colour counts: red above 168 or green or blue above 10;
        // more than half of the 19,200 pixels must be covered.
        if (pixels[i] > 168 || pixels[i + 1] > 10 || pixels[i + 2] > 10)
            ++brighter;
    }
    EXPECT_GT(brighter, 160 * 120 / 2);
    programClock.timerTime = 0.0f;
}

} // namespace
