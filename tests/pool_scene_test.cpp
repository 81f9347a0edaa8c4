#include "scenes/pool/pool_scene.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/music.h"
#include "platform/hires_timer.h"
#include "platform/show_random.h"
#include "platform/step_clock.h"
#include "support/gl_test_context.h"

namespace {

// As the timeline calls a scene: inside a save of all attribute state.
// Frames as the timeline makes them: the scene's steps, then its picture.
void stepAndDrawWater() {
    stepPoolScene();
    updateWaterAndDrops();
}
void stepAndDrawPool() {
    stepPoolScene();
    drawPoolScene();
}

void saved(void (*draw)()) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    draw();
    glPopAttrib();
}

// The scene prepared once for the whole suite, on the virtual clock the offline renderer
// uses.
class PoolSceneTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(ensureGlTestContext(160, 120));
        setCounterClock(virtualCounterClock());
        setVirtualClockSeconds(1.0);
        startProgramTimer();
        if (!poolScene.water)
            preparePoolScene();
        glBindTexture(GL_TEXTURE_2D, 0); // loading leaves the last texture bound
    }
    static void TearDownTestSuite() { setCounterClock(steadyCounterClock()); }

    void SetUp() override {
        ASSERT_NE(poolScene.water, nullptr);
        ASSERT_NE(poolScene.dropStore.drops, nullptr);
        // A flat, still surface and an empty store for every test.
        WaterSurface& w = *poolScene.water;
        for (int s = 0; s < 2; ++s)
            for (uint32_t i = 0; i < w.pointCount; ++i)
                w.heights[s][i].y = 0.0f;
        initDropStore();
    }

    static float heightAt(int column, int row) {
        const WaterSurface& w = *poolScene.water;
        return w.heights[w.current][row * static_cast<int>(w.size) + column].y;
    }
    static float totalHeight() {
        const WaterSurface& w = *poolScene.water;
        float sum = 0.0f;
        for (uint32_t i = 0; i < w.pointCount; ++i)
            sum += w.heights[w.current][i].y;
        return sum;
    }
    // Advances the virtual clock by seconds and samples it, as the main loop does.
    static void frame(double seconds) {
        setVirtualClockSeconds(virtualClockSeconds() + seconds);
        const double now = sampleProgramTimer();
        programClock.timerTime = static_cast<float>(now);
        advanceStepClock(now);
    }
};

TEST_F(PoolSceneTest, MissesOutsideTheBoxLeaveTheWaterAlone) {
    struct Case {
        Vec3 from, to;
    };
    for (const Case c : {
             Case{Vec3(0, 1, 0), Vec3(0, 0.5f, 0)},      // still above the water
             Case{Vec3(50, 1, 0), Vec3(50.5f, -1, 0)},   // beyond x = 50
             Case{Vec3(-50, 1, 0), Vec3(-50.5f, -1, 0)}, // beyond x = -50
             Case{Vec3(0, 1, 50), Vec3(0, -1, 50.01f)},  // beyond z = 50
             Case{Vec3(0, 1, -50), Vec3(0, -1, -51)},    // beyond z = -50
         }) {
        EXPECT_EQ(dropHitsWater(c.from, c.to), 1);
    }
    EXPECT_EQ(totalHeight(), 0.0f);
}

TEST_F(PoolSceneTest, LandingRaisesThePointAtTheCrossing) {
    // From y = 2 to y = -2: the crossing is half-way, at (10.5, 0, -20.5).
    EXPECT_EQ(dropHitsWater(Vec3(10, 2, -20), Vec3(11, -2, -21)), 0);
    EXPECT_FLOAT_EQ(heightAt(60, 29), 0.8f);
    EXPECT_FLOAT_EQ(totalHeight(), 0.8f);
    EXPECT_EQ(dropHitsWater(Vec3(10, 2, -20), Vec3(11, -2, -21)), 0);
    EXPECT_FLOAT_EQ(heightAt(60, 29), 1.6f);
}

TEST_F(PoolSceneTest, LandingsNearTheBorderStayOffTheFixedEdge) {
    struct Case {
        Vec3 at;         // crossing point, on the water plane
        int column, row; // the point raised
    };
    for (const Case c : {
             Case{Vec3(-50, 0, 0), 1, 50},    // column 0 would be the border
             Case{Vec3(-49.5f, 0, 0), 1, 50}, // column 0 by truncation
             Case{Vec3(-48.5f, 0, 0), 1, 50}, // column 1
             Case{Vec3(49.9f, 0, 0), 98, 50}, // column 99 would be the border
             Case{Vec3(48.5f, 0, 0), 98, 50}, // column 98
             Case{Vec3(0, 0, -50), 50, 1},    // row 0
             Case{Vec3(0, 0, 50), 50, 98},    // row 100, past the grid
             Case{Vec3(50, 0, -50), 98, 1},   // a corner
         }) {
        SetUp();
        const Vec3 above(c.at.x, 1.0f, c.at.z);
        const Vec3 below(c.at.x, -1.0f, c.at.z);
        ASSERT_EQ(dropHitsWater(above, below), 0) << c.at.x << " " << c.at.z;
        EXPECT_FLOAT_EQ(heightAt(c.column, c.row), 0.8f) << c.at.x << " " << c.at.z;
        EXPECT_FLOAT_EQ(totalHeight(), 0.8f);
    }
}

