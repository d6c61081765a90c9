// SPDX-License-Identifier: MIT
#include "platform/window/window_keys.h"

#include "platform/render/font.h"
#include "platform/window/window_controls.h"

namespace qx {

namespace {

KeyAction key(uint8_t code, uint8_t scan = 0) {
    KeyAction a;
    a.kind = KeyAction::Kind::key;
    a.key = KeyEvent{code, scan};
    return a;
}
KeyAction extended(uint8_t scan) { return key(0, scan); }
KeyAction action(KeyAction::Kind kind) {
    KeyAction a;
    a.kind = kind;
    return a;
}

// The PC scan codes of the letter keys a..z and of the digit keys 1..9, 0 (Alt+digit gives
// 78h..81h instead of the key's own code).
// clang-format off
constexpr uint8_t letterScan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};
// clang-format on
constexpr uint8_t altDigitScanOne = 0x78; // Alt+1; Alt+0 is 81h

// The extended codes of F1..F12: plain, with Shift, with Ctrl and with Alt.
struct FunctionCodes {
    uint8_t plain, shift, ctrl, alt;
};
// clang-format off
constexpr FunctionCodes functionScan[12] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
};
// clang-format on

int functionIndex(SDL_Keycode sym) {
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return int(sym - SDLK_F1);
    return -1;
}

} // namespace

bool altHeld(uint16_t mod) {
    if ((mod & KMOD_LALT) != 0) return true;
    return (mod & KMOD_RALT) != 0 && (mod & KMOD_MODE) == 0;
}

KeyAction translateKeyDown(SDL_Keycode sym, uint16_t mod) {
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool alt = altHeld(mod);
    const bool shift = (mod & KMOD_SHIFT) != 0;
    // The window's own keys, in combinations the show never reads.
    if (const WindowControl* control = windowControlFor(sym, mod)) return action(control->action);
    if ((ctrl && (sym == SDLK_PAUSE || sym == SDLK_c)) || sym == SDLK_CANCEL)
        return action(KeyAction::Kind::breakKey);

    if (const int f = functionIndex(sym); f >= 0) {
        const FunctionCodes& c = functionScan[f];
        return extended(alt ? c.alt : ctrl ? c.ctrl : shift ? c.shift : c.plain);
    }
    if (alt && !ctrl) {
        if (sym >= SDLK_a && sym <= SDLK_z) return extended(letterScan[sym - SDLK_a]);
        if (sym >= SDLK_1 && sym <= SDLK_9)
            return extended(uint8_t(altDigitScanOne + sym - SDLK_1));
        if (sym == SDLK_0) return extended(altDigitScanOne + 9);
    }
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return key(13);
    case SDLK_ESCAPE: return key(27);
    case SDLK_BACKSPACE: return key(8);
    case SDLK_TAB: return shift ? extended(0x0F) : key(9);
    case SDLK_UP: return extended(0x48);
    case SDLK_DOWN: return extended(0x50);
    case SDLK_LEFT: return extended(0x4B);
    case SDLK_RIGHT: return extended(0x4D);
    case SDLK_HOME: return extended(0x47);
    case SDLK_END: return extended(0x4F);
    case SDLK_PAGEUP: return extended(0x49);
    case SDLK_PAGEDOWN: return extended(0x51);
    case SDLK_INSERT: return extended(0x52);
    case SDLK_DELETE: return extended(0x53);
    default: break;
    }
    // Ctrl+letter: the control codes 1..26 (no text input comes for them).
    if (ctrl && !alt && sym >= SDLK_a && sym <= SDLK_z) return key(uint8_t(sym - SDLK_a + 1));
    return KeyAction{};
}

std::optional<uint8_t> unicodeToCp437(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return uint8_t(c);
    for (int i = 0x80; i < 0xFF; ++i) {
        if (cp437ToUnicode[i] == c) return uint8_t(i);
    }
    return std::nullopt;
}

std::vector<uint8_t> textInputToCp437(std::string_view utf8) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = uint8_t(utf8[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0) { // a stray continuation byte or an invalid lead byte
            ++i;
            continue;
        }
        if (i + size_t(extra) >= utf8.size()) break; // cut short
        char32_t c = extra == 0 ? b : char32_t(b & (0x3F >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto cont = uint8_t(utf8[i + size_t(k)]);
            if ((cont & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (cont & 0x3F);
        }
        i += size_t(extra) + 1;
        if (!ok) continue;
        if (auto code = unicodeToCp437(c)) out.push_back(*code);
    }
    return out;
}

std::vector<KeyAction> KeyboardReader::onEvent(const SDL_Event& e) {
    std::vector<KeyAction> out;
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
        mod_ = e.key.keysym.mod;
        if (e.type == SDL_KEYDOWN) {
            const KeyAction a = translateKeyDown(e.key.keysym.sym, e.key.keysym.mod);
            if (a.kind != KeyAction::Kind::none) out.push_back(a);
        }
    } else if (e.type == SDL_TEXTINPUT && !altHeld(mod_)) {
        for (uint8_t c : textInputToCp437(e.text.text)) {
            KeyAction a;
            a.kind = KeyAction::Kind::key;
            a.key = KeyEvent{c, 0};
            out.push_back(a);
        }
    }
    return out;
}

} // namespace qx
