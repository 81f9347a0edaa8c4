#include "page.h"
#include "platform/window_events.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstring>
#include <deque>

namespace {

std::deque<WindowEvent> pending;

ShowKey showKey(const EmscriptenKeyboardEvent& e) {
    struct Name {
        const char* code;
        ShowKey key;
    };
    // By physical key, so the layout and Shift do not change what a key does.
    static const Name kNames[] = {
        {"Escape", ShowKey::Escape},  {"F1", ShowKey::F1},
        {"F2", ShowKey::F2},          {"F3", ShowKey::F3},
        {"F4", ShowKey::F4},          {"F5", ShowKey::F5},
        {"F6", ShowKey::F6},          {"F7", ShowKey::F7},
        {"F8", ShowKey::F8},          {"F9", ShowKey::F9},
        {"F10", ShowKey::F10},        {"Space", ShowKey::Space},
        {"ArrowLeft", ShowKey::Left}, {"ArrowRight", ShowKey::Right},
        {"Home", ShowKey::Home},      {"Tab", ShowKey::Tab},
        {"Enter", ShowKey::Enter},    {"NumpadEnter", ShowKey::Enter},
    };
    for (const Name& n : kNames)
        if (std::strcmp(e.code, n.code) == 0)
            return n.key;
    return ShowKey::Other;
}

EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* e, void*) {
    WindowEvent event;
    event.type = WindowEventType::KeyDown;
    event.key = showKey(*e);
    event.repeat = e->repeat != 0;
    event.alt = e->altKey != 0;
    pending.push_back(event);
    // A sound started before the page was touched waits for a key or a click.
    // clang-format off
    EM_ASM({
        if (Module.showAudio && Module.showAudio.context.state == "suspended")
            Module.showAudio.context.resume();
    });
    // clang-format on
    // The show's keys are its own (F5 would reload the page, Tab move the focus, Space
    // scroll); the others keep their browser meaning.
    return event.key != ShowKey::Other;
}

} // namespace

void startPageEvents() {
    pending.clear();
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, onKeyDown);
}

void stopPageEvents() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    pending.clear();
}

bool pollWindowEvent(WindowEvent* event) {
    if (pending.empty())
        return false;
    *event = pending.front();
    pending.pop_front();
    return true;
}

void lockEscapeKey(bool lock) {
    // clang-format off
    EM_ASM(
        {
            if (!navigator.keyboard || !navigator.keyboard.lock)
                return;
            if ($0)
                navigator.keyboard.lock(["Escape"]).catch(function(){});
            else
                navigator.keyboard.unlock();
        },
        lock);
    // clang-format on
}
