/*
 * Keeps the dialog's check state as plain booleans. Clicking a resolution or a depth checks it and
 * clears the rest of its group, the full-screen box toggles, and any other id changes nothing. Run
 * turns the checked choices into the window size, colour depth and full-screen flag.
 */
#include "app/settings_dialog.h"

#include <cstddef>
#include <initializer_list>

namespace {

constexpr int kResolutionGroup[] = {k640x480, k800x600, k1024x768, k1280x960, k1600x1200};
constexpr int kDepthGroup[] = {k16bpp, k32bpp};

template <size_t N> bool inGroup(const int (&group)[N], int id) {
    for (int g : group)
        if (g == id)
            return true;
    return false;
}

} // namespace

void initSettingsDialog(SettingsDialogModel& model) {
    model.checked = {};
    model.set(kFullscreen, true);
    model.set(k640x480, true);
    model.set(k32bpp, true);
}

void clickSettingsControl(SettingsDialogModel& model, int id) {
    if (inGroup(kResolutionGroup, id)) {
        for (int g : kResolutionGroup)
            model.set(g, g == id);
    } else if (inGroup(kDepthGroup, id)) {
        for (int g : kDepthGroup)
            model.set(g, g == id);
    } else if (id == kFullscreen) {
        model.set(id, !model.isChecked(id));
    }
}

void applySettingsRun(const SettingsDialogModel& model, DisplaySettings& settings) {
    // This only clears full screen; when the box is checked, settings keeps whatever full-screen
    // value it already held.
    if (!model.isChecked(kFullscreen))
        settings.fullscreen = 0;
    settings.colorBits = model.isChecked(k16bpp) ? 16 : 32;
    // A checked 640 x 480 returns at once, so it wins over any other checked size.
    if (model.isChecked(k640x480)) {
        settings.windowWidth = 640;
        settings.windowHeight = 480;
        return;
    }
    struct Size {
        int id, width, height;
    };
    // Tested in this order; a later checked one wins.
    for (Size s : {Size{k800x600, 800, 600}, Size{k1024x768, 1024, 768}, Size{k1280x960, 1280, 960},
                   Size{k1600x1200, 1600, 1200}}) {
        if (model.isChecked(s.id)) {
            settings.windowWidth = s.width;
            settings.windowHeight = s.height;
        }
    }
}
