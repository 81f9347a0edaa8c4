/*
 * Keeps one 512 x 1 texture and its byte buffer in the global noiseFade. prepareNoiseFade makes
 * both, and releaseNoiseFade frees them. Between those calls, drawNoiseFade reseeds its generator
 * from the current frame step, rewrites and uploads every texel, then draws one blended quad over
 * the screen. It pushes and pops both matrix stacks around its own projection, and leaves
 * texturing, blending and the depth test off.
 */
#include "direction/noise_fade.h"

#include "platform/show_random.h"
#include "platform/step_clock.h"

#include <GL/glu.h>

NoiseFade noiseFade;

void prepareNoiseFade() {
    // Zero-filled so the first upload has defined bytes; drawNoiseFade takes this size (2048
    // bytes) as the sign that the fade was prepared.
    noiseFade.pixels.assign(kNoiseTexels * 4, 0);
    glGenTextures(1, &noiseFade.texture);
    glBindTexture(GL_TEXTURE_2D, noiseFade.texture);
    // Internal format 4 asks for four components; the BGRA byte order matches the
    // blue-green-red-alpha order drawNoiseFade writes.
    glTexImage2D(GL_TEXTURE_2D, 0, 4, kNoiseTexels, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 noiseFade.pixels.data());
}

uint32_t noiseSeed(int64_t step) {
    // splitmix64's finaliser
    uint64_t z = static_cast<uint64_t>(step) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // A negative step converts to its unsigned two's-complement value before mixing, so it still
    // yields a seed.
    return static_cast<uint32_t>(z ^ (z >> 31));
}

void drawNoiseFade(float a) {
    // Both tests fail after releaseNoiseFade as well as before prepareNoiseFade, since release
    // zeroes the name and empties the buffer.
    if (noiseFade.texture == 0 || noiseFade.pixels.size() != kNoiseTexels * 4)
        return;
    // Reseeding on every call, instead of continuing the sequence, makes the bytes a function of
    // the step alone: drawing the same step twice uploads identical stripes.
    noiseFade.randomState = noiseSeed(currentFrameStep());
    // The quad at distance 2 covers the screen under the scenes' projection; whatever the
    // scene left (the tunnel restores the one it found, the identity after a seek) would
    // clip or shrink it.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // At distance 2 a 45-degree, 4:3 view reaches about 0.83 up and 1.10 across from the centre,
    // so the quad's 1 by 1.25 overruns every edge.
    gluPerspective(45.0, 1.33333, 1.0, 5000.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -2.0f);

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, noiseFade.texture);
    glDisable(GL_DEPTH_TEST);
    // Set on every draw because the default minifying filter expects mipmaps, which this texture
    // never gets.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);

    uint8_t* texel = noiseFade.pixels.data();
    for (int i = 0; i < kNoiseTexels; ++i, texel += 4) {
        // Two draws per texel, in this order, 1024 per frame; changing the order or count changes
        // every stripe for a given step.
        const int r1 = nextRand(noiseFade.randomState) % 32;
        const int r2 = nextRand(noiseFade.randomState) % 32;
        // Blue and green share r1; with offsets 0 to 31 a texel runs from (10, 10, 170) to (41,
        // 41, 201) in blue-green-red.
        texel[0] = static_cast<uint8_t>(10 + r1);  // blue
        texel[1] = static_cast<uint8_t>(10 + r1);  // green
        texel[2] = static_cast<uint8_t>(170 + r2); // red
        texel[3] = 255;
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kNoiseTexels, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                    noiseFade.pixels.data());

    // The alpha byte is truncated: a of 0.5 gives 127, not 128.
    glColor4ub(255, 255, 255, static_cast<GLubyte>(static_cast<int>(a * 255.0f)));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // s follows the screen's height only: each texel becomes one full-width stripe.
    glBegin(GL_QUADS);
    // t stays 0 because the texture is one texel high; with nearest filtering each texel fills
    // 1/512 of the quad's height.
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.25f, -1.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(-1.25f, 1.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.25f, 1.0f, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(1.25f, -1.0f, 0.0f);
    glEnd();

    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    // Pops modelview, the mode now selected, then projection, undoing the pushes in reverse and
    // ending with modelview selected.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void releaseNoiseFade() {
    if (noiseFade.texture)
        glDeleteTextures(1, &noiseFade.texture);
    noiseFade.texture = 0;
    // shrink_to_fit is only a request to free the storage; the empty size alone is what makes
    // drawNoiseFade return early.
    noiseFade.pixels.clear();
    noiseFade.pixels.shrink_to_fit();
}
