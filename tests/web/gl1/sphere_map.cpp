// Sphere-map texture generation on s and t, unlit and under a light (MODULATE), with the
// object rotating in front of the eye so the generated coordinates depend on the modelview.
#include "harness.h"

void drawFeature(const Procs&) {
    glClearColor(0.05f, 0.05f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(kWidth) / kHeight, 1.0, 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The camera sits five units back through a plain translate, which the sphere-map coordinates
    // then depend on.
    glTranslatef(0.0f, 0.0f, -5.0f);

    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const std::vector<uint8_t> bgr = testPicture(64, 64, 3, 2);
    // The minification filter below is LINEAR, so only the base level of the built mipmaps is
    // sampled.
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, 64, 64, GL_BGR_EXT, GL_UNSIGNED_BYTE, bgr.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_TEXTURE_2D);
    // Sphere mapping computes s and t from the eye-space reflection of the view direction about
    // the normal. These replace drawSphere's glTexCoord2f values for s and t, so turning the
    // sphere changes what it shows.
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);

    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glPushMatrix();
    glTranslatef(-1.15f, 0.0f, 0.0f);
    glRotatef(40.0f, 1.0f, 0.3f, 0.0f);
    drawSphere(24, 16);
    glPopMatrix();

    // A w of 0 makes the light directional. The direction passes through the current modelview,
    // which holds only a translate here, so it stays (0.5, 1, 1) in eye space.
    const GLfloat light[4] = {0.5f, 1.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glPushMatrix();
    glTranslatef(1.15f, 0.0f, 0.0f);
    glRotatef(-70.0f, 0.2f, 1.0f, 0.0f);
    // The unequal y scale bends the transformed normals, and NORMALIZE rescales them to unit
    // length for both lighting and sphere mapping.
    glScalef(1.0f, 0.8f, 1.0f);
    glEnable(GL_NORMALIZE);
    drawSphere(24, 16);
    glPopMatrix();
}
