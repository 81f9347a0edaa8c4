// The viewer's info line: one line of small text over the top-left corner of the picture
// with the music time, what the schedule shows and the frame rate. Drawn last, over the
// letterbox bands, in the window's own pixels. Main thread, window context.
#pragma once

#include "platform/gl_window.h"

#include <string>

// "52.46 s  cross-fade flower > cauliflower 50%  59.8 fps" (+ "  paused"); a frame rate
// below 0 is not known yet and shows as "--".
std::string infoLineText(float musicSeconds, float framesPerSecond, bool paused);

// Draws `text` inside the picture's top-left corner, on a dark box. Leaves every GL state
// as it found it. Characters outside printable ASCII show as '?'.
void drawInfoLine(const std::string& text, const PictureRect& picture, int windowWidth,
                  int windowHeight);

// Letter size for a picture of that height: 1 up to 959 pixels, then 2, 3...
int infoLineScale(int pictureHeight);
