// SPDX-License-Identifier: MIT
#include "platform/web/web_keys.h"

#include "machine/bios_keys.h"
#include "platform/render/cp437.h"

#include <array>
#include <utility>

namespace qx {

namespace {

BrowserKeyAction key(uint8_t code, uint8_t scan = 0) {
    BrowserKeyAction a;
    a.kind = BrowserKeyAction::Kind::key;
    a.key = KeyEvent{code, scan};
    a.preventDefault = true;
    return a;
}
// One of the page's own actions (fullscreen, the break key), kept from the browser.
BrowserKeyAction action(BrowserKeyAction::Kind kind) {
    BrowserKeyAction a;
    a.kind = kind;
    a.preventDefault = true;
    return a;
}
BrowserKeyAction passToBrowser() { return BrowserKeyAction{}; }

using K = BiosKey;

// The keys that have a name of their own in KeyboardEvent.key.
std::optional<BiosKey> keyOfName(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, BiosKey>, 26> named{{
        {"Enter", K::enter},
        {"Escape", K::escape},
        {"Backspace", K::backspace},
        {"Tab", K::tab},
        {"F1", K::f1},
        {"F2", K::f2},
        {"F3", K::f3},
        {"F4", K::f4},
        {"F5", K::f5},
        {"F6", K::f6},
        {"F7", K::f7},
        {"F8", K::f8},
        {"F9", K::f9},
        {"F10", K::f10},
        {"F11", K::f11},
        {"F12", K::f12},
        {"ArrowUp", K::up},
        {"ArrowDown", K::down},
        {"ArrowLeft", K::left},
        {"ArrowRight", K::right},
        {"Home", K::home},
        {"End", K::end},
        {"PageUp", K::pageUp},
        {"PageDown", K::pageDown},
        {"Insert", K::insert},
        {"Delete", K::del},
    }};
    for (const auto& [n, k] : named) {
        if (n == name) return k;
    }
    return std::nullopt;
}

// The physical key of KeyboardEvent.code: where the key sits, whatever the layout prints
// on it.
std::optional<BiosKey> keyOfCode(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return BiosKey(int(K::a) + code[3] - 'A');
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '1' && code[5] <= '9')
        return BiosKey(int(K::digit1) + code[5] - '1');
    static constexpr std::array<std::pair<std::string_view, BiosKey>, 18> keys{{
        {"Digit0", K::digit0},
        {"Minus", K::minus},
        {"Equal", K::equals},
        {"BracketLeft", K::leftBracket},
        {"BracketRight", K::rightBracket},
        {"Backslash", K::backslash},
        {"Semicolon", K::semicolon},
        {"Quote", K::apostrophe},
        {"Backquote", K::grave},
        {"Comma", K::comma},
        {"Period", K::period},
        {"Slash", K::slash},
        {"Space", K::space},
        {"NumpadDivide", K::padSlash},
        {"NumpadMultiply", K::padStar},
        {"NumpadSubtract", K::padMinus},
        {"NumpadAdd", K::padPlus},
        {"NumpadEnter", K::padEnter},
    }};
    for (const auto& [n, k] : keys) {
        if (n == code) return k;
    }
    return keyOfName(code); // Enter, Escape, F1, ArrowUp... are their own codes
}

// The key of an ASCII character as typed.
std::optional<BiosKey> keyTyping(std::optional<char32_t> c) {
    if (!c || *c >= 0x80) return std::nullopt;
    if (auto typed = biosKeyTyping(uint8_t(*c))) return typed->key;
    return std::nullopt;
}

// The browser's own shortcuts for reloading, closing, leaving and inspecting the page, and
// its fullscreen key: the page never keeps them, and the show does not see them.
bool browserShortcut(std::string_view name, char32_t c, BrowserModifiers m) {
    if (m.meta) return true; // Cmd+R, Cmd+W, Cmd+Q and the rest
    if (name == "F5" || name == "F11" || name == "F12" || name == "BrowserBack" ||
        name == "BrowserForward" || name == "BrowserRefresh") {
        return true;
    }
    if (m.alt && (name == "F4" || name == "ArrowLeft" || name == "ArrowRight" || name == "Home"))
        return true;
    if (m.ctrl && (name == "F4" || name == "Tab" || name == "PageUp" || name == "PageDown"))
        return true;
    if (m.ctrl && !m.alt) {
        const char32_t lower = (c >= 'A' && c <= 'Z') ? c + 32 : c;
        if (lower == 'r' || lower == 'w' || lower == 'q' || lower == 't' || lower == 'n')
            return true;
        if (lower == '-' || lower == '=' || lower == '+' || lower == '0') return true; // zoom
        if (m.shift && (lower == 'i' || lower == 'j')) return true;
    }
    return false;
}

} // namespace

BrowserKeyAction translateBrowserKey(std::string_view name, std::string_view code,
                                     BrowserModifiers m) {
    const std::u32string chars = decodeUtf8(name);
    const std::optional<char32_t> c =
        chars.size() == 1 ? std::optional<char32_t>(chars[0]) : std::nullopt;
    if (browserShortcut(name, c.value_or(0), m)) return passToBrowser();
    if (m.alt && name == "Enter") return action(BrowserKeyAction::Kind::toggleFullscreen);
    if ((m.ctrl && (name == "Pause" || name == "c" || name == "C")) || name == "Cancel")
        return action(BrowserKeyAction::Kind::breakKey);
    // AltGr reports Ctrl and Alt together on some systems and gives the character itself.
    const bool altGr = m.ctrl && m.alt;
    const BiosShift shift = altGr ? BiosShift::plain : biosShift(m.shift, m.ctrl, m.alt);
    std::optional<BiosKey> k;
    if (shift == BiosShift::plain || shift == BiosShift::shift) {
        // A character as the layout types it ("}" is "}" on every keyboard).
        if (c) {
            if (auto cp = unicodeToCp437(*c)) return key(*cp, 0);
            return passToBrowser();
        }
        k = keyOfName(name);
    } else if (shift == BiosShift::ctrl) {
        // Ctrl with the key the layout marks with that letter or sign (the keypad's signs
        // are the keypad's).
        if (code.substr(0, 6) == "Numpad") k = keyOfCode(code);
        if (!k) k = keyTyping(c);
        if (!k) k = keyOfName(name);
        if (!k) k = keyOfCode(code);
    } else {
        // Alt gives the scan code of the key where it sits.
        k = keyOfCode(code);
        if (!k) k = keyOfName(name);
        if (!k) k = keyTyping(c);
    }
    if (!k) return passToBrowser(); // Shift, Dead, Process, Unidentified, media keys...
    if (auto e = biosKeyEvent(*k, shift)) return key(e->code, e->scan);
    return passToBrowser(); // no code on the PC: the browser may have a use for it
}

} // namespace qx
