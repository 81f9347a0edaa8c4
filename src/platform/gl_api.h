// The GL the show draws with: the system's GL/gl.h and, for everything past GL 1.1 (enums,
// GLsync, the entry points' pointer types), GL/glext.h; Windows' GL/gl.h stops at 1.1.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
