#include "platform/message_box.h"

#include "platform/windows/windows_state.h"

#include <SDL.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// Off screen, or with SDL told to show nothing, a box would wait for a viewer who is not
// there.
bool boxesWanted() {
    if (windowsOffscreen)
        return false;
    // SDL's view of the environment: what SDL_setenv changed, std::getenv does not see.
    const char* driver = SDL_getenv("SDL_VIDEODRIVER");
    return !(driver &&
             (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0));
}

UINT iconFlags(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Stop:
        return MB_ICONSTOP;
    case BoxIcon::Information:
        return MB_ICONINFORMATION;
    case BoxIcon::Exclamation:
    default:
        return MB_ICONEXCLAMATION;
    }
}

bool (*yesNoAnswer)(const char* text, const char* caption) = nullptr; // set by tests

} // namespace

void messageBox(const char* text, const char* caption, BoxIcon icon) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    if (boxesWanted())
        MessageBoxA(nullptr, text, caption, MB_OK | iconFlags(icon) | MB_TOPMOST);
}

void setYesNoAnswer(bool (*answer)(const char* text, const char* caption)) {
    yesNoAnswer = answer;
}

bool askYesNo(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    if (yesNoAnswer)
        return yesNoAnswer(text, caption);
    if (!boxesWanted()) {
        std::fprintf(stderr, "%s: no display to ask on; answering Yes\n", caption);
        return true;
    }
    return MessageBoxA(nullptr, text, caption, MB_YESNO | MB_ICONEXCLAMATION | MB_TOPMOST) == IDYES;
}
