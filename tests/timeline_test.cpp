/*
 * Checks the show timeline by handing drawTimelineAt routines that only record their names and
 * arguments into calls, then comparing one frame's joined record with expected text. It also
 * checks which scenes are on screen at and between times, how performSceneSteps gives a frame's
 * steps to the scenes on either side of a cut, and that the schedule's windows tile the music.
 * frame() clears the record before each draw, so no case sees another's calls.
 */
#include "direction/timeline.h"

#include "audio/schedule.h"
#include "platform/step_clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> calls;

// Declared ahead because crossFade and zoom name their scenes through it, while its table needs
// the scene functions defined below.
std::string describe(SceneRoutine r);

// Each scene only records its own name, so a frame's text shows which scenes ran and in what
// order.
#define SCENE(name)                                                                                \
    void name() {                                                                                  \
        calls.push_back(#name);                                                                    \
    }
SCENE(opening)
SCENE(cube)
SCENE(flower)
SCENE(cauliflower)
SCENE(metaball)
SCENE(trail)
SCENE(pool)
SCENE(tunnel)
SCENE(tube)
SCENE(ripple)
SCENE(closing)
#undef SCENE

std::string fmt(float v) {
    // Four decimals: 0.5f gives "0.5000" and 79.317f gives "79.3170", so float noise below 1e-4
    // never shows.
    char b[32];
    std::snprintf(b, sizeof b, "%.4f", static_cast<double>(v));
    return b;
}

void crossFade(SceneRoutine out, SceneRoutine in, float p) {
    calls.push_back("crossFade(" + describe(out) + "," + describe(in) + "," + fmt(p) + ")");
}
void zoom(SceneRoutine out, SceneRoutine in, float p) {
    calls.push_back("zoom(" + describe(out) + "," + describe(in) + "," + fmt(p) + ")");
}
void noise(float a) {
    calls.push_back("noise(" + fmt(a) + ")");
}
void credits(float s, float e, float t) {
    calls.push_back("credits(" + fmt(s) + "," + fmt(e) + "," + fmt(t) + ")");
}
void letterbox(int level, float edge) {
    calls.push_back("letterbox(" + std::to_string(level) + "," + fmt(edge) + ")");
}
void save() {
    calls.push_back("save");
}
void restore() {
    calls.push_back("restore");
}

// Maps a routine back to its name by comparing function pointers; any pointer not in the table
// gives "none", which the test of absent pieces expects for a missing scene.
std::string describe(SceneRoutine r) {
    const std::pair<SceneRoutine, const char*> names[] = {
        {opening, "opening"},   {cube, "cube"},
        {flower, "flower"},     {cauliflower, "cauliflower"},
        {metaball, "metaball"}, {trail, "trail"},
        {pool, "pool"},         {tunnel, "tunnel"},
        {tube, "tube"},         {ripple, "ripple"},
        {closing, "closing"}};
    for (auto& [f, n] : names)
        if (f == r)
            return n;
    return "none";
}

// Every slot the timeline draws through gets a recorder; a test then nulls single slots to check
// that absent pieces are skipped.
ShowRoutines recording() {
    ShowRoutines r;
    r.opening = opening;
    r.cube = cube;
    r.flower = flower;
    r.cauliflower = cauliflower;
    r.metaball = metaball;
    r.trail = trail;
    r.pool = pool;
    r.tunnel = tunnel;
    r.tube = tube;
    r.ripple = ripple;
    r.closing = closing;
    r.crossFade = crossFade;
    r.zoom = zoom;
    r.noiseFade = noise;
    r.creditsOverlay = credits;
    r.letterbox = letterbox;
    r.saveState = save;
    r.restoreState = restore;
    return r;
}

// Draws one frame at t and joins the records with single spaces, e.g. save, opening and restore
// become "save opening restore".
std::string frame(float t, const ShowRoutines& r = recording()) {
    calls.clear();
    drawTimelineAt(t, r);
    std::string all;
    for (const std::string& c : calls)
        all += (all.empty() ? "" : " ") + c;
    return all;
}

// Every expected frame ends with this call, even at t = 0 or below, where nothing else is drawn.
const std::string kBands = "letterbox(92,0.6000)";

} // namespace

