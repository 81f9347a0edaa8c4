#include "scenes/cauliflower/particle_shower.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/show_random.h"
#include "support/gl_test_context.h"

namespace {

// The next n random units, without consuming them.
std::vector<float> peekUnits(int n) {
    const uint32_t state = showRandState();
    std::vector<float> units;
    for (int i = 0; i < n; ++i) {
        units.push_back(particleRandomUnit());
    }
    setShowRandState(state);
    return units;
}

// How many draws lead from one generator state to another (more than limit: limit + 1).
int drawsBetween(uint32_t from, uint32_t to, int limit = 20) {
    const uint32_t saved = showRandState();
    setShowRandState(from);
    int draws = 0;
    while (showRandState() != to && draws <= limit) {
        showRand();
        ++draws;
    }
    setShowRandState(saved);
    return draws;
}

// Generator states whose next number is 0, 10000 and 32767 (found by inverting the
// generator by hand): the unit is that number times 0.00001957062, at most 0.6413.
TEST(ParticleRandomUnit, ScalesTheNextNumberAndTakesOnlyIt) {
    struct Case {
        uint32_t state;
        float unit;
        uint32_t after; // the state one number later
    };
    for (const Case c : {Case{2708534849u, 0.0f, 0u}, Case{2847995457u, 0.1957062f, 655360000u},
                         Case{4028364353u, 0.6412705f, 2147418112u}}) {
        setShowRandState(c.state);
        EXPECT_NEAR(particleRandomUnit(), c.unit, 1e-6f) << c.state;
        EXPECT_EQ(showRandState(), c.after) << c.state;
    }
}

// A slope y = z, 20 wide: (v1 - v0) x (v2 - v0) = (0, -400, 400), pointing down.
const AscVertex kSlopeVertices[3] = {
    {-10, -10, -10, 0, 0, 0, 0, 0}, {10, -10, -10, 0, 0, 0, 0, 0}, {0, 10, 10, 0, 0, 0, 0, 0}};
const AscFace kDownward = {0, 1, 2};
const AscFace kUpward = {0, 2, 1}; // same triangle, corners the other way round

std::vector<DeflectorFace> facesOf(std::vector<AscFace> faces) {
    AscMesh mesh{3, static_cast<int32_t>(faces.size()), const_cast<AscVertex*>(kSlopeVertices),
                 faces.data()};
    return buildDeflectorFaces(mesh);
}

TEST(DeflectorFaces, NormalPlaneExtentAndEdges) {
    const std::vector<DeflectorFace> faces = facesOf({kDownward, kUpward});
    ASSERT_EQ(faces.size(), 2u);
    const float a = 1.0f / std::sqrt(2.0f);
    for (const DeflectorFace& f : faces) {
        EXPECT_NEAR(f.normal.x, 0.0f, 1e-6f);
        EXPECT_NEAR(f.normal.y, -a, 1e-6f); // the upward one was turned down
        EXPECT_NEAR(f.normal.z, a, 1e-6f);
        EXPECT_NEAR(f.planeOffset, 0.0f, 1e-5f);
        EXPECT_EQ(f.minX, -10.0f);
        EXPECT_EQ(f.maxX, 10.0f);
        EXPECT_EQ(f.minY, -10.0f);
        EXPECT_EQ(f.maxY, 10.0f);
    }
    // Edge normals point into the triangle only for the downward winding.
    const Vec3 centre(0, -10.0f / 3, -10.0f / 3);
    for (int l = 0; l < 3; ++l) {
        EXPECT_GT((faces[0].corners[l] - centre).dot(faces[0].edgeNormals[l]), 0.0f) << l;
        EXPECT_LT((faces[1].corners[l] - centre).dot(faces[1].edgeNormals[l]), 0.0f) << l;
    }
}

TEST(DeflectorFaces, EmptyMeshGivesNoFaces) {
    AscMesh empty;
    EXPECT_TRUE(buildDeflectorFaces(empty).empty());
}

TEST(DeflectorFaces, DegenerateFaceHasAZeroNormal) {
    AscVertex line[3] = {
        {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 0}, {2, 2, 2, 0, 0, 0, 0, 0}};
    AscFace face = {0, 1, 2};
    AscMesh mesh{3, 1, line, &face};
    const std::vector<DeflectorFace> faces = buildDeflectorFaces(mesh);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].normal.lengthSquared(), 0.0f);
    EXPECT_FALSE(std::isnan(faces[0].planeOffset));
}

