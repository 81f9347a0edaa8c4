#include "scenes/light_trails/light_trails_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "app/show_state.h"
#include "audio/hires_timer.h"
#include "support/gl_test_context.h"

namespace {

// As the timeline calls a scene: inside a save of all attribute state.
void saved(void (*draw)()) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    draw();
    glPopAttrib();
}

TEST(TrailSlots, NewestFirstAndTheOldestNeverDrawn) {
    struct Case {
        int writeIndex, k, slot;
    };
    for (const Case c : {Case{0, 0, 0}, Case{0, 1, 11}, Case{0, 10, 2}, Case{11, 0, 11},
                         Case{11, 10, 1}, Case{5, 5, 0}, Case{5, 6, 11}}) {
        EXPECT_EQ(trailSlot(c.writeIndex, c.k), c.slot) << c.writeIndex << " " << c.k;
    }
    for (int w = 0; w < kTrailSlots; ++w) {
        std::set<int> drawn;
        for (int k = 0; k < kTrailPoints; ++k)
            drawn.insert(trailSlot(w, k));
        EXPECT_EQ(drawn.size(), 11u);
        EXPECT_EQ(drawn.count((w + 1) % kTrailSlots), 0u) << w;
    }
}

// Two vertices stand in for the power ball.
class TrailScenePasses : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ensureGlTestContext(160, 120));
        startProgramTimer();
        freeAscMesh(&trailScene.trailMesh);
        trailScene.trailMesh.vertexCount = 2;
        trailScene.trailMesh.vertices =
            new AscVertex[2]{{1, 2, 3, 0, 0, 0, 0, 0}, {-40, 0, 10, 0, 0, 0, 0, 0}};
        trailScene.trailMesh.faceCount = 0;
        trailScene.trailWriteIndex = 0;
        trailScene.spinAngle = 0.0f;
        prepareTrailFrames();
        timerTime = 0.0f;
    }
    void TearDown() override {
        delete[] trailScene.trailMesh.vertices;
        trailScene.trailMesh = AscMesh{};
        prepareTrailFrames();
    }
};

TEST_F(TrailScenePasses, EverySlotStartsWithTheUntransformedMesh) {
    for (const float* slot : trailScene.trailFrames) {
        EXPECT_EQ(slot[0], 1.0f);
        EXPECT_EQ(slot[1], 2.0f);
        EXPECT_EQ(slot[2], 3.0f);
        EXPECT_EQ(slot[3], -40.0f);
        EXPECT_EQ(slot[5], 10.0f);
    }
}

TEST_F(TrailScenePasses, FirstFrameWritesSlotZeroTurnedFourRadiansAboutY) {
    saved(drawTrailScene);
    // spinAngle 0: angles (4, 0, 0), a turn about y; t = (100 cos 0, 50 sin 0, 0).
    const float ca = std::cos(4.0f), sa = std::sin(4.0f);
    const float* slot = trailScene.trailFrames[0];
    EXPECT_NEAR(slot[0], ca * 1 - sa * 3 + 100.0f, 1e-4f);
    EXPECT_NEAR(slot[1], 2.0f, 1e-5f);
    EXPECT_NEAR(slot[2], sa * 1 + ca * 3, 1e-4f);
    EXPECT_EQ(trailScene.trailFrames[1][0], 1.0f); // untouched
    EXPECT_EQ(trailScene.trailWriteIndex, 1);
}

TEST_F(TrailScenePasses, TwelfthFrameWritesSlotElevenThirteenthSlotZero) {
    for (int frame = 1; frame <= 11; ++frame)
        saved(drawTrailScene);
    EXPECT_EQ(trailScene.trailWriteIndex, 11);
    EXPECT_EQ(trailScene.trailFrames[11][0], 1.0f);
    saved(drawTrailScene); // the twelfth
    EXPECT_NE(trailScene.trailFrames[11][0], 1.0f);
    EXPECT_EQ(trailScene.trailWriteIndex, 0);
    saved(drawTrailScene); // the thirteenth writes slot 0 again
    EXPECT_EQ(trailScene.trailWriteIndex, 1);
}

TEST_F(TrailScenePasses, StreaksAreAddedOverTheBackground) {
    // No overlays to hide them: draw the streaks alone over black and find some light.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int frame = 0; frame < 5; ++frame) {
        timerTime = 0.3f * frame;
        saved(drawTrailScene);
    }
    // Frame 6 without overlays: redo the scene's matrices and draw the trails only.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_SRC_ALPHA);
    drawTrails();
    glDisable(GL_BLEND);
    const std::vector<uint8_t> pixels = readPixelsRgba(0, 0, 160, 120);
    int lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        lit += pixels[i] > 20;
    EXPECT_GT(lit, 10);
}

} // namespace
