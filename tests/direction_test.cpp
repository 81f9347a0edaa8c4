#include "direction/letterbox.h"
#include "direction/noise_fade.h"
#include "direction/render_target.h"
#include "direction/timeline.h"
#include "direction/transitions.h"
#include "platform/gl_extensions.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "platform/show_random.h"
#include "platform/step_clock.h"
#include "support/gl_test_context.h"

namespace {

constexpr int kWidth = 80;
constexpr int kHeight = 100; // each letterbox band is 20 rows

void clearScreen(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The projection most scenes set, which the noise is drawn under.
void sceneProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 1.33333, 1.0, 5000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

struct Rows {
    std::vector<uint8_t> pixels = readPixelsRgba(0, 0, kWidth, kHeight);
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * kWidth + x) * 4]; }
};

bool closeTo(int value, int expected, int tolerance = 1) {
    return std::abs(value - expected) <= tolerance;
}

class GlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ensureGlTestContext(kWidth, kHeight));
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
    }
};

// ---- Letterbox ----------------------------------------------------------------------------

struct LetterboxCase {
    int level;
    int band; // expected grey under the bands on a white frame
};

class LetterboxLevels : public GlTest, public ::testing::WithParamInterface<LetterboxCase> {};

TEST_P(LetterboxLevels, BandsScaleTheFifthsAndLeaveTheMiddle) {
    clearScreen(1.0f, 1.0f, 1.0f);
    drawLetterbox(GetParam().level, 0.6f);
    const Rows rows;
    for (int y = 0; y < kHeight; ++y) {
        const bool inBand = y < kHeight / 5 || y >= kHeight - kHeight / 5;
        const int expected = inBand ? GetParam().band : 255;
        for (int x = 0; x < kWidth; x += 7)
            for (int c = 0; c < 3; ++c)
                ASSERT_TRUE(closeTo(rows.at(x, y)[c], expected))
                    << "row " << y << " column " << x << " channel " << c << " is "
                    << int(rows.at(x, y)[c]) << ", expected " << expected;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, LetterboxLevels,
                         ::testing::Values(LetterboxCase{92, 92}, LetterboxCase{255, 255},
                                           LetterboxCase{0, 0}));

TEST_F(GlTest, LetterboxRestoresMatricesAndLeavesProjectionSelected) {
    sceneProjection();
    glTranslatef(1.0f, 2.0f, 3.0f);
    std::array<float, 16> projection{}, modelview{}, after{};
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
    drawLetterbox(92, 0.6f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glGetFloatv(GL_PROJECTION_MATRIX, after.data());
    EXPECT_EQ(after, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, after.data());
    EXPECT_EQ(after, modelview);
}

// ---- Noise fade ---------------------------------------------------------------------------

class NoiseTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        prepareNoiseFade();
        sceneProjection();
    }
    void TearDown() override { releaseNoiseFade(); }
};

