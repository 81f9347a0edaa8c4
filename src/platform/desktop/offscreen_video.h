// How a desktop platform draws off screen (capture, benchmark, previews, tests): through
// SDL's offscreen video driver where it renders without a display, or through a window
// that is never shown where that driver has nothing to render with.
#pragma once

// Called before SDL's video starts (an earlier start keeps its driver). True when the
// off-screen window must be a hidden window of the ordinary driver.
bool chooseOffscreenVideo();
