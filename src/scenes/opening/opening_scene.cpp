/*
 * Holds the opening scene's camera, clear colour and logo motion as program-wide state.
 * stepOpeningScene advances that state in fixed steps, and drawOpeningScene only reads it. Each
 * step first tests for a beat, which snaps the eye close and the clear colour to white. Every
 * value then falls back toward its rest value by a fixed amount per step. Once the music passes
 * kOpeningTitleEnd, the look-at point pans, the logo's wobble and offset shrink, and the frame
 * shows the logo instead of the title. prepareOpeningScene must run before either, and
 * releaseOpeningScene frees what it loaded.
 */
#include "scenes/opening/opening_scene.h"

#include <GL/glu.h>

#include <cmath>

#include "assets/bitmap_texture.h"
#include "assets/shared_drawing.h"
#include "audio/music.h"
#include "platform/data_folder.h"
#include "platform/gl_extensions.h"
#include "platform/hires_timer.h"
#include "platform/step_clock.h"

OpeningScene openingScene;

namespace {

constexpr float kRestRed = kShowRed[0];
constexpr float kRestGreen = kShowRed[1]; // also the blue
constexpr float kBeatEyeZ = -300.0f;
constexpr float kRestEyeZ = -1300.0f;
constexpr float kPannedLookX = 340.0f;
constexpr float kLogoLeftmost = -0.25f;

// Unit 1 adds its texture to unit 0's result, centred on grey: previous + texture - 0.5.
void setAddSignedOnUnit1() {
    glActiveTextureARBPtr(GL_TEXTURE1_ARB);
    setUnitCombine(GL_ADD_SIGNED);
}

void drawRingSquare(float h) {
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-h, -h, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-h, h, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(h, h, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(h, -h, 0.0f);
    glEnd();
}

} // namespace

// Linear: 3 s gives 0.5, and 6 s or later gives 1.
float openingTitleBrightness(float musicSeconds) {
    return musicSeconds < 6.0f ? musicSeconds / 6.0f : 1.0f;
}

void prepareOpeningScene() {
    OpeningScene& s = openingScene;
    initAscMesh(&s.ballMesh);
    loadAscMesh(dataPath("datas/kel_powerball2.asc").c_str(), &s.ballMesh);
    s.swirlTexture = loadBitmapTexture(101);
    s.causticTexture = loadBitmapTexture(114);
    s.ringsTexture = loadBitmapTexture(121);
    s.logoTexture = loadBitmapTexture(201);
    s.titleTexture = loadBitmapTexture(198);
}

void stepOpeningScene() {
    OpeningScene& s = openingScene;
    constexpr auto dt = static_cast<float>(kStepSeconds);
    StepFrame steps = currentStepFrame();
    if (steps.music < 0.0) // not yet noted: the music clock of the frame
        steps.music = static_cast<double>(musicState.musicTime);
    for (int64_t k = 0; k < steps.count; ++k) {
        const int64_t step = steps.first + k;
        const auto music = static_cast<float>(stepMusicTime(steps, step));
        // The spectrum test is bracketed by beginBeatStep and endBeatStep for this step number. A
        // beat only raises values; the decay below brings them down again.
        beginBeatStep(step);
        // A beat flashes the picture white and throws the eye close to the ball.
        if (spectrumAbove(musicState.streamHandle, 20.0f, kBeatThreshold)) {
            s.eyeZ = kBeatEyeZ;
            s.backgroundColour[0] = 1.0f;
            s.backgroundColour[1] = 1.0f;
            s.backgroundColour[2] = 1.0f;
        }
        endBeatStep();
        // Each channel falls by dt per step, which is 1 a second. It stops at or just under its
        // rest value, so white returns to rest in under a second.
        if (s.backgroundColour[0] > kRestRed)
            s.backgroundColour[0] -= dt;
        if (s.backgroundColour[1] > kRestGreen)
            s.backgroundColour[1] -= dt;
        if (s.backgroundColour[2] > kRestGreen)
            s.backgroundColour[2] -= dt;
        // At 50 steps a second the look point moves 30 per step. From 20 it takes 11 steps and
        // ends at 350, one step past the mark.
        if (music > kOpeningTitleEnd && s.lookX < kPannedLookX)
            s.lookX += dt * 1500.0f;
        // The eye recedes 40 per step, so a beat's -300 returns to -1300 in about 25 steps.
        if (s.eyeZ > kRestEyeZ)
            s.eyeZ -= dt * 2000.0f;
        if (music > kOpeningTitleEnd) { // the logo's moves
            // The wobble falls 0.02 per step, so 0.8 is gone in about 40 steps. The logo slides
            // 0.01 per step and reaches -0.25 in about 25 steps.
            if (s.logoWobble > 0.0f)
                s.logoWobble -= dt;
            if (s.logoX > kLogoLeftmost)
                s.logoX -= dt * 0.5f;
        }
    }
}

void drawOpeningScene() {
    OpeningScene& s = openingScene;
    const float t = programClock.timerTime;

    clearFrame(s.backgroundColour, 1.0f);

    setScenePerspective(45.0, 1.0, 5000.0);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    setNicestHints();
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);

