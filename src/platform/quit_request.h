// The show's quit request: ends the main loop before its next frame, exit status 0.
#pragma once

void postQuitRequest();
bool quitRequested();
// Forgets a posted request (tests that post one, then run the show again in one process).
void clearQuitRequest();
