#include "scenes/light_trails/light_trails_scene.h"

#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cmath>
#include <set>
#include <vector>

#include "assets/shared_drawing.h"
#include "platform/hires_timer.h"
#include "platform/step_clock.h"
#include "support/gl_test_context.h"
#include "support/scene_fixture.h"

namespace {

// As the timeline calls a scene: inside a save of all attribute state.
// A frame as the timeline makes it: the scene's steps, then its picture.
void stepAndDrawTrails() {
    stepTrailScene();
    drawTrailScene();
}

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
        programClock.timerTime = 0.0f;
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

TEST_F(TrailScenePasses, FirstStepWritesSlotZeroTurnedFourRadiansAboutY) {
    stepTrails(0.0f);
    // spinAngle 0: angles (4, 0, 0), a turn about y; t = (100 cos 0, 50 sin 0, 0).
    const float ca = std::cos(4.0f), sa = std::sin(4.0f);
    const float* slot = trailScene.trailFrames[0];
    EXPECT_NEAR(slot[0], ca * 1 - sa * 3 + 100.0f, 1e-4f);
    EXPECT_NEAR(slot[1], 2.0f, 1e-5f);
    EXPECT_NEAR(slot[2], sa * 1 + ca * 3, 1e-4f);
    EXPECT_EQ(trailScene.trailFrames[1][0], 1.0f); // untouched
    EXPECT_EQ(trailScene.trailWriteIndex, 1);
}

TEST_F(TrailScenePasses, TwelfthStepWritesSlotElevenThirteenthSlotZero) {
    for (int step = 1; step <= 11; ++step)
        stepTrails(stepTime(step));
    EXPECT_EQ(trailScene.trailWriteIndex, 11);
    EXPECT_EQ(trailScene.trailFrames[11][0], 1.0f);
    stepTrails(stepTime(12)); // the twelfth
    EXPECT_NE(trailScene.trailFrames[11][0], 1.0f);
    EXPECT_EQ(trailScene.trailWriteIndex, 0);
    stepTrails(stepTime(13)); // the thirteenth writes slot 0 again
    EXPECT_EQ(trailScene.trailWriteIndex, 1);
}

// The spin moves by half the step time per step, not by the frame time.
TEST_F(TrailScenePasses, EachStepTurnsTheSpinByAHundredth) {
    for (int step = 0; step < 7; ++step)
        stepTrails(stepTime(step));
    EXPECT_NEAR(trailScene.spinAngle, 0.07f, 1e-6f);
}

// A frame performs the steps the step clock owes: none, one or several slots.
TEST_F(TrailScenePasses, AFrameWritesOneSlotPerStepOwed) {
    startVirtualFrameClock();
    advanceFrame(0.0); // step 0
    saved(stepAndDrawTrails);
    EXPECT_EQ(trailScene.trailWriteIndex, 1);
    advanceFrame(0.01); // no step falls due
    saved(stepAndDrawTrails);
    EXPECT_EQ(trailScene.trailWriteIndex, 1);
    advanceFrame(0.07); // 0.08 s: steps 1 to 4
    saved(stepAndDrawTrails);
    EXPECT_EQ(trailScene.trailWriteIndex, 5);
    // Slot 4 holds the ball at step 4's time, 0.08 s: translation x = 100 cos(0.16).
    const float spin = 0.04f;
    float m[9];
    rotationFromAngles(m, 4.0f * std::cos(2.0f * spin), 4.0f * spin, 2.0f * spin);
    EXPECT_NEAR(trailScene.trailFrames[4][0],
                m[0] * 1 + m[1] * 2 + m[2] * 3 + 100.0f * std::cos(0.16f), 1e-3f);
    stopVirtualFrameClock();
}

TEST_F(TrailScenePasses, StreaksAreAddedOverTheBackground) {
    // No overlays to hide them: draw the streaks alone over black and find some light.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int step = 0; step < 5; ++step)
        stepTrails(0.3f * step);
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

// The one draw of segments (in slabs of whole streaks, the last one short here) against the
// strips it stands in for: the same pixels, and the same colour left current.
TEST_F(TrailScenePasses, OneDrawDrawsWhatTheStripsDraw) {
    delete[] trailScene.trailMesh.vertices;
    trailScene.trailMesh.vertexCount = 5;
    trailScene.trailMesh.vertices = new AscVertex[5]{{1, 2, 3, 0, 0, 0, 0, 0},
                                                     {-40, 0, 10, 0, 0, 0, 0, 0},
                                                     {30, -20, -5, 0, 0, 0, 0, 0},
                                                     {5, 35, 0, 0, 0, 0, 0, 0},
                                                     {-10, -30, 20, 0, 0, 0, 0, 0}};
    prepareTrailFrames();
    for (int step = 0; step < 14; ++step)
        stepTrails(0.3f * step);
    std::vector<uint8_t> pictures[2];
    GLfloat colours[2][4];
    for (bool oneDraw : {false, true}) {
        trailScene.trailsInOneDraw = oneDraw;
        glClearColor(0.3f, 0.1f, 0.1f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, 4.0 / 3.0, 1.0, 1000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0.0, 0.0, -300.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_SRC_ALPHA);
        glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
        drawTrails();
        glGetFloatv(GL_CURRENT_COLOR, colours[oneDraw]);
        glPopAttrib();
        pictures[oneDraw] = readPixelsRgba(0, 0, 160, 120);
    }
    trailScene.trailsInOneDraw = true;
    int lit = 0;
    for (size_t i = 0; i < pictures[0].size(); i += 4)
        lit += pictures[0][i] > 0.3 * 255 + 20;
    EXPECT_GT(lit, 20); // streaks were drawn
    EXPECT_EQ(pictures[0], pictures[1]);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(colours[0][c], colours[1][c]) << c;
}

} // namespace
