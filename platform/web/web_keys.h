// SPDX-License-Identifier: MIT
// Keys as DOS saw them, from a browser's keydown events.
#pragma once

#include "machine/platform.h"

#include <optional>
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

// A key going down, by its KeyboardEvent.key (UTF-8): a character as typed on any layout
// ("}" is "}" on every keyboard), Enter 13, Escape 27, Backspace 8, Tab 9, Ctrl+letter
// 1..26, the function, arrow and editing keys as extended keys (0 and the PC scan code),
// Ctrl+C and Ctrl+Break as the break key, and Alt+Enter for fullscreen.
BrowserKeyAction translateBrowserKey(std::string_view key, BrowserModifiers mods);

// The code page 437 code of a Unicode character the PC could type.
std::optional<uint8_t> browserCharToCp437(char32_t c);

} // namespace qx
