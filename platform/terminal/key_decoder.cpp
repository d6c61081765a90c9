// SPDX-License-Identifier: MIT
#include "platform/terminal/key_decoder.h"

#include <array>

namespace qx {

namespace {

constexpr uint8_t esc = 0x1B;

// Extended keys by name, with the PC scan code for each modifier state.
struct ExtendedKey {
    uint8_t plain, shift, ctrl, alt;
};

constexpr ExtendedKey keyUp{0x48, 0x48, 0x8D, 0x98};
constexpr ExtendedKey keyDown{0x50, 0x50, 0x91, 0xA0};
constexpr ExtendedKey keyLeft{0x4B, 0x4B, 0x73, 0x9B};
constexpr ExtendedKey keyRight{0x4D, 0x4D, 0x74, 0x9D};
constexpr ExtendedKey keyHome{0x47, 0x47, 0x77, 0x97};
constexpr ExtendedKey keyEnd{0x4F, 0x4F, 0x75, 0x9F};
constexpr ExtendedKey keyPageUp{0x49, 0x49, 0x84, 0x99};
constexpr ExtendedKey keyPageDown{0x51, 0x51, 0x76, 0xA1};
constexpr ExtendedKey keyInsert{0x52, 0x52, 0x92, 0xA2};
constexpr ExtendedKey keyDelete{0x53, 0x53, 0x93, 0xA3};

// F1..F12.  F1-F10 run in blocks of ten per modifier; F11 and F12 came later and sit apart.
constexpr ExtendedKey functionKey(int n) {
    if (n <= 10) {
        const uint8_t i = static_cast<uint8_t>(n - 1);
        return {static_cast<uint8_t>(0x3B + i), static_cast<uint8_t>(0x54 + i),
                static_cast<uint8_t>(0x5E + i), static_cast<uint8_t>(0x68 + i)};
    }
    const uint8_t i = static_cast<uint8_t>(n - 11);
    return {static_cast<uint8_t>(0x85 + i), static_cast<uint8_t>(0x87 + i),
            static_cast<uint8_t>(0x89 + i), static_cast<uint8_t>(0x8B + i)};
}

// The terminal's modifier parameter is 1 + (shift 1, alt 2, ctrl 4); Ctrl wins over Alt,
// Alt over Shift, as one scan code can carry only one.
uint8_t scanFor(const ExtendedKey& k, int modifier) {
    const int bits = modifier > 1 ? modifier - 1 : 0;
    if (bits & 4) return k.ctrl;
    if (bits & 2) return k.alt;
    if (bits & 1) return k.shift;
    return k.plain;
}

DecodedKey extended(uint8_t scan) {
    DecodedKey d;
    d.key.code = 0;
    d.key.scan = scan;
    return d;
}

DecodedKey character(uint8_t code) {
    DecodedKey d;
    d.key.code = code;
    return d;
}

// Alt+letter and Alt+digit give the key's scan code with character 0 on the PC.
std::optional<uint8_t> altScan(uint8_t c) {
    static constexpr std::array<uint8_t, 26> letters = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (c >= 'a' && c <= 'z') return letters[c - 'a'];
    if (c >= 'A' && c <= 'Z') return letters[c - 'A'];
    if (c >= '1' && c <= '9') return static_cast<uint8_t>(0x78 + (c - '1'));
    if (c == '0') return 0x81;
    return std::nullopt;
}

} // namespace

KeyDecoder::KeyDecoder(const uint32_t* unicodeOf) : unicodeOf_(unicodeOf) {}

std::optional<int64_t> KeyDecoder::deadline() const {
    if (pending_.empty()) return std::nullopt;
    return pendingSinceUs_ + escapeTimeoutUs;
}

void KeyDecoder::expire(int64_t nowUs, std::vector<DecodedKey>& out) {
    if (!pending_.empty() && nowUs >= pendingSinceUs_ + escapeTimeoutUs) giveUpSequence(out);
}

void KeyDecoder::feed(const uint8_t* data, size_t size, int64_t nowUs,
                      std::vector<DecodedKey>& out) {
    expire(nowUs, out);
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        if (pending_.empty()) {
            if (b == esc) {
                pending_.assign(1, static_cast<char>(esc));
                pendingSinceUs_ = nowUs;
            } else {
                plainByte(b, out);
            }
            continue;
        }
        pendingSinceUs_ = nowUs;
        if (pending_.size() == 1) {
            if (b == '[' || b == 'O') {
                pending_ += static_cast<char>(b);
            } else if (b == esc) {
                out.push_back(character(27)); // Escape, then a new sequence may start
            } else if (auto scan = altScan(b)) {
                pending_.clear();
                out.push_back(extended(*scan));
            } else {
                pending_.clear();
                out.push_back(character(27));
                plainByte(b, out);
            }
            continue;
        }
        const bool ss3 = pending_[1] == 'O';
        const bool linuxFunction = pending_.size() >= 3 && pending_[2] == '[';
        if (ss3 || linuxFunction) {
            // One final byte follows: ESC O x, or the Linux console's ESC [ [ x.
            if (b >= 0x40 && b <= 0x7E) {
                pending_ += static_cast<char>(b);
                decodeSequence(out);
            } else {
                giveUpSequence(out);
                feed(&b, 1, nowUs, out);
            }
            continue;
        }
        if (pending_.size() == 2 && b == '[') {
            pending_ += '[';
        } else if (b >= 0x20 && b <= 0x3F) {
            pending_ += static_cast<char>(b);           // parameters and intermediates
            if (pending_.size() > 32) pending_.clear(); // nothing we know is this long
        } else if (b >= 0x40 && b <= 0x7E) {
            pending_ += static_cast<char>(b);
            decodeSequence(out);
        } else {
            giveUpSequence(out);
            feed(&b, 1, nowUs, out);
        }
    }
}

