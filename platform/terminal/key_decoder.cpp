// SPDX-License-Identifier: MIT
#include "platform/terminal/key_decoder.h"

#include "machine/bios_keys.h"

namespace qx {

namespace {

constexpr uint8_t esc = 0x1B;
constexpr uint8_t ctrlC = 0x03;

using K = BiosKey;

// A key as the terminal reported it, with the shift state it came in.
struct HostKey {
    BiosKey key;
    BiosShift shift = BiosShift::plain;
};

void push(HostKey k, std::vector<DecodedKey>& out) {
    if (auto e = biosKeyEvent(k.key, k.shift)) {
        DecodedKey d;
        d.key = *e;
        out.push_back(d);
    }
}

// The xterm modifier parameter is 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8).
BiosShift shiftOfParameter(int modifier) {
    const int bits = modifier > 1 ? modifier - 1 : 0;
    return biosShift((bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0);
}

// The key a byte below 80h is, other than Ctrl+C: printable characters as
// typed, Enter, Tab and Backspace (7Fh, or 08h as some terminals send it, which is also
// Ctrl+H's code), and the control codes as Ctrl with the key that gives them.
std::optional<HostKey> keyOfByte(uint8_t b) {
    switch (b) {
    case 0x00: return HostKey{K::digit2, BiosShift::ctrl}; // Ctrl+2 and Ctrl+Space send NUL
    case 0x08:
    case 0x7F: return HostKey{K::backspace};
    case 0x09: return HostKey{K::tab};
    case 0x0D: return HostKey{K::enter};
    case esc: return HostKey{K::escape};
    case 0x1C: return HostKey{K::backslash, BiosShift::ctrl};
    case 0x1D: return HostKey{K::rightBracket, BiosShift::ctrl};
    case 0x1E: return HostKey{K::digit6, BiosShift::ctrl};
    case 0x1F: return HostKey{K::minus, BiosShift::ctrl};
    default: break;
    }
    if (b >= 0x01 && b <= 0x1A) return HostKey{BiosKey(int(K::a) + b - 1), BiosShift::ctrl};
    if (auto typed = biosKeyTyping(b)) return HostKey{typed->key, typed->shift};
    return std::nullopt;
}

// Escape and then a byte: Alt with the key of a character, Enter, Tab or Backspace.
std::optional<HostKey> altKeyOfByte(uint8_t b) {
    if (b < 0x20 && b != 0x08 && b != 0x09 && b != 0x0D) return std::nullopt;
    auto k = keyOfByte(b);
    if (k) k->shift = BiosShift::alt;
    return k;
}

// The keys of the CSI sequences "ESC [ n ~".
std::optional<BiosKey> tildeKey(int n) {
    switch (n) {
    case 1:
    case 7: return K::home;
    case 2: return K::insert;
    case 3: return K::del;
    case 4:
    case 8: return K::end;
    case 5: return K::pageUp;
    case 6: return K::pageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return BiosKey(int(K::f1) + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return BiosKey(int(K::f6) + n - 17);
    case 23:
    case 24: return BiosKey(int(K::f11) + n - 23);
    default: return std::nullopt;
    }
}

// The keys whose sequence ends in a letter: "ESC [ x", "ESC [ 1 ; m x" or "ESC O x".
std::optional<BiosKey> letterKey(char final) {
    switch (final) {
    case 'A': return K::up;
    case 'B': return K::down;
    case 'C': return K::right;
    case 'D': return K::left;
    case 'H': return K::home;
    case 'F': return K::end;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return BiosKey(int(K::f1) + final - 'P');
    default: return std::nullopt;
    }
}

// The keypad in application mode: "ESC O x".
std::optional<BiosKey> keypadKey(char final) {
    switch (final) {
    case 'M': return K::padEnter;
    case 'j': return K::padStar;
    case 'k': return K::padPlus;
    case 'm': return K::padMinus;
    case 'o': return K::padSlash;
    default: return std::nullopt;
    }
}

} // namespace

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
                push({K::escape}, out); // Escape, then a new sequence may start
            } else if (auto alt = altKeyOfByte(b)) {
                pending_.clear();
                push(*alt, out);
            } else {
                pending_.clear();
                push({K::escape}, out);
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
    push({K::escape}, out);
    for (char c : rest) plainByte(static_cast<uint8_t>(c), out);
}

void KeyDecoder::decodeSequence(std::vector<DecodedKey>& out) {
    const std::string seq = pending_;
    pending_.clear();
    const char final = seq.back();

    if (seq[1] == 'O') {
        if (auto k = letterKey(final)) push({*k}, out);
        if (auto k = keypadKey(final)) push({*k}, out);
        return;
    }
    if (seq.size() == 4 && seq[2] == '[') { // Linux console F1..F5: ESC [ [ A..E
        if (final >= 'A' && final <= 'E') push({BiosKey(int(K::f1) + final - 'A')}, out);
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
    const BiosShift shift = shiftOfParameter(separators >= 1 ? params[1] : 0);

    std::optional<BiosKey> key;
    if (final == '~') {
        key = tildeKey(params[0]);
    } else if (final == 'Z') { // Shift+Tab
        push({K::tab, shift == BiosShift::plain ? BiosShift::shift : shift}, out);
        return;
    } else {
        key = letterKey(final);
    }
    if (key) push({*key, shift}, out);
}

void KeyDecoder::plainByte(uint8_t b, std::vector<DecodedKey>& out) {
    if (b >= 0x80 || utf8_.midCharacter()) {
        const std::optional<char32_t> c = utf8_.feed(b);
        if (!c) return;
        if (*c >= 0x80) {
            if (auto code = unicodeToCp437(*c)) {
                DecodedKey d;
                d.key.code = *code;
                out.push_back(d);
            }
            return; // a character the PC keyboard could not type
        }
        b = uint8_t(*c); // the byte that cut a character short, read afresh
    }
    if (b == ctrlC) {
        DecodedKey d;
        d.breakKey = true;
        out.push_back(d);
    } else if (auto k = keyOfByte(b)) {
        push(*k, out);
    }
}

} // namespace qx
