#include "platform/step_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/shared_drawing.h"
#include "audio/music.h"
#include "audio/sound_system.h"
#include "platform/hires_timer.h"
#include "platform/show_random.h"
#include "scenes/cauliflower/cauliflower_scene.h"
#include "scenes/cube_grid/cube_grid_scene.h"
#include "support/gl_test_context.h"
#include "support/ogg_fixture.h"
#include "support/scene_fixture.h"

namespace {

TEST(StepClock, StepsDueCountStepZeroAtTimeZero) {
    struct Case {
        double t;
        int64_t due;
    };
    const Case cases[] = {
        {-1.0, 0},         {0.0, 1},
        {0.0199, 1},       {0.02, 2},
        {0.02 - 1e-12, 2}, // a rounding hair below a step's time reaches it
        {0.02 - 1e-6, 1},  // a microsecond below does not
        {1.0, 51},         {static_cast<double>(0.7f), 36}, // 0.69999998 s: the float of 0.7 s
        {159.87, 7994},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stepsDueBy(c.t), c.due) << c.t;
}

TEST(StepClock, AFramePerformsTheStepsDueSinceTheLastOne) {
    restartStepClock();
    struct Case {
        double t;
        int64_t first;
        int count;
    };
    const Case frames[] = {
        {0.0, 0, 1},   // step 0 falls due at 0
        {0.01, 1, 0},  // nothing due: no step
        {0.019, 1, 0}, //
        {0.02, 1, 1},  // exactly at step 1's time
        {0.065, 2, 2}, // a slow frame: steps 2 and 3
        {0.07, 4, 0},  //
        {0.3, 6, 10},  // steps 6 to 15 of 4 to 15: the oldest two are skipped
        {0.32, 16, 1}, // and the clock goes on from there
    };
    for (const Case& f : frames) {
        advanceStepClock(f.t);
        const StepFrame frame = currentStepFrame();
        EXPECT_EQ(frame.count, f.count) << f.t;
        if (f.count > 0) {
            EXPECT_EQ(frame.first, f.first) << f.t;
        }
    }
}

TEST(StepClock, AStallIsCappedAndASeekCatchesNothingUp) {
    restartStepClock();
    advanceStepClock(3.2); // the first frame after a long preparation: one step, the due one
    EXPECT_EQ(currentStepFrame().count, 1);
    EXPECT_EQ(currentStepFrame().first, 160);
    advanceStepClock(13.2); // ten seconds frozen
    EXPECT_EQ(currentStepFrame().count, kMaxStepsPerFrame);
    EXPECT_EQ(currentStepFrame().first, 661 - kMaxStepsPerFrame);
    resyncStepClock(); // a seek that took 0.1 s
    advanceStepClock(13.3);
    EXPECT_EQ(currentStepFrame().count, 1);
    EXPECT_EQ(currentStepFrame().first, 665);
    advanceStepClock(13.34); // then on as usual
    EXPECT_EQ(currentStepFrame().count, 2);
    EXPECT_EQ(currentStepFrame().first, 666);
}

// Whatever the frames, each step is performed once, in order, when no frame stalls.
// Offline nothing is capped or skipped: a capture's first frame, or one after a jump, owes
// every step since the last, and a seek's resync does not apply.
TEST(StepClock, OfflineEveryStepIsPerformed) {
    setStepClockOffline(true);
    restartStepClock();
    advanceStepClock(3.2, 3.2);
    EXPECT_EQ(currentStepFrame().first, 0);
    EXPECT_EQ(currentStepFrame().count, 161);
    resyncStepClock();
    advanceStepClock(13.2, 13.2); // ten seconds on
    EXPECT_EQ(currentStepFrame().first, 161);
    EXPECT_EQ(currentStepFrame().count, 500);
    // The frame's music and timer agree, so a step's music time is its own time exactly.
    EXPECT_EQ(stepMusicTime(currentStepFrame(), 600), 600 * kStepSeconds);
    EXPECT_EQ(currentFrameStep(), 660);
    setStepClockOffline(false);
    restartStepClock();
}

TEST(StepClock, EveryStepOnceWhateverTheFrames) {
    for (const double frameTime : {1.0 / 30, 1.0 / 60, 1.0 / 144, 0.0137, 0.05}) {
        restartStepClock();
        int64_t next = 0;
        const int frames = static_cast<int>(2.0 / frameTime);
        for (int k = 0; k <= frames; ++k) {
            const double t = k * frameTime;
            advanceStepClock(t);
            const StepFrame f = currentStepFrame();
            if (f.count > 0) {
                ASSERT_EQ(f.first, next) << frameTime << " " << k;
                next = f.first + f.count;
            }
            ASSERT_EQ(next, stepsDueBy(t)) << frameTime << " " << k;
            if (f.count > 0) {
                EXPECT_FLOAT_EQ(stepTime(next - 1), static_cast<float>((next - 1) * 0.02));
            }
        }
    }
}

TEST(StepClock, FramesAreCountedForPerFrameValues) {
    restartStepClock();
    const uint64_t before = stepClockFrame();
    advanceStepClock(0.0);
    advanceStepClock(0.001); // a frame without a step is still a frame
    EXPECT_EQ(stepClockFrame(), before + 2);
}

// ---- The beat a step hears ---------------------------------------------------------------

// A bass tone (120 Hz, the spring cameras' beat) from 0.511 s to 1.013 s of music, silence
// around it. Frames at 30 and at 144 frames/s perform the same steps at different moments;
// each step must still hear the music at its own time, so both agree step for step.
TEST(StepBeat, AStepHearsTheMusicAtItsOwnTime) {
    const std::string path =
        (std::filesystem::temp_directory_path() / "zavudoze_step_beat.ogg").string();
    ASSERT_TRUE(writeTestOgg(path, 2.0, 44100, 1, [](long i) {
        const bool on = i >= 22535 && i < 44673; // edges off the frames and steps
        return on ? 0.9f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 120.0 * i / 44100))
                  : 0.0f;
    }));
    ASSERT_TRUE(soundInit(SoundOutput::Offline));
    musicState.streamHandle = soundStreamFromFile(path.c_str());
    ASSERT_NE(musicState.streamHandle, 0u);
    setSpectrumSource(nullptr); // the music's own spectrum

    constexpr int kSteps = 90; // 0 to 1.78 s
    std::vector<std::vector<int>> heard;
    for (const int fps : {30, 144}) {
        std::vector<int> beats(kSteps, -1);
        restartStepClock();
        for (int k = 0; k <= 2 * fps; ++k) {
            const double t = static_cast<double>(k) / fps;
            soundSetOfflinePosition(musicState.streamHandle, t);
            advanceStepClock(t, t); // music and timer start together
            const StepFrame frame = currentStepFrame();
            for (int i = 0; i < frame.count; ++i) {
                const int64_t step = frame.first + i;
                beginBeatStep(step);
                const bool beat = spectrumAbove(musicState.streamHandle, 120.0f, 0.225f);
                EXPECT_EQ(spectrumAbove(musicState.streamHandle, 120.0f, 0.225f), beat); // shared
                endBeatStep();
                if (step < kSteps)
                    beats[step] = beat;
            }
        }
        heard.push_back(beats);
    }
    EXPECT_EQ(heard[0], heard[1]);
    // The spectrum ends at the step's time: loud once the window has filled with the tone
    // (from about 0.53 s), quiet again once it has left (about 1.03 s).
    EXPECT_EQ(heard[0][20], 0); // 0.40 s
    EXPECT_EQ(heard[0][30], 1); // 0.60 s
    EXPECT_EQ(heard[0][49], 1); // 0.98 s
    EXPECT_EQ(heard[0][60], 0); // 1.20 s
    soundFree();
    musicState.streamHandle = 0;
    std::filesystem::remove(path);
}

