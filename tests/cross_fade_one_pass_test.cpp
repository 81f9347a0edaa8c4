// The cross-fade's two pictures laid over the screen by one shader pass against the two
// blended quads they replace.
#include "direction/render_target.h"
#include "direction/transitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/gl_extensions.h"
#include "support/gl_test_context.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

GLuint firstTexture = 0, secondTexture = 0;

// Every colour byte against every alpha byte: texel (x, y) has red x, alpha y, and green
// and blue that vary otherwise, so together the two pictures meet each share's rounding
// at every value.
GLuint everyByteTexture(bool transposed) {
    std::vector<uint8_t> texels(256 * 256 * 4);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            uint8_t* t = &texels[(y * 256 + x) * 4];
            const int u = transposed ? y : x, v = transposed ? x : y;
            t[0] = static_cast<uint8_t>(u);
            t[1] = static_cast<uint8_t>(255 - u);
            t[2] = static_cast<uint8_t>((u * 7 + v * 3) & 0xFF);
            t[3] = static_cast<uint8_t>(v);
        }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// Replaces the target's picture with the texture, alpha and all.
void drawPicture(GLuint texture) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4ub(255, 255, 255, 255);
    drawViewportQuad();
    glDisable(GL_TEXTURE_2D);
}

void outgoingScene() {
    drawPicture(firstTexture);
}
void incomingScene() {
    drawPicture(secondTexture);
}

class CrossFadeOnePass : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ensureGlTestContext(kWidth, kHeight));
        glViewport(0, 0, kWidth, kHeight);
        firstTexture = everyByteTexture(false);
        secondTexture = everyByteTexture(true);
        glFinish();
        target = createRenderTarget(512, 512, 16);
        ASSERT_NE(target, nullptr);
        directionState.transitionTarget = target;
    }
    void TearDown() override {
        directionState.crossFadeInOnePass = true;
        // The target, and the programs made in this context: a show started later
        // in another context could find their names taken by its own objects.
        releaseTransitionTarget();
        glDeleteTextures(1, &firstTexture);
        glDeleteTextures(1, &secondTexture);
        firstTexture = secondTexture = 0;
    }
    // Over a screen the cross-fade must replace, with blending left on as a scene may
    // leave it (the timeline saves no state around a transition).
    std::vector<uint8_t> frame(bool onePass, float p) {
        glClearColor(0.9f, 0.8f, 0.1f, 0.5f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        directionState.crossFadeInOnePass = onePass;
        drawCrossFade(outgoingScene, incomingScene, p);
        return readPixelsRgba(0, 0, kWidth, kHeight);
    }
    RenderTarget* target = nullptr;
};

struct Difference {
    int largest = 0;
    size_t differing = 0;
};

Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Difference d;
    for (size_t i = 0; i < a.size(); ++i) {
        const int step = std::abs(int(a[i]) - int(b[i]));
        d.largest = std::max(d.largest, step);
        d.differing += step != 0;
    }
    return d;
}

TEST_F(CrossFadeOnePass, MatchesTheTwoQuadsAtEveryWeight) {
    for (int w = 0; w <= 255; ++w) {
        const float p = w == 255 ? 1.0f : (static_cast<float>(w) + 0.5f) / 255.0f;
        const Difference d = compare(frame(false, p), frame(true, p));
        EXPECT_EQ(d.largest, 0) << "weight " << w << ", " << d.differing << " bytes differ";
    }
}

// What the rest of the frame (the bands, the noise) finds is what the two quads left.
TEST_F(CrossFadeOnePass, LeavesTheStateTheQuadsLeave) {
    struct State {
        GLint blendSource, blendDestination, activeUnit, unitOneTexture, unitZeroTexture, program,
            matrixMode;
        GLboolean blend, texturing;
        GLfloat colour[4];
        bool operator==(const State& o) const {
            return blendSource == o.blendSource && blendDestination == o.blendDestination &&
                   activeUnit == o.activeUnit && unitOneTexture == o.unitOneTexture &&
                   unitZeroTexture == o.unitZeroTexture && program == o.program &&
                   matrixMode == o.matrixMode && blend == o.blend && texturing == o.texturing &&
                   std::equal(colour, colour + 4, o.colour);
        }
    };
    const auto stateAfter = [this](bool onePass) {
        frame(onePass, 0.3f);
        State s{};
        glGetIntegerv(GL_BLEND_SRC, &s.blendSource);
        glGetIntegerv(GL_BLEND_DST, &s.blendDestination);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeUnit);
        glActiveTextureARBPtr(GL_TEXTURE1);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.unitOneTexture);
        glActiveTextureARBPtr(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.unitZeroTexture);
        glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
        glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
        s.blend = glIsEnabled(GL_BLEND);
        s.texturing = glIsEnabled(GL_TEXTURE_2D);
        glGetFloatv(GL_CURRENT_COLOR, s.colour);
        return s;
    };
    const State quads = stateAfter(false);
    const State onePass = stateAfter(true);
    EXPECT_TRUE(onePass == quads);
    EXPECT_EQ(onePass.program, 0);
    EXPECT_EQ(onePass.unitOneTexture, 0);
    EXPECT_EQ(onePass.activeUnit, GL_TEXTURE0);
}

} // namespace
