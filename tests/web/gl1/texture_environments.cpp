// Texture environments on up to three units: MODULATE, ADD, REPLACE with blending, COMBINE
// with MODULATE / ADD / ADD_SIGNED / SUBTRACT on colour and alpha with scales; BGRA and
// padded BGR uploads, gluBuild2DMipmaps minified through its levels, a texture matrix.
#include "harness.h"

namespace {

GLuint textures[2];

void quad(const Procs& gl, float x, float y, float size, float repeat) {
    glBegin(GL_QUADS);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
        glColor4f(0.3f + 0.7f * c[0], 0.8f - 0.5f * c[1], 0.6f, 0.5f + 0.5f * c[1]);
        glTexCoord2f(c[0] * repeat, c[1] * repeat);
        gl.multiTexCoord2f(GL_TEXTURE1_ARB, c[1], c[0]);
        gl.multiTexCoord2f(GL_TEXTURE2_ARB, 1.0f - c[0], c[1]);
        glVertex2f(x + c[0] * size, y + c[1] * size);
    }
    glEnd();
}

void combine(GLenum rgb, GLenum alpha, GLenum source0, GLenum source1, float scale) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, rgb);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, alpha);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, source0);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, source1);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, source0);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, source1);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, scale);
    glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, scale);
}

void unit(const Procs& gl, GLenum which, GLuint texture) {
    gl.activeTexture(which);
    if (texture) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
}

} // namespace

void drawFeature(const Procs& gl) {
    glClearColor(0.25f, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 4.0, 0.0, 3.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glGenTextures(2, textures);
    // A 64 x 64 BGRA picture with alpha, one level, linear.
    const std::vector<uint8_t> bgra = testPicture(64, 64, 4, 0);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A 32 x 32 BGR picture (opaque: base format 3), mipmapped by GLU.
    const std::vector<uint8_t> bgr = testPicture(32, 32, 3, 1);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, 32, 32, GL_BGR_EXT, GL_UNSIGNED_BYTE, bgr.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);

    // Row 1: MODULATE, ADD, REPLACE (blended by the texture's alpha), minified mipmaps.
    unit(gl, GL_TEXTURE0_ARB, textures[0]);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    quad(gl, 0.05f, 2.05f, 0.9f, 1.0f);
    unit(gl, GL_TEXTURE0_ARB, textures[1]);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
    quad(gl, 1.05f, 2.05f, 0.9f, 1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    unit(gl, GL_TEXTURE0_ARB, textures[0]);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    quad(gl, 2.05f, 2.05f, 0.9f, 1.0f);
    glDisable(GL_BLEND);
    unit(gl, GL_TEXTURE0_ARB, textures[1]);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    quad(gl, 3.05f, 2.05f, 0.9f, 6.0f);

    // Row 2: two units, COMBINE on the second: MODULATE, ADD_SIGNED, ADD with scale 2,
    // SUBTRACT; alpha through the same functions, shown by blending.
    const GLenum functions[4] = {GL_MODULATE, GL_ADD_SIGNED, GL_ADD, GL_SUBTRACT};
    const float scales[4] = {1.0f, 1.0f, 2.0f, 1.0f};
    glEnable(GL_BLEND);
    for (int i = 0; i < 4; ++i) {
        unit(gl, GL_TEXTURE0_ARB, textures[0]);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        unit(gl, GL_TEXTURE1_ARB, textures[1]);
        // SUBTRACT on alpha would leave nothing to see: its alpha is the texture's.
        combine(functions[i], i == 3 ? GL_REPLACE : functions[i], GL_PREVIOUS, GL_TEXTURE,
                scales[i]);
        quad(gl, 0.05f + i, 1.05f, 0.9f, 1.0f);
    }
    glDisable(GL_BLEND);

    // Row 3: three units under a texture matrix on unit 0: COMBINE REPLACE, then ADD, then
    // ADD_SIGNED; then the same with the upper units switched off one by one.
    unit(gl, GL_TEXTURE0_ARB, textures[1]);
    combine(GL_REPLACE, GL_REPLACE, GL_TEXTURE, GL_PREVIOUS, 1.0f);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glTranslatef(0.5f, 0.5f, 0.0f);
    glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
    glScalef(1.5f, 1.5f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    unit(gl, GL_TEXTURE1_ARB, textures[0]);
    combine(GL_ADD, GL_MODULATE, GL_PREVIOUS, GL_TEXTURE, 1.0f);
    unit(gl, GL_TEXTURE2_ARB, textures[0]);
    combine(GL_ADD_SIGNED, GL_ADD, GL_PREVIOUS, GL_TEXTURE, 1.0f);
    quad(gl, 0.05f, 0.05f, 0.9f, 1.0f);
    unit(gl, GL_TEXTURE2_ARB, 0);
    quad(gl, 1.05f, 0.05f, 0.9f, 1.0f);
    unit(gl, GL_TEXTURE1_ARB, 0);
    quad(gl, 2.05f, 0.05f, 0.9f, 1.0f);
    gl.activeTexture(GL_TEXTURE0_ARB);
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    quad(gl, 3.05f, 0.05f, 0.9f, 1.0f);
}
