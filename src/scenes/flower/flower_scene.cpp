/*
 * Loads the flower mesh, the dot positions and five textures once, moves the camera and the dots'
 * size in fixed steps, and draws each frame from that state. stepFlowerScene runs each step of the
 * current step frame between beginBeatStep and endBeatStep, so the camera and stepGlowSize hear
 * the same beat. drawFlowerScene only reads glowSize, glowPositions and the camera.
 * prepareFlowerScene must run before the others, and releaseFlowerScene frees what it loaded.
 */
#include "scenes/flower/flower_scene.h"

#include <iterator>

#include "assets/bitmap_texture.h"
#include "assets/shared_drawing.h"
#include "audio/music.h"
#include "platform/data_folder.h"
#include "platform/gl_extensions.h"
#include "platform/hires_timer.h"
#include "platform/show_random.h"
#include "platform/step_clock.h"

FlowerScene flowerScene;

namespace {

const Vec3 kEyeKeys[] = {
    {0.0f, 0.0f, -800.0f},  {0.0f, -36.0f, -60.0f}, {10.0f, 27.0f, 50.0f},
    {30.0f, 18.0f, 30.0f},  {20.0f, 37.0f, 59.0f},  {30.0f, 30.0f, 60.0f},
    {-45.0f, 46.0f, 70.0f}, {20.0f, 30.0f, 30.0f},  {-30.0f, 10.0f, -90.0f},
};
const Vec3 kTargetKeys[] = {
    {0.0f, 0.0f, 0.0f},       {-10.0f, -40.0f, 20.0f},  {-30.0f, -35.0f, 80.0f},
    {86.0f, 7.0f, -50.1f},    {86.0f, 7.0f, -30.1f},    {80.0f, 10.0f, 100.0f},
    {60.0f, -60.0f, 150.0f},  {100.0f, -30.0f, -50.0f}, {-60.0f, -35.0f, 90.0f},
    {-60.0f, -35.0f, -70.0f},
};

constexpr float kBeatGlowSize = 110.0f;
constexpr float kRestGlowSize = 40.0f;
constexpr float kGlowShrink = 100.0f; // half-size units per second

} // namespace

float stepGlowSize(float glowSize, bool beat, float dt) {
    if (beat) {
        glowSize = kBeatGlowSize;
        glowSize -= dt * kGlowShrink;
    } else if (glowSize > kRestGlowSize) {
        glowSize -= dt * kGlowShrink;
    }
    return glowSize;
}

void prepareFlowerScene() {
    FlowerScene& s = flowerScene;
    initAscMesh(&s.flowerMesh);
    loadAscMeshWithoutMapping(dataPath("datas/demo_flower1.asc").c_str(), &s.flowerMesh);
    setProjectedTexCoords(&s.flowerMesh);

    // Each coordinate is 400 minus a remainder from 0 to 799, so when showRand gives no negative
    // numbers it lies between 400 and -399.
    for (auto& p : s.glowPositions) {
        for (float& coordinate : p)
            coordinate = static_cast<float>(400 - showRand() % 800);
    }

    s.secondLayerTexture = loadBitmapTexture(114);
    s.firstLayerTexture = loadBitmapTexture(123);
    s.dotTexture = loadBitmapTexture(124);
    s.bandTexture = loadBitmapTexture(181);
    s.titleTexture = loadBitmapTexture(182);

    setUpBeatCamera(s.flowerCamera, kEyeKeys, kTargetKeys);
}

void stepFlowerScene() {
    FlowerScene& s = flowerScene;
    const StepFrame steps = currentStepFrame();
    for (int64_t k = 0; k < steps.count; ++k) {
        beginBeatStep(steps.first + k);
        stepSpringCamera(s.flowerCamera); // its beat tests hear this step too
        // The beat test is asked once per step, inside the same begin/end pair as the camera, so
        // one step's beat sets this step's size to 110 before shrinking it.
        s.glowSize =
            stepGlowSize(s.glowSize, spectrumAbove(musicState.streamHandle, 35.0f, kBeatThreshold),
                         static_cast<float>(kStepSeconds));
        endBeatStep();
    }
}

void drawFlowerScene() {
    FlowerScene& s = flowerScene;
    const float t = programClock.timerTime;

    beginSceneFrame();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    setNicestHints();
    glEnable(GL_LINE_SMOOTH);
    glShadeModel(GL_SMOOTH);

    placeSpringCamera(s.flowerCamera);

    // Unit 1 adds its caustics to unit 0's around grey: previous + texture - 0.5.
    glActiveTextureARBPtr(GL_TEXTURE1_ARB);
    setUnitCombine(GL_ADD_SIGNED);

    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glRotatef(t * 40.0f, 0.0f, 0.0f, 1.0f);
    glScalef(0.3f, 0.3f, 0.3f);

    drawAscMeshTextured(s.flowerMesh, s.firstLayerTexture, s.secondLayerTexture, t * 0.2f, true,
                        false);
    // Texturing is switched off on both units and unit 0 is left active. The dot texture bound
    // below then goes to unit 0, and unit 1's caustics do not reach the dots.
    glActiveTextureARBPtr(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_2D);

    glScalef(1.1f, 1.1f, 1.1f);

    // The dots add up and write no depth, so the flower hides them but they never hide
    // each other.
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, s.dotTexture);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDepthMask(GL_FALSE);

    // Captured under the scaled matrix: the dots carry the 0.33 scale twice.
    captureBillboardAxes();
    for (const auto& p : s.glowPositions)
        drawBillboard(s.glowSize, p[0], p[1], p[2]);

    // Depth writes go back on, and fog and culling off, so whatever is drawn after this starts
    // from that state.
    glDepthMask(GL_TRUE);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LINE_SMOOTH);

    // The frame was cleared opaque and everything since was opaque or added: the alpha is
    // 255 throughout, so the overlays may leave out their black.
    drawScreenQuad(s.bandTexture, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, true);
    drawScreenQuad(s.titleTexture, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, true);
}

void releaseFlowerScene() {
    FlowerScene& s = flowerScene;
    freeAscMesh(&s.flowerMesh);
    releaseTextures({&s.secondLayerTexture, &s.firstLayerTexture, &s.dotTexture, &s.bandTexture,
                     &s.titleTexture});
}
