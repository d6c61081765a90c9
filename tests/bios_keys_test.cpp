// SPDX-License-Identifier: MIT
// The PC key table against the BIOS's own codes, and every backend's way into it: each key
// of the keyboard in each shift state, as the window (SDL key symbols), the terminal (the
// bytes and xterm sequences it sends), the page (KeyboardEvent key and code) and the
// recorder (key names) receive it, must reach the show as the BIOS's code.
#include "machine/bios_keys.h"
#include "platform/terminal/key_decoder.h"
#include "platform/virtual/virtual_platform.h"
#include "platform/web/web_keys.h"
#include "platform/window/window_controls.h"
#include "platform/window/window_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace qx {
namespace {

// How a terminal sends a key: a character key (the character, the shifted one, the control
// byte and Escape before the character for Alt), a cursor key "ESC [ x" / "ESC [ 1 ; m x",
// a function key "ESC O x" / "ESC [ 1 ; m x", a key "ESC [ n ~" / "ESC [ n ; m ~", or four
// sequences of its own (null where the terminal cannot send that combination distinctly).
enum class Term { typed, cursor, ss3, tilde, own };
struct TermForm {
    Term kind;
    const char* final = nullptr; // the final letter, or the number before "~"
    const char* own[4] = {};
};
constexpr TermForm typed{Term::typed};
constexpr TermForm cursor(const char* f) { return {Term::cursor, f}; }
constexpr TermForm ss3(const char* f) { return {Term::ss3, f}; }
constexpr TermForm tilde(const char* n) { return {Term::tilde, n}; }
constexpr TermForm own(const char* plain, const char* shift, const char* ctrl, const char* alt) {
    return {Term::own, nullptr, {plain, shift, ctrl, alt}};
}

// One key: the name the recorder gives it; what INT 16h function 10h returns for it alone,
// with Shift, with Ctrl and with Alt (AH the scan code, AL the character: 00h or E0h for an
// extended key; 0000h where the BIOS gives nothing); its SDL key symbol; its
// KeyboardEvent.code and the KeyboardEvent.key of a US layout alone and with Shift.
struct Row {
    const char* name;
    uint16_t bios[4];
    SDL_Keycode sym;
    const char* code;
    const char* key;
    const char* shiftKey;
    TermForm term;
};
constexpr uint16_t no = 0x0000;

// The BIOS keyboard service's table for the US enhanced keyboard.
// clang-format off
const Row keyboard[] = {
    // name       alone   Shift   Ctrl    Alt       SDL               code              key    Shift
    {"a",         {0x1E61, 0x1E41, 0x1E01, 0x1E00}, SDLK_a,           "KeyA",           "a",   "A",   typed},
    {"b",         {0x3062, 0x3042, 0x3002, 0x3000}, SDLK_b,           "KeyB",           "b",   "B",   typed},
    {"c",         {0x2E63, 0x2E43, 0x2E03, 0x2E00}, SDLK_c,           "KeyC",           "c",   "C",   typed},
    {"d",         {0x2064, 0x2044, 0x2004, 0x2000}, SDLK_d,           "KeyD",           "d",   "D",   typed},
    {"e",         {0x1265, 0x1245, 0x1205, 0x1200}, SDLK_e,           "KeyE",           "e",   "E",   typed},
    {"f",         {0x2166, 0x2146, 0x2106, 0x2100}, SDLK_f,           "KeyF",           "f",   "F",   typed},
    {"g",         {0x2267, 0x2247, 0x2207, 0x2200}, SDLK_g,           "KeyG",           "g",   "G",   typed},
    {"h",         {0x2368, 0x2348, 0x2308, 0x2300}, SDLK_h,           "KeyH",           "h",   "H",   typed},
    {"i",         {0x1769, 0x1749, 0x1709, 0x1700}, SDLK_i,           "KeyI",           "i",   "I",   typed},
    {"j",         {0x246A, 0x244A, 0x240A, 0x2400}, SDLK_j,           "KeyJ",           "j",   "J",   typed},
    {"k",         {0x256B, 0x254B, 0x250B, 0x2500}, SDLK_k,           "KeyK",           "k",   "K",   typed},
    {"l",         {0x266C, 0x264C, 0x260C, 0x2600}, SDLK_l,           "KeyL",           "l",   "L",   typed},
    {"m",         {0x326D, 0x324D, 0x320D, 0x3200}, SDLK_m,           "KeyM",           "m",   "M",   typed},
    {"n",         {0x316E, 0x314E, 0x310E, 0x3100}, SDLK_n,           "KeyN",           "n",   "N",   typed},
    {"o",         {0x186F, 0x184F, 0x180F, 0x1800}, SDLK_o,           "KeyO",           "o",   "O",   typed},
    {"p",         {0x1970, 0x1950, 0x1910, 0x1900}, SDLK_p,           "KeyP",           "p",   "P",   typed},
    {"q",         {0x1071, 0x1051, 0x1011, 0x1000}, SDLK_q,           "KeyQ",           "q",   "Q",   typed},
    {"r",         {0x1372, 0x1352, 0x1312, 0x1300}, SDLK_r,           "KeyR",           "r",   "R",   typed},
    {"s",         {0x1F73, 0x1F53, 0x1F13, 0x1F00}, SDLK_s,           "KeyS",           "s",   "S",   typed},
    {"t",         {0x1474, 0x1454, 0x1414, 0x1400}, SDLK_t,           "KeyT",           "t",   "T",   typed},
    {"u",         {0x1675, 0x1655, 0x1615, 0x1600}, SDLK_u,           "KeyU",           "u",   "U",   typed},
    {"v",         {0x2F76, 0x2F56, 0x2F16, 0x2F00}, SDLK_v,           "KeyV",           "v",   "V",   typed},
    {"w",         {0x1177, 0x1157, 0x1117, 0x1100}, SDLK_w,           "KeyW",           "w",   "W",   typed},
    {"x",         {0x2D78, 0x2D58, 0x2D18, 0x2D00}, SDLK_x,           "KeyX",           "x",   "X",   typed},
    {"y",         {0x1579, 0x1559, 0x1519, 0x1500}, SDLK_y,           "KeyY",           "y",   "Y",   typed},
    {"z",         {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00}, SDLK_z,           "KeyZ",           "z",   "Z",   typed},
    {"1",         {0x0231, 0x0221, no,     0x7800}, SDLK_1,           "Digit1",         "1",   "!",   typed},
    {"2",         {0x0332, 0x0340, 0x0300, 0x7900}, SDLK_2,           "Digit2",         "2",   "@",   typed},
    {"3",         {0x0433, 0x0423, no,     0x7A00}, SDLK_3,           "Digit3",         "3",   "#",   typed},
    {"4",         {0x0534, 0x0524, no,     0x7B00}, SDLK_4,           "Digit4",         "4",   "$",   typed},
    {"5",         {0x0635, 0x0625, no,     0x7C00}, SDLK_5,           "Digit5",         "5",   "%",   typed},
    {"6",         {0x0736, 0x075E, 0x071E, 0x7D00}, SDLK_6,           "Digit6",         "6",   "^",   typed},
    {"7",         {0x0837, 0x0826, no,     0x7E00}, SDLK_7,           "Digit7",         "7",   "&",   typed},
    {"8",         {0x0938, 0x092A, no,     0x7F00}, SDLK_8,           "Digit8",         "8",   "*",   typed},
    {"9",         {0x0A39, 0x0A28, no,     0x8000}, SDLK_9,           "Digit9",         "9",   "(",   typed},
    {"0",         {0x0B30, 0x0B29, no,     0x8100}, SDLK_0,           "Digit0",         "0",   ")",   typed},
    {"-",         {0x0C2D, 0x0C5F, 0x0C1F, 0x8200}, SDLK_MINUS,       "Minus",          "-",   "_",   typed},
    {"=",         {0x0D3D, 0x0D2B, no,     0x8300}, SDLK_EQUALS,      "Equal",          "=",   "+",   typed},
    {"[",         {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00}, SDLK_LEFTBRACKET, "BracketLeft",    "[",   "{",   typed},
    {"]",         {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00}, SDLK_RIGHTBRACKET,"BracketRight",   "]",   "}",   typed},
    {"\\",        {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00}, SDLK_BACKSLASH,   "Backslash",      "\\",  "|",   typed},
    {";",         {0x273B, 0x273A, no,     0x2700}, SDLK_SEMICOLON,   "Semicolon",      ";",   ":",   typed},
    {"'",         {0x2827, 0x2822, no,     0x2800}, SDLK_QUOTE,       "Quote",          "'",   "\"",  typed},
    {"`",         {0x2960, 0x297E, no,     0x2900}, SDLK_BACKQUOTE,   "Backquote",      "`",   "~",   typed},
    {"comma",     {0x332C, 0x333C, no,     0x3300}, SDLK_COMMA,       "Comma",          ",",   "<",   typed},
    {".",         {0x342E, 0x343E, no,     0x3400}, SDLK_PERIOD,      "Period",         ".",   ">",   typed},
    {"/",         {0x352F, 0x353F, no,     0x3500}, SDLK_SLASH,       "Slash",          "/",   "?",   typed},
    // Ctrl+Space sends NUL, which is Ctrl+2's; Ctrl+Enter, Ctrl+Backspace and Ctrl+Tab send
    // what the key sends alone; Escape before Escape is two Escapes.
    {"space",     {0x3920, 0x3920, 0x3920, 0x3920}, SDLK_SPACE,       "Space",          " ",   " ",
                  own(" ", " ", nullptr, "\x1b ")},
    {"enter",     {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00}, SDLK_RETURN,      "Enter",          "Enter", "Enter",
                  own("\r", "\r", nullptr, "\x1b\r")},
    {"esc",       {0x011B, 0x011B, 0x011B, 0x0100}, SDLK_ESCAPE,      "Escape",         "Escape", "Escape",
                  own("\x1b", "\x1b", "\x1b", nullptr)},
    {"backspace", {0x0E08, 0x0E08, 0x0E7F, 0x0E00}, SDLK_BACKSPACE,   "Backspace",      "Backspace", "Backspace",
                  own("\x7f", "\x7f", nullptr, "\x1b\x7f")},
    {"tab",       {0x0F09, 0x0F00, 0x9400, 0xA500}, SDLK_TAB,         "Tab",            "Tab", "Tab",
                  own("\t", "\x1b[Z", nullptr, "\x1b\t")},
    {"f1",        {0x3B00, 0x5400, 0x5E00, 0x6800}, SDLK_F1,          "F1",             "F1",  "F1",  ss3("P")},
    {"f2",        {0x3C00, 0x5500, 0x5F00, 0x6900}, SDLK_F2,          "F2",             "F2",  "F2",  ss3("Q")},
    {"f3",        {0x3D00, 0x5600, 0x6000, 0x6A00}, SDLK_F3,          "F3",             "F3",  "F3",  ss3("R")},
    {"f4",        {0x3E00, 0x5700, 0x6100, 0x6B00}, SDLK_F4,          "F4",             "F4",  "F4",  ss3("S")},
    {"f5",        {0x3F00, 0x5800, 0x6200, 0x6C00}, SDLK_F5,          "F5",             "F5",  "F5",  tilde("15")},
    {"f6",        {0x4000, 0x5900, 0x6300, 0x6D00}, SDLK_F6,          "F6",             "F6",  "F6",  tilde("17")},
    {"f7",        {0x4100, 0x5A00, 0x6400, 0x6E00}, SDLK_F7,          "F7",             "F7",  "F7",  tilde("18")},
    {"f8",        {0x4200, 0x5B00, 0x6500, 0x6F00}, SDLK_F8,          "F8",             "F8",  "F8",  tilde("19")},
    {"f9",        {0x4300, 0x5C00, 0x6600, 0x7000}, SDLK_F9,          "F9",             "F9",  "F9",  tilde("20")},
    {"f10",       {0x4400, 0x5D00, 0x6700, 0x7100}, SDLK_F10,         "F10",            "F10", "F10", tilde("21")},
    {"f11",       {0x8500, 0x8700, 0x8900, 0x8B00}, SDLK_F11,         "F11",            "F11", "F11", tilde("23")},
    {"f12",       {0x8600, 0x8800, 0x8A00, 0x8C00}, SDLK_F12,         "F12",            "F12", "F12", tilde("24")},
    {"up",        {0x48E0, 0x48E0, 0x8D00, 0x9800}, SDLK_UP,          "ArrowUp",        "ArrowUp", "ArrowUp", cursor("A")},
    {"down",      {0x50E0, 0x50E0, 0x9100, 0xA000}, SDLK_DOWN,        "ArrowDown",      "ArrowDown", "ArrowDown", cursor("B")},
    {"left",      {0x4BE0, 0x4BE0, 0x7300, 0x9B00}, SDLK_LEFT,        "ArrowLeft",      "ArrowLeft", "ArrowLeft", cursor("D")},
    {"right",     {0x4DE0, 0x4DE0, 0x7400, 0x9D00}, SDLK_RIGHT,       "ArrowRight",     "ArrowRight", "ArrowRight", cursor("C")},
    {"home",      {0x47E0, 0x47E0, 0x7700, 0x9700}, SDLK_HOME,        "Home",           "Home", "Home", cursor("H")},
    {"end",       {0x4FE0, 0x4FE0, 0x7500, 0x9F00}, SDLK_END,         "End",            "End", "End",  cursor("F")},
    {"pgup",      {0x49E0, 0x49E0, 0x8400, 0x9900}, SDLK_PAGEUP,      "PageUp",         "PageUp", "PageUp", tilde("5")},
    {"pgdn",      {0x51E0, 0x51E0, 0x7600, 0xA100}, SDLK_PAGEDOWN,    "PageDown",       "PageDown", "PageDown", tilde("6")},
    {"ins",       {0x52E0, 0x52E0, 0x9200, 0xA200}, SDLK_INSERT,      "Insert",         "Insert", "Insert", tilde("2")},
    {"del",       {0x53E0, 0x53E0, 0x9300, 0xA300}, SDLK_DELETE,      "Delete",         "Delete", "Delete", tilde("3")},
    // The keypad's signs and Enter, in the terminal's application mode; with Ctrl or Alt a
    // terminal sends nothing of their own.
    {"pad/",      {0xE02F, 0xE02F, 0x9500, 0xA400}, SDLK_KP_DIVIDE,   "NumpadDivide",   "/",   "/",
                  own("\x1bOo", "\x1bOo", nullptr, nullptr)},
    {"pad*",      {0x372A, 0x372A, 0x9600, 0x3700}, SDLK_KP_MULTIPLY, "NumpadMultiply", "*",   "*",
                  own("\x1bOj", "\x1bOj", nullptr, nullptr)},
    {"pad-",      {0x4A2D, 0x4A2D, 0x8E00, 0x4A00}, SDLK_KP_MINUS,    "NumpadSubtract", "-",   "-",
                  own("\x1bOm", "\x1bOm", nullptr, nullptr)},
    {"pad+",      {0x4E2B, 0x4E2B, 0x9000, 0x4E00}, SDLK_KP_PLUS,     "NumpadAdd",      "+",   "+",
                  own("\x1bOk", "\x1bOk", nullptr, nullptr)},
    {"padenter",  {0xE00D, 0xE00D, 0xE00A, 0xA600}, SDLK_KP_ENTER,    "NumpadEnter",    "Enter", "Enter",
                  own("\x1bOM", "\x1bOM", nullptr, nullptr)},
};
// clang-format on

constexpr const char* shiftNames[4] = {"alone", "shift", "ctrl", "alt"};

// What the show receives, written for a failure message: "c:0D", "x:3B", "none", "break".
std::string hex(uint8_t v) {
    char s[3];
    std::snprintf(s, sizeof s, "%02X", v);
    return s;
}
std::string describe(std::optional<KeyEvent> e) {
    if (!e) return "none";
    return e->code != 0 ? "c:" + hex(e->code) : "x:" + hex(e->scan);
}
const std::string breakKey = "break";

// The BIOS word as the show reads it: the character, or 0 and the scan code when the
// character is 00h or E0h.
std::optional<KeyEvent> fromBios(uint16_t word) {
    if (word == no) return std::nullopt;
    const auto ch = uint8_t(word & 0xFF);
    const auto scan = uint8_t(word >> 8);
    if (ch == 0x00 || ch == 0xE0) return KeyEvent{0, scan};
    return KeyEvent{ch, 0};
}

// What the backends give a combination: the BIOS's code, or the break key.
std::string expected(const Row& row, int s) {
    if (std::string(row.name) == "c" && s == int(BiosShift::ctrl)) return breakKey;
    return describe(fromBios(row.bios[s]));
}

bool singleCharacter(const char* key) { return key[0] != 0 && key[1] == 0; }

TEST(BiosKeys, TableHoldsTheBiosCodesOfEveryKey) {
    ASSERT_EQ(biosKeyTable().size(), std::size(keyboard));
    for (const Row& row : keyboard) {
        SCOPED_TRACE(row.name);
        const std::optional<BiosKey> k = biosKeyNamed(row.name);
        ASSERT_TRUE(k.has_value());
        EXPECT_EQ(biosKeyRow(*k).name, row.name);
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(describe(biosKeyEvent(*k, BiosShift(s))), describe(fromBios(row.bios[s])))
                << shiftNames[s];
        }
    }
}

