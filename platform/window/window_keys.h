// Keys as DOS saw them, from SDL's keyboard events.
#pragma once

#include "machine/platform.h"

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qx {

struct KeyAction {
    enum class Kind { none, key, breakKey, toggleFullscreen };
    Kind kind = Kind::none;
    KeyEvent key;
};

// A key going down.  Characters come from text input instead (so that "}" is "}" on any
// layout); this gives Enter 13, Escape 27, Backspace 8, Tab 9, Ctrl+letter 1..26, the
// function, arrow and editing keys as extended keys (0 and the PC scan code), the break
// key (Ctrl+Break, Ctrl+C), and Alt+Enter for the window itself.
KeyAction translateKeyDown(SDL_Keycode sym, uint16_t mod);

// The code page 437 characters of a text input event (UTF-8); characters the PC could not
// type are left out.
std::vector<uint8_t> textInputToCp437(std::string_view utf8);
std::optional<uint8_t> unicodeToCp437(char32_t c);

} // namespace qx
