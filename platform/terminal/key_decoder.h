// SPDX-License-Identifier: MIT
// Key decoder: the bytes a terminal sends for key presses, turned into the keys the PC's
// BIOS keyboard service would have delivered.
//
// Printable characters and control codes pass through as character codes (Backspace, which
// terminals send as 7Fh, becomes 8 as on the PC).  Escape sequences for arrows, editing
// keys and function keys become extended keys: code 0 and the PC scan code.  Ctrl+C is the
// break key.  A lone Escape byte is a press of Escape only once a short time has passed
// without the rest of a sequence, so a sequence split across two reads still decodes.
#pragma once

#include "machine/platform.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx {

struct DecodedKey {
    bool breakKey = false; // Ctrl+C: the break key, no key code
    KeyEvent key;
};

class KeyDecoder {
public:
    // How long an Escape byte waits for the rest of a sequence.
    static constexpr int64_t escapeTimeoutUs = 50'000;

    // `unicodeOf` maps each code page 437 byte to its Unicode character, so that a typed
    // non-ASCII character that the PC could type reaches the show as its cp437 code.  May
    // be null: then such characters are dropped.
    explicit KeyDecoder(const uint32_t* unicodeOf = nullptr);

    // Bytes read from the terminal at host time `nowUs`.  Decoded keys are appended to `out`.
    void feed(const uint8_t* data, size_t size, int64_t nowUs, std::vector<DecodedKey>& out);
    // Lets a pending Escape (or an unfinished sequence) time out.
    void expire(int64_t nowUs, std::vector<DecodedKey>& out);
    // The host time at which `expire` has something to do, if any.
    std::optional<int64_t> deadline() const;

private:
    void decodeSequence(std::vector<DecodedKey>& out);
    void giveUpSequence(std::vector<DecodedKey>& out);
    void plainByte(uint8_t b, std::vector<DecodedKey>& out);
    void utf8Byte(uint8_t b, std::vector<DecodedKey>& out);

    const uint32_t* unicodeOf_;
    std::string pending_; // an escape sequence read so far, ESC first
    int64_t pendingSinceUs_ = 0;
    uint32_t utf8Code_ = 0; // a UTF-8 character read so far
    int utf8Left_ = 0;
};

} // namespace qx
