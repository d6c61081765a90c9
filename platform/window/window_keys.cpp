// SPDX-License-Identifier: MIT
#include "platform/window/window_keys.h"

#include "platform/render/cp437.h"
#include "platform/window/window_controls.h"

namespace qx {

namespace {

// Turns SDL's keyboard events into actions: key codes for the show, the break key, or the window's
// own commands. KeyboardReader::onEvent sends key downs through translateKeyDown, which asks the
// window's table first, then the break combinations, then the key table by way of biosKeyFromSdl.
// A printable key pressed alone or with Shift is held back there and comes as text input instead,
// so both paths must agree on which modifiers count. The reader remembers the latest modifiers
// because a text event carries none.
KeyAction key(uint8_t code, uint8_t scan = 0) {
    KeyAction a;
    a.kind = KeyAction::Kind::key;
    a.key = KeyEvent{code, scan};
    return a;
}
KeyAction action(KeyAction::Kind kind) {
    KeyAction a;
    a.kind = kind;
    return a;
}

// The key of the PC keyboard at an SDL key symbol (the symbol the layout puts there, so
// Ctrl+A and Alt+A are the keys marked A).
std::optional<BiosKey> biosKeyOfSdl(SDL_Keycode sym) {
    using K = BiosKey;
    // The three ranges need a to z, digit1 to digit9 and f1 to f12 to be consecutive in BiosKey:
    // SDLK_c is SDLK_a + 2 and so gives K::a + 2. Zero stands in the switch, as SDLK_0 comes
    // before SDLK_1.
    if (sym >= SDLK_a && sym <= SDLK_z) return BiosKey(int(K::a) + int(sym - SDLK_a));
    if (sym >= SDLK_1 && sym <= SDLK_9) return BiosKey(int(K::digit1) + int(sym - SDLK_1));
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return BiosKey(int(K::f1) + int(sym - SDLK_F1));
    switch (sym) {
    case SDLK_0: return K::digit0;
    case SDLK_MINUS: return K::minus;
    case SDLK_EQUALS: return K::equals;
    case SDLK_LEFTBRACKET: return K::leftBracket;
    case SDLK_RIGHTBRACKET: return K::rightBracket;
    case SDLK_BACKSLASH: return K::backslash;
    case SDLK_SEMICOLON: return K::semicolon;
    case SDLK_QUOTE: return K::apostrophe;
    case SDLK_BACKQUOTE: return K::grave;
    case SDLK_COMMA: return K::comma;
    case SDLK_PERIOD: return K::period;
    case SDLK_SLASH: return K::slash;
    case SDLK_SPACE: return K::space;
    case SDLK_RETURN: return K::enter;
    case SDLK_ESCAPE: return K::escape;
    case SDLK_BACKSPACE: return K::backspace;
    case SDLK_TAB: return K::tab;
    case SDLK_UP: return K::up;
    case SDLK_DOWN: return K::down;
    case SDLK_LEFT: return K::left;
    case SDLK_RIGHT: return K::right;
    case SDLK_HOME: return K::home;
    case SDLK_END: return K::end;
    case SDLK_PAGEUP: return K::pageUp;
    case SDLK_PAGEDOWN: return K::pageDown;
    case SDLK_INSERT: return K::insert;
    case SDLK_DELETE: return K::del;
    case SDLK_KP_DIVIDE: return K::padSlash;
    case SDLK_KP_MULTIPLY: return K::padStar;
    case SDLK_KP_MINUS: return K::padMinus;
    case SDLK_KP_PLUS: return K::padPlus;
    case SDLK_KP_ENTER: return K::padEnter;
    default: return std::nullopt;
    }
}

} // namespace

bool altHeld(uint16_t mod) {
    // Left Alt decides first, so left Alt held together with AltGr still counts as Alt.
    if ((mod & KMOD_LALT) != 0) return true;
    return (mod & KMOD_RALT) != 0 && (mod & KMOD_MODE) == 0;
}

KeyAction translateKeyDown(SDL_Keycode sym, uint16_t mod) {
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool alt = altHeld(mod);
    const bool shift = (mod & KMOD_SHIFT) != 0;
    // The window's own keys, in combinations the show never reads.
    if (const WindowControl* control = windowControlFor(sym, mod)) return action(control->action);
    // Tested before the key table, or Ctrl+C would go on to be looked up as an ordinary Ctrl key.
    // SDLK_CANCEL needs no Ctrl.
    if ((ctrl && (sym == SDLK_PAUSE || sym == SDLK_c)) || sym == SDLK_CANCEL)
        return action(KeyAction::Kind::breakKey);

    if (auto bios = biosKeyFromSdl(sym, biosShift(shift, ctrl, alt)))
        return key(bios->code, bios->scan);
    // Kind none covers both a key with no PC counterpart and one left to text input; onEvent drops
    // it.
    return KeyAction{};
}

std::optional<KeyEvent> biosKeyFromSdl(SDL_Keycode sym, BiosShift shift) {
    const std::optional<BiosKey> k = biosKeyOfSdl(sym);
    if (!k) return std::nullopt;
    const BiosCode code = biosCode(*k, shift);
    // What a key types alone or with Shift comes as text input, as the layout types it.
    if ((shift == BiosShift::plain || shift == BiosShift::shift) && code.printable())
        return std::nullopt;
    return code.event();
}

// Mirrors the hold-back in biosKeyFromSdl: if text typed with Ctrl or Alt passed here too, one
// press could reach the show twice.
bool typesText(uint16_t mod) { return (mod & KMOD_CTRL) == 0 && !altHeld(mod); }

std::vector<KeyAction> KeyboardReader::onEvent(const SDL_Event& e) {
    std::vector<KeyAction> out;
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
        // Taken from key ups as well, so a released Ctrl or Alt does not go on blocking text.
        mod_ = e.key.keysym.mod;
        if (e.type == SDL_KEYDOWN) {
            const KeyAction a = translateKeyDown(e.key.keysym.sym, e.key.keysym.mod);
            if (a.kind != KeyAction::Kind::none) out.push_back(a);
        }
    } else if (e.type == SDL_TEXTINPUT && typesText(mod_)) {
        // One text event can hold several characters; each becomes its own key, with scan code 0.
        for (uint8_t c : utf8ToCp437(e.text.text)) out.push_back(key(c));
    }
    return out;
}

} // namespace qx
