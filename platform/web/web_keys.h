// SPDX-License-Identifier: MIT
// Keys as DOS saw them, from a browser's keydown events.
#pragma once

#include "machine/platform.h"

#include <string_view>

namespace qx {

struct BrowserKeyAction {
    enum class Kind { none, key, breakKey, toggleFullscreen };
    Kind kind = Kind::none;
    KeyEvent key;
    // Whether the page keeps the event from the browser (no scrolling on space, no find on
    // F3).  Never for the browser's own reload, close and tab shortcuts.
    bool preventDefault = false;
};

struct BrowserModifiers {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;
};

// A key going down, by its KeyboardEvent.key (UTF-8) and KeyboardEvent.code: a character
// as typed on any layout ("}" is "}" on every keyboard) alone or with Shift (or AltGr);
// every other key, and Ctrl and Alt with any key, as the PC key table codes it (Ctrl with
// the key the layout marks with the letter, Alt with the key at that place, by its code);
// Ctrl+C and Ctrl+Break as the break key, and Alt+Enter for fullscreen.  The browser keeps
// its own shortcuts, and the keys the PC gives no code for.
BrowserKeyAction translateBrowserKey(std::string_view key, std::string_view code,
                                     BrowserModifiers mods);

} // namespace qx
