// Captured frames leave the GL top row first, read straight in that order where the GL
// can, else read and flipped: both must give the picture's bytes.
#include "app/png_writer.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/gl_test_context.h"

namespace {

TEST(FrameReadback, TopRowFirstTheSameWithAndWithoutTheFlipCopy) {
    const int width = 97, height = 61; // odd: no row is a multiple of the pack alignment
    ASSERT_TRUE(ensureGlTestContext(width, height));
    std::vector<uint8_t> picture(size_t(width) * height * 4);
    std::mt19937 random(11);
    for (auto& byte : picture)
        byte = static_cast<uint8_t>(random());
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRasterPos2f(-1.0f, -1.0f); // the viewport's lower-left corner
    glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    glFinish();

    const std::vector<uint8_t> bottomUp = readPixelsRgba(0, 0, width, height);
    std::vector<uint8_t> straight(5, 0xAB), flipped; // a stale buffer is resized and overwritten
    readFramebufferRgb(width, height, straight);
    readFramebufferRgb(width, height, flipped, true);
    ASSERT_EQ(straight.size(), size_t(width) * height * 3);
    EXPECT_EQ(straight, flipped);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(straight[(size_t(y) * width + x) * 3 + c],
                          bottomUp[(size_t(height - 1 - y) * width + x) * 4 + c])
                    << "x " << x << " y " << y << " channel " << c;
}

} // namespace
