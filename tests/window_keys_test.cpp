// SPDX-License-Identifier: MIT
// Keys as DOS saw them.
#include "platform/window/window_keys.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace qx {
namespace {

TEST(WindowKeys, KeyDownTable) {
    using K = KeyAction::Kind;
    struct Case {
        SDL_Keycode sym;
        uint16_t mod;
        K kind;
        uint8_t code, scan;
    };
    // The codes of the show's keys are the key table's (bios_keys_test); these are what
    // the window decides before it: the break key, its own keys, text input, AltGr.
    const Case cases[] = {
        {SDLK_c, KMOD_LCTRL, K::breakKey, 0, 0},
        {SDLK_c, KMOD_RCTRL | KMOD_LSHIFT, K::breakKey, 0, 0},
        {SDLK_PAUSE, KMOD_LCTRL, K::breakKey, 0, 0},
        {SDLK_a, KMOD_NONE, K::none, 0, 0},             // characters come as text input
        {SDLK_RIGHTBRACKET, KMOD_SHIFT, K::none, 0, 0}, // "}" too, on any layout
        {SDLK_z, KMOD_RCTRL, K::key, 26, 0},            // either Ctrl is Ctrl
        // Right Alt is Alt; AltGr (right Alt with the mode shift) is not.
        {SDLK_q, KMOD_RALT, K::key, 0, 0x10},
        {SDLK_F12, KMOD_RALT, K::key, 0, 0x8C},
        {SDLK_0, KMOD_RALT | KMOD_MODE, K::none, 0, 0},
        {SDLK_q, KMOD_RALT | KMOD_MODE, K::none, 0, 0},
        // The window's own keys.
        {SDLK_RETURN, KMOD_LALT, K::toggleFullscreen, 0, 0},
        {SDLK_KP_ENTER, KMOD_RALT, K::toggleFullscreen, 0, 0},
        {SDLK_PAUSE, KMOD_NONE, K::togglePause, 0, 0},
        {SDLK_PAUSE, KMOD_LALT, K::togglePause, 0, 0},
        {SDLK_F11, KMOD_LCTRL, K::volumeDown, 0, 0},
        {SDLK_F12, KMOD_RCTRL, K::volumeUp, 0, 0},
        {SDLK_m, KMOD_LCTRL | KMOD_LALT, K::toggleMute, 0, 0},
        {SDLK_KP_ENTER, KMOD_RALT, K::toggleFullscreen, 0, 0},
        {SDLK_F5, KMOD_LCTRL, K::screenshot, 0, 0},
        {SDLK_F5, KMOD_LCTRL | KMOD_LALT, K::recordVideo, 0, 0},
        {SDLK_F5, KMOD_RCTRL | KMOD_LSHIFT, K::recordVideo, 0, 0},
        {SDLK_F6, KMOD_LCTRL, K::recordSound, 0, 0},
        // Next to them, the show's: the gate reads F11, and what has no row is the BIOS's.
        {SDLK_F11, KMOD_NONE, K::key, 0, 0x85},
        {SDLK_F5, KMOD_NONE, K::key, 0, 0x3F},
        {SDLK_F6, KMOD_LCTRL | KMOD_LSHIFT, K::key, 0, 0x63},
        {SDLK_F11, KMOD_LCTRL | KMOD_LALT, K::key, 0, 0x8B}, // Alt before Ctrl, as the BIOS
    };
    for (const Case& c : cases) {
        const KeyAction a = translateKeyDown(c.sym, c.mod);
        EXPECT_EQ(int(a.kind), int(c.kind)) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
        if (c.kind == K::key) {
            EXPECT_EQ(a.key.code, c.code) << SDL_GetKeyName(c.sym);
            EXPECT_EQ(a.key.scan, c.scan) << SDL_GetKeyName(c.sym);
        }
    }
}

SDL_Event keyDown(SDL_Keycode sym, uint16_t mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}
SDL_Event textInput(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    return e;
}

// What the show receives from a sequence of events.
std::vector<KeyEvent> received(const std::vector<SDL_Event>& events) {
    KeyboardReader reader;
    std::vector<KeyEvent> keys;
    for (const SDL_Event& e : events) {
        for (const KeyAction& a : reader.onEvent(e)) {
            if (a.kind == KeyAction::Kind::key) keys.push_back(a.key);
        }
    }
    return keys;
}

TEST(WindowKeys, AltGrTypesItsCharacterWhileAltGivesTheScanCode) {
    // "}" on a German keyboard: AltGr+0, which SDL reports as right Alt with the mode shift.
    const auto german = received({keyDown(SDLK_MODE, KMOD_RALT | KMOD_MODE),
                                  keyDown(SDLK_0, KMOD_RALT | KMOD_MODE), textInput("}")});
    ASSERT_EQ(german.size(), 1u);
    EXPECT_EQ(german[0].code, '}');
    EXPECT_EQ(german[0].scan, 0);

    // Alt+X: the scan code alone; the text input the layout also sends is not a character.
    const auto altX =
        received({keyDown(SDLK_LALT, KMOD_LALT), keyDown(SDLK_x, KMOD_LALT), textInput("x")});
    ASSERT_EQ(altX.size(), 1u);
    EXPECT_EQ(altX[0].code, 0);
    EXPECT_EQ(altX[0].scan, 0x2D);

    // Ctrl+1 has no code on the PC: the "1" the layout types with it is not typed either.
    EXPECT_TRUE(received({keyDown(SDLK_1, KMOD_LCTRL), textInput("1")}).empty());

    // Text input in code page 437; what the PC could not type is left out.
    const auto typed = received({keyDown(SDLK_e, KMOD_NONE), textInput("\xC3\xA9\xE2\x82\xAC")});
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].code, 0x82); // é; the euro sign is not on a PC

    // Once Alt is up, typing is typing again.
    SDL_Event up{};
    up.type = SDL_KEYUP;
    up.key.keysym.sym = SDLK_LALT;
    up.key.keysym.mod = KMOD_NONE;
    const auto after =
        received({keyDown(SDLK_x, KMOD_LALT), up, keyDown(SDLK_y, KMOD_NONE), textInput("y")});
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].code, 'y');
}

} // namespace
} // namespace qx