// Every row one colour, blue = green in lo..hi, red in redLo..redHi.
void expectNoiseRows(const Rows& rows, int yFrom, int yTo, int lo, int hi, int redLo, int redHi) {
    for (int y = yFrom; y < yTo; ++y) {
        const uint8_t* first = rows.at(0, y);
        EXPECT_EQ(first[1], first[2]) << "row " << y;
        EXPECT_GE(first[1], lo) << "row " << y;
        EXPECT_LE(first[1], hi) << "row " << y;
        EXPECT_GE(first[0], redLo) << "row " << y;
        EXPECT_LE(first[0], redHi) << "row " << y;
        for (int x = 1; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(rows.at(x, y)[c], first[c]) << "row " << y << " is not one colour";
    }
}

TEST_F(NoiseTest, FullStrengthCoversTheFrameWithHorizontalStripes) {
    clearScreen(0.0f, 1.0f, 0.0f);
    drawNoiseFade(1.0f);
    const Rows rows;
    expectNoiseRows(rows, 0, kHeight, 10, 41, 170, 201);
    // Stripes differ from row to row (32 values each; some neighbours may match).
    int changes = 0;
    for (int y = 1; y < kHeight; ++y)
        changes += rows.at(0, y)[0] != rows.at(0, y - 1)[0];
    EXPECT_GT(changes, kHeight / 2);
}

TEST_F(NoiseTest, ZeroOpacityLeavesTheFrame) {
    clearScreen(0.2f, 0.4f, 0.6f);
    const Rows before;
    drawNoiseFade(0.0f);
    const Rows after;
    EXPECT_EQ(after.pixels, before.pixels);
}

// The noise of a frame follows the frame's step: frames of one step (a paused show, or
// frames faster than the steps) show the same noise, the next step another. Which frames
// came before makes no difference.
TEST_F(NoiseTest, TheFramesStepPicksTheNoise) {
    restartStepClock();
    const auto noiseAt = [](double timer) {
        advanceStepClock(timer);
        clearScreen(0.0f, 0.0f, 0.0f);
        drawNoiseFade(1.0f);
        return Rows().pixels;
    };
    const std::vector<uint8_t> first = noiseAt(3.0);
    EXPECT_EQ(noiseAt(3.01), first); // still step 150
    EXPECT_EQ(noiseAt(3.01), first); // held, as while paused
    const std::vector<uint8_t> next = noiseAt(3.02);
    EXPECT_NE(next, first);
    noiseAt(5.0);
    restartStepClock();
    EXPECT_EQ(noiseAt(3.0), first); // the same time after another history
}

// The noise has a sequence of its own and leaves the show's alone, so the stepped
// simulations draw the same numbers whether a flash was drawn or not.
TEST_F(NoiseTest, TexelsComeFromItsOwnSequenceAsBlueGreyOverRed) {
    restartStepClock();
    advanceStepClock(1.0); // step 50
    setShowRandState(777);
    drawNoiseFade(0.5f);
    EXPECT_EQ(showRandState(), 777u); // the show's sequence was not touched
    const std::vector<uint8_t> first = noiseFade.pixels;
    ASSERT_EQ(first.size(), size_t(4) * kNoiseTexels);
    // Seeded from the step, then two numbers a texel, no more.
    uint32_t expectedState = noiseSeed(50);
    for (int i = 0; i < 2 * kNoiseTexels; ++i)
        nextRand(expectedState);
    EXPECT_EQ(noiseFade.randomState, expectedState);

    // Each texel: blue and green one level from 10 to 41, red its own from 170 to 201, opaque;
    // over the texture every level of each range shows up.
    std::array<int, 32> blueLevels{}, redLevels{};
    for (int i = 0; i < kNoiseTexels; ++i) {
        const uint8_t* texel = &first[size_t(i) * 4];
        ASSERT_EQ(texel[0], texel[1]) << "texel " << i;
        ASSERT_GE(texel[0], 10) << "texel " << i;
        ASSERT_LE(texel[0], 41) << "texel " << i;
        ASSERT_GE(texel[2], 170) << "texel " << i;
        ASSERT_LE(texel[2], 201) << "texel " << i;
        ASSERT_EQ(texel[3], 255) << "texel " << i;
        ++blueLevels[texel[0] - 10];
        ++redLevels[texel[2] - 170];
    }
    EXPECT_EQ(std::count(blueLevels.begin(), blueLevels.end(), 0), 0);
    EXPECT_EQ(std::count(redLevels.begin(), redLevels.end(), 0), 0);

    // Neighbouring steps' seeds are unrelated.
    EXPECT_NE(noiseSeed(50), noiseSeed(51));
    EXPECT_NE(noiseSeed(50) ^ noiseSeed(51), noiseSeed(51) ^ noiseSeed(52));
}

// Whatever projection the scene left (the tunnel's restored one is the identity after a
// seek into it), the flash covers the frame and gives the projection back.
TEST_F(NoiseTest, DrawsUnderTheScenesProjectionAndRestoresTheOneItFound) {
    for (const bool identity : {true, false}) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        if (!identity)
            glOrtho(-3.0, 3.0, -3.0, 3.0, -1.0, 1.0); // the quad at z = -2 lies outside
        glMatrixMode(GL_MODELVIEW);
        std::array<float, 16> before{}, after{};
        glGetFloatv(GL_PROJECTION_MATRIX, before.data());
        clearScreen(0.0f, 1.0f, 0.0f);
        drawNoiseFade(1.0f);
        const Rows rows;
        expectNoiseRows(rows, 0, kHeight, 10, 41, 170, 201);
        glGetFloatv(GL_PROJECTION_MATRIX, after.data());
        EXPECT_EQ(after, before);
    }
    sceneProjection();
}