class Shower : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(initParticleSystem(system, kParticleCapacity)); }
    void TearDown() override { freeParticleSystem(system); }

    // One live particle moving from `from` to `to` in the coming step (gravity off).
    Particle& place(const Vec3& from, const Vec3& to) {
        system.end = 1;
        Particle& p = system.particles[0];
        p.position = from;
        p.velocity = to - from;
        p.previousPosition = from;
        p.spawnPosition = Vec3(0, 200, 0);
        p.spawnVelocity = Vec3(0, 0, 0);
        p.speedFactor = 2.0f;
        return p;
    }
    ParticleSystem system;
};

TEST_F(Shower, EmitterFillsSlotsFromTheShowsRandom) {
    const std::vector<float> u = peekUnits(4);
    emitParticles(1, system, -197, 300, 69, 30, 0.1f, 2);
    ASSERT_EQ(system.end, 1);
    const Particle& p = system.particles[0];
    EXPECT_EQ(p.position.x, -197 + u[0] * 30);
    EXPECT_EQ(p.position.y, 300.0f);
    EXPECT_EQ(p.position.z, 69 + u[1] * 30);
    EXPECT_EQ(p.velocity.x, (u[2] - 0.6f) * 0.1f);
    EXPECT_EQ(p.velocity.y, 0.0f);
    EXPECT_EQ(p.velocity.z, (u[3] - 0.6f) * 0.1f);
    EXPECT_EQ(p.spawnPosition.x, p.position.x);
    EXPECT_EQ(p.previousPosition.z, p.position.z);
    EXPECT_EQ(p.spawnVelocity.z, p.velocity.z);
    EXPECT_EQ(p.speedFactor, 2.0f);
}

TEST_F(Shower, EmissionStopsAtTheCapacity) {
    struct Batch {
        int32_t count;
        int32_t endAfter;
    };
    for (const Batch b : {Batch{1935, 1935}, Batch{0, 1935}, Batch{-5, 1935}, Batch{4000, 5935},
                          Batch{100, 6000}, Batch{7000, 6000}}) {
        const uint32_t state = showRandState();
        const int32_t before = system.end;
        emitParticles(b.count, system, 0, 0, 0, 1, 1, 1);
        EXPECT_EQ(system.end, b.endAfter) << b.count;
        // Four draws per particle spawned, none for those dropped.
        EXPECT_EQ(drawsBetween(state, showRandState(), 30000), 4 * (b.endAfter - before))
            << b.count;
    }
    EXPECT_LE(system.end, system.capacity);
}

TEST_F(Shower, MotionMovesThenAppliesGravity) {
    Particle& p = place({1, 50, 2}, {4, 50, 6});
    stepParticles(0.02f, system, false, {});
    EXPECT_EQ(p.previousPosition.x, 1.0f);
    EXPECT_EQ(p.position.x, 4.0f);
    EXPECT_EQ(p.position.y, 50.0f);
    EXPECT_EQ(p.position.z, 6.0f);
    EXPECT_FLOAT_EQ(p.velocity.y, -0.01f);
}

TEST_F(Shower, BelowTheFloorRespawnsWithAFreshSegment) {
    const std::vector<DeflectorFace> faces = facesOf({kDownward});
    struct Case {
        const char* name;
        Vec3 from, to;
    };
    for (const Case c :
         {Case{"fallsThrough", {0, -299.5f, 0}, {0, -300.5f, 0}},
          Case{"notANumber", {0, 0, 0}, {0, std::numeric_limits<float>::quiet_NaN(), 0}}}) {
        Particle& p = place(c.from, c.to);
        p.spawnVelocity = Vec3(1, 2, 3);
        const uint32_t state = showRandState();
        const std::vector<float> u = peekUnits(3);
        stepParticles(0.02f, system, true, faces);
        EXPECT_EQ(p.position.y, 200.0f) << c.name;
        EXPECT_EQ(p.previousPosition.y, 200.0f) << c.name;
        EXPECT_EQ(p.velocity.x, 1 + (u[0] - 0.5f)) << c.name;
        EXPECT_EQ(p.velocity.y, 2 + (u[1] - 0.5f)) << c.name;
        EXPECT_EQ(p.velocity.z, 3 + (u[2] - 0.5f)) << c.name;
        // Exactly three draws: the jump was not tested against the face.
        EXPECT_EQ(drawsBetween(state, showRandState()), 3) << c.name;
    }
}

