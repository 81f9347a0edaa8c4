/*
 * Tests for building a camera path from keys with addCameraKey, evaluating it with
 * evaluateCameraPath, and computing per-key tangents with outgoingTangent and incomingTangent. The
 * path holds pointers to the caller's keys, so every fixture keeps its keys alive and unmoved
 * while the path exists. The checks cover exact positions at key times, clamping before the first
 * key and after the last, zero velocity at both ends, the Hermite blend inside a segment, empty,
 * single-key and null input, stable time ordering, and how tension, continuity, bias and unequal
 * intervals weight the tangents.
 */
#include "assets/camera_path.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each component is compared separately, so a failure reports the axis, and the label says which
// case failed.
void expectVec(const Vec3& v, const Vec3& expected, float tolerance, const char* what) {
    EXPECT_NEAR(v.x, expected.x, tolerance) << what;
    EXPECT_NEAR(v.y, expected.y, tolerance) << what;
    EXPECT_NEAR(v.z, expected.z, tolerance) << what;
}

// The cauliflower flight: six keys, unequal intervals.
struct Flight {
    // Intervals are 6, 6, 6, 10 and 6 seconds, so segment 70..80 tests the unequal-interval
    // tangent scaling inside a real flight.
    std::vector<CameraKey> keys{{52, {-800, 400, -800}}, {58, {800, 160, -600}},
                                {64, {0, 300, 600}},     {70, {-600, 20, 20}},
                                {80, {800, 600, 100}},   {86, {0, 1000, 0}}};
    CameraPath path;
    Flight() {
        // The path stores the address of each vector element, so `keys` must not be resized after
        // this loop or the stored pointers would dangle.
        for (CameraKey& k : keys) {
            addCameraKey(path, &k);
        }
    }
};

struct TimeCase {
    const char* name;
    float t;
    Vec3 expected;
};

class FlightAt : public ::testing::TestWithParam<TimeCase> {};

