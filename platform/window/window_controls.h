// SPDX-License-Identifier: MIT
// The window's own keys, in one table: which key does what, and the words for it.  The
// window's key translation looks a key up here; the window's title, the key list of
// `qx-ends --help` and the man page's key list are all written from the same rows, so they
// cannot disagree with what the keys do.
#pragma once

#include "platform/window/window_keys.h"

#include <SDL.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qx {

// The modifiers a row asks for, as bits.  Alt is Alt as the BIOS knows it (altHeld): AltGr
// does not count.
enum WindowModifier : uint8_t { modCtrl = 1, modAlt = 2, modShift = 4 };

struct WindowControl {
    SDL_Keycode key;     // the key symbol
    SDL_Keycode alsoKey; // the same key elsewhere on the keyboard (keypad Enter), or unknown
    uint8_t need;        // modifiers that must be held
    uint8_t refuse;      // modifiers that must not be; the rest may be held or not
    const char* label;   // the combination as the user reads it ("Ctrl+F5")
    // What it does, for the help ("screenshot (PNG)"), and a further sentence for the man
    // page (or empty).  Both are empty on a row that only adds another key to the row
    // before it (same action): the two are listed together.
    const char* does;
    const char* more;
    const char* title; // its word in the window's title, or empty: not listed there
    KeyAction::Kind action;
};

// The rows, in the order the title, the help and the man page list them.  No key with any
// modifiers matches two rows.
std::span<const WindowControl> windowControls();

// The row that a key going down with modifiers `mod` (SDL's) picks, or null.
const WindowControl* windowControlFor(SDL_Keycode sym, uint16_t mod);

// The rows as they are listed: one entry per action, its labels in order.
struct WindowControlGroup {
    std::vector<std::string> labels;
    std::string does, more;
    KeyAction::Kind action;
};
std::vector<WindowControlGroup> windowControlGroups();

// The window's title: the name, its state when not the usual (`recording` says what is
// being recorded, empty when nothing), and what the keys do.
std::string windowTitle(bool paused, int volume, bool mute, const std::string& recording);

// The action's name in the table's listing for tools and tests ("togglePause").
const char* windowActionName(KeyAction::Kind action);

} // namespace qx