// The window: the key down, and the text input a US layout sends with it (for Ctrl and Alt
// too, which the window must not type).  The keys of the window's controls table (Alt+Enter,
// Ctrl+F5, Ctrl+F6, Ctrl+F11/F12...) are the window's own.
constexpr uint16_t windowMods[4] = {KMOD_NONE, KMOD_LSHIFT, KMOD_LCTRL, KMOD_LALT};

std::string throughWindow(const Row& row, int s) {
    const uint16_t* mods = windowMods;
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.keysym.sym = row.sym;
    down.key.keysym.mod = mods[s];
    KeyboardReader reader;
    std::vector<KeyAction> actions = reader.onEvent(down);
    const char* text = s == int(BiosShift::shift) ? row.shiftKey : row.key;
    if (singleCharacter(text)) {
        SDL_Event input{};
        input.type = SDL_TEXTINPUT;
        std::snprintf(input.text.text, sizeof input.text.text, "%s", text);
        for (const KeyAction& a : reader.onEvent(input)) actions.push_back(a);
    }
    if (actions.empty()) return "none";
    if (actions.size() > 1) return "two actions";
    if (actions[0].kind == KeyAction::Kind::breakKey) return breakKey;
    if (actions[0].kind != KeyAction::Kind::key) return "the window's own";
    return describe(actions[0].key);
}

