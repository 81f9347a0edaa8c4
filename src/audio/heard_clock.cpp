#include "audio/heard_clock.h"

#include <algorithm>
#include <cmath>

void HeardClock::reset(double sample, double now, double samplesPerSecond, double last) {
    rate = samplesPerSecond;
    end = last;
    position = std::clamp(sample, 0.0, end);
    lastNow = now;
    holding = true;
}

double HeardClock::update(double reported, double now, bool moving) {
    const double elapsed = std::max(0.0, now - lastNow);
    lastNow = now;
    if (!moving)
        return position;
    if (holding) {
        // Audio from before a seek, a pause or a loss is still playing: stand still until
        // the output reaches the clock, then go on from what it reports.
        if (reported < position)
            return position;
        holding = false;
        position = std::min(reported, end);
        return position;
    }
    const double predicted = position + elapsed * rate;
    const double error = reported - predicted;
    double next = predicted;
    if (error > kJumpSeconds * rate) {
        next = reported; // the reader stalled: jump rather than glide for seconds
    } else if (error < -kJumpSeconds * rate) {
        holding = true; // the output lost time (an underrun): never run backwards
        return position;
    } else {
        const double gain = std::min(1.0, elapsed / kFollowSeconds);
        const double limit = kMaxCorrectionSeconds * rate;
        next += std::clamp(error * gain, -limit, limit);
    }
    position = std::clamp(std::max(next, position), 0.0, end);
    return position;
}
