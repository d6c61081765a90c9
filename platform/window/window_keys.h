// SPDX-License-Identifier: MIT
// Keys as DOS saw them, from SDL's keyboard events, and the window's own keys.
#pragma once

#include "machine/bios_keys.h"
#include "machine/platform.h"

#include <SDL.h>

#include <cstdint>
#include <optional>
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

// A key going down: the break key (Ctrl+Break, Ctrl+C), the window's own keys, or the
// show's key through biosKeyFromSdl.
KeyAction translateKeyDown(SDL_Keycode sym, uint16_t mod);

// The code the BIOS gives for the PC key at an SDL key symbol in a shift state, where a
// key down gives it: a key that types a character alone or with Shift leaves it to text
// input (so that "}" is "}" on any layout); every other code, Ctrl and Alt with any key
// included, comes from the key table.
std::optional<KeyEvent> biosKeyFromSdl(SDL_Keycode sym, BiosShift shift);

// The keyboard's events in order, as the window passes them on: key downs through
// translateKeyDown, text input as code page 437 characters unless Ctrl or Alt (not AltGr)
// was held on the key that typed it (the key down gave the BIOS's code for that).
class KeyboardReader {
public:
    std::vector<KeyAction> onEvent(const SDL_Event& e);

private:
    uint16_t mod_ = 0; // the modifiers of the latest key event
};

} // namespace qx
