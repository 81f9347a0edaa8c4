#include "scenes/cauliflower/cauliflower_scene.h"

#include <gtest/gtest.h>

#include <vector>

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

} // namespace
