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
        // Audio from before a seek or a pause is still playing: stand at the new position
        // until it is what the listener hears.
        if (reported < position)
            return position;
        holding = false;
    }
    const double predicted = position + elapsed * rate;
    const double error = reported - predicted;
    double next = predicted;
    if (std::fabs(error) > kJumpSeconds * rate) {
        next = reported; // lost (a stall or an underrun): jump rather than glide for seconds
    } else {
        const double gain = std::min(1.0, elapsed / kFollowSeconds);
        const double limit = kMaxCorrectionSeconds * rate;
        next += std::clamp(error * gain, -limit, limit);
    }
    position = std::clamp(std::max(next, position), 0.0, end);
    return position;
}
