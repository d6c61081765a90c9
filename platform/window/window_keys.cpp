#include "platform/window/window_keys.h"

#include "platform/render/font.h"

namespace qx {

namespace {

KeyAction key(uint8_t code, uint8_t scan = 0) {
    KeyAction a;
    a.kind = KeyAction::Kind::key;
    a.key = KeyEvent{code, scan};
    return a;
}
KeyAction extended(uint8_t scan) { return key(0, scan); }

} // namespace

KeyAction translateKeyDown(SDL_Keycode sym, uint16_t mod) {
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool alt = (mod & KMOD_ALT) != 0;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    if (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) {
        KeyAction a;
        a.kind = KeyAction::Kind::toggleFullscreen;
        return a;
    }
    if ((ctrl && (sym == SDLK_PAUSE || sym == SDLK_c)) || sym == SDLK_CANCEL) {
        KeyAction a;
        a.kind = KeyAction::Kind::breakKey;
        return a;
    }
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return key(13);
    case SDLK_ESCAPE: return key(27);
    case SDLK_BACKSPACE: return key(8);
    case SDLK_TAB: return shift ? extended(0x0F) : key(9);
    case SDLK_F1: return extended(0x3B);
    case SDLK_F2: return extended(0x3C);
    case SDLK_F3: return extended(0x3D);
    case SDLK_F4: return extended(0x3E);
    case SDLK_F5: return extended(0x3F);
    case SDLK_F6: return extended(0x40);
    case SDLK_F7: return extended(0x41);
    case SDLK_F8: return extended(0x42);
    case SDLK_F9: return extended(0x43);
    case SDLK_F10: return extended(0x44);
    case SDLK_F11: return extended(0x85);
    case SDLK_F12: return extended(0x86);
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

} // namespace qx