TEST(BiosKeys, WindowGivesTheTableCode) {
    int owned = 0;
    for (const Row& row : keyboard) {
        for (int s = 0; s < 4; ++s) {
            const bool own = windowControlFor(row.sym, windowMods[s]) != nullptr;
            owned += own ? 1 : 0;
            EXPECT_EQ(throughWindow(row, s), own ? "the window's own" : expected(row, s))
                << row.name << " " << shiftNames[s];
        }
    }
    EXPECT_EQ(owned, 6) << "Alt+Enter, Alt+keypad Enter, Ctrl+F5, Ctrl+F6, Ctrl+F11, Ctrl+F12";
}

// The terminal: the bytes, decoded at once, then the Escape timeout passed.
std::optional<std::string> terminalBytes(const Row& row, int s) {
    constexpr const char* parameter[4] = {"", "2", "5", "3"}; // 1 + Shift 1, Alt 2, Ctrl 4
    const std::string final = row.term.final != nullptr ? row.term.final : "";
    switch (row.term.kind) {
    case Term::typed: {
        if (s == 0) return std::string(row.key);
        if (s == 1) return std::string(row.shiftKey);
        if (s == 3) { // Escape and the key; "ESC [" begins a sequence instead
            if (row.key[0] == '[') return std::nullopt;
            return "\x1b" + std::string(row.key);
        }
        // Ctrl: the control code, NUL for Ctrl+2; other Ctrl combinations send the
        // character itself, or nothing.
        const std::optional<KeyEvent> e = fromBios(row.bios[s]);
        if (!e) return std::nullopt;
        return std::string(1, char(e->code));
    }
    case Term::cursor:
    case Term::ss3:
        if (s == 0) return std::string(row.term.kind == Term::ss3 ? "\x1bO" : "\x1b[") + final;
        return "\x1b[1;" + std::string(parameter[s]) + final;
    case Term::tilde:
        if (s == 0) return "\x1b[" + final + "~";
        return "\x1b[" + final + ";" + parameter[s] + "~";
    case Term::own:
        if (row.term.own[s] == nullptr) return std::nullopt;
        return std::string(row.term.own[s]);
    }
    return std::nullopt;
}