// Falling through the slope at (0, 0, 0), halfway along the step: mirrored into -z.
TEST_F(Shower, DownwardFaceDeflects) {
    const std::vector<DeflectorFace> faces = facesOf({kDownward});
    Particle& p = place({0, 1, 0}, {0, -1, 0});
    const std::vector<float> u = peekUnits(3);
    stepParticles(0.0f, system, true, faces);
    EXPECT_NEAR(p.previousPosition.y, 0.0f, 1e-6f); // the hit point
    EXPECT_NEAR(p.position.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.position.y, 0.0f, 1e-6f);
    EXPECT_NEAR(p.position.z, -0.5f, 1e-6f); // half a unit along r = (0, 0, -1)
    EXPECT_NEAR(p.velocity.x, 2 * (0.2f * u[0]), 1e-6f);
    EXPECT_NEAR(p.velocity.y, 2 * (0.2f * u[1]), 1e-6f);
    EXPECT_NEAR(p.velocity.z, 2 * (0.2f * u[2] - 0.4f), 1e-6f);
    EXPECT_LE(p.velocity.dot(faces[0].normal), 0.0f);
}

struct MissCase {
    const char* name;
    AscFace face;
    Vec3 from, to;
};

class NoDeflection : public Shower, public ::testing::WithParamInterface<MissCase> {};