TEST_F(NoiseTest, LeavesModelviewSelectedAndUnchanged) {
    glTranslatef(0.5f, 0.0f, 0.0f);
    std::array<float, 16> before{}, after{};
    glGetFloatv(GL_MODELVIEW_MATRIX, before.data());
    drawNoiseFade(0.7f);
    glGetFloatv(GL_MODELVIEW_MATRIX, after.data());
    EXPECT_EQ(after, before);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// ---- Render target and transitions ----------------------------------------------------------

// Flat test scenes: each clears the whole picture to one opaque colour.
void greenScene() {
    clearScreen(0.0f, 1.0f, 0.0f);
}
void blueScene() {
    clearScreen(0.0f, 0.0f, 1.0f);
}
void dimBlueScene() {
    clearScreen(0.0f, 0.0f, 10.0f / 255.0f);
}

// The target's first picture (or the second), read in the window's context.
std::vector<uint8_t> targetPixels(const RenderTarget* target, bool second = false) {
    std::vector<uint8_t> pixels(size_t(target->width) * target->height * 4);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, second ? target->secondTexture : target->texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return pixels;
}

class TargetTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        target = createRenderTarget(512, 512, 16);
        ASSERT_NE(target, nullptr);
        directionState.transitionTarget = target;
    }
    void TearDown() override {
        // The target, and the programs made in this context: a show started later
        // in another context could find their names taken by its own objects.
        releaseTransitionTarget();
    }
    RenderTarget* target = nullptr;
};

// A quad over the whole target at depth z (identity matrices: z is the depth itself).
void depthQuad(float z, float r, float g, float b) {
    glColor3f(r, g, b);
    glBegin(GL_QUADS);
    glVertex3f(-1.0f, -1.0f, z);
    glVertex3f(1.0f, -1.0f, z);
    glVertex3f(1.0f, 1.0f, z);
    glVertex3f(-1.0f, 1.0f, z);
    glEnd();
}

// The target's texture has the asked size, and its depth buffer hides the farther of two
// quads whichever is drawn first.
TEST_F(GlTest, TargetHasItsSizeAndAWorkingDepthBuffer) {
    struct Case {
        int width, height, depthBits;
    };
    for (const Case c : {Case{512, 512, 16}, Case{256, 128, 24}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.depthBits);
        RenderTarget* target = createRenderTarget(c.width, c.height, c.depthBits);
        ASSERT_NE(target, nullptr);
        GLint previous = 0, width = 0, height = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, target->texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);

        for (const bool nearFirst : {true, false}) {
            beginTargetDrawing(target);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_BLEND);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
            if (nearFirst) {
                depthQuad(-0.5f, 0.0f, 1.0f, 0.0f);
                depthQuad(0.5f, 1.0f, 0.0f, 0.0f);
            } else {
                depthQuad(0.5f, 1.0f, 0.0f, 0.0f);
                depthQuad(-0.5f, 0.0f, 1.0f, 0.0f);
            }
            glDisable(GL_DEPTH_TEST);
            endTargetDrawing(target);
            const std::vector<uint8_t> pixels = targetPixels(target);
            for (const size_t at : {size_t(0), pixels.size() / 2, pixels.size() - 4}) {
                EXPECT_EQ(pixels[at], 0) << "near first: " << nearFirst;
                EXPECT_EQ(pixels[at + 1], 255) << "near first: " << nearFirst;
            }
        }
        destroyRenderTarget(target);
    }
}

TEST_F(TargetTest, WindowStateIsUntouchedByDrawingIntoTheTarget) {
    sceneProjection();
    glTranslatef(0.0f, 0.0f, -7.0f);
    glEnable(GL_CULL_FACE);
    std::array<float, 16> projection{}, modelview{}, after{};
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());

    beginTargetDrawing(target);
    glViewport(3, 4, 5, 6);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_TEXTURE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    endTargetDrawing(target);

    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, kWidth, kHeight}));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    glGetFloatv(GL_PROJECTION_MATRIX, after.data());
    EXPECT_EQ(after, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, after.data());
    EXPECT_EQ(after, modelview);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    glDisable(GL_CULL_FACE);
}

TEST_F(TargetTest, KeepsItsOwnStateFromUseToUse) {
    beginTargetDrawing(target);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 512);
    EXPECT_EQ(viewport[3], 512);
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f); // left for the next use's clear
    glEnable(GL_FOG);
    endTargetDrawing(target);

    glClearColor(0.0f, 1.0f, 0.0f, 1.0f); // the window's own, not the target's
    beginTargetDrawing(target);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    glDisable(GL_FOG);
    endTargetDrawing(target);
    const std::vector<uint8_t> pixels = targetPixels(target);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[2], 255);
    EXPECT_EQ(pixels[(256 * 512 + 256) * 4 + 1], 0);
}