std::string throughTerminal(const std::string& bytes) {
    KeyDecoder decoder;
    std::vector<DecodedKey> out;
    decoder.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, out);
    decoder.expire(KeyDecoder::escapeTimeoutUs, out);
    if (out.size() != 1) return std::to_string(out.size()) + " keys";
    if (out[0].breakKey) return breakKey;
    return describe(out[0].key);
}

TEST(BiosKeys, TerminalGivesTheTableCode) {
    int tried = 0;
    for (const Row& row : keyboard) {
        for (int s = 0; s < 4; ++s) {
            const std::optional<std::string> bytes = terminalBytes(row, s);
            if (!bytes) continue; // the terminal cannot send it
            ++tried;
            EXPECT_EQ(throughTerminal(*bytes), expected(row, s))
                << row.name << " " << shiftNames[s];
        }
    }
    EXPECT_GT(tried, 250);
    // NUL: Ctrl+2, whose code the BIOS also gives Ctrl+Space none of.
    EXPECT_EQ(throughTerminal(std::string(1, '\0')), "x:03");
    // Terminals that send ^H for Backspace: Ctrl+H, the same code.
    EXPECT_EQ(throughTerminal("\x08"), "c:08");
    // Shift+Tab with another modifier, and Ctrl+Alt: Alt is read first.
    EXPECT_EQ(throughTerminal("\x1b[1;7A"), "x:98");
}

