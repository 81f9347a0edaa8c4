// The show's faster drawing paths against the exact paths they stand in for, frame by
// frame through the whole show's offline drawing at 640 x 480: every frame must stay within
// the one tolerance of support/frame_tolerance.h. Each case prints its figures. A suite of
// its own: it prepares the whole show in its own off-screen context (CTest runs it alone).
#include <cctype>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/show.h"
#include "assets/shared_drawing.h"
#include "audio/music.h"
#include "audio/schedule.h"
#include "direction/transitions.h"
#include "scenes/cauliflower/particle_shower.h"
#include "scenes/light_trails/light_trails_scene.h"
#include "support/frame_tolerance.h"
#include "support/gl_test_context.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kFrameStep = 1.0 / 60.0;
constexpr int kWarmUpFrames = 5;

bool showStarted = false;

const ScheduleWindow& windowNamed(const std::string& name) {
    for (const ScheduleWindow& w : kSchedule)
        if (name == w.name)
            return w;
    ADD_FAILURE() << "no window " << name;
    return kSchedule[0];
}

// A faster path and the switch between it and the exact one.
struct FastPath {
    const char* what;
    const char* window;             // as the benchmark names the row
    std::function<void(bool)> fast; // true: the faster path
    bool sameBytes = false;         // the faster path rounds as the exact one: no difference
};

class FastPaths : public ::testing::TestWithParam<FastPath> {
  protected:
    static void SetUpTestSuite() {
        showStarted = startOfflineShow(kWidth, kHeight) == OfflineStart::Ready;
    }
    static void TearDownTestSuite() {
        if (showStarted)
            shutDownShow();
        showStarted = false;
    }
    void SetUp() override { ASSERT_TRUE(showStarted) << "the show did not start (datas/?)"; }
    void TearDown() override { GetParam().fast(true); }

    // The frame at music time t, drawn again at the same time (no step falls due), so the
    // scenes' state is the same for each path.
    std::vector<uint8_t> frameAt(double t, bool fast) {
        GetParam().fast(fast);
        drawOfflineFrame(t);
        return readPixelsRgba(0, 0, kWidth, kHeight);
    }
    // The show's steps up to just before t (untimed), then a few frames leading up to it.
    void warmUpBefore(double t, double until) {
        catchUpOfflineShow(t - kWarmUpFrames * kFrameStep, until);
        for (int i = kWarmUpFrames; i > 0; --i)
            drawOfflineFrame(t - i * kFrameStep);
    }
};

TEST_P(FastPaths, EveryFrameOfTheRowWithinTheTolerance) {
    const ScheduleWindow& w = windowNamed(GetParam().window);
    // Frames spread over the whole window, its first and last moments included.
    constexpr int kFrames = 12;
    const double from = w.from + 0.02, to = w.to - 0.02;
    for (int i = 0; i < kFrames; ++i) {
        const double t = from + (to - from) * i / (kFrames - 1);
        SCOPED_TRACE("music " + std::to_string(t));
        warmUpBefore(t, to);
        const std::vector<uint8_t> exact = frameAt(t, false);
        const std::vector<uint8_t> fast = frameAt(t, true);
        // Drawn again exactly, the frame is the same: the comparison is of the paths alone.
        ASSERT_EQ(frameAt(t, false), exact);
        const FrameDifference d = frameDifference(exact, fast);
        std::printf("%s at %.3f s: %s\n", GetParam().what, t, describe(d).c_str());
        EXPECT_TRUE(withinTolerance(d)) << describe(d);
        if (GetParam().sameBytes) {
            EXPECT_EQ(d.largest, 0) << describe(d);
        }
    }
}

const FastPath kFastPaths[] = {
    {"zoom in one pass, copies summed at half size", "zoom",
     [](bool fast) {
         directionState.zoomCopiesAtHalfSize = fast;
         directionState.zoomInOnePass = fast;
     }},
    {"cross-fade in one pass", "cross-fade 1",
     [](bool fast) { directionState.crossFadeInOnePass = fast; }, true},
    {"cross-fade in one pass", "cross-fade 2",
     [](bool fast) { directionState.crossFadeInOnePass = fast; }, true},
    {"cauliflower sprites from baked levels", "cauliflower",
     [](bool fast) { spritesFromBakedLevels = fast; }},
    {"cauliflower sprites from baked levels", "cross-fade 1",
     [](bool fast) { spritesFromBakedLevels = fast; }},
    {"cauliflower sprites from baked levels", "cross-fade 2",
     [](bool fast) { spritesFromBakedLevels = fast; }},
    {"cauliflower mesh sides apart", "cauliflower",
     [](bool fast) { sharedDrawingState.meshSidesApart = fast; }, true},
    {"cauliflower mesh sides apart", "cross-fade 1",
     [](bool fast) { sharedDrawingState.meshSidesApart = fast; }, true},
    {"cauliflower mesh sides apart", "cross-fade 2",
     [](bool fast) { sharedDrawingState.meshSidesApart = fast; }, true},
    {"light trails in one draw", "light trails",
     [](bool fast) { trailScene.trailsInOneDraw = fast; }, true},
    {"light trails in one draw", "zoom", [](bool fast) { trailScene.trailsInOneDraw = fast; },
     true},
    // The flower's and the light trails' overlays fill the 512 x 512 target texel for pixel;
    // on the 640 x 480 screen they are minified up the screen and keep their mipmaps.
    {"screen quads linear where magnified", "flower",
     [](bool fast) { sharedDrawingState.screenQuadsLinearWhereMagnified = fast; }, true},
    {"screen quads linear where magnified", "cross-fade 1",
     [](bool fast) { sharedDrawingState.screenQuadsLinearWhereMagnified = fast; }, true},
    {"screen quads linear where magnified", "zoom",
     [](bool fast) { sharedDrawingState.screenQuadsLinearWhereMagnified = fast; }, true},
    // The flower's overlays: the box around their ink has corners on whole texels of a
    // power-of-two picture, so the pixels inside interpolate as the whole quad does.
    {"screen quads trimmed to their ink", "flower",
     [](bool fast) { sharedDrawingState.screenQuadsTrimmedToInk = fast; }, true},
    {"screen quads trimmed to their ink", "cross-fade 1",
     [](bool fast) { sharedDrawingState.screenQuadsTrimmedToInk = fast; }, true},
};

INSTANTIATE_TEST_SUITE_P(Rows, FastPaths, ::testing::ValuesIn(kFastPaths),
                         [](const ::testing::TestParamInfo<FastPath>& info) {
                             // (a row may have more than one faster path)
                             std::string name =
                                 std::string(info.param.window) + "_" + info.param.what;
                             std::string out;
                             for (char c : name) // letters, digits and single underscores
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     out += c;
                                 else if (!out.empty() && out.back() != '_')
                                     out += '_';
                             return out;
                         });

} // namespace
