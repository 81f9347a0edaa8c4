/*
 * Tests the flower scene's glow size rule through stepGlowSize alone, then the scene's preparation
 * and drawing in a small GL test context. A beat sets the size to 110 less one frame's shrink of
 * 100 per second. Without a beat the size shrinks only while it is above 40, and a size at or
 * below 40 stays as it is. The fixture saves the show's random state, the glow size and the camera
 * before each test and restores them after, so the tests leave no state behind for one another.
 */
#include "scenes/flower/flower_scene.h"

#include <gtest/gtest.h>

#include "platform/show_random.h"
#include "support/gl_test_context.h"
#include "support/scene_fixture.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

TEST(GlowSize, BeforeTheFirstBeatItKeepsItsInitialSize) {
    // A default FlowerScene starts at 20, already below 40, so frames without a beat never change
    // it.
    float size = FlowerScene{}.glowSize;
    EXPECT_EQ(size, 20.0f);
    for (int i = 0; i < 600; ++i)
        size = stepGlowSize(size, false, kFrame);
    EXPECT_EQ(size, 20.0f);
}

TEST(GlowSize, ABeatSetsItToOneHundredTenMinusOneFramesShrink) {
    // A beat ignores the previous size: with a 0.05 s frame, 39 becomes 110 - 0.05 * 100 = 105.
    EXPECT_FLOAT_EQ(stepGlowSize(20.0f, true, kFrame), 110.0f - kFrame * 100.0f);
    EXPECT_FLOAT_EQ(stepGlowSize(39.0f, true, 0.05f), 105.0f);
    // A held bass keeps resetting it.
    float size = 20.0f;
    for (int i = 0; i < 30; ++i)
        size = stepGlowSize(size, true, kFrame);
    EXPECT_FLOAT_EQ(size, 110.0f - kFrame * 100.0f);
}

TEST(GlowSize, AfterABeatItFallsBelowFortyWithinAboutSevenTenthsOfASecondAndStays) {
    // The beat frame gives 110 - 100/60, about 108.33. Each quiet frame then takes off about 1.67,
    // and 110 - 100 t drops below 40 once t passes 0.7 s.
    float size = stepGlowSize(20.0f, true, kFrame);
    float seconds = kFrame;
    while (size >= 40.0f) {
        size = stepGlowSize(size, false, kFrame);
        seconds += kFrame;
        ASSERT_LT(seconds, 1.0f);
    }
    EXPECT_NEAR(seconds, 0.7f, kFrame + 1e-4f);
    // The shrink stops at the first frame that ends below 40, so the size is at most one frame's
    // step under 40.
    EXPECT_GT(size, 40.0f - kFrame * 100.0f);
    const float settled = size;
    for (int i = 0; i < 120; ++i)
        size = stepGlowSize(size, false, kFrame);
    // Once the size is below 40, further quiet frames leave it exactly where it is.
    EXPECT_EQ(size, settled);
}

TEST(GlowSize, ExactlyFortyNoLongerShrinks) {
    EXPECT_EQ(stepGlowSize(40.0f, false, kFrame), 40.0f);
    // 40.5 is above 40, so it shrinks by the whole step (0.01 * 100 = 1) and lands below 40, at
    // 39.5.
    EXPECT_FLOAT_EQ(stepGlowSize(40.5f, false, 0.01f), 39.5f);
}

class FlowerSceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ensureGlTestContext(160, 120));
        savedRand = showRandState();
        savedGlowSize = flowerScene.glowSize;
        savedCamera = flowerScene.flowerCamera;
    }
    // Restores what SetUp saved and deletes the five textures the scene created, so the next test
    // prepares the scene afresh.
    void TearDown() override {
        releaseFlowerScene();
        const GLuint textures[] = {flowerScene.secondLayerTexture, flowerScene.firstLayerTexture,
                                   flowerScene.dotTexture, flowerScene.bandTexture,
                                   flowerScene.titleTexture};
        glDeleteTextures(5, textures);
        flowerScene.glowSize = savedGlowSize;
        flowerScene.flowerCamera = savedCamera;
        setShowRandState(savedRand);
    }
    uint32_t savedRand = 0;
    float savedGlowSize = 0.0f;
    SpringCamera savedCamera;
};

TEST_F(FlowerSceneTest, GlowPositionsAreSixHundredRandomDrawsInXYZOrder) {
    setShowRandState(1); // the sequence's start: 41, 18467, 6334, ...
    prepareFlowerScene();
    // Each coordinate is 400 - draw % 800: the first draw, 41, gives 359. The next two draws feed
    // y and z in that order.
    EXPECT_EQ(flowerScene.glowPositions[0][0], 400.0f - 41.0f);
    EXPECT_EQ(flowerScene.glowPositions[0][1], 400.0f - 18467 % 800);
    EXPECT_EQ(flowerScene.glowPositions[0][2], 400.0f - 6334 % 800);
    for (const auto& p : flowerScene.glowPositions) {
        for (float c : p) {
            EXPECT_GE(c, -399.0f);
            EXPECT_LE(c, 400.0f);
            // The range -399..400 follows from 400 minus a remainder in 0..799, and every value is
            // a whole number.
            EXPECT_EQ(c, static_cast<float>(static_cast<int>(c)));
        }
    }
    // Replaying 3 * kGlowCount draws from the same seed must reach the same state, so preparation
    // consumes exactly that many draws and no others.
    const uint32_t after = showRandState();
    setShowRandState(1);
    for (int i = 0; i < 3 * kGlowCount; ++i)
        showRand();
    EXPECT_EQ(after, showRandState());
}

TEST_F(FlowerSceneTest, DrawingAppliesTheGlowRuleToThe35HzBass) {
    prepareFlowerScene();
    startVirtualFrameClock();
    installTestSpectrum();
    testSpectrumBins()[1] = 0.3f; // 35 Hz reads bin 1; the camera's 120 Hz bin stays quiet

    advanceFrame(0.02);
    // Pushing and popping all attributes keeps the scene's GL state changes from reaching later
    // frames.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    stepFlowerScene();
    drawFlowerScene();
    glPopAttrib();
    // Bin 1 holds a beat, so with a 0.02 s frame the size becomes 110 - 0.02 * 100 = 108.
    EXPECT_NEAR(flowerScene.glowSize, 108.0f, 1e-3f);
    // eyeIndex stays 0 because the camera's bin gets no signal.
    EXPECT_EQ(flowerScene.flowerCamera.eyeIndex, 0);

    testSpectrumBins()[1] = 0.0f;
    for (int i = 0; i < 50; ++i) {
        advanceFrame(0.02);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        stepFlowerScene();
        drawFlowerScene();
        glPopAttrib();
    }
    // 108 less 2 a frame stops on reaching 40 (exactly, with an exact frame time).
    EXPECT_LE(flowerScene.glowSize, 40.0f);
    // The lower bound leaves room for one more 2-unit step, which the rule takes while the size is
    // still above 40.
    EXPECT_GT(flowerScene.glowSize, 38.0f - 1e-3f);

    removeTestSpectrum();
    stopVirtualFrameClock();
}

} // namespace
