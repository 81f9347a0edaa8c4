// The settings dialog asked before the window opens: resolution, colour depth, full
// screen. The Run/Exit logic is a plain model the tests drive; the FLTK dialog shows it.
#pragma once

#include "platform/platform_state.h"

#include <array>

// Control ids of the dialog.
enum SettingsControl : int {
    kRunButton = 1,
    kExitButton = 2,
    k640x480 = 1006,
    k800x600 = 1007,
    k1024x768 = 1008,
    k16bpp = 1009,
    k32bpp = 1010,
    kFullscreen = 1011,
    kLoopDemo = 1012, // disabled, never read
    k1280x960 = 1013,
    k1600x1200 = 1014,
};

// Check state of the dialog's buttons, indexed by id - 1006.
struct SettingsDialogModel {
    std::array<bool, 9> checked{};
    bool isChecked(int id) const { return checked[id - 1006]; }
    void set(int id, bool on) { checked[id - 1006] = on; }
};

// The dialog's defaults: 640 x 480, 32 bpp, full screen.
void initSettingsDialog(SettingsDialogModel& model);

// The viewer clicks a button: radio buttons uncheck the others of their group (all five
// resolutions form one group), check boxes toggle; "Loop demo" stays as it is.
void clickSettingsControl(SettingsDialogModel& model, int id);

// Run: stores the checked choice into the display settings.
void applySettingsRun(const SettingsDialogModel& model, DisplaySettings& settings);

// Shows the modal dialog. True after Run; false after Exit (or Escape, or closing it),
// when the show ends with status 0 before any window opens, and false when an exit is
// requested while it waits (a signal), which closes it at once.
bool runSettingsDialog();