TEST_P(FlightAt, GivesTheKeyPosition) {
    Flight flight;
    const Vec3 p = evaluateCameraPath(flight.path, GetParam().t);
    // Exact equality, not a tolerance: at or beyond a key time the path must return that key's
    // stored position bit for bit.
    EXPECT_EQ(p.x, GetParam().expected.x) << GetParam().name;
    EXPECT_EQ(p.y, GetParam().expected.y) << GetParam().name;
    EXPECT_EQ(p.z, GetParam().expected.z) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Times, FlightAt,
                         ::testing::Values(TimeCase{"beforeTheFirst", 50.464f, {-800, 400, -800}},
                                           TimeCase{"longBefore", -1e6f, {-800, 400, -800}},
                                           TimeCase{"first", 52, {-800, 400, -800}},
                                           TimeCase{"second", 58, {800, 160, -600}},
                                           TimeCase{"fourth", 70, {-600, 20, 20}},
                                           TimeCase{"last", 86, {0, 1000, 0}},
                                           TimeCase{"afterTheLast", 90, {0, 1000, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CameraPath, EndsAreLeftAndReachedWithZeroVelocity) {
    Flight flight;
    // A power of two, so 52 + h and 86 - h have no rounding error and the step is exactly h.
    const float h = 1.0f / 1024.0f; // exact in float at these magnitudes
    // Each end is compared with a point one step inward: just after the first key and just before
    // the last.
    for (const auto& [t, from] : {std::pair{52.0f, 52.0f + h}, std::pair{86.0f, 86.0f - h}}) {
        const Vec3 end = evaluateCameraPath(flight.path, t);
        const Vec3 near = evaluateCameraPath(flight.path, from);
        // A nonzero end velocity v would move the point by about v x h (hundreds of units
        // per second here, so > 0.1); a zero one moves it by O(h^2).
        const Vec3 moved = near - end;
        EXPECT_LT(moved.lengthSquared(), 0.01f * 0.01f) << t;
    }
    // Inside, the camera does move.
    const Vec3 a = evaluateCameraPath(flight.path, 64.0f);
    // Time 64 is an interior key, so its tangent is not zero and the camera must move within one
    // step of it, unlike at the ends.
    const Vec3 b = evaluateCameraPath(flight.path, 64.0f + h);
    EXPECT_GT((b - a).lengthSquared(), 0.1f * 0.1f);
}

// Time 61 is the midpoint of segment 58..64, so s = 0.5. The expected value uses the tangents
// exactly as the helpers return them, with no time factor. The helpers must therefore already give
// tangents per segment, not per second.
TEST(CameraPath, MidSegmentIsTheHermiteOfItsTangents) {
    Flight flight;
    // Segment 58..64 at s = 0.5: h1 = h2 = 0.5, h3 = 0.125, h4 = -0.125.
    Vec3 tangentOut, tangentIn;
    // The outgoing tangent of key 1 takes its neighbours, keys 0 and 2. The incoming tangent of
    // key 2 takes keys 1 and 3.
    ASSERT_EQ(outgoingTangent(&flight.keys[0], &flight.keys[1], &flight.keys[2], tangentOut), 0);
    ASSERT_EQ(incomingTangent(&flight.keys[1], &flight.keys[2], &flight.keys[3], tangentIn), 0);
    const Vec3 expected = 0.5f * flight.keys[1].position + 0.125f * tangentOut +
                          0.5f * flight.keys[2].position + (-0.125f) * tangentIn;
    expectVec(evaluateCameraPath(flight.path, 61.0f), expected, 1e-3f, "s = 0.5");
}

TEST(CameraPath, OneKeyEverywhere) {
    // With a single key there is no segment, so every time, before, at or after the key, must give
    // its position exactly.
    CameraKey only(10, {1, 2, 3});
    CameraPath path;
    ASSERT_EQ(addCameraKey(path, &only), 0);
    for (float t : {-5.0f, 10.0f, 1e6f}) {
        expectVec(evaluateCameraPath(path, t), {1, 2, 3}, 0.0f, "one key");
    }
}

TEST(CameraPath, EmptyPathIsTheOrigin) {
    CameraPath path;
    // An empty path has no key to return, so evaluation gives the origin.
    expectVec(evaluateCameraPath(path, 3.0f), {0, 0, 0}, 0.0f, "empty");
}

TEST(CameraPath, NullKeyIsRefused) {
    CameraPath path;
    // A null key returns -1 and inserts nothing.
    EXPECT_EQ(addCameraKey(path, nullptr), -1);
    EXPECT_TRUE(path.keys.empty());
}

TEST(CameraPath, KeysAreKeptInTimeOrderWhateverTheOrderAdded) {
    // Times 5, 1, 9, 3, 7, 3 sort to 1 (k[1]), 3 (k[3]), 3 (k[5]), 5 (k[0]), 7 (k[4]), 9 (k[2]).
    // The two keys at time 3 stay in the order they were added.
    CameraKey k[] = {{5, {}}, {1, {}}, {9, {}}, {3, {}}, {7, {}}, {3, {1, 0, 0}}};
    CameraPath path;
    for (CameraKey& key : k) {
        ASSERT_EQ(addCameraKey(path, &key), 0);
    }
    std::vector<const CameraKey*> order(path.keys.begin(), path.keys.end());
    const std::vector<const CameraKey*> expected = {&k[1], &k[3], &k[5], &k[0], &k[4], &k[2]};
    EXPECT_EQ(order, expected); // equal times keep the order they came in
}

// Keys sharing a time make a zero-length segment: the later key's position, never NaN.
TEST(CameraPath, KeysAtOneTimeGiveTheLaterKey) {
    // Keys 0 and 1 share time 0. At t = 0 the later one, (5, 0, 0), wins. At t = 1 the point lies
    // within segment 0..2, toward key 2.
    CameraKey k[] = {{0, {0, 0, 0}}, {0, {5, 0, 0}}, {2, {9, 0, 0}}};
    CameraPath path;
    for (CameraKey& key : k) {
        addCameraKey(path, &key);
    }
    expectVec(evaluateCameraPath(path, 0.0f), {5, 0, 0}, 0.0f, "t = 0");
    const Vec3 mid = evaluateCameraPath(path, 1.0f);
    // `mid.x == mid.x` fails only for NaN, which would come from dividing by the zero-length
    // segment.
    EXPECT_TRUE(mid.x == mid.x && mid.x > 5.0f && mid.x < 9.0f) << mid.x;
}

// ---- Tangents -----------------------------------------------------------------------------

struct TangentCase {
    const char* name;
    float previousTime, keyTime, nextTime;
    float tension, continuity, bias;
    Vec3 outgoing, incoming;
};

class Tangents : public ::testing::TestWithParam<TangentCase> {};

// Positions P = (0, 0, 0), K = (2, 0, 0), N = (2, 6, 0): d1 = (2, 0, 0), d2 = (0, 6, 0).
TEST_P(Tangents, WeightsAndTimeScales) {
    // Only the middle key carries the case's tension, continuity and bias. The neighbours use the
    // constructor's defaults.
    const TangentCase& c = GetParam();
    CameraKey p(c.previousTime, {0, 0, 0});
    CameraKey k(c.keyTime, {2, 0, 0}, c.tension, c.continuity, c.bias);
    CameraKey n(c.nextTime, {2, 6, 0});
    Vec3 out, in;
    // Both tangents come from the same three keys: one leaves K toward N, the other arrives at K
    // from P.
    ASSERT_EQ(outgoingTangent(&p, &k, &n, out), 0);
    ASSERT_EQ(incomingTangent(&p, &k, &n, in), 0);
    expectVec(out, c.outgoing, 1e-5f, c.name);
    expectVec(in, c.incoming, 1e-5f, c.name);
}

// Worked case "firstKey": previousTime equals keyTime, so the intervals are 0 and 1. The outgoing
// scale is 2 × 0 / 1 = 0. The incoming scale is 2 × 1 / 1 = 2, which doubles (1, 3, 0) to (2, 6,
// 0).
INSTANTIATE_TEST_SUITE_P(
    Cases, Tangents,
    ::testing::Values(
        // Equal spacing, TCB 0: both are half the neighbours' difference (Catmull-Rom).
        TangentCase{"catmullRom", 0, 1, 2, 0, 0, 0, {1, 3, 0}, {1, 3, 0}},
        // Intervals 6 then 10: outgoing scaled by 2 x 6 / 16, incoming by 2 x 10 / 16.
        TangentCase{"unequal", 0, 6, 16, 0, 0, 0, {0.75f, 2.25f, 0}, {1.25f, 3.75f, 0}},
        // Full tension: no tangent.
        TangentCase{"tension", 0, 1, 2, 1, 0, 0, {0, 0, 0}, {0, 0, 0}},
        // Continuity 1: outgoing all d1, incoming all d2.
        TangentCase{"continuity", 0, 1, 2, 0, 1, 0, {2, 0, 0}, {0, 6, 0}},
        // Bias 1: both all d1; bias -1: both all d2.
        TangentCase{"biasForward", 0, 1, 2, 0, 0, 1, {2, 0, 0}, {2, 0, 0}},
        TangentCase{"biasBack", 0, 1, 2, 0, 0, -1, {0, 6, 0}, {0, 6, 0}},
        // Missing neighbour replaced by the key itself: zero time scale.
        TangentCase{"firstKey", 1, 1, 2, 0, 0, 0, {0, 0, 0}, {2, 6, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each of the three pointers is nulled in turn. Both helpers must return -1 and leave the output
// at its sentinel (7, 7, 7), so a failed call never writes a partial tangent.
TEST(TangentsNull, AnyNullPointerIsRefusedWithoutWriting) {
    CameraKey k(1, {1, 1, 1});
    const Vec3 untouched(7, 7, 7);
    for (int missing = 0; missing < 3; ++missing) {
        const CameraKey* keys[3] = {&k, &k, &k};
        keys[missing] = nullptr;
        Vec3 out = untouched, in = untouched;
        EXPECT_EQ(outgoingTangent(keys[0], keys[1], keys[2], out), -1);
        EXPECT_EQ(incomingTangent(keys[0], keys[1], keys[2], in), -1);
        EXPECT_EQ(out.x, 7.0f);
        EXPECT_EQ(in.z, 7.0f);
    }
}

} // namespace
