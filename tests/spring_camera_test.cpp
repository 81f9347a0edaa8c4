/*
 * Checks springStep and the beat-driven spring camera built on it. springStep moves a point along
 * the line through its key, by a force combining a spring about a rest distance with a term from
 * the next key. A fake spectrum source replaces the music's, with bin 3 set loud or quiet by a
 * global flag, so stepCameraOnBeat's key stepping can be driven directly. Each loud frame advances
 * the eye and target key indices, which wrap at their counts. updateSpringCamera runs the frame
 * callback, then steps both springs, then loads the look-at view into the current GL matrix.
 */
#include "assets/spring_camera.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <array>

#include "assets/shared_drawing.h"
#include "support/gl_test_context.h"

namespace {

// One springStep input with its expected output; name labels the generated test.
struct StepCase {
    const char* name;
    Vec3 point, key, nextKey;
    float stiffness, pull, rest;
    Vec3 expected;
};

class SpringStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(SpringStep, MovesAlongTheLineThroughTheKey) {
    const StepCase& c = GetParam();
    Vec3 p = c.point;
    // The point is both output and input. The traces below take the factor as 0.01, and
    // SpringStepOutput passes 0.01 literally with the same result.
    springStep(kSpringStepFactor, p, p, c.key, c.nextKey, c.stiffness, c.pull, c.rest);
    EXPECT_NEAR(p.x, c.expected.x, 1e-6f) << c.name;
    EXPECT_NEAR(p.y, c.expected.y, 1e-6f) << c.name;
    EXPECT_NEAR(p.z, c.expected.z, 1e-6f) << c.name;
}

// In each trace the point moves by k times its offset from the key. In eyeTowardItsKey, -0.0127 ×
// (0, 0, 10) gives z = -0.127. In far, 0.01 × 1.5 × (4 − 100) / 100 = -0.0144, and times 100 that
// gives x = 98.56.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpringStep,
    ::testing::Values(
        // F = 1 x (-7) / 10 + 2 x (4 - 10) = -12.7; k = 0.01 x -12.7 / 10.
        StepCase{"eyeTowardItsKey", {0, 0, 0}, {0, 0, -10}, {0, 0, -80}, 2, 1, 4, {0, 0, -0.127f}},
        // On its key: D is zero, so the point stays whatever the force.
        StepCase{"onItsKey", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1.5f, 1, 4, {0, 0, 0}},
        StepCase{"onItsKeyWithANextKey", {3, 4, 5}, {3, 4, 5}, {9, 9, 9}, 2, 1, 4, {3, 4, 5}},
        // At the rest distance, next key at right angles: no force.
        StepCase{"atRest", {4, 0, 0}, {0, 0, 0}, {0, 7, 0}, 2, 1, 4, {4, 0, 0}},
        // Closer than rest: pushed outward, 0.01 x 2 x (4 - 1) = 0.06.
        StepCase{"tooClose", {0, 1, 0}, {0, 0, 0}, {5, 0, 0}, 2, 1, 4, {0, 1.06f, 0}},
        // Far: pulled in by a x stiffness of the excess, 0.01 x 1.5 x 96 = 1.44.
        StepCase{"far", {100, 0, 0}, {0, 0, 0}, {0, 0, 3}, 1.5f, 1, 4, {98.56f, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpringStepOutput, MayBeADifferentPoint) {
    const Vec3 p(0, 0, 0);
    Vec3 out(9, 9, 9);
    // Writes into out from p: every coordinate of out is replaced, and p itself is untouched.
    springStep(0.01f, out, p, Vec3(0, 0, -10), Vec3(0, 0, -80), 2, 1, 4);
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_NEAR(out.z, -0.127f, 1e-6f);
    EXPECT_EQ(out.x, 0.0f);
}

// ---- Beat stepping ------------------------------------------------------------------------

bool loud = false;
// Stands in for the spectrum: bin 3 reads 0.5 when loud and 0.1 otherwise, which the tests below
// show stepCameraOnBeat takes as beat and no beat.
bool fakeSpectrum(float bins[512]) {
    for (int i = 0; i < 512; ++i) {
        bins[i] = 0.0f;
    }
    bins[3] = loud ? 0.5f : 0.1f;
    return true;
}

const Vec3 kEyeKeys[4] = {{0, 0, -10}, {0, 0, -80}, {50, 0, 0}, {0, 60, 0}};
const Vec3 kTargetKeys[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// Builds the same rig that setUpBeatCamera gives, on the keys above, starting at index 0.
SpringCamera makeCamera() {
    return SpringCamera{{0, 0, 1},
                        {2.0f, 1.0f, 4.0f},
                        {1.5f, 1.0f, 4.0f},
                        kEyeKeys,
                        kTargetKeys,
                        4,
                        3,
                        stepCameraOnBeat,
                        {},
                        0,
                        {}};
}

class BeatCamera : public ::testing::Test {
  protected:
    // loud is global, so each test starts quiet.
    void SetUp() override {
        loud = false;
        setSpectrumSource(fakeSpectrum);
    }
    // nullptr goes back to the music's own spectrum.
    void TearDown() override { setSpectrumSource(nullptr); }
};

TEST_F(BeatCamera, StartsAtTheOriginOnKeyZero) {
    const SpringCamera camera = makeCamera();
    EXPECT_EQ(camera.eyeIndex, 0);
    EXPECT_EQ(camera.targetIndex, 0);
    EXPECT_EQ(camera.eye.lengthSquared(), 0.0f);
    EXPECT_EQ(camera.target.lengthSquared(), 0.0f);
}

// Both of the show's cameras: z up, eye spring (2, 1, 4), target spring (1.5, 1, 4), on the
// beat; a camera used before starts again at the origin on key zero.
TEST_F(BeatCamera, SetUpGivesTheShowsRigAndStartsAgain) {
    SpringCamera camera{};
    camera.eye = {5, 6, 7};
    camera.eyeIndex = 2;
    camera.target = {1, 1, 1};
    camera.targetIndex = 1;
    setUpBeatCamera(camera, kEyeKeys, kTargetKeys);
    EXPECT_EQ(camera.up.x, 0.0f);
    EXPECT_EQ(camera.up.y, 0.0f);
    EXPECT_EQ(camera.up.z, 1.0f);
    EXPECT_EQ(camera.eyeSpring.stiffness, 2.0f);
    EXPECT_EQ(camera.eyeSpring.pull, 1.0f);
    EXPECT_EQ(camera.eyeSpring.restDistance, 4.0f);
    EXPECT_EQ(camera.targetSpring.stiffness, 1.5f);
    EXPECT_EQ(camera.targetSpring.pull, 1.0f);
    EXPECT_EQ(camera.targetSpring.restDistance, 4.0f);
    EXPECT_EQ(camera.onFrame, stepCameraOnBeat);
    EXPECT_EQ(camera.eyeKeys, kEyeKeys);
    EXPECT_EQ(camera.eyeKeyCount, 4);
    EXPECT_EQ(camera.targetKeyCount, 3);
    EXPECT_EQ(camera.eyeIndex, 0);
    EXPECT_EQ(camera.targetIndex, 0);
    EXPECT_EQ(camera.eye.lengthSquared(), 0.0f);
    EXPECT_EQ(camera.target.lengthSquared(), 0.0f);
}

TEST_F(BeatCamera, QuietFramesKeepTheKeys) {
    SpringCamera camera = makeCamera();
    for (int i = 0; i < 5; ++i) {
        stepCameraOnBeat(camera);
    }
    EXPECT_EQ(camera.eyeIndex, 0);
    EXPECT_EQ(camera.targetIndex, 0);
}

TEST_F(BeatCamera, LoudFrameWrapsTheLastKeyToZero) {
    SpringCamera camera = makeCamera();
    // These are the last keys of 4 and 3, so one beat wraps both to 0.
    camera.eyeIndex = 3;
    camera.targetIndex = 2;
    loud = true;
    stepCameraOnBeat(camera);
    EXPECT_EQ(camera.eyeIndex, 0);
    EXPECT_EQ(camera.targetIndex, 0);
}

TEST_F(BeatCamera, EveryLoudFrameStepsBothLoops) {
    SpringCamera camera = makeCamera();
    loud = true;
    for (int i = 0; i < 10; ++i) {
        stepCameraOnBeat(camera);
    }
    // Ten beats: 10 % 4 = 2 and 10 % 3 = 1.
    EXPECT_EQ(camera.eyeIndex, 10 % 4);
    EXPECT_EQ(camera.targetIndex, 10 % 3);
}

TEST_F(BeatCamera, SingleTargetKeyAtTheOriginHoldsTheTarget) {
    ASSERT_TRUE(ensureGlTestContext(32, 32));
    const Vec3 origin[1] = {{0, 0, 0}};
    SpringCamera camera = makeCamera();
    camera.targetKeys = origin;
    camera.targetKeyCount = 1;
    loud = true;
    glMatrixMode(GL_MODELVIEW);
    for (int i = 0; i < 20; ++i) {
        // Each frame performs one step. The target already sits on its only key, so its offset is
        // zero and it never moves, however loud the frames.
        updateSpringCamera(camera, StepFrame{0, 1});
    }
    EXPECT_EQ(camera.target.x, 0.0f);
    EXPECT_EQ(camera.target.y, 0.0f);
    EXPECT_EQ(camera.target.z, 0.0f);
    EXPECT_EQ(camera.targetIndex, 0);
}

// The callback runs before the spring steps, and the view is the look-at of the new eye.
TEST_F(BeatCamera, UpdateAdvancesThenStepsThenLoadsTheView) {
    ASSERT_TRUE(ensureGlTestContext(32, 32));
    SpringCamera camera = makeCamera();
    camera.eyeIndex = 3; // a beat moves it to key 0 = (0, 0, -10), next (0, 0, -80)
    loud = true;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(5, 5, 5); // replaced, not multiplied
    updateSpringCamera(camera, StepFrame{0, 1});
    EXPECT_EQ(camera.eyeIndex, 0);
    // This is the same step as eyeTowardItsKey: from the origin toward key 0 with next key (0, 0,
    // -80), giving z = -0.127.
    EXPECT_NEAR(camera.eye.z, -0.127f, 1e-6f);

    GLfloat view[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    glLoadIdentity();
    // The expected view is the look-at from the new eye to the target, with z up as in the rig.
    gluLookAt(camera.eye.x, camera.eye.y, camera.eye.z, camera.target.x, camera.target.y,
              camera.target.z, 0, 0, 1);
    GLfloat expected[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, expected);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(view[i], expected[i]) << i;
    }
    // Leaves the identity for later tests that share the one context.
    glLoadIdentity();
}

} // namespace
