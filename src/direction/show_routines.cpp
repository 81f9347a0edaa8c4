// The one place the show's pieces are wired into the timeline.
#include "direction/timeline.h"

#include <GL/gl.h>

namespace {
void saveAllState() { glPushAttrib(GL_ALL_ATTRIB_BITS); }
void restoreAllState() { glPopAttrib(); }

ShowRoutines wireShow() {
    ShowRoutines r;
    r.saveState = saveAllState;
    r.restoreState = restoreAllState;
    return r;
}
} // namespace

const ShowRoutines showRoutines = wireShow();
