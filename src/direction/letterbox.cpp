#include "direction/letterbox.h"

#include <GL/gl.h>

// Dims the bars above edge and below -edge, in normalized device coordinates, by blending black
// quads. Identity projection and modelview matrices are pushed so the bars ignore the scene's
// transforms, and both are popped afterwards.
void drawLetterbox(int level, float edge) {
    // A black source under these factors keeps dst x level / 255.
    glEnable(GL_BLEND);
    // With level 0 the bars are fully black, 255 leaves the picture unchanged, and 128 roughly
    // halves it.
    glBlendFunc(GL_ONE, GL_SRC_ALPHA);
    glColor4ub(0, 0, 0, static_cast<GLubyte>(level));

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(-1.0f, -edge);
    glVertex2f(1.0f, -edge);
    glVertex2f(1.0f, -1.0f);
    glEnd();
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, edge);
    glVertex2f(-1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(1.0f, edge);
    glEnd();

    glDisable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}
