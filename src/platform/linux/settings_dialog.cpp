#include "app/settings_dialog.h"

#include "assets/bitmap_resources.h"
#include "platform/exit_request.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Round_Button.H>

#include <cstdint>
#include <memory>
#include <vector>

// ---- The FLTK dialog ------------------------------------------------------------------

namespace {

// Dialog units to pixels for a 9-point dialog font (base units 7 x 14).
constexpr double kUnitX = 1.75;
constexpr double kUnitY = 1.75;
int px(int units) {
    return static_cast<int>(units * kUnitX + 0.5);
}
int py(int units) {
    return static_cast<int>(units * kUnitY + 0.5);
}

struct DialogUi {
    SettingsDialogModel model;
    Fl_Double_Window* window = nullptr;
    Fl_Button* buttons[9] = {};        // by id - 1006
    std::vector<uint8_t> bannerPixels; // RGB, kept alive while the dialog shows them
    std::unique_ptr<Fl_RGB_Image> banner;
    bool run = false;
} ui;

void refreshButtons() {
    for (int id = 1006; id <= 1014; ++id)
        if (ui.buttons[id - 1006])
            ui.buttons[id - 1006]->value(ui.model.isChecked(id) ? 1 : 0);
}

void onControl(Fl_Widget*, void* data) {
    clickSettingsControl(ui.model, static_cast<int>(reinterpret_cast<intptr_t>(data)));
    refreshButtons();
}

void onRun(Fl_Widget*, void*) {
    ui.run = true;
    ui.window->hide();
}

void onExit(Fl_Widget*, void*) {
    platformState.running = 0;
    ui.run = false;
    ui.window->hide();
}

Fl_Button* addOption(Fl_Button* b, int id) {
    b->labelsize(12);
    b->callback(onControl, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
    b->when(FL_WHEN_CHANGED);
    ui.buttons[id - 1006] = b;
    return b;
}

Fl_Box* addFrame(int x, int y, int w, int h, const char* label) {
    auto* box = new Fl_Box(FL_ENGRAVED_FRAME, px(x), py(y) + 6, px(w), py(h) - 6, label);
    box->labelsize(12);
    box->align(FL_ALIGN_TOP_LEFT);
    return box;
}

} // namespace

bool runSettingsDialog() {
    initSettingsDialog(ui.model);
    ui.run = false;
    Fl::scheme("gtk+");

    // Borderless and centred, as a popup dialog.
    auto* w = new Fl_Double_Window(px(303), py(150));
    ui.window = w;
    w->label("zavudoze settings"); // not shown (no title bar); names the window for tools
    w->clear_border();
    w->box(FL_BORDER_BOX);
    w->color(fl_rgb_color(236, 233, 216));

    // Banner picture (bitmap 169), at the picture's own size inside a thin border; an
    // empty frame of the banner's size when the picture is missing.
    int bannerW = 508, bannerH = 98;
    if (auto dib = parseDib(findBitmapResource(169))) {
        bannerW = dib->width;
        bannerH = dib->height;
        ui.bannerPixels = dibToRgbTopDown(*dib);
        ui.banner = std::make_unique<Fl_RGB_Image>(ui.bannerPixels.data(), bannerW, bannerH, 3);
    }
    auto* banner = new Fl_Box(FL_BORDER_FRAME, px(5), py(5), bannerW + 2, bannerH + 2, nullptr);
    banner->color(FL_DARK3);
    if (ui.banner)
        banner->image(ui.banner.get());

    addFrame(5, 70, 140, 75, "Resolution");
    addFrame(150, 70, 145, 55, "Extra");

    // All five resolutions are one radio group: exactly one is ever checked.
    auto* resolutions = new Fl_Group(px(10), py(85), px(50), py(50));
    addOption(new Fl_Round_Button(px(10), py(85), px(45), py(10), "640 x 480"), k640x480);
    addOption(new Fl_Round_Button(px(10), py(95), px(45), py(10), "800 x 600"), k800x600);
    addOption(new Fl_Round_Button(px(10), py(105), px(50), py(10), "1024 x 768"), k1024x768);
    addOption(new Fl_Round_Button(px(10), py(115), px(50), py(10), "1280 x 960"), k1280x960);
    addOption(new Fl_Round_Button(px(10), py(125), px(50), py(10), "1600 x 1200 "), k1600x1200);
    resolutions->end();

    auto* depths = new Fl_Group(px(90), py(85), px(47), py(20));
    addOption(new Fl_Round_Button(px(90), py(85), px(47), py(10), "16 bpp"), k16bpp);
    addOption(new Fl_Round_Button(px(90), py(95), px(44), py(10), "32 bpp"), k32bpp);
    depths->end();

    addOption(new Fl_Check_Button(px(160), py(80), px(63), py(10), "Fullscreen"), kFullscreen);
    addOption(new Fl_Check_Button(px(159), py(92), px(72), py(10), "Loop demo"), kLoopDemo)
        ->deactivate();

    auto* credit =
        new Fl_Box(px(155), py(110), px(130), py(10), "Zavudoze - Rod[Ar] :: Riz Ezurirev");
    credit->labelsize(12);
    credit->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE);

    auto* run = new Fl_Button(px(225), py(130), px(70), py(14), "Run");
    run->labelsize(12);
    run->box(FL_THIN_UP_BOX);
    run->shortcut(FL_Enter);
    run->callback(onRun);
    auto* exitButton = new Fl_Button(px(150), py(130), px(70), py(14), "Exit");
    exitButton->labelsize(12);
    exitButton->box(FL_THIN_UP_BOX);
    exitButton->callback(onExit);

    w->end();
    // Escape and the window manager's close both reach the window callback: Exit.
    w->callback(onExit);
    w->set_modal();
    w->position((Fl::w() - w->w()) / 2, (Fl::h() - w->h()) / 2);
    refreshButtons();
    w->show();
    // A signal interrupts the wait (select is never restarted), so Ctrl+C or kill closes the
    // dialog at once; the timeout only covers one landing just before the wait begins.
    while (w->shown() && !exitRequested())
        Fl::wait(0.1);
    if (exitRequested()) {
        ui.run = false;
        w->hide();
    }

    if (ui.run)
        applySettingsRun(ui.model, platformState.display);
    delete w;
    ui.window = nullptr;
    Fl::flush();
    return ui.run;
}