// The page: KeyboardEvent key and code (a US layout: Ctrl and Alt leave the key as typed
// alone).  The browser keeps its own shortcuts; Alt+Enter is the page's fullscreen.
std::string throughPage(const Row& row, int s) {
    BrowserModifiers m;
    m.shift = s == int(BiosShift::shift);
    m.ctrl = s == int(BiosShift::ctrl);
    m.alt = s == int(BiosShift::alt);
    const BrowserKeyAction a = translateBrowserKey(m.shift ? row.shiftKey : row.key, row.code, m);
    switch (a.kind) {
    case BrowserKeyAction::Kind::none: return a.preventDefault ? "kept, no key" : "browser's";
    case BrowserKeyAction::Kind::breakKey: return breakKey;
    case BrowserKeyAction::Kind::toggleFullscreen: return "fullscreen";
    case BrowserKeyAction::Kind::key: return a.preventDefault ? describe(a.key) : "not kept";
    }
    return "?";
}

TEST(BiosKeys, PageGivesTheTableCode) {
    const std::vector<std::pair<std::string, int>> browsers = {
        {"f5", 0},    {"f5", 1},   {"f5", 2},   {"f5", 3},   {"f11", 0}, {"f11", 1},
        {"f11", 2},   {"f11", 3},  {"f12", 0},  {"f12", 1},  {"f12", 2}, {"f12", 3},
        {"r", 2},     {"w", 2},    {"q", 2},    {"t", 2},    {"n", 2},   {"-", 2},
        {"tab", 2},   {"pgup", 2}, {"pgdn", 2}, {"f4", 2},   {"f4", 3},  {"left", 3},
        {"right", 3}, {"home", 3}, {"pad-", 2}, {"pad+", 2}, // zoom out, zoom in
    };
    for (const Row& row : keyboard) {
        for (int s = 0; s < 4; ++s) {
            const std::pair<std::string, int> combination{row.name, s};
            std::string want = expected(row, s);
            if (std::find(browsers.begin(), browsers.end(), combination) != browsers.end() ||
                want == "none")
                want = "browser's";
            if (s == 3 && (combination.first == "enter" || combination.first == "padenter"))
                want = "fullscreen";
            EXPECT_EQ(throughPage(row, s), want) << row.name << " " << shiftNames[s];
        }
    }
}

