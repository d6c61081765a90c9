// SPDX-License-Identifier: MIT
// Keys as DOS saw them, from SDL's keyboard events, and the window's own keys.
#pragma once

#include "machine/platform.h"

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qx {

struct KeyAction {
    enum class Kind {
        none,
        key,
        breakKey,
        // The window's own keys, never passed to the show (their keys: window_controls.h).
        toggleFullscreen,
        togglePause,
        volumeDown,
        volumeUp,
        toggleMute,
        screenshot,
        recordVideo, // start or stop a video with its sound
        recordSound, // start or stop a sound recording
    };
    Kind kind = Kind::none;
    KeyEvent key;
};

// Whether `mod` holds Alt as the BIOS knows it: either Alt key, but not AltGr (right Alt
// acting as the third-level shift of a layout such as the German one, which SDL reports
// with KMOD_MODE).
bool altHeld(uint16_t mod);

// A key going down.  Characters come from text input instead (so that "}" is "}" on any
// layout); this gives Enter 13, Escape 27, Backspace 8, Tab 9, Ctrl+letter 1..26, the
// function, arrow and editing keys as extended keys (0 and the PC scan code, with the
// BIOS's codes for Shift, Ctrl and Alt with a function key), Alt+letter and Alt+digit as 0
// and the key's scan code, the break key (Ctrl+Break, Ctrl+C), and the window's own keys.
KeyAction translateKeyDown(SDL_Keycode sym, uint16_t mod);

// The code page 437 characters of a text input event (UTF-8); characters the PC could not
// type are left out.
std::vector<uint8_t> textInputToCp437(std::string_view utf8);
std::optional<uint8_t> unicodeToCp437(char32_t c);

// The keyboard's events in order, as the window passes them on: key downs through
// translateKeyDown, text input as characters unless Alt (not AltGr) was held on the key
// that typed it (Alt+letter already went as its scan code).
class KeyboardReader {
public:
    std::vector<KeyAction> onEvent(const SDL_Event& e);

private:
    uint16_t mod_ = 0; // the modifiers of the latest key event
};

} // namespace qx
