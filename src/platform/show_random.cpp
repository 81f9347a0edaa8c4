#include "platform/show_random.h"

namespace {
uint32_t randState = 1; // advanced by showRand only
}

int nextRand(uint32_t& state) {
    state = state * 214013u + 2531011u; // wraps mod 2^32 by design
    return static_cast<int>((state >> 16) & 0x7FFF);
}

int showRand() {
    return nextRand(randState);
}

uint32_t showRandState() {
    return randState;
}

void setShowRandState(uint32_t state) {
    randState = state;
}