TEST_F(TargetTest, SecondPictureIsClearedAsTheFirstAndKeptApart) {
    beginTargetDrawing(target);
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_FOG);
    beginSecondPicture(target);
    EXPECT_TRUE(glIsEnabled(GL_FOG)); // one context, one state
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 256, 512, 256);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_FOG);
    endTargetDrawing(target);

    using Rgb = std::array<uint8_t, 3>;
    const std::vector<uint8_t> first = targetPixels(target);
    const std::vector<uint8_t> second = targetPixels(target, true);
    const auto rgb = [](const std::vector<uint8_t>& pixels, int x, int y) {
        const size_t i = (size_t(y) * 512 + x) * 4;
        return Rgb{pixels[i], pixels[i + 1], pixels[i + 2]};
    };
    for (int y : {100, 400})
        EXPECT_EQ(rgb(first, 100, y), (Rgb{255, 0, 255}))
            << "the second picture's drawing reached the first";
    EXPECT_EQ(rgb(second, 100, 100), (Rgb{255, 0, 255}))
        << "the second picture is not cleared with the first's colour";
    EXPECT_EQ(rgb(second, 100, 400), (Rgb{0, 255, 0}));
}

// Clears the target to a colour, then draws its texture over the whole window and returns
// the window's centre pixel.
std::array<uint8_t, 3> throughTheTarget(RenderTarget* target, float r, float g, float b) {
    beginTargetDrawing(target);
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    endTargetDrawing(target);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    bindTargetTexture(target);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(0, 0);
    glTexCoord2f(1, 0), glVertex2f(1, 0);
    glTexCoord2f(1, 1), glVertex2f(1, 1);
    glTexCoord2f(0, 1), glVertex2f(0, 1);
    glEnd();
    releaseTargetTexture(target);
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE); // later tests weight by colour
    const std::vector<uint8_t> pixels = readPixelsRgba(kWidth / 2, kHeight / 2, 1, 1);
    return {pixels[0], pixels[1], pixels[2]};
}

TEST_F(TargetTest, HandsItsTextureOverWithAFenceEachWay) {
    beginTargetDrawing(target);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    endTargetDrawing(target);
    EXPECT_NE(target->drawn, nullptr) << "the window could sample an unfinished picture";
    bindTargetTexture(target);
    EXPECT_EQ(target->drawn, nullptr); // waited on and gone
    releaseTargetTexture(target);
    EXPECT_NE(target->sampled, nullptr) << "the target could draw over a picture in use";
    beginTargetDrawing(target);
    EXPECT_EQ(target->sampled, nullptr);
    endTargetDrawing(target);

    // Each use shows its own picture, the one drawn last.
    using Rgb = std::array<uint8_t, 3>;
    EXPECT_EQ(throughTheTarget(target, 1, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(throughTheTarget(target, 0, 1, 0), (Rgb{0, 255, 0}));
}

TEST_F(TargetTest, WithoutSyncObjectsEachHandOverFinishes) {
    const auto fence = glFenceSyncPtr;
    glFenceSyncPtr = nullptr; // as on a driver without them
    using Rgb = std::array<uint8_t, 3>;
    EXPECT_EQ(throughTheTarget(target, 1, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(target->drawn, nullptr);
    EXPECT_EQ(target->sampled, nullptr);
    EXPECT_EQ(throughTheTarget(target, 0, 0, 1), (Rgb{0, 0, 255}));
    glFenceSyncPtr = fence;
}

TEST_F(GlTest, TextureMadeBeforeTheTargetIsUsableInIt) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t orange[4 * 4] = {255, 128, 0, 255, 255, 128, 0, 255,
                                   255, 128, 0, 255, 255, 128, 0, 255};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, orange);
    glBindTexture(GL_TEXTURE_2D, 0);

    RenderTarget* target = createRenderTarget(512, 512, 16);
    ASSERT_NE(target, nullptr);
    beginTargetDrawing(target);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4ub(255, 255, 255, 255);
    drawViewportQuad();
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    endTargetDrawing(target);

    const std::vector<uint8_t> pixels = targetPixels(target);
    for (size_t i : {size_t{0}, size_t{(200 * 512 + 300) * 4}, pixels.size() - 4}) {
        EXPECT_EQ(pixels[i + 0], 255);
        EXPECT_EQ(pixels[i + 1], 128);
        EXPECT_EQ(pixels[i + 2], 0);
    }
    destroyRenderTarget(target);
    glDeleteTextures(1, &texture);
}

struct CrossFadeCase {
    float p;
    int green; // outgoing weight
    int blue;  // incoming weight
};

class CrossFadeWeights : public TargetTest, public ::testing::WithParamInterface<CrossFadeCase> {};

TEST_P(CrossFadeWeights, ScreenShowsTheTruncatedWeights) {
    clearScreen(1.0f, 1.0f, 1.0f);
    drawCrossFade(greenScene, blueScene, GetParam().p);
    const Rows rows;
    for (auto [x, y] : {std::pair{kWidth / 2, kHeight / 2}, std::pair{1, 1},
                        std::pair{kWidth - 2, kHeight - 2}}) {
        const uint8_t* px = rows.at(x, y);
        EXPECT_EQ(px[0], 0) << x << "," << y;
        EXPECT_EQ(px[1], GetParam().green) << "at " << x << "," << y;
        EXPECT_EQ(px[2], GetParam().blue) << "at " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Progress, CrossFadeWeights,
                         ::testing::Values(CrossFadeCase{0.0f, 255, 0},
                                           CrossFadeCase{0.5f, 127, 127},
                                           CrossFadeCase{1.0f, 0, 255}));

TEST_F(TargetTest, CrossFadeLeavesTheWindowsViewportAndEnablesAsBefore) {
    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    drawCrossFade(greenScene, blueScene, 0.3f);
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, kWidth, kHeight}));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
}

