// Lighting as the scenes set it: directional and positional (attenuated) lights, the last
// of the eight, separate specular over a texture, shininess, two-sided lighting of an open
// tube seen inside, colour material on ambient and diffuse (and the material it leaves
// behind), normals rescaled by NORMALIZE.
#include "harness.h"

namespace {

void tube(int slices) {
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= slices; ++i) {
        const float a = 6.2831853f * i / slices;
        const float x = std::cos(a), z = std::sin(a);
        glColor3f(0.5f + 0.5f * x, 0.4f, 0.5f - 0.5f * z);
        glNormal3f(x, 0.0f, z);
        glVertex3f(x, -1.0f, z);
        glVertex3f(x, 1.0f, z);
    }
    glEnd();
}

} // namespace

void drawFeature(const Procs&) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(kWidth) / kHeight, 1.0, 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.0, 0.5, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);

    const GLfloat directional[4] = {-1.0f, 1.0f, 1.0f, 0.0f};
    const GLfloat positional[4] = {1.5f, 0.5f, 2.0f, 1.0f};
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat blue[4] = {0.3f, 0.4f, 1.0f, 1.0f};
    const GLfloat warm[4] = {1.0f, 0.6f, 0.2f, 1.0f};
    const GLfloat dim[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    const GLfloat globalAmbient[4] = {0.15f, 0.1f, 0.1f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, directional);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, blue);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glLightfv(GL_LIGHT0, GL_AMBIENT, dim);
    glLightfv(GL_LIGHT7, GL_POSITION, positional);
    glLightfv(GL_LIGHT7, GL_DIFFUSE, warm);
    glLightfv(GL_LIGHT7, GL_SPECULAR, warm);
    glLightf(GL_LIGHT7, GL_LINEAR_ATTENUATION, 0.2f);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, globalAmbient);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT7);

    // Left: a textured sphere with a separate specular highlight.
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const std::vector<uint8_t> bgr = testPicture(32, 32, 3, 3);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, 32, 32, 0, GL_BGR_EXT, GL_UNSIGNED_BYTE, bgr.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 30.0f);
    glPushMatrix();
    glTranslatef(-1.2f, 0.0f, 0.0f);
    glScalef(0.5f, 0.5f, 0.5f); // normals shrink with it: NORMALIZE restores them
    glEnable(GL_NORMALIZE);
    drawSphere(32, 20);
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);

    // Right: an open tube tilted towards the eye, lit on both sides, coloured per vertex.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
    const GLfloat backDiffuse[4] = {0.2f, 0.9f, 0.3f, 1.0f};
    glMaterialfv(GL_BACK, GL_DIFFUSE, backDiffuse);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 100.0f);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glPushMatrix();
    glTranslatef(1.1f, 0.0f, 0.0f);
    glRotatef(55.0f, 1.0f, 0.0f, 0.2f);
    glScalef(0.7f, 0.9f, 0.7f);
    tube(32);
    glPopMatrix();

    // Colour material off: the material keeps the last colour the tube gave it.
    glDisable(GL_COLOR_MATERIAL);
    glColor3f(0.0f, 0.0f, 1.0f);
    glPushMatrix();
    glTranslatef(0.0f, -1.0f, 0.5f);
    glScalef(0.35f, 0.35f, 0.35f);
    drawSphere(20, 12);
    glPopMatrix();
}
