// SPDX-License-Identifier: MIT
// Keys of the browser backend: which events the page keeps from the browser, the break
// key, fullscreen, layouts and AltGr.  Every key's code is the key table's, tested with
// the other backends in bios_keys_test.
#include "platform/web/web_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qx::BrowserKeyAction;
using qx::BrowserModifiers;
using Kind = BrowserKeyAction::Kind;

constexpr BrowserModifiers none{};
constexpr BrowserModifiers ctrl{true, false, false, false};
constexpr BrowserModifiers shift{false, false, true, false};
constexpr BrowserModifiers ctrlShift{true, false, true, false};
constexpr BrowserModifiers alt{false, true, false, false};
constexpr BrowserModifiers altGr{true, true, false, false};
constexpr BrowserModifiers meta{false, false, false, true};

struct KeyCase {
    const char* key;
    const char* code;
    BrowserModifiers mods;
    uint8_t character;
    uint8_t scan;
};

TEST(WebKeys, LayoutsAndAltGr) {
    const KeyCase cases[] = {
        {"}", "Digit0", altGr, '}', 0},        // AltGr+0 on a German keyboard
        {"\xc3\xa9", "Digit2", none, 0x82, 0}, // é on a French one, in code page 437
        {"q", "KeyA", alt, 0, 0x1E},           // Alt: the key where A sits on the PC
        {"\xd1\x84", "KeyA", alt, 0, 0x1E},    // ...whatever the layout types there
        {"a", "KeyQ", ctrl, 1, 0},             // Ctrl: the key the layout marks A
        {"\xd1\x84", "KeyA", ctrl, 1, 0},      // ...or, for a letter outside ASCII, its place
        {"ArrowUp", "Numpad8", none, 0, 0x48}, // the keypad without Num Lock
        {"ArrowUp", "", shift, 0, 0x48},       // an event without a code
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.key);
        const BrowserKeyAction a = qx::translateBrowserKey(c.key, c.code, c.mods);
        EXPECT_EQ(a.kind, Kind::key);
        EXPECT_EQ(a.key.code, c.character);
        EXPECT_EQ(a.key.scan, c.scan);
        EXPECT_TRUE(a.preventDefault);
    }
}

TEST(WebKeys, BreakAndFullscreen) {
    EXPECT_EQ(qx::translateBrowserKey("C", "KeyC", ctrlShift).kind, Kind::breakKey);
    EXPECT_EQ(qx::translateBrowserKey("Pause", "Pause", ctrl).kind, Kind::breakKey);
    EXPECT_EQ(qx::translateBrowserKey("Cancel", "Pause", ctrl).kind, Kind::breakKey);
    const BrowserKeyAction full = qx::translateBrowserKey("Enter", "NumpadEnter", alt);
    EXPECT_EQ(full.kind, Kind::toggleFullscreen);
    EXPECT_TRUE(full.preventDefault);
}

TEST(WebKeys, BrowserShortcutsAndKeysThePcHadNotPassThrough) {
    const std::pair<const char*, BrowserModifiers> cases[] = {
        {"F5", none},
        {"r", ctrl},
        {"R", ctrlShift},
        {"w", ctrl},
        {"q", ctrl},
        {"t", ctrl},
        {"n", ctrl},
        {"r", meta},
        {"}", meta},
        {"F4", alt},
        {"Tab", ctrl},
        {"F11", none},
        {"F12", none},
        {"I", ctrlShift},
        {"ArrowLeft", alt},
        {"Shift", shift},
        {"Dead", none},
        {"Unidentified", none},
        {"\xe2\x82\xac", none}, // €
        {"ab", none},
        {"\xc3", none},
        {"1", ctrl},
        {"0", ctrl},
    };
    for (const auto& [key, mods] : cases) {
        SCOPED_TRACE(key);
        const BrowserKeyAction a = qx::translateBrowserKey(key, "", mods);
        EXPECT_EQ(a.kind, Kind::none);
        EXPECT_FALSE(a.preventDefault);
    }
}

} // namespace
