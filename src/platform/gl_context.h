// Rendering contexts beyond the window's own, for drawing off screen. A shared context
// sees the window context's textures but keeps its own state. Implemented by the window
// layer; main thread only.
#pragma once

using GlContext = void*; // opaque; nullptr names the window's own context

// Creates a context sharing textures with the window's; leaves the window's current.
// Returns nullptr when the driver refuses.
GlContext createSharedGLContext();

// Makes the given context (nullptr: the window's) current on the show's window.
bool makeGLContextCurrent(GlContext context);

void deleteGLContext(GlContext context);
