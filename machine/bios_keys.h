// SPDX-License-Identifier: MIT
// The PC keyboard as the BIOS keyboard service reads it: every key it knows, and the code
// each key gives alone, with Shift, with Ctrl and with Alt (the enhanced keyboard's codes).
//
// A backend names the key and the shift state its host reported and takes the code from
// here; it never spells a code of its own.  The recorder's key names are the table's.
#pragma once

#include "machine/platform.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qx {

// The keys, in the order of the table.  The keypad's digit keys, whose codes depend on
// Num Lock, and the keys the BIOS gives no code for alone (the shift keys, the locks, Print
// Screen) are not in it.
enum class BiosKey : uint8_t {
    // clang-format off
    a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
    digit1, digit2, digit3, digit4, digit5, digit6, digit7, digit8, digit9, digit0,
    minus, equals, leftBracket, rightBracket, backslash, semicolon, apostrophe, grave,
    comma, period, slash, space,
    enter, escape, backspace, tab,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    up, down, left, right, home, end, pageUp, pageDown, insert, del,
    padSlash, padStar, padMinus, padPlus, padEnter,
    // clang-format on
};
constexpr size_t biosKeyCount = size_t(BiosKey::padEnter) + 1;

// Which of the key's codes the BIOS gives: one shift state, Alt before Ctrl before Shift
// when several are held.
enum class BiosShift : uint8_t { plain, shift, ctrl, alt };
constexpr int biosShiftCount = 4;

// The shift state the BIOS reads from the shift keys held.
constexpr BiosShift biosShift(bool shift, bool ctrl, bool alt) {
    if (alt) return BiosShift::alt;
    if (ctrl) return BiosShift::ctrl;
    if (shift) return BiosShift::shift;
    return BiosShift::plain;
}

// One code of a key: a character, an extended key (0 and a scan code), or none (the BIOS
// ignores the key in that shift state).
struct BiosCode {
    enum class Kind : uint8_t { none, character, extended };
    Kind kind = Kind::none;
    uint8_t value = 0; // the character code, or the scan code of an extended key

    // The key event the BIOS hands out, if any.
    std::optional<KeyEvent> event() const;
    // A character the key types (20h and up, other than 7Fh): a layout may type another.
    bool printable() const;
};

struct BiosKeyRow {
    BiosKey key;
    std::string_view name;          // the recorder's name, lower case
    BiosCode codes[biosShiftCount]; // by BiosShift
};

// The whole table, in the order of BiosKey.
std::span<const BiosKeyRow> biosKeyTable();
const BiosKeyRow& biosKeyRow(BiosKey key);

// A key's code in a shift state.
BiosCode biosCode(BiosKey key, BiosShift shift);
std::optional<KeyEvent> biosKeyEvent(BiosKey key, BiosShift shift);

// A key by its name.
std::optional<BiosKey> biosKeyNamed(std::string_view name);

// The key and shift state (plain or Shift) that type an ASCII character, as on the US
// keyboard the codes belong to.
struct TypedKey {
    BiosKey key;
    BiosShift shift;
};
std::optional<TypedKey> biosKeyTyping(uint8_t character);

} // namespace qx
