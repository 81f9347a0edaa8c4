#include "platform/show_random.h"

namespace {
uint32_t randState = 1; // advanced by showRand only
}

int showRand() {
    randState = randState * 214013u + 2531011u; // wraps mod 2^32 by design
    return static_cast<int>((randState >> 16) & 0x7FFF);
}

uint32_t showRandState() { return randState; }

void setShowRandState(uint32_t state) { randState = state; }