TEST_F(PoolSceneTest, ACrossingWithoutAMoveStillLandsInside) {
    // A drop at rest on the water plane: 0 / 0 gives no crossing point; it is held inside.
    EXPECT_EQ(dropHitsWater(Vec3(0, 0, 0), Vec3(0, 0, 0)), 0);
    EXPECT_FLOAT_EQ(totalHeight(), 0.8f);
}

// The drops draw from a sequence of their own: the show's (the cauliflower's particles)
// neither shifts them nor is shifted by them.
TEST_F(PoolSceneTest, SpawnDrawsTwoRandomsForTheSidewaysSpeedsFromItsOwnSequence) {
    uint32_t own = poolScene.dropRandom;
    const int r1 = nextRand(own);
    const int r2 = nextRand(own);
    setShowRandState(4242);
    ASSERT_TRUE(spawnDrop(-25.5f, 83.66f, -1.796f, 255, 255, 255));
    EXPECT_EQ(showRandState(), 4242u);
    EXPECT_EQ(poolScene.dropRandom, own);
    const Drop& d = poolScene.dropStore.drops[0];
    EXPECT_EQ(d.velocity.x, 10.0f);
    EXPECT_EQ(d.velocity.y, static_cast<float>(6 - r2 % 12));
    EXPECT_EQ(d.velocity.z, static_cast<float>(6 - r1 % 12));
    EXPECT_EQ(d.acceleration.y, -9.81f);
    EXPECT_EQ(d.colour[3], 255);
    EXPECT_EQ(poolScene.dropStore.end, 1);
}

