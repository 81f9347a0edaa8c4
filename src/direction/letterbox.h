// The two bands that close every frame: across the bottom and the top of the screen they
// scale what lies under them by level / 255. Expects texturing and the depth test off.
// Main thread only.
#pragma once

// level 0 (black) to 255 (untouched); edge: where the bands begin, in normalised device
// coordinates (0.6: each band is a fifth of the height). Leaves blending off and the
// projection matrix selected; both matrices are as before.
void drawLetterbox(int level, float edge);
