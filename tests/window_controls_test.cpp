// SPDX-License-Identifier: MIT
// The window's own keys: the table's labels name the keys that do it, no key does two
// things, and the title lists them as the window shows it.
#include "platform/window/window_controls.h"

#include <gtest/gtest.h>

#include <string>

namespace qx {
namespace {

// A label read back as a key symbol and SDL modifiers ("Ctrl+Alt+M"); Enter is SDL's Return.
struct Pressed {
    SDL_Keycode sym = SDLK_UNKNOWN;
    uint16_t mod = KMOD_NONE;
};
// Splits at each plus sign: the parts before the last are modifiers, the last part is the key. A
// plain "Pause" never enters the loop and keeps KMOD_NONE.
Pressed readLabel(const std::string& label) {
    Pressed p;
    size_t begin = 0;
    for (size_t plus; (plus = label.find('+', begin)) != std::string::npos; begin = plus + 1) {
        const std::string mod = label.substr(begin, plus - begin);
        // An unknown modifier word sets all 16 bits, which no later part can clear, so the
        // caller's check against 0xFFFF catches it.
        p.mod |= mod == "Ctrl"    ? KMOD_LCTRL
                 : mod == "Alt"   ? KMOD_LALT
                 : mod == "Shift" ? KMOD_LSHIFT
                                  : 0xFFFF;
    }
    const std::string key = label.substr(begin);
    p.sym = SDL_GetKeyFromName(key == "Enter" ? "Return" : key.c_str());
    return p;
}

TEST(WindowControls, EachLabelIsTheKeyThatDoesIt) {
    for (const WindowControl& c : windowControls()) {
        const Pressed p = readLabel(c.label);
        ASSERT_NE(p.sym, SDLK_UNKNOWN) << c.label;
        ASSERT_NE(p.mod, 0xFFFF) << c.label;
        // Compares addresses, not contents: the lookup must hand back this very row, so
        // windowControls() has to give the same storage on each call.
        EXPECT_EQ(windowControlFor(p.sym, p.mod), &c) << c.label;
        EXPECT_EQ(int(translateKeyDown(p.sym, p.mod).kind), int(c.action)) << c.label;
        // Either Ctrl, Alt or Shift key counts.
        const uint16_t right =
            uint16_t((p.mod & KMOD_LCTRL ? KMOD_RCTRL : 0) | (p.mod & KMOD_LALT ? KMOD_RALT : 0) |
                     (p.mod & KMOD_LSHIFT ? KMOD_RSHIFT : 0));
        EXPECT_EQ(windowControlFor(p.sym, right), &c) << c.label << " with the right-hand keys";
    }
}

TEST(WindowControls, NoKeyDoesTwoThingsAndTheBreakKeyStaysTheShows) {
    const uint16_t mods[] = {KMOD_LCTRL, KMOD_LALT, KMOD_LSHIFT};
    for (const WindowControl& c : windowControls()) {
        for (const SDL_Keycode sym : {c.key, c.alsoKey}) {
            // A row without a second key holds SDLK_UNKNOWN there; left in, it would match every
            // other such row and count as a clash.
            if (sym == SDLK_UNKNOWN) continue;
            // Bits 0, 1 and 2 of held stand for Ctrl, Alt and Shift, as in need and refuse, so 3
            // is Ctrl+Alt. The SDL mask built from it only serves the failure message.
            for (int held = 0; held < 8; ++held) {
                uint16_t mod = 0;
                for (int m = 0; m < 3; ++m) {
                    if ((held & (1 << m)) != 0) mod |= mods[m];
                }
                int matches = 0;
                for (const WindowControl& other : windowControls()) {
                    const bool keyOk = sym == other.key || sym == other.alsoKey;
                    // All needed modifiers must be down and no refused one: with need 1 and refuse
                    // 6, held 1 matches, but held 3 does not, since 3 & 6 is 2.
                    const bool modsOk =
                        (held & other.need) == other.need && (held & other.refuse) == 0;
                    matches += keyOk && modsOk ? 1 : 0;
                }
                EXPECT_LE(matches, 1) << SDL_GetKeyName(sym) << " mod " << mod;
            }
        }
    }
    // Ctrl+Pause is the break key, so the lookup must return null even with Alt held, though Pause
    // and Alt+Pause have a row.
    EXPECT_EQ(windowControlFor(SDLK_PAUSE, KMOD_LCTRL), nullptr);
    EXPECT_EQ(windowControlFor(SDLK_PAUSE, KMOD_RCTRL | KMOD_LALT), nullptr);
    // AltGr is no Alt: Ctrl+AltGr+M is no window key.
    EXPECT_EQ(windowControlFor(SDLK_m, KMOD_LCTRL | KMOD_RALT | KMOD_MODE), nullptr);
}

TEST(WindowControls, ListedOncePerActionWithWords) {
    const std::vector<WindowControlGroup> groups = windowControlGroups();
    std::string listed;
    for (const WindowControlGroup& g : groups) {
        EXPECT_FALSE(g.does.empty()) << g.labels[0] << ": a row without words starts no entry";
        // Comparing addresses finds the last label, which ends its group with a semicolon.
        for (const std::string& label : g.labels)
            listed += label + (&label == &g.labels.back() ? ";" : ",");
    }
    EXPECT_EQ(listed, "Pause,Alt+Pause;Ctrl+F11;Ctrl+F12;Ctrl+Alt+M;Ctrl+F5;"
                      "Ctrl+Alt+F5,Ctrl+Shift+F5;Ctrl+F6;Alt+Enter;");
}

TEST(WindowControls, TitleSaysTheStateThenTheKeys) {
    const std::string keys = "    Pause: pause   Ctrl+F11/F12: volume   Ctrl+Alt+M: mute   "
                             "Ctrl+F5: screenshot   Ctrl+Shift+F5: record video   "
                             "Ctrl+F6: record sound   Alt+Enter: full screen";
    EXPECT_EQ(windowTitle(false, 100, false, ""), "qx-ends" + keys);
    // Recording comes first, then pause, then volume. At 100% the volume is left out, and when
    // muted the 60% gives way to (muted).
    EXPECT_EQ(windowTitle(true, 60, false, "recording video"),
              "qx-ends (recording video) (paused) (volume 60%)" + keys);
    EXPECT_EQ(windowTitle(false, 60, true, ""), "qx-ends (muted)" + keys);
}

} // namespace
} // namespace qx