TEST_F(TargetTest, CrossFadeWithAMissingSceneCountsItAsEmpty) {
    clearScreen(1.0f, 1.0f, 1.0f);
    // The target's clear colour is black with alpha 0 until a scene sets one.
    drawCrossFade(greenScene, nullptr, 0.5f);
    const Rows rows;
    const uint8_t* px = rows.at(kWidth / 2, kHeight / 2);
    EXPECT_EQ(px[0], 0);
    EXPECT_TRUE(closeTo(px[1], 127));
    EXPECT_EQ(px[2], 0);
}

TEST_F(TargetTest, ZoomAtStartIsThePlainOutgoingPicture) {
    drawZoomTransition(greenScene, blueScene, 0.0f);
    const Rows rows;
    const uint8_t* centre = rows.at(kWidth / 2, kHeight / 2);
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(centre[1], 255);
    EXPECT_EQ(centre[2], 0);
    // At 50 degrees the quad leaves a rim of the clear colour above and below.
    for (int y : {0, kHeight - 1}) {
        const uint8_t* rim = rows.at(kWidth / 2, y);
        EXPECT_TRUE(closeTo(rim[0], 170)) << int(rim[0]);
        EXPECT_TRUE(closeTo(rim[1], 9)) << int(rim[1]);
        EXPECT_TRUE(closeTo(rim[2], 9)) << int(rim[2]);
    }
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(TargetTest, ZoomAtMiddleShowsTheIncomingSceneWithCopies) {
    drawZoomTransition(greenScene, dimBlueScene, 0.5f);
    const Rows rows;
    const uint8_t* centre = rows.at(kWidth / 2, kHeight / 2);
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(centre[1], 0);
    // The opaque base (10) plus 19 copies at alpha 127 (each about 5).
    EXPECT_GE(centre[2], 10 + 19 * 4);
    EXPECT_LE(centre[2], 10 + 19 * 5 + 1);
    for (int x = 0; x < kWidth; x += 4)
        for (int y = 0; y < kHeight; y += 4)
            ASSERT_LT(rows.at(x, y)[1], 20) << "the outgoing scene shows at " << x << "," << y;
}

TEST_F(TargetTest, ZoomSavesTheSceneStateInsideTheTarget) {
    drawZoomTransition(
        [] {
            glEnable(GL_FOG);
            greenScene();
        },
        blueScene, 0.25f);
    beginTargetDrawing(target);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    endTargetDrawing(target);
}

TEST_F(TargetTest, CrossFadeScenesKeepTheirStateInsideTheTarget) {
    drawCrossFade(
        [] {
            glEnable(GL_FOG);
            greenScene();
        },
        blueScene, 0.25f);
    beginTargetDrawing(target);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    glDisable(GL_FOG);
    endTargetDrawing(target);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
}

// A cross-fade's scenes pick up what the other left in the target, and its first frame
// (or one after a gap) is drawn as every later one: whatever another cross-fade left there
// before, the frame is the same.
TEST_F(TargetTest, CrossFadeFramesStartFromTheSameStateWhateverCameBefore) {
    static const auto additive = [] { // leaves additive blending behind
        clearScreen(0.0f, 0.0f, 0.3f);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
    };
    static const auto plain = [] { // leaves blending off
        clearScreen(0.3f, 0.0f, 0.0f);
        glDisable(GL_BLEND);
    };
    static const auto relying = [] { // a grey quad, blended as it finds the state
        clearScreen(0.0f, 0.4f, 0.0f);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor3f(0.2f, 0.2f, 0.2f);
        glBegin(GL_QUADS);
        glVertex2f(-0.5f, -0.5f);
        glVertex2f(0.5f, -0.5f);
        glVertex2f(0.5f, 0.5f);
        glVertex2f(-0.5f, 0.5f);
        glEnd();
    };
    restartStepClock();
    double t = 0.0;
    const auto frameOf = [&](SceneRoutine out, SceneRoutine in) {
        advanceStepClock(t += 0.02);
        drawCrossFade(out, in, 0.5f);
        return targetPixels(target); // the first picture: the incoming scene's
    };
    // After frames of another cross-fade that left blending off.
    frameOf(plain, additive);
    frameOf(plain, plain);
    const std::vector<uint8_t> first = frameOf(additive, relying);
    const std::vector<uint8_t> second = frameOf(additive, relying);
    EXPECT_EQ(first, second) << "the first frame differs from the next";
    // The quad was added to the green: the outgoing scene's blending, as on later frames.
    const size_t centre = (256 * 512 + 256) * 4;
    EXPECT_NEAR(first[centre + 1], 102 + 51, 2);
    // After a gap, and after a history that left blending on.
    frameOf(additive, additive);
    advanceStepClock(t += 0.5);
    EXPECT_EQ(frameOf(additive, relying), first);
}

TEST_F(GlTest, TheTransitionsTargetIsMadeAndFreedByItsOwnSteps) {
    prepareTransitionTarget();
    const RenderTarget* made = directionState.transitionTarget;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->width, 512);
    EXPECT_EQ(made->height, 512);
    EXPECT_EQ(made->depthBits, 16);
    releaseTransitionTarget();
    EXPECT_EQ(directionState.transitionTarget, nullptr);
}

