// SPDX-License-Identifier: MIT
#include "machine/bios_keys.h"

#include <array>

namespace qx {

namespace {

// Marks the byte as a character code, which event() later puts in the first half of a KeyEvent
// with 0 in the second: chr('a') ends up as {0x61, 0}.
constexpr BiosCode chr(uint8_t c) { return {BiosCode::Kind::character, c}; }
// Marks the byte as a scan code, which event() puts in the second half behind a 0. The kind keeps
// equal numbers apart: Ctrl+2 is ext(0x03) and becomes {0, 3}, while Ctrl+C is chr(0x03) and
// becomes {3, 0}.
constexpr BiosCode ext(uint8_t scan) { return {BiosCode::Kind::extended, scan}; }
// Stands in the table for combinations that give no key at all, such as Ctrl+1. It relies on a
// default-built BiosCode having the kind none, since that is what event() turns into an empty
// result.
constexpr BiosCode nil{};

using K = BiosKey;

// Each key: its name, then the code alone, with Shift, with Ctrl, with Alt.  Alt with a
// character key gives 0 and the key's scan code (the top row's digits and signs have codes
// of their own, 78h-83h); the grey editing and arrow keys ignore Shift.
// clang-format off
constexpr std::array<BiosKeyRow, biosKeyCount> table{{
    //  key              name         plain        shift        ctrl         alt
    {K::a,            "a",         {chr('a'),   chr('A'),    chr(0x01),   ext(0x1E)}},
    {K::b,            "b",         {chr('b'),   chr('B'),    chr(0x02),   ext(0x30)}},
    {K::c,            "c",         {chr('c'),   chr('C'),    chr(0x03),   ext(0x2E)}},
    {K::d,            "d",         {chr('d'),   chr('D'),    chr(0x04),   ext(0x20)}},
    {K::e,            "e",         {chr('e'),   chr('E'),    chr(0x05),   ext(0x12)}},
    {K::f,            "f",         {chr('f'),   chr('F'),    chr(0x06),   ext(0x21)}},
    {K::g,            "g",         {chr('g'),   chr('G'),    chr(0x07),   ext(0x22)}},
    {K::h,            "h",         {chr('h'),   chr('H'),    chr(0x08),   ext(0x23)}},
    {K::i,            "i",         {chr('i'),   chr('I'),    chr(0x09),   ext(0x17)}},
    {K::j,            "j",         {chr('j'),   chr('J'),    chr(0x0A),   ext(0x24)}},
    {K::k,            "k",         {chr('k'),   chr('K'),    chr(0x0B),   ext(0x25)}},
    {K::l,            "l",         {chr('l'),   chr('L'),    chr(0x0C),   ext(0x26)}},
    {K::m,            "m",         {chr('m'),   chr('M'),    chr(0x0D),   ext(0x32)}},
    {K::n,            "n",         {chr('n'),   chr('N'),    chr(0x0E),   ext(0x31)}},
    {K::o,            "o",         {chr('o'),   chr('O'),    chr(0x0F),   ext(0x18)}},
    {K::p,            "p",         {chr('p'),   chr('P'),    chr(0x10),   ext(0x19)}},
    {K::q,            "q",         {chr('q'),   chr('Q'),    chr(0x11),   ext(0x10)}},
    {K::r,            "r",         {chr('r'),   chr('R'),    chr(0x12),   ext(0x13)}},
    {K::s,            "s",         {chr('s'),   chr('S'),    chr(0x13),   ext(0x1F)}},
    {K::t,            "t",         {chr('t'),   chr('T'),    chr(0x14),   ext(0x14)}},
    {K::u,            "u",         {chr('u'),   chr('U'),    chr(0x15),   ext(0x16)}},
    {K::v,            "v",         {chr('v'),   chr('V'),    chr(0x16),   ext(0x2F)}},
    {K::w,            "w",         {chr('w'),   chr('W'),    chr(0x17),   ext(0x11)}},
    {K::x,            "x",         {chr('x'),   chr('X'),    chr(0x18),   ext(0x2D)}},
    {K::y,            "y",         {chr('y'),   chr('Y'),    chr(0x19),   ext(0x15)}},
    {K::z,            "z",         {chr('z'),   chr('Z'),    chr(0x1A),   ext(0x2C)}},
    {K::digit1,       "1",         {chr('1'),   chr('!'),    nil,         ext(0x78)}},
    {K::digit2,       "2",         {chr('2'),   chr('@'),    ext(0x03),   ext(0x79)}},
    {K::digit3,       "3",         {chr('3'),   chr('#'),    nil,         ext(0x7A)}},
    {K::digit4,       "4",         {chr('4'),   chr('$'),    nil,         ext(0x7B)}},
    {K::digit5,       "5",         {chr('5'),   chr('%'),    nil,         ext(0x7C)}},
    {K::digit6,       "6",         {chr('6'),   chr('^'),    chr(0x1E),   ext(0x7D)}},
    {K::digit7,       "7",         {chr('7'),   chr('&'),    nil,         ext(0x7E)}},
    {K::digit8,       "8",         {chr('8'),   chr('*'),    nil,         ext(0x7F)}},
    {K::digit9,       "9",         {chr('9'),   chr('('),    nil,         ext(0x80)}},
    {K::digit0,       "0",         {chr('0'),   chr(')'),    nil,         ext(0x81)}},
    {K::minus,        "-",         {chr('-'),   chr('_'),    chr(0x1F),   ext(0x82)}},
    {K::equals,       "=",         {chr('='),   chr('+'),    nil,         ext(0x83)}},
    {K::leftBracket,  "[",         {chr('['),   chr('{'),    chr(0x1B),   ext(0x1A)}},
    {K::rightBracket, "]",         {chr(']'),   chr('}'),    chr(0x1D),   ext(0x1B)}},
    {K::backslash,    "\\",        {chr('\\'),  chr('|'),    chr(0x1C),   ext(0x2B)}},
    {K::semicolon,    ";",         {chr(';'),   chr(':'),    nil,         ext(0x27)}},
    {K::apostrophe,   "'",         {chr('\''),  chr('"'),    nil,         ext(0x28)}},
    {K::grave,        "`",         {chr('`'),   chr('~'),    nil,         ext(0x29)}},
    {K::comma,        "comma",     {chr(','),   chr('<'),    nil,         ext(0x33)}},
    {K::period,       ".",         {chr('.'),   chr('>'),    nil,         ext(0x34)}},
    {K::slash,        "/",         {chr('/'),   chr('?'),    nil,         ext(0x35)}},
    {K::space,        "space",     {chr(' '),   chr(' '),    chr(' '),    chr(' ')}},
    {K::enter,        "enter",     {chr(0x0D),  chr(0x0D),   chr(0x0A),   ext(0x1C)}},
    {K::escape,       "esc",       {chr(0x1B),  chr(0x1B),   chr(0x1B),   ext(0x01)}},
    {K::backspace,    "backspace", {chr(0x08),  chr(0x08),   chr(0x7F),   ext(0x0E)}},
    {K::tab,          "tab",       {chr(0x09),  ext(0x0F),   ext(0x94),   ext(0xA5)}},
    {K::f1,           "f1",        {ext(0x3B),  ext(0x54),   ext(0x5E),   ext(0x68)}},
    {K::f2,           "f2",        {ext(0x3C),  ext(0x55),   ext(0x5F),   ext(0x69)}},
    {K::f3,           "f3",        {ext(0x3D),  ext(0x56),   ext(0x60),   ext(0x6A)}},
    {K::f4,           "f4",        {ext(0x3E),  ext(0x57),   ext(0x61),   ext(0x6B)}},
    {K::f5,           "f5",        {ext(0x3F),  ext(0x58),   ext(0x62),   ext(0x6C)}},
    {K::f6,           "f6",        {ext(0x40),  ext(0x59),   ext(0x63),   ext(0x6D)}},
    {K::f7,           "f7",        {ext(0x41),  ext(0x5A),   ext(0x64),   ext(0x6E)}},
    {K::f8,           "f8",        {ext(0x42),  ext(0x5B),   ext(0x65),   ext(0x6F)}},
    {K::f9,           "f9",        {ext(0x43),  ext(0x5C),   ext(0x66),   ext(0x70)}},
    {K::f10,          "f10",       {ext(0x44),  ext(0x5D),   ext(0x67),   ext(0x71)}},
    {K::f11,          "f11",       {ext(0x85),  ext(0x87),   ext(0x89),   ext(0x8B)}},
    {K::f12,          "f12",       {ext(0x86),  ext(0x88),   ext(0x8A),   ext(0x8C)}},
    {K::up,           "up",        {ext(0x48),  ext(0x48),   ext(0x8D),   ext(0x98)}},
    {K::down,         "down",      {ext(0x50),  ext(0x50),   ext(0x91),   ext(0xA0)}},
    {K::left,         "left",      {ext(0x4B),  ext(0x4B),   ext(0x73),   ext(0x9B)}},
    {K::right,        "right",     {ext(0x4D),  ext(0x4D),   ext(0x74),   ext(0x9D)}},
    {K::home,         "home",      {ext(0x47),  ext(0x47),   ext(0x77),   ext(0x97)}},
    {K::end,          "end",       {ext(0x4F),  ext(0x4F),   ext(0x75),   ext(0x9F)}},
    {K::pageUp,       "pgup",      {ext(0x49),  ext(0x49),   ext(0x84),   ext(0x99)}},
    {K::pageDown,     "pgdn",      {ext(0x51),  ext(0x51),   ext(0x76),   ext(0xA1)}},
    {K::insert,       "ins",       {ext(0x52),  ext(0x52),   ext(0x92),   ext(0xA2)}},
    {K::del,          "del",       {ext(0x53),  ext(0x53),   ext(0x93),   ext(0xA3)}},
    {K::padSlash,     "pad/",      {chr('/'),   chr('/'),    ext(0x95),   ext(0xA4)}},
    {K::padStar,      "pad*",      {chr('*'),   chr('*'),    ext(0x96),   ext(0x37)}},
    {K::padMinus,     "pad-",      {chr('-'),   chr('-'),    ext(0x8E),   ext(0x4A)}},
    {K::padPlus,      "pad+",      {chr('+'),   chr('+'),    ext(0x90),   ext(0x4E)}},
    {K::padEnter,     "padenter",  {chr(0x0D),  chr(0x0D),   chr(0x0A),   ext(0xA6)}},
}};
// clang-format on

constexpr bool inKeyOrder() {
    // Compares each row's key, as a number, with the row's own index. It runs at compile time, so
    // a misplaced row stops the build.
    for (size_t i = 0; i < table.size(); ++i) {
        if (size_t(table[i].key) != i) return false;
    }
    return true;
}
// biosKeyRow() uses the key as an index and doesn't search, so two swapped rows would silently
// give each key the other's codes. A new BiosKey needs its row at the matching place here.
static_assert(inKeyOrder(), "a row for every key, in the order of BiosKey");

} // namespace

// Turns a table entry into the pair of bytes a program reads for a key: a non-zero first byte is
// the character itself, and a 0 says that the scan code follows in the second.
std::optional<KeyEvent> BiosCode::event() const {
    switch (kind) {
    case Kind::character: return KeyEvent{value, 0};
    case Kind::extended: return KeyEvent{0, value};
    case Kind::none: break;
    }
    // Reached for the kind none: the combination produces no event, which callers must tell apart
    // from an event holding zeros.
    return std::nullopt;
}

// The kind is tested first because scan codes share the number range: ext(0x78), Alt+1, is not the
// letter x. The lower bound drops control codes such as Enter's 0x0D but keeps the space, 0x20,
// and the last test drops the 0x7F of Ctrl+Backspace.
bool BiosCode::printable() const {
    return kind == Kind::character && value >= 0x20 && value != 0x7F;
}

// The span looks straight into the constant table, so it stays valid for the whole run and its
// rows come in BiosKey order.
std::span<const BiosKeyRow> biosKeyTable() { return table; }

// There is no range check: the key must be one of the table's keys, below biosKeyCount. The
// reference points into the constant table and never dangles.
const BiosKeyRow& biosKeyRow(BiosKey key) { return table[size_t(key)]; }

// The shift state is used as the column number, so the values of BiosShift must follow the order
// plain, shift, ctrl, alt of the table. Tab with Shift, for example, takes column 1 and gives
// ext(0x0F).
BiosCode biosCode(BiosKey key, BiosShift shift) { return biosKeyRow(key).codes[size_t(shift)]; }

// Empty when the table has nil for the combination, so a caller has to check before using the
// event.
std::optional<KeyEvent> biosKeyEvent(BiosKey key, BiosShift shift) {
    return biosCode(key, shift).event();
}

// Searches the rows for an exact match, case included: "a" is found and "A" is not. The comma key
// answers to "comma", not to the sign itself.
std::optional<BiosKey> biosKeyNamed(std::string_view name) {
    for (const BiosKeyRow& row : table) {
        if (row.name == name) return row.key;
    }
    // An unknown or empty name ends here.
    return std::nullopt;
}

// Works backwards from a character to the key and shift state that type it, taking the first match
// in table order. '?' gives the slash key with Shift; '*' stops at digit8 with Shift before the
// search gets to padStar.
std::optional<TypedKey> biosKeyTyping(uint8_t character) {
    // The main block first, so that "-" and "*" are the top row's keys, not the keypad's.
    for (const BiosKeyRow& row : table) {
        // Ctrl and Alt are left out because they don't type text, apart from the space, which the
        // plain column already gives. Plain comes first, so a space is reported without Shift.
        for (BiosShift s : {BiosShift::plain, BiosShift::shift}) {
            const BiosCode c = row.codes[size_t(s)];
            // Comparing values alone would be wrong: 0x85 would match the scan code of F11, and
            // 0x0D would come back as Enter although it is not printable.
            if (c.printable() && c.value == character) return TypedKey{row.key, s};
        }
    }
    // Control codes end here, and so do bytes from 0x7F up, since no plain or shifted entry types
    // them.
    return std::nullopt;
}

} // namespace qx
