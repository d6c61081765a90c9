// SPDX-License-Identifier: MIT
// Keys of the browser backend: KeyboardEvent.key and modifiers to what DOS saw, and which
// events the page keeps from the browser.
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
    BrowserModifiers mods;
    uint8_t code;
    uint8_t scan;
};

TEST(WebKeys, KeysTheShowReadsAreDeliveredAndKeptFromTheBrowser) {
    const KeyCase cases[] = {
        {"}", none, '}', 0},         {"}", altGr, '}', 0},
        {" ", none, ' ', 0},         {"A", shift, 'A', 0},
        {"\xc3\xa9", none, 0x82, 0}, // é in code page 437
        {"Enter", none, 13, 0},      {"Escape", none, 27, 0},
        {"Backspace", none, 8, 0},   {"Tab", none, 9, 0},
        {"Tab", shift, 0, 0x0F},     {"F1", none, 0, 0x3B},
        {"F3", none, 0, 0x3D},       {"F10", none, 0, 0x44},
        {"ArrowUp", none, 0, 0x48},  {"ArrowRight", none, 0, 0x4D},
        {"PageDown", none, 0, 0x51}, {"Delete", none, 0, 0x53},
        {"a", ctrl, 1, 0},           {"Z", ctrlShift, 26, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.key);
        const BrowserKeyAction a = qx::translateBrowserKey(c.key, c.mods);
        EXPECT_EQ(a.kind, Kind::key);
        EXPECT_EQ(a.key.code, c.code);
        EXPECT_EQ(a.key.scan, c.scan);
        EXPECT_TRUE(a.preventDefault);
    }
}

TEST(WebKeys, BreakAndFullscreen) {
    EXPECT_EQ(qx::translateBrowserKey("c", ctrl).kind, Kind::breakKey);
    EXPECT_EQ(qx::translateBrowserKey("C", ctrlShift).kind, Kind::breakKey);
    EXPECT_EQ(qx::translateBrowserKey("Pause", ctrl).kind, Kind::breakKey);
    EXPECT_EQ(qx::translateBrowserKey("Cancel", ctrl).kind, Kind::breakKey);
    const BrowserKeyAction full = qx::translateBrowserKey("Enter", alt);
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
        {"f", alt},
        {"1", ctrl},
    };
    for (const auto& [key, mods] : cases) {
        SCOPED_TRACE(key);
        const BrowserKeyAction a = qx::translateBrowserKey(key, mods);
        EXPECT_EQ(a.kind, Kind::none);
        EXPECT_FALSE(a.preventDefault);
    }
}

} // namespace
