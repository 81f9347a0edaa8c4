// The info line's words for what the schedule shows, against the windows of the timeline.
#include "direction/timeline_description.h"

#include <gtest/gtest.h>

// Times written out on purpose, independent of the schedule's table.
TEST(TimelineDescription, NamesTheSceneTheTransitionAndTheNoise) {
    const struct {
        float t;
        const char* expected;
    } cases[] = {
        {0.0f, "no scene"},
        {10.0f, "opening"},
        {25.611f, "cube grid"},
        {45.0f, "flower"},
        {51.464f, "cross-fade flower > cauliflower 25%"},
        {52.464f, "cross-fade flower > cauliflower 50%"},
        {60.0f, "cauliflower"},
        {80.317f, "cross-fade cauliflower > metaball 75%"},
        {90.0f, "metaball"},
        {105.171f, "metaball, noise 50%"},
        {107.171f, "light trails, noise 50%"},
        {120.0f, "light trails"},
        {133.02f, "zoom light trails > pool 50%"},
        {150.0f, "pool"},
        {165.0f, "tunnel"},
        {172.802f, "tunnel, noise 75%"},
        {180.0f, "winding tube"},
        {190.0f, "ripple sheets"},
        {200.15f, "closing"},
        {500.0f, "closing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeTimelineAt(c.t), c.expected) << "at " << c.t << " s";
}
