// The show's quit request: ends the main loop before its next frame, exit status 0.
#pragma once

void postQuitRequest();
bool quitRequested();