struct CutCase {
    bool zoom;
    float p;
    bool incoming;
};

class TransitionWithoutTarget : public GlTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(TransitionWithoutTarget, CutsAtTheMiddle) {
    directionState.transitionTarget = nullptr;
    clearScreen(1.0f, 1.0f, 1.0f);
    if (GetParam().zoom)
        drawZoomTransition(greenScene, blueScene, GetParam().p);
    else
        drawCrossFade(greenScene, blueScene, GetParam().p);
    const Rows rows;
    const uint8_t* px = rows.at(kWidth / 2, kHeight / 2);
    EXPECT_EQ(px[1], GetParam().incoming ? 0 : 255);
    EXPECT_EQ(px[2], GetParam().incoming ? 255 : 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

INSTANTIATE_TEST_SUITE_P(Cuts, TransitionWithoutTarget,
                         ::testing::Values(CutCase{false, 0.25f, false}, CutCase{false, 0.5f, true},
                                           CutCase{true, 0.25f, false},
                                           CutCase{true, 0.75f, true}));

// ---- The timeline with the real routines -----------------------------------------------------

TEST_F(NoiseTest, TimelineAtTheFlashShowsFullNoiseUnderTheBands) {
    ShowRoutines routines = showRoutines; // the show's own wiring, without its scenes
    ASSERT_NE(routines.noiseFade, nullptr);
    ASSERT_NE(routines.letterbox, nullptr);
    for (SceneRoutine* scene :
         {&routines.opening, &routines.cube, &routines.flower, &routines.cauliflower,
          &routines.metaball, &routines.trail, &routines.pool, &routines.tunnel, &routines.tube,
          &routines.ripple, &routines.closing})
        *scene = nullptr;
    routines.creditsOverlay = nullptr;

    clearScreen(0.0f, 0.0f, 0.0f);
    sceneProjection();
    drawTimelineAt(106.171f, routines);
    const Rows rows;
    const int band = kHeight / 5;
    expectNoiseRows(rows, band, kHeight - band, 9, 41, 169, 201);
    // Under the bands: the same stripes at 92/255.
    const int lo = 10 * 92 / 255 - 1, hi = 41 * 92 / 255 + 1;
    const int redLo = 170 * 92 / 255 - 1, redHi = 201 * 92 / 255 + 1;
    expectNoiseRows(rows, 0, band, lo, hi, redLo, redHi);
    expectNoiseRows(rows, kHeight - band, kHeight, lo, hi, redLo, redHi);
}

} // namespace
