/*
 * Drives the settings dialog model with click sequences and checks what a run writes into the
 * display settings. In the first test the last resolution clicked wins, exactly one resolution
 * stays checked, the colour depth and full-screen controls take effect, and the loop option never
 * stays checked. The second test sets checks directly to reach states clicking cannot, which fixes
 * the order in which the run reads the resolution buttons.
 */
#include "app/settings_dialog.h"

#include <gtest/gtest.h>

namespace {

// One click sequence, plus the width, height, colour bits and full-screen flag the run must
// produce from it.
struct RunCase {
    const char* name;
    std::vector<int> clicks;
    int width, height, bits, fullscreen;
};

} // namespace

TEST(SettingsDialog, RunYieldsTheCheckedChoice) {
    const RunCase cases[] = {
        {"untouched", {}, 640, 480, 32, 1},
        {"800", {k800x600}, 800, 600, 32, 1},
        {"1024", {k1024x768}, 1024, 768, 32, 1},
        {"1280 after 640 (one group now)", {k1280x960}, 1280, 960, 32, 1},
        {"800 then 1600", {k800x600, k1600x1200}, 1600, 1200, 32, 1},
        {"1600 then 800", {k1600x1200, k800x600}, 800, 600, 32, 1},
        {"1280 then back to 640", {k1280x960, k640x480}, 640, 480, 32, 1},
        {"16 bpp windowed", {k16bpp, kFullscreen}, 640, 480, 16, 0},
        {"fullscreen toggled twice", {kFullscreen, kFullscreen}, 640, 480, 32, 1},
        {"loop demo cannot change", {kLoopDemo}, 640, 480, 32, 1},
    };
    for (const RunCase& c : cases) {
        SettingsDialogModel model;
        initSettingsDialog(model);
        for (int id : c.clicks)
            clickSettingsControl(model, id);
        // A fresh default record for each case, so no earlier case leaks into this one.
        DisplaySettings s; // start-up values
        applySettingsRun(model, s);
        EXPECT_EQ(s.windowWidth, c.width) << c.name;
        EXPECT_EQ(s.windowHeight, c.height) << c.name;
        EXPECT_EQ(s.colorBits, c.bits) << c.name;
        EXPECT_EQ(s.fullscreen, c.fullscreen) << c.name;
        // Clicking the loop option leaves it unchecked.
        EXPECT_FALSE(model.isChecked(kLoopDemo)) << c.name;
        int resolutions = 0;
        // The five resolution buttons behave as one group: after any click sequence exactly one is
        // checked.
        for (int id : {k640x480, k800x600, k1024x768, k1280x960, k1600x1200})
            resolutions += model.isChecked(id);
        EXPECT_EQ(resolutions, 1) << c.name;
    }
}

TEST(SettingsDialog, RunKeepsItsOrderOfTests) {
    // The handler looks at 640 first and stops; otherwise later buttons overwrite
    // earlier ones. States the dialog cannot reach still resolve the same way.
    SettingsDialogModel model;
    model.set(k640x480, true);
    model.set(k1600x1200, true);
    DisplaySettings s;
    applySettingsRun(model, s);
    EXPECT_EQ(s.windowWidth, 640);

    // A model that was never initialised has no control checked.
    SettingsDialogModel none;
    DisplaySettings kept;
    kept.windowWidth = 640;
    kept.windowHeight = 480;
    applySettingsRun(none, kept);
    EXPECT_EQ(kept.windowWidth, 640);
    EXPECT_EQ(kept.windowHeight, 480);
    // With no depth or full-screen control checked, the run still gives 32 bits and windowed.
    EXPECT_EQ(kept.colorBits, 32);
    EXPECT_EQ(kept.fullscreen, 0);
}
