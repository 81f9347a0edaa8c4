#include "app/settings_dialog.h"

#include "assets/bitmap_resources.h"
#include "platform/exit_request.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kDialogResource = 149;
constexpr int kBannerControl = 169; // the banner is bitmap 169
constexpr UINT_PTR kExitPoll = 1;   // timer: Ctrl+C arrives on a thread of the console's

struct DialogUi {
    SettingsDialogModel model;
    HBITMAP banner = nullptr;
    HBRUSH background = nullptr;
} ui;

void refreshButtons(HWND dialog) {
    for (int id = 1006; id <= 1014; ++id)
        CheckDlgButton(dialog, id, ui.model.isChecked(id) ? BST_CHECKED : BST_UNCHECKED);
}

// The packed DIB the program carries, as a bitmap the banner control can show.
HBITMAP bannerBitmap(HWND dialog) {
    const auto dib = parseDib(findBitmapResource(kBannerControl));
    if (!dib)
        return nullptr;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = dib->width;
    info.bmiHeader.biHeight = dib->height; // bottom-up, as stored
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = dib->bitsPerPixel;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(dialog);
    HBITMAP bitmap =
        CreateDIBitmap(dc, &info.bmiHeader, CBM_INIT, dib->pixels, &info, DIB_RGB_COLORS);
    ReleaseDC(dialog, dc);
    return bitmap;
}

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        ui.banner = bannerBitmap(dialog);
        if (ui.banner)
            SendDlgItemMessageA(dialog, kBannerControl, STM_SETIMAGE, IMAGE_BITMAP,
                                reinterpret_cast<LPARAM>(ui.banner));
        refreshButtons(dialog);
        SetForegroundWindow(dialog);
        SetTimer(dialog, kExitPoll, 100, nullptr);
        return TRUE;
    case WM_TIMER:
        if (wParam == kExitPoll && exitRequested())
            EndDialog(dialog, 0);
        return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(236, 233, 216));
        return reinterpret_cast<INT_PTR>(ui.background);
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDOK) { // Run, or Enter
            EndDialog(dialog, 1);
        } else if (id == IDCANCEL) { // Exit, Escape or closing it
            EndDialog(dialog, 0);
        } else if (id >= 1006 && id <= 1014 && HIWORD(wParam) == BN_CLICKED) {
            clickSettingsControl(ui.model, id);
            refreshButtons(dialog);
        }
        return TRUE;
    }
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

bool runSettingsDialog() {
    initSettingsDialog(ui.model);
    ui.background = CreateSolidBrush(RGB(236, 233, 216));
    const INT_PTR result = DialogBoxParamA(
        GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kDialogResource), nullptr, dialogProc, 0);
    DeleteObject(ui.background);
    ui.background = nullptr;
    if (ui.banner) {
        DeleteObject(ui.banner);
        ui.banner = nullptr;
    }
    if (result == -1) {
        // Without its resource (a test program) the dialog cannot show: go on with the
        // defaults, as Run would give them, and say so.
        std::fprintf(stderr, "settings: the dialog did not open; 640 x 480, 32 bpp, full screen\n");
        applySettingsRun(ui.model, platformState.display);
        return true;
    }
    if (exitRequested())
        return false; // the show ends with the request's status, before preparing
    if (result != 1) {
        platformState.running = 0;
        return false;
    }
    applySettingsRun(ui.model, platformState.display);
    return true;
}