TEST_F(PoolSceneTest, TheStoreNeverOverflows) {
    DropStore& store = poolScene.dropStore;
    // Near the end of the store with three live drops: the next spawn moves them down.
    store.first = kDropCapacity - 3;
    store.end = kDropCapacity;
    for (int i = 0; i < 3; ++i)
        store.drops[store.first + i].position = Vec3(static_cast<float>(i), 0, 0);
    ASSERT_TRUE(spawnDrop(7, 7, 7, 255, 255, 255));
    EXPECT_EQ(store.first, 0);
    EXPECT_EQ(store.end, 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(store.drops[i].position.x, static_cast<float>(i)); // order kept
    EXPECT_EQ(store.drops[3].position.x, 7.0f);

    // A store full of live drops takes no more.
    store.first = 0;
    store.end = kDropCapacity;
    EXPECT_FALSE(spawnDrop(0, 0, 0, 255, 255, 255));
    EXPECT_EQ(store.end, kDropCapacity);
}

TEST_F(PoolSceneTest, ALongStallSpawnsNoMoreThanTheStoreHolds) {
    poolScene.dropAccumulator = 0.0;
    stepWaterAndDrops(1e6); // a step of eleven days owes ten million drops
    EXPECT_LE(poolScene.dropStore.end, kDropCapacity);
    EXPECT_EQ(poolScene.dropAccumulator, 0.0);
    initDropStore();
}

int landsAlways(const Vec3&, const Vec3&) {
    return 0;
}
int neverLands(const Vec3&, const Vec3&) {
    return 1;
}

TEST_F(PoolSceneTest, LandedDropsDieAndTheOldestTakesTheirSlot) {
    DropStore& store = poolScene.dropStore;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(spawnDrop(static_cast<float>(i), 50, 0, 255, 255, 255));
    // Drop 0 lives, drop 1 lands: drop 0 is copied over slot 1 and first moves on.
    const float vy = store.drops[0].velocity.y;
    stepDrops(neverLands, 0.1f);
    EXPECT_EQ(store.drops[0].colour[0], 254);
    EXPECT_NEAR(store.drops[0].position.y, 50.0f + (vy - 9.81f * 0.1f) * 0.1f, 1e-4f);
    store.drops[1].colour[0] = store.drops[1].colour[1] = store.drops[1].colour[2] = 1;
    stepDrops(neverLands, 0.1f);
    EXPECT_EQ(store.first, 1);
    EXPECT_EQ(store.drops[1].position.x, store.drops[0].position.x);
    stepDrops(landsAlways, 0.1f);
    EXPECT_EQ(store.first, store.end);
}

TEST_F(PoolSceneTest, UnlandedDropsFadeOutAfter255Steps) {
    ASSERT_TRUE(spawnDrop(0, 50, 0, 255, 255, 255));
    for (int i = 0; i < 254; ++i)
        stepDrops(neverLands, 0.02f);
    EXPECT_EQ(poolScene.dropStore.first, 0);
    stepDrops(neverLands, 0.02f);
    EXPECT_EQ(poolScene.dropStore.first, 1);
}

// The water takes exactly the steps the step clock owes, and a frame that owes none returns
// at once instead of waiting for one: compared with a second surface stepped by hand.
TEST_F(PoolSceneTest, TheWaterStepsAsOwedAndNeverWaits) {
    frame(0.5); // whatever was owed before is done here
    saved(stepAndDrawWater);
    poolScene.dropAccumulator = -100.0; // no drop pokes the water during the test
    WaterSurface reference;
    ASSERT_EQ(reference.initWaterSurface(0.02f, 100, 1.0f, 10.0f, 0.5f), 0);
    const WaterSurface& w = *poolScene.water;
    for (int s = 0; s < 2; ++s)
        for (uint32_t i = 0; i < w.pointCount; ++i)
            reference.heights[s][i] = w.heights[s][i];
    reference.current = w.current;
    poolScene.water->setWaterPoint(40, 50, -10.0f, 3.0f, 0.0f);
    reference.setWaterPoint(40, 50, -10.0f, 3.0f, 0.0f);

    // Half-way to the next step's time: nothing is owed, and the frame must not wait (the
    // virtual clock never moves by itself, so a wait would never end).
    const double now = sampleProgramTimer();
    const double toNext = static_cast<double>(stepsDueBy(now)) * kStepSeconds - now;
    ASSERT_GT(toNext, 0.0);
    frame(toNext / 2);
    saved(stepAndDrawWater);
    EXPECT_EQ(heightAt(40, 50), 3.0f);

    // At the next step's time: one step; then a slow frame owing three.
    frame(toNext / 2);
    saved(stepAndDrawWater);
    reference.advanceWater();
    frame(0.06);
    saved(stepAndDrawWater);
    for (int k = 0; k < 3; ++k)
        reference.advanceWater();
    ASSERT_EQ(w.current, reference.current);
    for (uint32_t i = 0; i < w.pointCount; ++i)
        ASSERT_EQ(w.heights[w.current][i].y, reference.heights[reference.current][i].y) << i;
    EXPECT_NE(heightAt(41, 50), 0.0f); // the poke has spread
    poolScene.dropAccumulator = 0.0;
}

// Ten drops a second whatever the frame rate: one per five steps, the fraction dropped.
TEST_F(PoolSceneTest, AccumulatorEmitsOneDropEveryFiveSteps) {
    poolScene.dropAccumulator = 0.0;
    for (int i = 0; i < 4; ++i)
        stepWaterAndDrops(kStepSeconds);
    EXPECT_EQ(poolScene.dropStore.end, 0);
    stepWaterAndDrops(kStepSeconds); // 0.1 s in all
    EXPECT_EQ(poolScene.dropStore.end, 1);
    EXPECT_EQ(poolScene.dropAccumulator, 0.0);
    for (int i = 0; i < 45; ++i)
        stepWaterAndDrops(kStepSeconds);
    EXPECT_EQ(poolScene.dropStore.end, 10); // one second
}

TEST_F(PoolSceneTest, CameraHoldsTheFirstKeyBeforeItAndWithoutKeys) {
    EXPECT_EQ(poolCameraEye(120.0f).x, -100.0f);
    EXPECT_EQ(poolCameraEye(120.0f).y, 100.0f);
    CameraPath saved = poolScene.cameraPath;
    poolScene.cameraPath.keys.clear();
    const Vec3 eye = poolCameraEye(150.0f);
    EXPECT_EQ(eye.x, -100.0f);
    EXPECT_EQ(eye.y, 100.0f);
    EXPECT_EQ(eye.z, -100.0f);
    poolScene.cameraPath = saved;
}

TEST_F(PoolSceneTest, DrawsTheWaterUnderTheCamera) {
    frame(0.05);
    musicState.musicTime = 140.0f;
    saved(stepAndDrawPool);
    // Looking down into the pool, the sphere-mapped water fills most of the picture in
    // blues over the dark-red clear colour; water drawn untextured, unlit or not at all
    // leaves it grey or red.
    const std::vector<uint8_t> pixels = readPixelsRgba(0, 0, 160, 120);
    int blue = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        blue += pixels[i + 2] > pixels[i] + 40;
    EXPECT_GT(blue, 160 * 120 / 2);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    musicState.musicTime = 0.0f;
}

} // namespace
