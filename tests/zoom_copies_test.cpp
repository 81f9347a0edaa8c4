// The zoom's copies summed in one shader pass against the 19 blended quads they replace, and
// the zoom's frame in one pass (base quad, copies and all) against those quads.
#include "direction/render_target.h"
#include "direction/transitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/gl_test_context.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

GLuint noiseTexture = 0;

// A hard picture for the copies: 64 x 64 blocks of unrelated colours (and alphas, unless
// opaque), so the enlarged copies' filtering meets steep steps everywhere.
void makeNoiseTexture(bool opaque) {
    std::vector<uint8_t> texels(64 * 64 * 4);
    std::srand(7);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = opaque && i % 4 == 3 ? 255 : static_cast<uint8_t>(std::rand() & 0xFF);
    if (!noiseTexture)
        glGenTextures(1, &noiseTexture);
    glBindTexture(GL_TEXTURE_2D, noiseTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glFinish();
}

void noiseScene() {
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, noiseTexture);
    glColor4ub(255, 255, 255, 255);
    drawViewportQuad();
    glDisable(GL_TEXTURE_2D);
}

class ZoomCopies : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ensureGlTestContext(kWidth, kHeight));
        glViewport(0, 0, kWidth, kHeight);
        directionState.zoomCopiesAtHalfSize = false; // the full-size sum, as exact as it gets
        directionState.zoomInOnePass = false;        // the base quad and the copies' quads
        makeNoiseTexture(true);
        target = createRenderTarget(512, 512, 16);
        ASSERT_NE(target, nullptr);
        directionState.transitionTarget = target;
    }
    void TearDown() override {
        directionState.zoomCopiesInOnePass = true;
        directionState.zoomCopiesAtHalfSize = true;
        directionState.zoomInOnePass = true;
        // The target, and the programs made in this context: a show started later
        // in another context could find their names taken by its own objects.
        releaseTransitionTarget();
        glDeleteTextures(1, &noiseTexture);
        noiseTexture = 0;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    std::vector<uint8_t> frame(bool onePass, float p) {
        directionState.zoomCopiesInOnePass = onePass;
        drawZoomTransition(noiseScene, noiseScene, p);
        return readPixelsRgba(0, 0, kWidth, kHeight);
    }
    RenderTarget* target = nullptr;
};

struct Difference {
    int largest = 0;
    size_t differing = 0;
    size_t pixelsOver = 0; // pixels with a channel more than `over` levels off
};

Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int over = 255) {
    Difference d;
    for (size_t i = 0; i < a.size(); i += 4) {
        bool beyond = false;
        for (size_t c = i; c < i + 4; ++c) {
            const int step = std::abs(int(a[c]) - int(b[c]));
            d.largest = std::max(d.largest, step);
            d.differing += step != 0;
            beyond = beyond || step > over;
        }
        d.pixelsOver += beyond;
    }
    return d;
}

// From barely started (copies smaller than the screen, their edges in view) through the
// strongest point to the end.
const float kProgress[] = {0.01f, 0.03f, 0.2f, 0.45f, 0.5f, 0.7f, 0.98f};

TEST_F(ZoomCopies, OnePassMatchesTheBlendedQuadsWithinOneStep) {
    // Every copy's share is rounded to a byte as its own blended quad rounds it, so only
    // the filtering of a texel step met at a coordinate a rounding apart can move a
    // channel, and then by one.
    for (const float p : kProgress) {
        const Difference d = compare(frame(false, p), frame(true, p));
        EXPECT_LE(d.largest, 1) << "at p = " << p;
        // The sum itself must not drift: almost every byte is exact.
        EXPECT_LT(d.differing, size_t(kWidth * kHeight * 4) / 1000) << "at p = " << p;
    }
}

TEST_F(ZoomCopies, TranslucentPicturesStayWithinTwoSteps) {
    // With the alpha changing from texel to texel a filtering step can move a copy's
    // weight and its colour at once: two steps at most, on a few bytes.
    makeNoiseTexture(false);
    for (const float p : kProgress) {
        const Difference d = compare(frame(false, p), frame(true, p));
        EXPECT_LE(d.largest, 2) << "at p = " << p;
        EXPECT_LT(d.differing, size_t(kWidth * kHeight * 4) / 1000) << "at p = " << p;
    }
}

TEST_F(ZoomCopies, FramePassMatchesTheQuads) {
    // The base quad, the copies and the clear colour around the quad in one pass, every
    // step rounded as the quads' drawing rounds it: within the copies' own one or two steps
    // except where a pixel's centre lies on the base quad's outline, which either side may
    // claim (a corner pixel or two early in the zoom). The coordinates come from the
    // pixel's position, not from the quads' interpolation, so a few more filtered texels
    // land a step apart, still well under one byte in 500.
    struct Case {
        const char* picture;
        bool opaque;
        int steps; // as the one pass of the copies above
    };
    for (const Case& c : {Case{"opaque", true, 1}, Case{"translucent", false, 2}}) {
        makeNoiseTexture(c.opaque);
        for (const float p : kProgress) {
            SCOPED_TRACE(std::string(c.picture) + " picture at p = " + std::to_string(p));
            const std::vector<uint8_t> quads = frame(true, p);
            directionState.zoomInOnePass = true;
            const std::vector<uint8_t> onePass = frame(true, p);
            directionState.zoomInOnePass = false;
            const Difference d = compare(quads, onePass, c.steps);
            EXPECT_LE(d.pixelsOver, 4u);
            EXPECT_LT(d.differing, size_t(kWidth * kHeight * 4) / 500);
        }
    }
}

TEST_F(ZoomCopies, CopiesAddLightOverTheBase) {
    // With no copies (p = 0) the picture is the base alone; at the middle they add to it.
    const std::vector<uint8_t> base = frame(true, 0.0f);
    const std::vector<uint8_t> middle = frame(true, 0.5f);
    long brighter = 0;
    for (size_t i = 0; i < base.size(); i += 4)
        brighter += middle[i] + middle[i + 1] + middle[i + 2] > base[i] + base[i + 1] + base[i + 2];
    EXPECT_GT(brighter, long(base.size() / 4) / 2);
}

} // namespace
