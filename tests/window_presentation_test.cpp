// The picture in a window of another size (a canvas of the chosen size, shown 4:3 between
// black bars) and the info line drawn over it.
#include "app/info_font.h"
#include "app/info_line.h"
#include "platform/gl_extensions.h"
#include "platform/gl_window.h"
#include "support/gl_test_context.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

TEST(FitPicture, LargestCentredFourByThree) {
    const struct {
        int w, h;
        PictureRect expected;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}},     {1000, 500, {166, 0, 667, 500}},
        {600, 900, {0, 225, 600, 450}},   {1920, 1080, {240, 0, 1440, 1080}},
        {1600, 1200, {0, 0, 1600, 1200}}, {3, 1, {1, 0, 1, 1}},
        {0, 480, {0, 0, 0, 0}},           {640, -1, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const PictureRect r = fitPicture(c.w, c.h);
        EXPECT_EQ(r.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.width, c.expected.width) << c.w << "x" << c.h;
        EXPECT_EQ(r.height, c.expected.height) << c.w << "x" << c.h;
    }
}

namespace {

bool isBlack(const Rgba& p) {
    return p.r < 8 && p.g < 8 && p.b < 8;
}

GLint boundFramebuffer() {
    GLint fb = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb);
    return fb;
}

} // namespace

// A window "resized" to 400 x 200: the frame goes to a canvas of the chosen size and comes
// out 267 x 200, centred, with black bars; a window of the chosen size is drawn directly.
TEST(WindowFrame, OtherSizesShowACentredFourByThreePicture) {
    ASSERT_TRUE(ensureGlTestContext(640, 480));
    int chosenW = 0, chosenH = 0;
    glWindowSize(&chosenW, &chosenH);
    ASSERT_GE(chosenW, 400);
    // What stands for the window: its own framebuffer (0), or the framebuffer object a
    // hidden window draws into.
    const GLint window = boundFramebuffer();

    beginWindowFrameFor(chosenW, chosenH);
    EXPECT_EQ(boundFramebuffer(), window);
    const PictureRect direct = finishWindowFrame();
    EXPECT_EQ(direct.width, chosenW);
    EXPECT_EQ(direct.height, chosenH);

    beginWindowFrameFor(400, 200);
    EXPECT_NE(boundFramebuffer(), window) << "the scenes draw into the canvas";
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], chosenW);
    EXPECT_EQ(viewport[3], chosenH);
    // The picture: green left half, red right half.
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, chosenW / 2, chosenH);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    const PictureRect r = finishWindowFrame();
    EXPECT_EQ(boundFramebuffer(), window);
    EXPECT_EQ(r.x, 66);
    EXPECT_EQ(r.width, 267);
    EXPECT_EQ(r.height, 200);

    readPixelsRgba(0, 0, 400, 200);
    for (int y : {2, 100, 197}) {
        EXPECT_TRUE(isBlack(pixelAt(10, y))) << "left bar, row " << y;
        EXPECT_TRUE(isBlack(pixelAt(64, y))) << "left bar edge, row " << y;
        const Rgba left = pixelAt(66 + 30, y);
        EXPECT_GT(left.g, 200) << "row " << y;
        EXPECT_LT(left.r, 40);
        const Rgba right = pixelAt(66 + 267 - 30, y);
        EXPECT_GT(right.r, 200) << "row " << y;
        EXPECT_LT(right.g, 40);
        EXPECT_TRUE(isBlack(pixelAt(336, y))) << "right bar edge, row " << y;
        EXPECT_TRUE(isBlack(pixelAt(390, y))) << "right bar, row " << y;
    }
    // The halves meet in the middle of the picture.
    EXPECT_GT(pixelAt(66 + 133 - 3, 100).g, 150);
    EXPECT_GT(pixelAt(66 + 133 + 3, 100).r, 150);
}

// Text in the top-left corner on a dark box, everything else untouched, and no GL state
// changed for the next frame.
TEST(InfoLine, DrawsLettersOnABoxAndLeavesTheStateAlone) {
    ASSERT_TRUE(ensureGlTestContext(640, 480));
    glViewport(0, 0, 320, 240);
    glClearColor(0.0f, 0.0f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1.0f, 2.0f, 3.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();

    const std::string text = "HIH 88";
    drawInfoLine(text, PictureRect{0, 0, 640, 480}, 640, 480);

    const std::vector<uint8_t> px = readPixelsRgba(0, 0, 640, 480);
    const auto at = [&px](int x, int y) { return &px[(static_cast<size_t>(y) * 640 + x) * 4]; };
    // The box: from 4 px in, one cell high plus 3 px of padding each side, at the top.
    const int left = 7, top = 480 - 7, cw = kInfoFontCellWidth, ch = kInfoFontCellHeight;
    int lit = 0;
    for (int y = top - ch; y < top; ++y)
        for (int x = left; x < left + 6 * cw; ++x)
            lit += at(x, y)[0] > 200 && at(x, y)[1] > 180;
    EXPECT_GT(lit, 40) << "letter pixels";
    // The space between "HIH" and "88" has no ink, only the darkened blue.
    for (int y = top - ch; y < top; ++y) {
        const uint8_t* p = at(left + 3 * cw + cw / 2, y);
        EXPECT_LT(p[0], 30) << "row " << y;
        EXPECT_LT(p[2], 80) << "row " << y;
        EXPECT_GT(p[2], 20) << "row " << y;
    }
    // Outside the box nothing changed.
    for (const auto& [x, y] :
         {std::pair{2, 470}, {left + 6 * cw + 8, top - 4}, {320, 240}, {10, top - ch - 8}}) {
        EXPECT_EQ(at(x, y)[2], 128) << x << "," << y;
        EXPECT_EQ(at(x, y)[0], 0) << x << "," << y;
    }

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 320);
    EXPECT_EQ(viewport[3], 240);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    GLfloat modelview[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    EXPECT_FLOAT_EQ(modelview[12], 1.0f);
    EXPECT_FLOAT_EQ(modelview[14], 3.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
}

TEST(InfoLine, SaysTimeSceneRateAndPause) {
    EXPECT_EQ(infoLineText(52.464f, 59.84f, false),
              "52.46 s  cross-fade flower > cauliflower 50%  59.8 fps");
    EXPECT_EQ(infoLineText(30.0f, -1.0f, true), "30.00 s  cube grid  -- fps  paused");
    EXPECT_EQ(infoLineScale(480), 1);
    EXPECT_EQ(infoLineScale(960), 2);
    EXPECT_EQ(infoLineScale(1200), 2);
}