// The times are written out, not read from the schedule's table: this is the check on it.
TEST(Timeline, CallsOfOneFrame) {
    // The cases sit on window edges: 25.610 still shows the opening and 25.611 the cube; the
    // flower-to-cauliflower cross-fade reports 0 at 50.464 and 0.5 at 52.464, so it lasts 4 s; the
    // first noise peaks at 1 at 106.171 with 0.5 a second either side.
    const struct {
        float t;
        std::string expected;
    } cases[] = {
        {0.0f, kBands},
        {-3.0f, kBands},
        {0.001f, "save opening restore " + kBands},
        {25.610f, "save opening restore " + kBands},
        {25.611f, "save cube restore " + kBands},
        {39.032f, "save flower restore " + kBands},
        {50.464f, "crossFade(flower,cauliflower,0.0000) " + kBands},
        {52.464f, "crossFade(flower,cauliflower,0.5000) " + kBands},
        {54.464f, "save cauliflower restore " + kBands},
        {79.317f, "crossFade(cauliflower,metaball,0.5000) " + kBands},
        {81.317f, "save metaball credits(79.3170,106.1710,81.3170) restore " + kBands},
        {105.171f,
         "save metaball credits(79.3170,106.1710,105.1710) restore noise(0.5000) " + kBands},
        {106.171f, "save trail restore noise(1.0000) " + kBands},
        {107.171f, "save trail restore noise(0.5000) " + kBands},
        {108.171f, "save trail restore " + kBands},
        {131.02f, "zoom(trail,pool,0.0000) " + kBands},
        {133.02f, "zoom(trail,pool,0.5000) " + kBands},
        {135.02f, "save pool restore " + kBands},
        {159.87f, "save tunnel restore " + kBands},
        {172.302f, "save tunnel restore noise(0.5000) " + kBands},
        {173.302f, "save tube restore noise(1.0000) " + kBands},
        {186.72f, "save ripple restore " + kBands},
        {200.149f, "save ripple restore " + kBands},
        {200.15f, "save closing restore " + kBands},
        {1e6f, "save closing restore " + kBands},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame(c.t), c.expected) << "t = " << c.t;
}

// With cube, metaball and noise gone, their calls vanish; save and restore remain around the
// metaball's window only while the credits overlay still draws inside it, and with credits gone
// too only the bands are left.
TEST(Timeline, AbsentPiecesAreLeftOut) {
    ShowRoutines r = recording();
    r.metaball = nullptr;
    r.noiseFade = nullptr;
    r.cube = nullptr;
    EXPECT_EQ(frame(30.0f, r), kBands);
    EXPECT_EQ(frame(105.171f, r), "save credits(79.3170,106.1710,105.1710) restore " + kBands);
    r.creditsOverlay = nullptr;
    EXPECT_EQ(frame(90.0f, r), kBands);
    // A transition still runs with one scene missing; it is given an empty routine.
    EXPECT_EQ(frame(78.317f, r), "crossFade(cauliflower,none,0.2500) " + kBands);
}

