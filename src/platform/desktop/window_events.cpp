/*
 * Turns queued SDL events into the show's WindowEvent, one event per call; only quit, window close
 * and key presses fill it, and keys outside the show's set become Other.
 */
#include "platform/window_events.h"

#include <SDL.h>

namespace {

ShowKey showKey(SDL_Keycode key) {
    if (key >= SDLK_F1 && key <= SDLK_F10)
        return functionKey(static_cast<int>(key - SDLK_F1));
    switch (key) {
    case SDLK_ESCAPE:
        return ShowKey::Escape;
    case SDLK_SPACE:
        return ShowKey::Space;
    case SDLK_LEFT:
        return ShowKey::Left;
    case SDLK_RIGHT:
        return ShowKey::Right;
    case SDLK_HOME:
        return ShowKey::Home;
    case SDLK_TAB:
        return ShowKey::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return ShowKey::Enter;
    default:
        return ShowKey::Other;
    }
}

} // namespace

bool pollWindowEvent(WindowEvent* event) {
    SDL_Event e;
    // False only on an empty queue. Events of other types still return true with a reset event, so
    // callers loop until false.
    if (!SDL_PollEvent(&e))
        return false;
    *event = WindowEvent{};
    switch (e.type) {
    case SDL_QUIT:
        event->type = WindowEventType::Quit;
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            event->type = WindowEventType::Closed;
        break;
    case SDL_KEYDOWN:
        event->type = WindowEventType::KeyDown;
        event->key = showKey(e.key.keysym.sym);
        // Auto-repeated presses are flagged so callers can tell them from a fresh press.
        event->repeat = e.key.repeat != 0;
        event->alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        break;
    default:
        break;
    }
    return true;
}
