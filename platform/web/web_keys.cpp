// SPDX-License-Identifier: MIT
#include "platform/web/web_keys.h"

#include "platform/render/font.h"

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
BrowserKeyAction extended(uint8_t scan) { return key(0, scan); }
BrowserKeyAction passToBrowser() { return BrowserKeyAction{}; }

// The named keys the show can read, by their KeyboardEvent.key names.
std::optional<BrowserKeyAction> namedKey(std::string_view name, bool shift) {
    static constexpr std::array<std::pair<std::string_view, uint8_t>, 20> extendedKeys{{
        {"F1", 0x3B},        {"F2", 0x3C},         {"F3", 0x3D},      {"F4", 0x3E},
        {"F5", 0x3F},        {"F6", 0x40},         {"F7", 0x41},      {"F8", 0x42},
        {"F9", 0x43},        {"F10", 0x44},        {"ArrowUp", 0x48}, {"ArrowDown", 0x50},
        {"ArrowLeft", 0x4B}, {"ArrowRight", 0x4D}, {"Home", 0x47},    {"End", 0x4F},
        {"PageUp", 0x49},    {"PageDown", 0x51},   {"Insert", 0x52},  {"Delete", 0x53},
    }};
    if (name == "Enter") return key(13);
    if (name == "Escape") return key(27);
    if (name == "Backspace") return key(8);
    if (name == "Tab") return shift ? extended(0x0F) : key(9);
    for (const auto& [n, scan] : extendedKeys) {
        if (n == name) return extended(scan);
    }
    return std::nullopt;
}

// The first code point of a UTF-8 string, and whether it is the only one.
std::optional<char32_t> singleCodePoint(std::string_view utf8) {
    if (utf8.empty()) return std::nullopt;
    const auto b = uint8_t(utf8[0]);
    const int extra = b < 0x80         ? 0
                      : (b >> 5) == 6  ? 1
                      : (b >> 4) == 14 ? 2
                      : (b >> 3) == 30 ? 3
                                       : -1;
    if (extra < 0 || utf8.size() != size_t(extra) + 1) return std::nullopt;
    char32_t c = extra == 0 ? b : char32_t(b & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) {
        const auto cont = uint8_t(utf8[size_t(k)]);
        if ((cont & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (cont & 0x3F);
    }
    return c;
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
    if (m.ctrl) {
        const char32_t lower = (c >= 'A' && c <= 'Z') ? c + 32 : c;
        if (lower == 'r' || lower == 'w' || lower == 'q' || lower == 't' || lower == 'n')
            return true;
        if (m.shift && (lower == 'i' || lower == 'j')) return true;
    }
    return false;
}

} // namespace

std::optional<uint8_t> browserCharToCp437(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return uint8_t(c);
    for (int i = 0x80; i < 0xFF; ++i) {
        if (cp437ToUnicode[i] == c) return uint8_t(i);
    }
    return std::nullopt;
}

BrowserKeyAction translateBrowserKey(std::string_view name, BrowserModifiers m) {
    const std::optional<char32_t> c = singleCodePoint(name);
    if (browserShortcut(name, c.value_or(0), m)) return passToBrowser();
    if (m.alt && name == "Enter") {
        BrowserKeyAction a;
        a.kind = BrowserKeyAction::Kind::toggleFullscreen;
        a.preventDefault = true;
        return a;
    }
    if ((m.ctrl && (name == "Pause" || name == "c" || name == "C")) || name == "Cancel") {
        BrowserKeyAction a;
        a.kind = BrowserKeyAction::Kind::breakKey;
        a.preventDefault = true;
        return a;
    }
    if (auto named = namedKey(name, m.shift)) return *named;
    if (!c) return passToBrowser(); // Shift, Dead, Process, Unidentified, media keys...
    if (m.ctrl && !m.alt) {
        const char32_t lower = (*c >= 'A' && *c <= 'Z') ? *c + 32 : *c;
        if (lower >= 'a' && lower <= 'z') return key(uint8_t(lower - 'a' + 1));
        return passToBrowser(); // Ctrl with a digit or a sign: the browser's zoom and such
    }
    // AltGr reports Ctrl and Alt together on some systems and gives the character itself.
    if (m.alt && !m.ctrl) return passToBrowser(); // the browser's menu keys
    if (auto code = browserCharToCp437(*c)) return key(*code);
    return passToBrowser();
}

} // namespace qx
