#include "scenes/cauliflower/cauliflower_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "assets/shared_drawing.h"
#include "audio/music.h"
#include "platform/gl_extensions.h"
#include "platform/hires_timer.h"
#include "platform/show_random.h"
#include "support/gl_test_context.h"

namespace {

AscMesh meshOf(std::vector<AscVertex>& vertices) {
    AscMesh mesh;
    mesh.vertexCount = static_cast<int32_t>(vertices.size());
    mesh.vertices = vertices.data();
    return mesh;
}

AscVertex at(float x, float y, float z) {
    return AscVertex{x, y, z, 0, 0, 0, 0, 0};
}

TEST(CauliflowerTarget, BoxAlwaysContainsTheOrigin) {
    struct Case {
        const char* what;
        std::vector<AscVertex> vertices;
        Vec3 target;
    };
    std::vector<Case> cases = {
        {"wholly above y = 0: half the top height",
         {at(10, 100, -20), at(30, 200, -40)},
         Vec3(15, 100, -20)},
        {"around the origin: the plain box centre",
         {at(-100, -50, -10), at(300, 150, 30)},
         Vec3(100, 50, 10)},
        {"wholly below and behind", {at(-40, -80, -60), at(-20, -10, -30)}, Vec3(-20, -40, -30)},
        {"no vertices: the origin", {}, Vec3(0, 0, 0)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vec3 t = cauliflowerTarget(meshOf(c.vertices));
        EXPECT_FLOAT_EQ(t.x, c.target.x);
        EXPECT_FLOAT_EQ(t.y, c.target.y);
        EXPECT_FLOAT_EQ(t.z, c.target.z);
    }
}

TEST(CauliflowerCamera, KeysAtTheShowsTimes) {
    buildCauliflowerCameraPath();
    struct Case {
        float musicTime;
        Vec3 eye;
    };
    const Case cases[] = {
        {50.464f, Vec3(-800, 400, -800)}, // cross-fade in: still at the first key
        {52.0f, Vec3(-800, 400, -800)},
        {58.0f, Vec3(800, 160, -600)},
        {70.0f, Vec3(-600, 20, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.musicTime);
        const Vec3 eye = evaluateCameraPath(cauliflowerScene.path, c.musicTime);
        EXPECT_NEAR(eye.x, c.eye.x, 1e-3f);
        EXPECT_NEAR(eye.y, c.eye.y, 1e-3f);
        EXPECT_NEAR(eye.z, c.eye.z, 1e-3f);
    }
    // Built twice, the path still has its six keys.
    buildCauliflowerCameraPath();
    EXPECT_EQ(cauliflowerScene.path.keys.size(), 6u);
}

// ---- Drawing from arrays against the plain immediate-mode form ----------------------------

constexpr int kWidth = 320;
constexpr int kHeight = 240;

class CauliflowerDrawing : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ensureGlTestContext(kWidth, kHeight));
        glViewport(0, 0, kWidth, kHeight);
        static bool prepared = false;
        if (!prepared) {
            prepared = true;
            prepareCauliflowerScene();
        }
        ASSERT_GT(cauliflowerScene.cauliflower.faceCount, 0) << "run from the build folder";
        ASSERT_GT(cauliflowerScene.particles.end, 0);
    }
    void TearDown() override {
        sharedDrawingState.ascMeshFromArrays = true;
        particlesFromArrays = true;
        spritesFromBakedLevels = true;
        sharedDrawingState.meshSidesApart = true;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // One frame, its pixels and the current values it leaves; the particles and the random
    // sequence are put back afterwards, so the next frame starts from the same state.
    struct Frame {
        std::vector<uint8_t> pixels;
        std::array<float, 4> normal{}, texCoord0{}, texCoord1{}, colour{};
    };
    // baked, sidesApart: the sprites' and the mesh's faster forms (also tested against the
    // exact ones in fast_paths_test).
    Frame frameAt(float music, float timer, bool arrays, bool baked = false,
                  bool sidesApart = false) {
        sharedDrawingState.ascMeshFromArrays = arrays;
        sharedDrawingState.meshSidesApart = sidesApart;
        particlesFromArrays = arrays;
        spritesFromBakedLevels = baked;
        ParticleSystem& system = cauliflowerScene.particles;
        const std::vector<Particle> saved(system.particles, system.particles + system.end);
        const uint32_t randState = showRandState();
        musicState.musicTime = music;
        programClock.timerTime = timer;
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        stepCauliflowerScene();
        drawCauliflowerScene();
        glPopAttrib();
        Frame f;
        f.pixels = readPixelsRgba(0, 0, kWidth, kHeight);
        glGetFloatv(GL_CURRENT_NORMAL, f.normal.data());
        glGetFloatv(GL_CURRENT_COLOR, f.colour.data());
        glActiveTextureARBPtr(GL_TEXTURE1_ARB);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, f.texCoord1.data());
        glActiveTextureARBPtr(GL_TEXTURE0_ARB);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, f.texCoord0.data());
        std::copy(saved.begin(), saved.end(), system.particles);
        setShowRandState(randState);
        return f;
    }
};

TEST_F(CauliflowerDrawing, ArraysGiveThePlainPictureByteForByte) {
    // The camera's flight and the lights' swing, before and inside the scene's window. The
    // mesh with its sides apart (one-sided lighting, negated normals for the faces showing
    // their back) gives the same bytes too.
    for (const float music : {50.5f, 55.0f, 61.0f, 67.5f, 76.0f}) {
        SCOPED_TRACE(music);
        const Frame plain = frameAt(music, music * 0.7f, false);
        for (const bool sidesApart : {false, true}) {
            SCOPED_TRACE(sidesApart ? "sides apart" : "one two-sided batch");
            const Frame fast = frameAt(music, music * 0.7f, true, false, sidesApart);
            size_t differing = 0;
            for (size_t i = 0; i < plain.pixels.size(); ++i)
                differing += plain.pixels[i] != fast.pixels[i];
            EXPECT_EQ(differing, 0u);
            EXPECT_EQ(plain.normal, fast.normal);
            EXPECT_EQ(plain.colour, fast.colour);
            EXPECT_EQ(plain.texCoord0, fast.texCoord0);
            EXPECT_EQ(plain.texCoord1, fast.texCoord1);
        }
    }
}

TEST_F(CauliflowerDrawing, FramesMoveWithTheCamera) {
    // The comparison above means something only if the frames show the scene.
    const Frame early = frameAt(55.0f, 10.0f, true);
    const Frame late = frameAt(67.5f, 10.0f, true);
    EXPECT_NE(early.pixels, late.pixels);
}

// The sprites are added onto the frame (source alpha, one): with them no pixel gets darker
// than without them, and many get brighter. A blend that mixes instead of adding, or
// sprites writing depth over the cauliflower, fails this.
TEST_F(CauliflowerDrawing, TheShowersOnlyAddLight) {
    ParticleSystem& system = cauliflowerScene.particles;
    ASSERT_GT(system.end, 0);
    const Frame with = frameAt(61.0f, 42.7f, true, true);
    const int32_t live = system.end;
    system.end = 0;
    const Frame without = frameAt(61.0f, 42.7f, true, true);
    system.end = live;
    ASSERT_EQ(with.pixels.size(), without.pixels.size());
    size_t brighter = 0;
    for (size_t i = 0; i < with.pixels.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c)
            ASSERT_GE(with.pixels[i + c], without.pixels[i + c]) << "pixel " << i / 4;
        brighter +=
            with.pixels[i] > without.pixels[i] || with.pixels[i + 1] > without.pixels[i + 1];
    }
    EXPECT_GT(brighter, 100u);
}

} // namespace
