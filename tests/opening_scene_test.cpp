#include "scenes/opening/opening_scene.h"

#include <gtest/gtest.h>

#include "audio/music.h"
#include "support/gl_test_context.h"
#include "support/scene_fixture.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr uint8_t kTitleGrey = 100; // the test title's level, so sums stay below 255

TEST(OpeningTitleBrightness, RisesOverSixSecondsThenHolds) {
    EXPECT_FLOAT_EQ(openingTitleBrightness(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(openingTitleBrightness(3.0f), 0.5f);
    EXPECT_FLOAT_EQ(openingTitleBrightness(6.0f), 1.0f);
    EXPECT_FLOAT_EQ(openingTitleBrightness(kOpeningTitleEnd), 1.0f);
}

// Draws the scene with no ball, black rings and logo and a grey title, on a virtual clock,
// and restores the scene state afterwards.
class OpeningSceneFrame : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ensureGlTestContext(kWidth, kHeight));
        saved = openingScene;
        openingScene = OpeningScene{};
        openingScene.ringsTexture = solidTestTexture(0, 0, 0);
        openingScene.logoTexture = solidTestTexture(0, 0, 0);
        openingScene.titleTexture = solidTestTexture(kTitleGrey, kTitleGrey, kTitleGrey);
        savedMusicTime = musicState.musicTime;
        startVirtualFrameClock();
        installTestSpectrum();
    }
    void TearDown() override {
        const GLuint textures[] = {openingScene.ringsTexture, openingScene.logoTexture,
                                   openingScene.titleTexture};
        glDeleteTextures(3, textures);
        openingScene = saved;
        musicState.musicTime = savedMusicTime;
        removeTestSpectrum();
        stopVirtualFrameClock();
    }
    // One frame of dt seconds at music time t.
    void frame(float t, double dt) {
        musicState.musicTime = t;
        advanceFrame(dt);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        stepOpeningScene();
        drawOpeningScene();
        glPopAttrib();
    }

    OpeningScene saved;
    float savedMusicTime = 0.0f;
};

struct TitleCase {
    float musicTime;
    int centreGreen; // background 10 plus the title at its brightness
};

class OpeningTitle : public OpeningSceneFrame, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(OpeningTitle, AddsTheTitleAtItsBrightnessInTheCentreOnly) {
    frame(GetParam().musicTime, 0.01);
    const Rgba centre = pixelAt(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(centre.g, GetParam().centreGreen, 1);
    EXPECT_NEAR(centre.b, GetParam().centreGreen, 1);
    EXPECT_NEAR(centre.r, std::min(168 + GetParam().centreGreen - 10, 255), 1);
    // Half-size 0.7: the outer 15 % of the screen keeps the background.
    const Rgba corner = pixelAt(4, 4);
    EXPECT_EQ(corner.r, 168);
    EXPECT_EQ(corner.g, 10);
}

INSTANTIATE_TEST_SUITE_P(MusicTimes, OpeningTitle,
                         ::testing::Values(TitleCase{1.5f, 10 + 25}, TitleCase{3.0f, 10 + 50},
                                           TitleCase{6.0f, 10 + 100}, TitleCase{9.0f, 10 + 100},
                                           TitleCase{kOpeningTitleEnd, 10 + 100},
                                           // After the title the (black) logo replaces it.
                                           TitleCase{12.2f, 10}));

// The beat, the flash's fade and the eye's recede are steps of the step clock (50 a second),
// so they move alike at any frame rate.
TEST_F(OpeningSceneFrame, BassFlashesWhiteAndJumpsTheEyeThenBothFallBackPerStep) {
    testSpectrumBins()[1] = 0.3f; // 20 Hz reads bin 1
    frame(3.0f, 0.02);            // the first frame: one step, loud
    // The step's flash shows in the frame; its recede and fade already ran once.
    EXPECT_NEAR(pixelAt(4, 4).g, 250, 1);
    EXPECT_NEAR(openingScene.eyeZ, -300.0f - 0.02f * 2000.0f, 0.1f);
    for (float c : openingScene.backgroundColour)
        EXPECT_NEAR(c, 0.98f, 1e-3f);

    testSpectrumBins()[1] = 0.0f;
    frame(3.1f, 0.1); // five quiet steps
    const Rgba flash = pixelAt(4, 4);
    EXPECT_NEAR(flash.r, 224, 1);
    EXPECT_NEAR(flash.g, 224, 1);
    EXPECT_NEAR(openingScene.eyeZ, -540.0f, 0.2f);
    EXPECT_NEAR(openingScene.backgroundColour[1], 0.88f, 1e-3f);
    frame(3.1f, 0.01); // no step falls due: nothing moves
    EXPECT_NEAR(openingScene.eyeZ, -540.0f, 0.2f);
}

TEST_F(OpeningSceneFrame, BassAtTheThresholdIsNoBeat) {
    testSpectrumBins()[1] = 0.225f;
    frame(3.0f, 0.05);
    EXPECT_EQ(openingScene.eyeZ, -1300.0f);
    EXPECT_FLOAT_EQ(openingScene.backgroundColour[0], 0.65882355f);
}

TEST_F(OpeningSceneFrame, AfterTheTitleThePanAndLogoMoveAndStayOnASeekBack) {
    frame(12.2f, 0.01); // one step
    EXPECT_NEAR(openingScene.lookX, 20.0f + 30.0f, 0.01f);
    EXPECT_NEAR(openingScene.logoWobble, 0.78f, 1e-4f);
    EXPECT_NEAR(openingScene.logoX, -0.01f, 1e-5f);

    for (int i = 0; i < 100; ++i) // 50 steps
        frame(12.2f + 0.01f * i, 0.01);
    EXPECT_GE(openingScene.lookX, 340.0f);
    EXPECT_LT(openingScene.lookX, 340.0f + 30.1f);
    EXPECT_LE(openingScene.logoWobble, 0.0f);
    EXPECT_LE(openingScene.logoX, -0.25f);
    const OpeningScene settled = openingScene;

    // A seek back shows the title again; the camera and logo stay where they ended.
    frame(8.184f, 0.01);
    EXPECT_EQ(openingScene.lookX, settled.lookX);
    EXPECT_EQ(openingScene.logoWobble, settled.logoWobble);
    EXPECT_EQ(openingScene.logoX, settled.logoX);
    EXPECT_NEAR(pixelAt(kWidth / 2, kHeight / 2).g, 10 + kTitleGrey, 1);
}

} // namespace