// The recorder: the name, with a modifier before it; and each printable character alone.
std::string throughRecorder(const std::string& name) {
    const std::optional<ScriptedKey> k = parseKeyName(name);
    if (!k) return "none";
    if (k->isBreak) return breakKey;
    return describe(k->key);
}

TEST(BiosKeys, RecorderNamesGiveTheTableCode) {
    constexpr const char* prefixes[4] = {"", "shift+", "ctrl+", "alt+"};
    for (const Row& row : keyboard) {
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(throughRecorder(prefixes[s] + std::string(row.name)), expected(row, s))
                << prefixes[s] << row.name;
        }
        for (int s = 0; s < 2; ++s) {
            const char* c = s == 0 ? row.key : row.shiftKey;
            if (!singleCharacter(c) || c[0] == ',' || c[0] == ' ') continue;
            EXPECT_EQ(throughRecorder(c), expected(row, s)) << c;
        }
    }
    EXPECT_EQ(throughRecorder("break"), breakKey);
    EXPECT_EQ(throughRecorder("alt+ctrl+left"), "x:9B"); // Alt is read first
    EXPECT_EQ(throughRecorder("ctrl+}"), "c:1D");        // the key that types "}"
    EXPECT_EQ(throughRecorder("+"), "c:2B");
    for (const char* bad : {",", " ", "meta+a", "ctrl+", "shift+comma+", "F1", "a+b", "\x80"})
        EXPECT_EQ(throughRecorder(bad), "none") << bad;
}

} // namespace
} // namespace qx
