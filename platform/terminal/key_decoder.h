// SPDX-License-Identifier: MIT
// Key decoder: the bytes a terminal sends for key presses, turned into the keys of the PC
// keyboard and the codes the BIOS keyboard service gives for them (machine/bios_keys.h).
//
// Printable characters and control codes are the keys that type them (Backspace, which
// terminals send as 7Fh, is Backspace; NUL is Ctrl+2).  Escape sequences for arrows,
// editing and function keys, with the xterm modifier parameter, are those keys with Shift,
// Ctrl or Alt.  Escape before a character is Alt with its key.  UTF-8 characters that code
// page 437 has are typed as theirs.  Ctrl+C is the break key.  A lone Escape byte is a press
// of Escape only once a short time has passed without the rest of a sequence, so a
// sequence split across two reads still decodes.
#pragma once

#include "machine/platform.h"
#include "platform/render/cp437.h"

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

    std::string pending_; // an escape sequence read so far, ESC first
    int64_t pendingSinceUs_ = 0;
    Utf8Decoder utf8_; // a UTF-8 character read so far
};

} // namespace qx