// ---- The same scene at two frame rates -----------------------------------------------------

// Draws the scene's frames at fps on the virtual clock, the program timer at k / fps, up to
// the timer time seconds, as the main loop does.
void drawAt(int fps, double seconds, void (*scene)()) {
    startVirtualFrameClock();
    const double zero = virtualClockSeconds();
    const int frames = static_cast<int>(seconds * fps + 0.5);
    for (int k = 0; k <= frames; ++k) {
        setVirtualClockSeconds(zero + static_cast<double>(k) / fps);
        const double now = sampleProgramTimer();
        programClock.timerTime = static_cast<float>(now);
        advanceStepClock(now);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        scene();
        glPopAttrib();
    }
    glFinish();
}

class TwoFrameRates : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ensureGlTestContext(160, 120));
        installTestSpectrum();
    }
    void TearDown() override {
        removeTestSpectrum();
        stopVirtualFrameClock();
        musicState.musicTime = 0.0f;
    }
};

TEST_F(TwoFrameRates, CauliflowerParticlesReachTheSameState) {
    if (cauliflowerScene.particles.end == 0)
        prepareCauliflowerScene();
    ParticleSystem& ps = cauliflowerScene.particles;
    ASSERT_GT(ps.end, 5000) << "datas/ missing? run from the build folder";
    ASSERT_FALSE(cauliflowerScene.faces.empty());
    const std::vector<Particle> start(ps.particles, ps.particles + ps.end);
    const uint32_t randStart = showRandState();
    musicState.musicTime = 60.0f;

    std::vector<std::vector<Particle>> reached;
    std::vector<uint32_t> randReached;
    for (const int fps : {30, 144}) {
        std::memcpy(ps.particles, start.data(), sizeof(Particle) * start.size());
        setShowRandState(randStart);
        drawAt(fps, 0.5, [] {
            stepCauliflowerScene();
            drawCauliflowerScene();
        });
        reached.emplace_back(ps.particles, ps.particles + ps.end);
        randReached.push_back(showRandState());
    }
    // 26 steps (0 to 25) whatever the frame rate, so the same draws and the same positions.
    EXPECT_EQ(randReached[0], randReached[1]);
    int moved = 0;
    for (size_t i = 0; i < start.size(); ++i) {
        ASSERT_EQ(std::memcmp(&reached[0][i], &reached[1][i], sizeof(Particle)), 0) << i;
        moved += reached[0][i].position.y != start[i].position.y;
    }
    EXPECT_GT(moved, 5000);
    // And exactly 26 plain steps from the start.
    std::memcpy(ps.particles, start.data(), sizeof(Particle) * start.size());
    setShowRandState(randStart);
    for (int k = 0; k < 26; ++k)
        stepParticles(0.02f, ps, true, cauliflowerScene.faces);
    for (size_t i = 0; i < start.size(); ++i)
        ASSERT_EQ(std::memcmp(&ps.particles[i], &reached[0][i], sizeof(Particle)), 0) << i;
}

