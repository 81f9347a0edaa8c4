// What the schedule shows at a music time, in words, for the viewer's info line: the
// scene, or the transition with its progress, and a noise flash's level. Read from the
// timeline itself, so it can never disagree with what is drawn.
#pragma once

#include <string>

// "cube grid", "cross-fade flower > cauliflower 50%", "metaball, noise 40%"; "no scene"
// before the music starts.
std::string describeTimelineAt(float t);
