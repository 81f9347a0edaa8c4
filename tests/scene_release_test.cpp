// Each scene's release (and the transitions' target's) frees what its preparation made:
// every texture name is deleted in the GL, every mesh, model, drop and particle array is gone
// and its record empty, so a shut-down leaves nothing behind and a second preparation starts
// from nothing.
#include "assets/water_surface.h"
#include "direction/transitions.h"
#include "scenes/cauliflower/cauliflower_scene.h"
#include "scenes/closing/closing_scene.h"
#include "scenes/flower/flower_scene.h"
#include "scenes/light_trails/light_trails_scene.h"
#include "scenes/opening/opening_scene.h"
#include "scenes/pool/pool_scene.h"
#include "support/gl_test_context.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// One row of the parameterised test: a label, the scene's prepare and release entry points, and
// two probes. The probes read the scene's global record each time they are called, so the same
// probe describes the state after prepare and again after release.
struct ReleaseCase {
    const char* name;
    void (*prepare)();
    void (*release)();
    // Returns the texture names the scene record holds right now; an entry of 0 means that field
    // holds no texture.
    std::function<std::vector<GLuint>()> textures; // the scene's texture names now
    // True while any array or container the scene owns is still non-null or non-empty; the test
    // needs it true after prepare and false after each release.
    std::function<bool()> heapHeld;                // any array the scene owns still there
};

// A mesh counts as held if either pointer is set or either count is non-zero, so a release passes
// only if it both frees the arrays and zeroes the counts.
bool meshHeld(const AscMesh& m) {
    return m.vertices || m.faces || m.vertexCount || m.faceCount;
}

// Seven cases: six scenes plus the transition target, each pairing its own prepare and release
// with probes over its own global record.
const ReleaseCase kCases[] = {
    {"opening", prepareOpeningScene, releaseOpeningScene,
     [] {
         const OpeningScene& s = openingScene;
         return std::vector<GLuint>{s.swirlTexture, s.causticTexture, s.ringsTexture, s.logoTexture,
                                    s.titleTexture};
     },
     [] { return meshHeld(openingScene.ballMesh); }},
    {"lightTrails", prepareTrailScene, releaseTrailScene,
     [] {
         return std::vector<GLuint>{trailScene.bandTexture, trailScene.ringTexture};
     },
     [] {
         // Any non-null frame slot means the trail scene still owns memory, whatever state the
         // mesh is in.
         for (float* slot : trailScene.trailFrames)
             if (slot)
                 return true;
         return meshHeld(trailScene.trailMesh);
     }},
    {"pool", preparePoolScene, releasePoolScene,
     [] {
         const PoolScene& s = poolScene;
         // The water surface's texture is read only while the pointer is set, so a released, null
         // water surface contributes 0.
         return std::vector<GLuint>{s.dropTexture, s.modelTexture, s.spareTexture,
                                    s.water ? s.water->texture : 0};
     },
     [] {
         const PoolScene& s = poolScene;
         return s.water || s.model || s.dropStore.drops || !s.cameraKeys.empty() ||
                !s.cameraPath.keys.empty();
     }},
    {"cauliflower", prepareCauliflowerScene, releaseCauliflowerScene,
     [] {
         const CauliflowerScene& s = cauliflowerScene;
         return std::vector<GLuint>{s.baseTexture, s.sphereTexture, s.spriteTexture,
                                    s.floorTexture};
     },
     [] {
         const CauliflowerScene& s = cauliflowerScene;
         return meshHeld(s.cauliflower) || meshHeld(s.deflector) || s.particles.particles ||
                !s.faces.empty();
     }},
    {"flower", prepareFlowerScene, releaseFlowerScene,
     [] {
         const FlowerScene& s = flowerScene;
         return std::vector<GLuint>{s.secondLayerTexture, s.firstLayerTexture, s.dotTexture,
                                    s.bandTexture, s.titleTexture};
     },
     [] { return meshHeld(flowerScene.flowerMesh); }},
    {"closing", prepareClosingScene, releaseClosingScene,
     [] {
         const ClosingScene& s = closingScene;
         return std::vector<GLuint>{s.crownBaseTexture, s.crownSphereMap, s.glowTexture,
                                    s.closingPicture};
     },
     [] {
         const ClosingScene& s = closingScene;
         return !s.crown.vertices.empty() || !s.stripPointers.empty();
     }},
    {"transitionTarget", prepareTransitionTarget, releaseTransitionTarget,
     [] {
         // A null target pointer yields a single 0 name, which the check after release expects.
         const RenderTarget* t = directionState.transitionTarget;
         return std::vector<GLuint>{t ? t->texture : 0};
     },
     [] { return directionState.transitionTarget != nullptr; }},
};

class SceneRelease : public testing::TestWithParam<ReleaseCase> {};

TEST_P(SceneRelease, FreesWhatThePreparationMade) {
    const ReleaseCase& c = GetParam();
    ASSERT_TRUE(ensureGlTestContext(160, 120));
    c.prepare();
    // Names are captured before release because release resets the fields, and glIsTexture needs
    // the old names afterwards.
    const std::vector<GLuint> made = c.textures();
    // Guards against an empty pass: a preparation that made nothing would satisfy every check that
    // follows.
    ASSERT_TRUE(c.heapHeld()) << "the preparation made nothing to free";
    for (GLuint name : made)
        ASSERT_TRUE(glIsTexture(name)) << "texture " << name << " was not made";

    c.release();
    for (GLuint name : made)
        EXPECT_FALSE(glIsTexture(name)) << "texture " << name << " is still there";
    // Re-read after release: each field must be reset to 0 as well as deleted in the GL.
    for (GLuint name : c.textures())
        EXPECT_EQ(name, 0u);
    EXPECT_FALSE(c.heapHeld());

    // Prepared again and released again: nothing is left over from the first round.
    c.prepare();
    c.release();
    EXPECT_FALSE(c.heapHeld());
}

// Names each instance after its case, so a failure reports which scene leaked.
INSTANTIATE_TEST_SUITE_P(Scenes, SceneRelease, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReleaseCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
