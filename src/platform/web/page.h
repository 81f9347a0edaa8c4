// The web page's platform room, within itself: the keyboard reaches the show's event queue
// while the show's window is open.
#pragma once

void startPageEvents();
void stopPageEvents();

// While in full screen, asks the browser to deliver Escape to the page (Keyboard Lock, where
// the browser has it), so the show's Escape ends the show there too instead of only leaving
// full screen. Harmless where the browser lacks it.
void lockEscapeKey(bool lock);