// The timeline draws the one scene or transition whose window holds t: they must follow
// each other without gap or overlap, and a flash must lie over the cut at its mark.
// Each step goes to the scenes on screen at its own music time, whichever frame performs
// it: a frame that crosses a cut gives the steps before the cut to the scene before it.
TEST(Timeline, StepsGoToTheScenesOnScreenAtTheirOwnTime) {
    struct Case {
        float t;
        std::vector<ShowScene> scenes;
    };
    // For a cross-fade the incoming scene comes first, then the outgoing one.
    const Case cases[] = {
        {0.0f, {}}, // before the music
        {10.0f, {ShowScene::Opening}},
        {kCubeCut - 0.01f, {ShowScene::Opening}},
        {kCubeCut, {ShowScene::Cube}},
        {kCauliflowerCrossFade, {ShowScene::Cauliflower, ShowScene::Flower}},
        {kMetaballCrossFade + 1.0f, {ShowScene::Metaball, ShowScene::Cauliflower}},
        {kFirstNoiseFlash - 0.5f, {ShowScene::Metaball}},
        {kFirstNoiseFlash, {ShowScene::Trail}},
        {kPoolZoom - 0.01f, {ShowScene::Trail}}, // the zoom's first half shows the trails
        {kPoolZoom + 0.01f, {ShowScene::Pool}},
        {kSecondNoiseFlash, {ShowScene::Tube}},
        {250.0f, {ShowScene::Closing}},
    };
    for (const Case& c : cases) {
        int scenes[2] = {-1, -1};
        const int n = scenesOnScreenAt(c.t, scenes);
        ASSERT_EQ(n, static_cast<int>(c.scenes.size())) << c.t;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(scenes[i], static_cast<int>(c.scenes[i])) << c.t;
    }

    // One frame at 2 frames/s across the cube's cut: 25 steps, the opening's up to the cut.
    static std::vector<int64_t> openingSteps, cubeSteps;
    openingSteps.clear();
    cubeSteps.clear();
    ShowRoutines r;
    r.steps[static_cast<int>(ShowScene::Opening)] = [] {
        openingSteps.push_back(currentStepFrame().first);
    };
    r.steps[static_cast<int>(ShowScene::Cube)] = [] {
        cubeSteps.push_back(currentStepFrame().first);
    };
    setStepClockOffline(true);
    restartStepClock();
    // Two advances 0.5 s apart make one frame of 25 steps of 0.02 s, numbered 1276 to 1300 (1276 x
    // 0.02 = 25.52 s, 1300 x 0.02 = 26.00 s); the cube's cut at 25.611 s falls between steps 1280
    // and 1281.
    advanceStepClock(25.5, 25.5);
    advanceStepClock(26.0, 26.0);
    performSceneSteps(r);
    EXPECT_EQ(currentStepFrame().count, 25); // the frame's steps are given back
    ASSERT_EQ(openingSteps.size(), 5u);      // 25.52 to 25.60 s
    EXPECT_EQ(openingSteps.front(), 1276);
    ASSERT_EQ(cubeSteps.size(), 20u); // 25.62 to 26.00 s
    EXPECT_EQ(cubeSteps.front(), 1281);
    EXPECT_EQ(cubeSteps.back(), 1300);

    // A scene left out of the mask gets none.
    cubeSteps.clear();
    openingSteps.clear();
    advanceStepClock(26.5, 26.5);
    // The range 30 to 40 s covers the cube and the flower; clearing the cube's bit leaves the
    // frame ending at 26.5 s, which is the cube's, with no scene to step.
    performSceneSteps(r, scenesOnScreenBetween(30.0f, 40.0f) &
                             ~(1u << static_cast<int>(ShowScene::Cube)));
    EXPECT_TRUE(cubeSteps.empty());
    // Back to the real-time step clock, restarted so later tests start without this test's steps.
    setStepClockOffline(false);
    restartStepClock();
}

// What a capture's range must catch up: every scene it shows, both of a zoom.
TEST(Timeline, ScenesOnScreenBetweenTwoTimes) {
    const auto bit = [](ShowScene s) { return 1u << static_cast<int>(s); };
    EXPECT_EQ(scenesOnScreenBetween(225.0f, 226.0f), bit(ShowScene::Closing));
    EXPECT_EQ(scenesOnScreenBetween(30.0f, 30.0f), bit(ShowScene::Cube));
    EXPECT_EQ(scenesOnScreenBetween(52.0f, 53.0f),
              bit(ShowScene::Flower) | bit(ShowScene::Cauliflower));
    // At 132 s the zoom is running, so both of its scenes are on screen even for a zero-length
    // range.
    EXPECT_EQ(scenesOnScreenBetween(132.0f, 132.0f), bit(ShowScene::Trail) | bit(ShowScene::Pool));
    EXPECT_EQ(scenesOnScreenBetween(20.0f, 30.0f), bit(ShowScene::Opening) | bit(ShowScene::Cube));
}

// Scene and transition windows must each start where the previous one ended, be non-empty and end
// the chain at kNoEnd; noise flashes stay out of the chain, since they lie over a cut, but must
// last kTransitionLength and have a scene start at their mark.
TEST(Schedule, ScenesAndTransitionsTileTheMusic) {
    float end = 0.0f;
    for (const ScheduleWindow& w : kSchedule) {
        if (w.kind == WindowKind::NoiseFlash) {
            EXPECT_EQ(w.to - w.from, kTransitionLength) << w.name;
            bool cut = false;
            for (const ScheduleWindow& s : kSchedule)
                cut = cut || (s.kind == WindowKind::Scene && s.from == w.mark);
            EXPECT_TRUE(cut) << w.name << ": no scene starts at its mark";
            continue;
        }
        // Exact equality: neighbouring windows must share end points bit for bit, so a gap or
        // overlap of any size fails.
        EXPECT_EQ(w.from, end) << w.name;
        EXPECT_LT(w.from, w.to) << w.name;
        end = w.to;
    }
    EXPECT_EQ(end, kNoEnd);
}
