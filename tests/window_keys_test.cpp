// Keys as DOS saw them.
#include "platform/window/window_keys.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(WindowKeys, KeyDownTable) {
    using K = KeyAction::Kind;
    struct Case {
        SDL_Keycode sym;
        uint16_t mod;
        K kind;
        uint8_t code, scan;
    };
    const Case cases[] = {
        {SDLK_RETURN, KMOD_NONE, K::key, 13, 0},
        {SDLK_KP_ENTER, KMOD_NONE, K::key, 13, 0},
        {SDLK_ESCAPE, KMOD_NONE, K::key, 27, 0},
        {SDLK_BACKSPACE, KMOD_NONE, K::key, 8, 0},
        {SDLK_TAB, KMOD_NONE, K::key, 9, 0},
        {SDLK_F1, KMOD_NONE, K::key, 0, 0x3B},
        {SDLK_F10, KMOD_NONE, K::key, 0, 0x44},
        {SDLK_F12, KMOD_NONE, K::key, 0, 0x86},
        {SDLK_UP, KMOD_NONE, K::key, 0, 0x48},
        {SDLK_LEFT, KMOD_NONE, K::key, 0, 0x4B},
        {SDLK_PAGEDOWN, KMOD_NONE, K::key, 0, 0x51},
        {SDLK_DELETE, KMOD_NONE, K::key, 0, 0x53},
        {SDLK_a, KMOD_LCTRL, K::key, 1, 0},
        {SDLK_z, KMOD_RCTRL, K::key, 26, 0},
        {SDLK_c, KMOD_LCTRL, K::breakKey, 0, 0},
        {SDLK_PAUSE, KMOD_LCTRL, K::breakKey, 0, 0},
        {SDLK_RETURN, KMOD_LALT, K::toggleFullscreen, 0, 0},
        {SDLK_a, KMOD_NONE, K::none, 0, 0},             // characters come as text input
        {SDLK_RIGHTBRACKET, KMOD_SHIFT, K::none, 0, 0}, // "}" too, on any layout
        {SDLK_PAUSE, KMOD_NONE, K::none, 0, 0},
    };
    for (const Case& c : cases) {
        const KeyAction a = translateKeyDown(c.sym, c.mod);
        EXPECT_EQ(int(a.kind), int(c.kind)) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
        if (c.kind == K::key) {
            EXPECT_EQ(a.key.code, c.code) << SDL_GetKeyName(c.sym);
            EXPECT_EQ(a.key.scan, c.scan) << SDL_GetKeyName(c.sym);
        }
    }
}

TEST(WindowKeys, TextInputBecomesCodePage437) {
    EXPECT_EQ(textInputToCp437("}"), std::vector<uint8_t>{'}'});
    EXPECT_EQ(textInputToCp437("a Z"), (std::vector<uint8_t>{'a', ' ', 'Z'}));
    EXPECT_EQ(textInputToCp437("\xC3\xA9"), std::vector<uint8_t>{0x82});     // é
    EXPECT_EQ(textInputToCp437("\xE2\x96\x88"), std::vector<uint8_t>{0xDB}); // full block
    EXPECT_EQ(textInputToCp437("\xE2\x82\xAC"), std::vector<uint8_t>{}); // the euro: not on a PC
    EXPECT_EQ(textInputToCp437("x\xF0\x9F\x98\x80y"),
              (std::vector<uint8_t>{'x', 'y'}));                         // emoji dropped
    EXPECT_EQ(textInputToCp437("\x80q\xC3"), std::vector<uint8_t>{'q'}); // malformed bytes
}

} // namespace
} // namespace qx