TEST_P(NoDeflection, LeavesTheParticleOnItsWay) {
    const MissCase& c = GetParam();
    const std::vector<DeflectorFace> faces = facesOf({c.face});
    Particle& p = place(c.from, c.to);
    const uint32_t state = showRandState();
    stepParticles(0.0f, system, true, faces);
    EXPECT_EQ(p.position.x, c.to.x) << c.name;
    EXPECT_EQ(p.position.y, c.to.y) << c.name;
    EXPECT_EQ(p.position.z, c.to.z) << c.name;
    EXPECT_EQ(p.previousPosition.y, c.from.y) << c.name;
    EXPECT_EQ(showRandState(), state) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoDeflection,
    ::testing::Values(
        // Its edge normals point out of the triangle: nothing passes all three tests.
        MissCase{"upwardNormal", kUpward, {0, 1, 0}, {0, -1, 0}},
        // d . normal is exactly 0 (moving along x on the plane).
        MissCase{"parallel", kDownward, {-1, 0, 0}, {1, 0, 0}},
        // The segment reaches the plane only at its end: s = 1.
        MissCase{"endsOnThePlane", kDownward, {0, 1, 0}, {0, 0, 0}},
        // Crossed the triangle at y = 0, but ends below minY = -10: rejected first.
        MissCase{"outsideTheExtent", kDownward, {0, 9, 0}, {0, -11, 0}},
        // Crosses the plane outside the triangle (x = 8 at y = 0 is past its edge).
        MissCase{"besideTheTriangle", kDownward, {8, 1, 0}, {8, -1, 0}},
        // Starts below the plane: s < 0.
        MissCase{"alreadyThrough", kDownward, {0, -1, 0}, {0, -3, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Shower, WithoutCollideNothingDeflects) {
    const std::vector<DeflectorFace> faces = facesOf({kDownward});
    Particle& p = place({0, 1, 0}, {0, -1, 0});
    stepParticles(0.0f, system, false, faces);
    EXPECT_EQ(p.position.y, -1.0f);
}

// Faces are the outer loop: after one face deflects, the next sees the new segment.
TEST_F(Shower, LaterFacesSeeTheDeflectedSegment) {
    const std::vector<DeflectorFace> faces = facesOf({kDownward, kDownward});
    Particle& p = place({0, 1, 0}, {0, -1, 0});
    const uint32_t state = showRandState();
    stepParticles(0.0f, system, true, faces);
    // The new segment starts on the plane (s = 0) and runs back to the upper side, so the
    // identical second face deflects it again: two hits, three draws each.
    EXPECT_EQ(drawsBetween(state, showRandState()), 6);
    EXPECT_TRUE(std::isfinite(p.position.z));
}

TEST(ParticleAlpha, FadesOutTowardTheFloor) {
    struct Case {
        float y;
        int alpha;
    };
    for (const Case c :
         {Case{100, 255}, Case{-45, 255}, Case{-45.5f, 254}, Case{-100, 200}, Case{-299.5f, 0},
          Case{-300, 0}, Case{-301, 255}, Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        EXPECT_EQ(particleAlpha(c.y), c.alpha) << c.y;
    }
}

TEST(ParticleDrawing, OneSpriteTrianglePerParticle) {
    ASSERT_TRUE(ensureGlTestContext(64, 64));
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-32, 32, -32, 32, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    ParticleSystem system;
    ASSERT_TRUE(initParticleSystem(system, 2));
    system.end = 2;
    system.particles[0].position = Vec3(-16, 0, 0);
    system.particles[1].position = Vec3(16, 0, 0);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    drawParticles(system, identity);
    freeParticleSystem(system);

    // Each: apex 8 above, base 8 below from x - 8 to x + 8.
    const std::vector<uint8_t> px = readPixelsRgba(0, 0, 64, 64);
    auto at = [&](int x, int y) { return px[4 * (y * 64 + x)]; };
    for (int centre : {16, 48}) {
        EXPECT_EQ(at(centre, 26), 255) << centre;   // just above the base
        EXPECT_EQ(at(centre, 38), 255) << centre;   // just below the apex
        EXPECT_EQ(at(centre - 7, 37), 0) << centre; // beside the apex
        EXPECT_EQ(at(centre, 42), 0) << centre;     // above it
        EXPECT_EQ(at(centre, 22), 0) << centre;     // below the base
    }
    EXPECT_EQ(at(32, 32), 0);
    glPopAttrib();
}

// The baked sprite textures come from a whole chain of square levels, 128 texels at most, down to
// 1 x 1; anything else builds nothing (and the exact form is drawn).
TEST(SpriteLevels, BuiltOnlyFromAWholeSquareChain) {
    ASSERT_TRUE(ensureGlTestContext(64, 64));
    const auto chain = [](int size, int levels) {
        std::vector<TextureLevel> c;
        for (int n = size; n >= 1 && int(c.size()) < levels; n /= 2)
            c.push_back({n, n, std::vector<uint8_t>(size_t(n) * n * 4, 200)});
        return c;
    };
    struct Case {
        const char* what;
        std::vector<TextureLevel> levels;
        size_t textures;
    };
    std::vector<Case> cases = {
        {"the sprite picture", bitmapTextureLevels(124), 7 * kSpriteLodSteps + 1},
        {"4 texels", chain(4, 3), 2 * kSpriteLodSteps + 1},
        {"1 texel", chain(1, 1), 1},
        {"no levels", {}, 0},
        {"last level missing", chain(8, 3), 0},
        {"256 texels", chain(256, 9), 0},
        {"6 texels", {{6, 6, std::vector<uint8_t>(6 * 6 * 4)}}, 0},
        {"not square", {{2, 1, std::vector<uint8_t>(8)}, {1, 1, std::vector<uint8_t>(4)}}, 0},
    };
    std::vector<TextureLevel> shortRow = chain(4, 3);
    shortRow[1].rgba.pop_back();
    cases.push_back({"level with a byte missing", shortRow, 0});
    for (Case& c : cases) {
        SpriteLevels built = buildSpriteLevels(c.levels);
        EXPECT_EQ(built.textures.size(), c.textures) << c.what;
        EXPECT_EQ(built.size, c.textures ? c.levels[0].width : 0) << c.what;
        releaseSpriteLevels(built);
        EXPECT_TRUE(built.textures.empty());
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// ---- Deflection: hand-worked cases, and every particle as if it were alone ----------------

Particle particleAt(Vec3 position, Vec3 velocity) {
    Particle p{};
    p.position = position;
    p.previousPosition = position;
    p.spawnPosition = position;
    p.velocity = velocity;
    p.spawnVelocity = velocity;
    p.speedFactor = 2.0f;
    return p;
}

// One step of one particle off the slope y = z (normal (0, -a, a), a = 1/sqrt 2), worked
// out by hand. Falling straight down onto the slope mirrors the direction of travel to
// (0, 0, -1); the part of the step after the hit (half of it here) is spent along that unit
// direction, and the new velocity is the speed factor times 0.2 x a random unit plus 0.4 x
// the mirrored direction.
TEST(ParticleStep, DeflectsOffASlopeAsWorkedOutByHand) {
    const std::vector<DeflectorFace> slope = facesOf({kDownward});
    struct Case {
        const char* name;
        Vec3 start, velocity;
        bool hit;
        Vec3 position; // after the step
    };
    const Case cases[] = {
        {"straightDownOntoTheSlope", {0, 5, 0}, {0, -10, 0}, true, {0, 0, -0.5f}},
        {"stopsShortOfThePlane", {0, 15, 0}, {0, -10, 0}, false, {0, 5, 0}},
        {"crossesThePlaneBesideTheTriangle", {9, 10, 8}, {0, -10, 0}, false, {9, 0, 8}},
        {"endsAboveTheExtent", {0, 30, 0}, {0, 10, 0}, false, {0, 40, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSystem system;
        ASSERT_TRUE(initParticleSystem(system, 1));
        system.end = 1;
        system.particles[0] = particleAt(c.start, c.velocity);
        const std::vector<float> units = peekUnits(3);
        const uint32_t before = showRandState();
        stepParticles(0.02f, system, true, slope);
        const Particle& p = system.particles[0];
        EXPECT_NEAR(p.position.x, c.position.x, 1e-5f);
        EXPECT_NEAR(p.position.y, c.position.y, 1e-5f);
        EXPECT_NEAR(p.position.z, c.position.z, 1e-5f);
        EXPECT_EQ(drawsBetween(before, showRandState()), c.hit ? 3 : 0);
        if (c.hit) {
            EXPECT_NEAR(p.previousPosition.lengthSquared(), 0.0f, 1e-10f); // the hit point
            EXPECT_NEAR(p.velocity.x, 2.0f * 0.2f * units[0], 1e-5f);
            EXPECT_NEAR(p.velocity.y, 2.0f * 0.2f * units[1], 1e-5f);
            EXPECT_NEAR(p.velocity.z, 2.0f * (0.2f * units[2] - 0.4f), 1e-5f);
        }
        freeParticleSystem(system);
    }
}

// A bumpy grid under the three showers, every triangle facing down.
std::vector<DeflectorFace> bumpyDeflector() {
    constexpr int kCells = 12;
    std::vector<AscVertex> vertices;
    std::vector<AscFace> faces;
    for (int i = 0; i <= kCells; ++i) {
        for (int j = 0; j <= kCells; ++j) {
            const float x = -420.0f + 25.0f * static_cast<float>(j);
            const float z = -170.0f + 25.0f * static_cast<float>(i);
            const float y = 150.0f + 0.2f * x + 10.0f * static_cast<float>((i * 7 + j * 3) % 5);
            vertices.push_back({x, y, z, 0, 0, 0, 0, 0});
        }
    }
    for (int i = 0; i < kCells; ++i) {
        for (int j = 0; j < kCells; ++j) {
            const int a = i * (kCells + 1) + j, b = a + 1, c = a + kCells + 1, d = c + 1;
            faces.push_back({a, b, c});
            faces.push_back({b, d, c});
        }
    }
    AscMesh mesh{static_cast<int32_t>(vertices.size()), static_cast<int32_t>(faces.size()),
                 vertices.data(), faces.data()};
    return buildDeflectorFaces(mesh);
}

void emitSceneShowers(ParticleSystem& system) {
    emitParticles(1935, system, -197, 300, 69, 30, 0.1f, 2);
    emitParticles(1935, system, -211, 300, -92, 50, 0.1f, 3);
    emitParticles(1935, system, -353, 340, -10, 50, 0.1f, 1.5f);
}

bool sameBits(const Vec3& a, const Vec3& b) {
    return std::memcmp(&a, &b, sizeof(Vec3)) == 0;
}

// Where a particle ends up in a step depends only on where it was: the random numbers a
// deflection draws go into its velocity. So the packed, four-at-a-time pass over thousands
// of particles must put each one exactly where a step of that particle alone (the plain
// one-at-a-time path) puts it, across a deflector of many faces.
TEST(ParticleStep, EachParticleEndsWhereItWouldAlone) {
    const std::vector<DeflectorFace> faces = bumpyDeflector();
    ParticleSystem shower, alone;
    ASSERT_TRUE(initParticleSystem(shower, kParticleCapacity));
    ASSERT_TRUE(initParticleSystem(alone, 1));
    alone.end = 1;
    emitSceneShowers(shower);
    for (int step = 0; step < 2000; ++step)
        stepParticles(0.02f, shower, false, {});

    std::vector<Particle> before(shower.particles, shower.particles + shower.end);
    long deflected = 0;
    for (int step = 0; step < 100; ++step) {
        before.assign(shower.particles, shower.particles + shower.end);
        stepParticles(0.02f, shower, true, faces);
        for (int32_t i = 0; i < shower.end; ++i) {
            alone.particles[0] = before[size_t(i)];
            stepParticles(0.02f, alone, true, faces);
            const Particle& a = alone.particles[0];
            const Particle& b = shower.particles[i];
            ASSERT_TRUE(sameBits(a.position, b.position) &&
                        sameBits(a.previousPosition, b.previousPosition))
                << "step " << step << " particle " << i;
            const Vec3 moved = before[size_t(i)].position + before[size_t(i)].velocity;
            deflected += !sameBits(b.position, moved) && !sameBits(b.position, b.spawnPosition);
        }
    }
    EXPECT_GT(deflected, 100) << "the comparison saw too few deflections";
    RecordProperty("deflected", static_cast<int>(deflected));
    freeParticleSystem(shower);
    freeParticleSystem(alone);
}

} // namespace