// An Escape that no sequence followed: the Escape key, then whatever came after it as keys.
void KeyDecoder::giveUpSequence(std::vector<DecodedKey>& out) {
    const std::string rest = pending_.substr(1);
    pending_.clear();
    out.push_back(character(27));
    for (char c : rest) plainByte(static_cast<uint8_t>(c), out);
}

void KeyDecoder::decodeSequence(std::vector<DecodedKey>& out) {
    const std::string seq = pending_;
    pending_.clear();
    const char final = seq.back();

    if (seq[1] == 'O') {
        switch (final) {
        case 'A': out.push_back(extended(keyUp.plain)); return;
        case 'B': out.push_back(extended(keyDown.plain)); return;
        case 'C': out.push_back(extended(keyRight.plain)); return;
        case 'D': out.push_back(extended(keyLeft.plain)); return;
        case 'H': out.push_back(extended(keyHome.plain)); return;
        case 'F': out.push_back(extended(keyEnd.plain)); return;
        case 'P':
        case 'Q':
        case 'R':
        case 'S': out.push_back(extended(functionKey(final - 'P' + 1).plain)); return;
        case 'M': out.push_back(character(13)); return; // keypad Enter
        default: return;
        }
    }
    if (seq.size() == 4 && seq[2] == '[') { // Linux console F1..F5: ESC [ [ A..E
        if (final >= 'A' && final <= 'E')
            out.push_back(extended(functionKey(final - 'A' + 1).plain));
        return;
    }

    // CSI: numeric parameters separated by ';' between "ESC [" and the final byte.
    int params[4] = {0, 0, 0, 0};
    int separators = 0;
    for (size_t i = 2; i + 1 < seq.size(); ++i) {
        const char c = seq[i];
        if (c >= '0' && c <= '9') {
            if (separators < 4) {
                params[separators] = params[separators] * 10 + (c - '0');
                if (params[separators] > 9999) return;
            }
        } else if (c == ';') {
            ++separators;
        } else {
            return; // private or intermediate bytes: nothing a key sends
        }
    }
    const int modifier = separators >= 1 ? params[1] : 0;

    const ExtendedKey* key = nullptr;
    ExtendedKey function{};
    switch (final) {
    case 'A': key = &keyUp; break;
    case 'B': key = &keyDown; break;
    case 'C': key = &keyRight; break;
    case 'D': key = &keyLeft; break;
    case 'H': key = &keyHome; break;
    case 'F': key = &keyEnd; break;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        function = functionKey(final - 'P' + 1);
        key = &function;
        break;
    case 'Z': out.push_back(extended(0x0F)); return; // Shift+Tab
    case '~':
        switch (params[0]) {
        case 1:
        case 7: key = &keyHome; break;
        case 2: key = &keyInsert; break;
        case 3: key = &keyDelete; break;
        case 4:
        case 8: key = &keyEnd; break;
        case 5: key = &keyPageUp; break;
        case 6: key = &keyPageDown; break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            function = functionKey(params[0] - 10);
            key = &function;
            break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            function = functionKey(params[0] - 11);
            key = &function;
            break;
        case 23:
        case 24:
            function = functionKey(params[0] - 12);
            key = &function;
            break;
        default: return;
        }
        break;
    default: return;
    }
    out.push_back(extended(scanFor(*key, modifier)));
}

void KeyDecoder::plainByte(uint8_t b, std::vector<DecodedKey>& out) {
    if (b >= 0x80 || utf8Left_ > 0) {
        utf8Byte(b, out);
        return;
    }
    if (b == 0x03) {
        DecodedKey d;
        d.breakKey = true;
        out.push_back(d);
    } else if (b == 0x7F) {
        out.push_back(character(8)); // Backspace
    } else if (b == 0x00) {
        out.push_back(extended(0x03)); // Ctrl+Space / Ctrl+2: the PC's NUL key
    } else {
        out.push_back(character(b));
    }
}

void KeyDecoder::utf8Byte(uint8_t b, std::vector<DecodedKey>& out) {
    if (utf8Left_ > 0) {
        if ((b & 0xC0) != 0x80) { // broken character: drop it, read this byte afresh
            utf8Left_ = 0;
            plainByte(b, out);
            return;
        }
        utf8Code_ = (utf8Code_ << 6) | (b & 0x3F);
        if (--utf8Left_ > 0) return;
        if (unicodeOf_ != nullptr) {
            for (int c = 128; c < 256; ++c) {
                if (unicodeOf_[c] == utf8Code_) {
                    out.push_back(character(static_cast<uint8_t>(c)));
                    return;
                }
            }
        }
        return; // a character the PC keyboard could not type
    }
    if ((b & 0xE0) == 0xC0) {
        utf8Code_ = b & 0x1F;
        utf8Left_ = 1;
    } else if ((b & 0xF0) == 0xE0) {
        utf8Code_ = b & 0x0F;
        utf8Left_ = 2;
    } else if ((b & 0xF8) == 0xF0) {
        utf8Code_ = b & 0x07;
        utf8Left_ = 3;
    }
    // a stray continuation byte or an invalid lead byte is dropped
}

} // namespace qx