    gluLookAt(0.0, 0.0, s.eyeZ, s.lookX, -50.0, 0.0, 0.0, 1.0, 0.0);

    // These three spins run at unrelated rates on timerTime. They and the 4.5 scale below are
    // never popped, so the ring squares inherit them.
    glRotatef(t * 62.43f, 0.0f, 0.0f, 1.0f);
    glRotatef(t * 43.43f, 0.0f, 1.0f, 0.0f);
    glRotatef(t * 39.43f, 1.0f, 0.0f, 0.0f);

    glPushAttrib(GL_TEXTURE_BIT);

    // The ball: caustics with the swirl added around grey, sliding diagonally.
    setAddSignedOnUnit1();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glScalef(4.5f, 4.5f, 4.5f);
    drawAscMeshTextured(s.ballMesh, s.causticTexture, s.swirlTexture, t * 0.2f, true, false);
    glActiveTextureARBPtr(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_2D);

    // Thick outline: only the back faces, as black lines around the front ones.
    glLineWidth(2.5f);
    // With front faces culled, only back faces draw, and they draw as lines. The depth test hides
    // those behind the filled ball, so only lines at the silhouette remain.
    glCullFace(GL_FRONT);
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    drawAscMesh(s.ballMesh);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1.0f);

    // Two ring squares, added, breathing at two rates; they write no depth.
    glColor4ub(255, 255, 255, 0);
    glDisable(GL_CULL_FACE);
    glRotatef(45.0f, 0.0f, 0.0f, 1.0f);
    glRotatef(70.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(t, 0.0f, 0.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, s.ringsTexture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthMask(GL_FALSE);
    // Under the inherited 4.5 scale, half-sizes of 200 to 250 become 900 to 1125 units.
    drawRingSquare(200.0f + 50.0f * std::sin(2.0f * t));
    drawRingSquare(200.0f + 50.0f * std::sin(4.0f * t));
    glDepthMask(GL_TRUE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);

    glPopAttrib();

    if (musicState.musicTime <= kOpeningTitleEnd) {
        drawScreenQuad(s.titleTexture, openingTitleBrightness(musicState.musicTime), 0.7f, 0.0f,
                       0.0f, 0.0f);
    } else {
        // The logo's scale swings about 1 by logoWobble, so it settles at size 1 once the wobble
        // reaches 0.
        drawScreenQuad(s.logoTexture, 1.0f, 1.0f + std::sin(5.0f * t) * s.logoWobble, s.logoX, 0.0f,
                       0.0f);
    }

    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LINE_SMOOTH);
}

void releaseOpeningScene() {
    OpeningScene& s = openingScene;
    freeAscMesh(&s.ballMesh);
    releaseTextures(
        {&s.swirlTexture, &s.causticTexture, &s.ringsTexture, &s.logoTexture, &s.titleTexture});
}
