// What one scene leaves in the GL state beyond the timeline's attribute save must not change
// how another draws: after a seek back from the closing scene, an earlier scene draws as it
// would have without the closing scene before it.
#include "audio/music.h"
#include "platform/gl_extensions.h"
#include "platform/hires_timer.h"
#include "scenes/closing/closing_scene.h"
#include "scenes/cube_grid/cube_grid_scene.h"
#include "support/gl_test_context.h"
#include "support/scene_fixture.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kWidth = 160; // every scene test uses one window size
constexpr int kHeight = 120;

// A 16 x 16 mipmapped texture of 2 x 2 texel squares, black and white: any change of the
// coordinates that reach it shows.
GLuint checkerTexture() {
    std::vector<uint8_t> rgb(16 * 16 * 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int k = 0; k < 3; ++k)
                rgb[(y * 16 + x) * 3 + k] = ((x / 2 + y / 2) % 2) ? 255 : 0;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, 16, 16, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

// One frame of a scene as the timeline draws it directly: inside a save of all attributes.
// A frame as the timeline makes it: the scene's steps, then its picture.
void stepAndDrawCubes() {
    stepCubeScene();
    drawCubeScene();
}

std::vector<uint8_t> frameOf(void (*scene)()) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    scene();
    glPopAttrib();
    return readPixelsRgba(0, 0, kWidth, kHeight);
}

// The cube grid puts a texture with its own coordinates on unit 1, which the closing scene
// turns with the texture matrix.
TEST(SceneState, TheCubeGridAfterTheClosingSceneDrawsAsAfterNothing) {
    ASSERT_TRUE(ensureGlTestContext(kWidth, kHeight));
    startVirtualFrameClock();
    installTestSpectrum();
    prepareCubeScene();
    prepareClosingScene();
    glDeleteTextures(1, &cubeGridScene.framesTexture);
    cubeGridScene.framesTexture = checkerTexture();         // unit 1 of the cubes
    cubeGridScene.cubeCamera.eye = {0.0f, -40.0f, -120.0f}; // cubes and background both show
    const CubeGridScene start = cubeGridScene;              // its camera moves each frame

    advanceFrame(1.0 / 30.0);
    programClock.timerTime = 3.0f;
    musicState.musicTime = 30.0f;
    const std::vector<uint8_t> fresh = frameOf(stepAndDrawCubes);

    // The closing scene at a time its unit 1 rotation is well away from zero.
    musicState.musicTime = 210.0f;
    programClock.timerTime = 7.3f;
    const float a = programClock.timerTime; // the rotation follows the timer
    ASSERT_GT(std::fabs(40.0f * std::cos(3.0f * a + 1.0f) * std::sin(5.0f * a)), 5.0f);
    frameOf(drawClosingScene);

    cubeGridScene = start;
    startVirtualFrameClock(); // the same steps owed as before the fresh frame
    advanceFrame(1.0 / 30.0);
    programClock.timerTime = 3.0f;
    musicState.musicTime = 30.0f;
    const std::vector<uint8_t> after = frameOf(stepAndDrawCubes);

    size_t differing = 0;
    for (size_t i = 0; i < fresh.size(); ++i)
        differing += fresh[i] != after[i];
    EXPECT_EQ(differing, 0u) << "bytes that differ from the fresh frame";

    // The same cube frame with unit 1 turned differs, or the comparison above shows nothing.
    cubeGridScene = start;
    startVirtualFrameClock(); // the same steps owed as before the fresh frame
    advanceFrame(1.0 / 30.0);
    programClock.timerTime = 3.0f;
    glActiveTextureARBPtr(GL_TEXTURE1_ARB);
    glMatrixMode(GL_TEXTURE);
    glRotatef(20.0f, 1.0f, -1.0f, 0.5f);
    glMatrixMode(GL_MODELVIEW);
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);
    const std::vector<uint8_t> turned = frameOf(stepAndDrawCubes);
    glActiveTextureARBPtr(GL_TEXTURE1_ARB);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);
    EXPECT_NE(turned, fresh);

    releaseClosingScene();
    removeTestSpectrum();
    stopVirtualFrameClock();
}

} // namespace
