// What the window tells the show, in the show's own terms: the session asked to quit, the
// viewer closed the window, or a key went down. Keys the show does not use arrive as
// ShowKey::Other, so no platform's key codes reach the rooms above. Main thread only.
#pragma once

enum class ShowKey {
    Other,
    Escape,
    F1, // F1 to F10 follow each other: F1 + n is the key of mark n
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    Space,
    Left,
    Right,
    Home,
    Tab,
    Enter, // either Return or the keypad's Enter
};

enum class WindowEventType { Other, Quit, Closed, KeyDown };

struct WindowEvent {
    WindowEventType type = WindowEventType::Other;
    ShowKey key = ShowKey::Other; // KeyDown only
    bool repeat = false;          // the key is held and the system repeats it
    bool alt = false;             // an Alt key is down with it
};

// Takes the oldest pending event; false when none is waiting.
bool pollWindowEvent(WindowEvent* event);

// The key F1 + n (n in 0..9).
constexpr ShowKey functionKey(int n) {
    return static_cast<ShowKey>(static_cast<int>(ShowKey::F1) + n);
}
