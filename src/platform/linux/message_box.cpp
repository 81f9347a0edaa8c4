/*
 * Shows messages and yes/no questions. Each is first printed to standard error as "caption: text",
 * then shown in an SDL box only when a display appears to exist. A hook installed by tests can
 * answer the questions instead.
 */
#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Returns false for SDL's offscreen or dummy drivers; otherwise true when DISPLAY or
// WAYLAND_DISPLAY is set and non-empty.
bool displayAvailable() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// Exclamation and any unlisted value map to a warning box.
Uint32 boxFlags(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Stop:
        return SDL_MESSAGEBOX_ERROR;
    case BoxIcon::Information:
        return SDL_MESSAGEBOX_INFORMATION;
    case BoxIcon::Exclamation:
    default:
        return SDL_MESSAGEBOX_WARNING;
    }
}

bool (*yesNoAnswer)(const char* text, const char* caption) = nullptr; // set by tests

} // namespace

void messageBox(const char* text, const char* caption, BoxIcon icon) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    if (displayAvailable())
        SDL_ShowSimpleMessageBox(boxFlags(icon), caption, text, nullptr);
}

void setYesNoAnswer(bool (*answer)(const char* text, const char* caption)) {
    yesNoAnswer = answer;
}

bool askYesNo(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    // The hook takes precedence even when a display exists.
    if (yesNoAnswer)
        return yesNoAnswer(text, caption);
    if (!displayAvailable()) {
        std::fprintf(stderr, "%s: no display to ask on; answering Yes\n", caption);
        return true;
    }
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    const SDL_MessageBoxData box = {
        SDL_MESSAGEBOX_WARNING, nullptr, caption, text, 2, buttons, nullptr};
    // Return picks Yes (1) and Escape picks No (0). If the box cannot be shown at all, the answer
    // is Yes, as it is with no display.
    int pressed = 1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0)
        return true;
    return pressed == 1;
}