TEST_F(TwoFrameRates, SpringCameraReachesTheSameState) {
    if (cubeGridScene.cubeCamera.eyeKeys == nullptr)
        prepareCubeScene();
    SpringCamera& camera = cubeGridScene.cubeCamera;
    const SpringCamera start = camera;
    struct Reached {
        Vec3 eye, target;
        int32_t eyeIndex, targetIndex;
    };
    // A steady beat for the first half, then quiet: keys move on every step, then the
    // springs settle toward the keys reached.
    std::vector<Reached> reached;
    for (const int fps : {30, 144}) {
        camera = start;
        testSpectrumBins()[3] = 1.0f;
        drawAt(fps, 0.5, [] {
            stepCubeScene();
            drawCubeScene();
        });
        testSpectrumBins()[3] = 0.0f;
        forgetFrameSpectrum();
        drawAt(fps, 0.5, [] {
            stepCubeScene();
            drawCubeScene();
        });
        reached.push_back({camera.eye, camera.target, camera.eyeIndex, camera.targetIndex});
    }
    EXPECT_EQ(reached[0].eyeIndex, reached[1].eyeIndex);
    EXPECT_EQ(reached[0].targetIndex, reached[1].targetIndex);
    // 26 loud steps of 26 + 26 in all.
    EXPECT_EQ(reached[0].eyeIndex, (start.eyeIndex + 26) % start.eyeKeyCount);
    for (const Vec3 Reached::*p : {&Reached::eye, &Reached::target}) {
        EXPECT_EQ((reached[0].*p).x, (reached[1].*p).x);
        EXPECT_EQ((reached[0].*p).y, (reached[1].*p).y);
        EXPECT_EQ((reached[0].*p).z, (reached[1].*p).z);
    }
    EXPECT_NE(reached[0].eye.x, start.eye.x);
    camera = start;
}

} // namespace
