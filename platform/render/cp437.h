// SPDX-License-Identifier: MIT
// Code page 437, the character set of the IBM PC's text modes: its Unicode form, the way
// back from Unicode, and the UTF-8 decoding that typed text arrives in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// Code page 437 as Unicode (00h and FFh as blanks).
extern const char32_t cp437ToUnicode[256];

// The code page 437 code of a character the PC could type: printable ASCII as itself, the
// accented letters, signs and graphics of 80h-FEh as theirs.  Control characters, the
// no-break space and everything else have none.
std::optional<uint8_t> unicodeToCp437(char32_t c);

// UTF-8 read a byte at a time, for bytes that arrive in pieces.  A character cut short by a
// byte that cannot continue it is dropped and that byte read afresh; stray continuation
// bytes, invalid lead bytes and code points beyond Unicode are dropped.
class Utf8Decoder {
public:
    // The character this byte completes, if any.
    std::optional<char32_t> feed(uint8_t b);
    // Whether a character is under way (its next byte must be a continuation byte).
    bool midCharacter() const { return left_ > 0; }

private:
    char32_t code_ = 0;
    int left_ = 0;
};

// The characters of a whole UTF-8 string, with the same rules (a character cut short at the
// end is dropped).
std::u32string decodeUtf8(std::string_view utf8);

// The code page 437 codes of a UTF-8 string's characters; characters without one are left out.
std::vector<uint8_t> utf8ToCp437(std::string_view utf8);

} // namespace qx
