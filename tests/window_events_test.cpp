// The window's events in the show's terms: SDL's key codes and window events become the
// show's keys, with Alt and key repeat carried along; keys the show has no use for arrive
// as Other.
#include "platform/window_events.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

// Brings SDL's event subsystem up and down around each test; pass() is the one route a test event
// takes through SDL's queue into the show's WindowEvent.
class WindowEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        // Starting from an empty queue means the first poll sees only what the test pushed.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }
    static WindowEvent pass(const SDL_Event& in) {
        // SDL leaves a marker behind each poll that ends the next one early: drop it.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // SDL_PushEvent takes a non-const pointer, so the const input is copied first.
        SDL_Event copy = in;
        EXPECT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
        WindowEvent out;
        // A false return means the pushed event never came back; the expectation records it, and
        // out is returned as it stands.
        EXPECT_TRUE(pollWindowEvent(&out));
        return out;
    }
};

TEST_F(WindowEvents, KeysBecomeTheShowsOwn) {
    // One row per key press: the SDL key, modifier mask and repeat flag going in, and the show key
    // and Alt state expected out.
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        bool repeat;
        ShowKey key;
        bool alt;
    };
    // Alt counts from either Alt key (left on Return, right on keypad Enter), while Ctrl on Return
    // leaves it false; 'a' shows an unmapped letter arriving as Other.
    const Case cases[] = {
        {SDLK_ESCAPE, KMOD_NONE, false, ShowKey::Escape, false},
        {SDLK_F1, KMOD_NONE, false, ShowKey::F1, false},
        {SDLK_F10, KMOD_NONE, true, ShowKey::F10, false},
        {SDLK_F11, KMOD_NONE, false, ShowKey::Other, false}, // beyond the ten marks
        {SDLK_SPACE, KMOD_NONE, false, ShowKey::Space, false},
        {SDLK_LEFT, KMOD_NONE, true, ShowKey::Left, false},
        {SDLK_RIGHT, KMOD_NONE, false, ShowKey::Right, false},
        {SDLK_HOME, KMOD_NONE, false, ShowKey::Home, false},
        {SDLK_TAB, KMOD_NONE, false, ShowKey::Tab, false},
        {SDLK_RETURN, KMOD_LALT, false, ShowKey::Enter, true},
        {SDLK_KP_ENTER, KMOD_RALT, false, ShowKey::Enter, true},
        {SDLK_RETURN, KMOD_LCTRL, false, ShowKey::Enter, false},
        {SDLK_a, KMOD_NONE, false, ShowKey::Other, false},
    };
    for (const Case& c : cases) {
        // Zero-initialising keeps the fields a case does not set, such as the scancode and window
        // id, from holding stray values.
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = c.sym;
        e.key.keysym.mod = c.mod;
        e.key.repeat = c.repeat ? 1 : 0;
        const WindowEvent out = pass(e);
        // Each message names the key, so a failing row can be found without an index.
        EXPECT_EQ(out.type, WindowEventType::KeyDown) << SDL_GetKeyName(c.sym);
        EXPECT_EQ(out.key, c.key) << SDL_GetKeyName(c.sym);
        EXPECT_EQ(out.repeat, c.repeat) << SDL_GetKeyName(c.sym);
        EXPECT_EQ(out.alt, c.alt) << SDL_GetKeyName(c.sym);
    }
    // functionKey(n) must give F1 + n for n from 0 to 9, which holds only while F1 to F10 are
    // consecutive in ShowKey.
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(functionKey(n), static_cast<ShowKey>(static_cast<int>(ShowKey::F1) + n));
}

TEST_F(WindowEvents, QuitCloseAndTheRest) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(pass(quit).type, WindowEventType::Quit);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    EXPECT_EQ(pass(close).type, WindowEventType::Closed);
    SDL_Event moved{};
    moved.type = SDL_WINDOWEVENT;
    moved.window.event = SDL_WINDOWEVENT_MOVED;
    EXPECT_EQ(pass(moved).type, WindowEventType::Other);
    SDL_Event up{};
    up.type = SDL_KEYUP;
    up.key.keysym.sym = SDLK_ESCAPE;
    EXPECT_EQ(pass(up).type, WindowEventType::Other); // only presses act
    // pass() has already consumed its event; flushing again makes the false result depend on
    // pollWindowEvent alone.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    WindowEvent none;
    EXPECT_FALSE(pollWindowEvent(&none));
}

} // namespace
