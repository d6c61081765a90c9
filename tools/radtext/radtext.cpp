// SPDX-License-Identifier: MIT
// The module text format, both directions.  See radtext.h for the format itself.
//
// Both directions agree on one canonical layout of a module:
//   signature, version 10h, flags (speed, slow timer, description present; bit 5 clear),
//   the description and its 00h when present, instrument records in the order given (each
//   number once), 00h, the order list (at least one entry, entry 0 a pattern, every jump
//   inside the list and every chain of jumps ending at a pattern), the pattern table, then
//   the data of the patterns that have stored lines in rising pattern order, each starting
//   where the one before ended, and nothing after the last.  A pattern's stored lines rise,
//   a line's entries rise by channel, and every instrument a cell names is defined.
// The compiler writes only that layout; the dumper accepts only that layout, so a dump
// always compiles back to the very bytes it came from.
#include "tools/radtext/radtext.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>

namespace qx::radtext {

namespace {

// Channels count from 0, so 8 is the highest channel an entry can name. Cell arrays are indexed by
// channel and sized from this.
constexpr int channelCount = 9;
constexpr int lineCount = 64;
// Tied to tableBytes: the pattern table has one two-byte offset per pattern, 32 * 2 = 64 bytes.
constexpr int patternTotal = 32;
// Number 0 is left out of the range because it has two other meanings: in a cell it says "no
// instrument", and in the instrument list a 00h number ends the list. Arrays indexed by instrument
// therefore have instrumentMax + 1 slots, with slot 0 unused.
constexpr int instrumentMax = 31;
// Counts the register bytes alone. The instrument number stands before them in the module, so a
// whole record takes 1 + 11 = 12 bytes.
constexpr int recordBytes = 11;
// Being below 65536, this limit also keeps every pattern offset that emit() writes within the two
// bytes of a table entry.
constexpr size_t maxModuleBytes = 65528; // the most that the show's loader reads
constexpr size_t tableBytes = 64;

// Keyboard names of RAD's notes 1..12 (C# .. B, then the C above B).
constexpr const char* noteNames[13] = {"",   "C#", "D-", "D#", "E-", "F-", "F#",
                                       "G-", "G#", "A-", "A#", "B-", "C-"};

// One channel's entry on one line, shared by both directions: parseCell() fills it and emit()
// packs it, readPattern() unpacks it and cellText() prints it.
struct Cell {
    // An entry can be stored with its note, instrument and effect all zero, so the other fields
    // cannot show whether it exists. This flag alone separates such an entry, written "--- -- -
    // --", from a channel with nothing stored, written as dots.
    bool present = false;
    uint8_t note = 0;       // note byte bits 0-6: note and octave
    uint8_t instrument = 0; // 0..31
    uint8_t effect = 0;     // 0..15
    uint8_t param = 0;      // stored only when effect is not 0
    int line = 0;           // source position of the instrument field, for errors
    int column = 0;
};

// A pattern as the compiler gathers it. Rows not given in the source keep cells that are not
// present, so they cost nothing in the module.
struct Pattern {
    // Set by the 'pattern' statement itself, so a pattern without rows still counts as defined and
    // may stand in the order list.
    bool defined = false;
    int line = 0;
    int column = 0;
    // Starts at -1 so that row 0 passes the "rows must rise" test.
    int lastRow = -1;
    std::array<std::array<Cell, channelCount>, lineCount> rows{};
};

// byBytes and byFields are never both true; whichever form comes first shuts out the other. Both
// false after parsing means an instrument header with nothing under it, which check() rejects.
struct Instrument {
    bool defined = false;
    bool byBytes = false;
    bool byFields = false;
    int line = 0;
    // Starts as zeros, so a field that the source does not mention is written as 0.
    std::array<uint8_t, recordBytes> bytes{};
};

// Keeps its source position because jumps and pattern numbers can be judged only by check(), long
// after the line was read.
struct OrderEntry {
    uint8_t value = 0; // bit 7: jump
    int line = 0;
    int column = 0;
};

// The text of a quoted token has its escapes already resolved, so its size is the number of bytes
// that it will take in the module.
struct Token {
    std::string text;
    int column = 0; // 1-based
    // Tells a string from a bare word with the same letters, and lets the signature and
    // description statements insist on a string.
    bool quoted = false;
};

// The operator fields: name, record byte for the carrier (modulator is one above), bit
// shift, width in bits.
struct OperatorField {
    const char* name;
    int carrierByte;
    int shift;
    int bits;
};
// Drives both directions: instrumentLine() looks names up here and appendOperator() prints the
// fields in this order. The entries fill bytes 0 to 7 completely, but only the low two bits of the
// waveform bytes 9 and 10. Byte 8 is shared by both operators and handled apart. dumpModule()
// relies on this coverage when it chooses between fields and raw bytes, so a change here must be
// matched there.
constexpr OperatorField operatorFields[] = {
    {"multiple", 0, 0, 4}, {"level", 2, 0, 6},   {"attack", 4, 4, 4},   {"decay", 4, 0, 4},
    {"sustain", 6, 4, 4},  {"release", 6, 0, 4}, {"waveform", 9, 0, 2}, {"ksl", 2, 6, 2},
    {"hold", 0, 5, 1},     {"ksr", 0, 4, 1},     {"vibrato", 0, 6, 1},  {"tremolo", 0, 7, 1},
};

// Empty text counts as blank too. parseCell() uses this for channels with nothing stored, and
// parseRow() for the piece behind a closing bar.
bool isBlankOrDots(std::string_view s) {
    for (char ch : s)
        if (ch != ' ' && ch != '\t' && ch != '.' && ch != '\r') return false;
    return true;
}

// Accepts one to three plain digits with no sign, so the running value cannot pass 999 and the sum
// cannot overflow. Leading zeros are fine: "07" gives 7. On failure `out` keeps its old value.
bool parseDecimal(std::string_view s, int maxValue, int& out) {
    if (s.empty() || s.size() > 3) return false;
    int v = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return false;
        v = v * 10 + (ch - '0');
    }
    if (v > maxValue) return false;
    out = v;
    return true;
}

// Returns -1 for a character that is not a hex digit; callers test for a negative result.
int hexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

// Wants exactly two digits, so "7" fails and "07" passes. "3C" gives 3 * 16 + 12 = 60.
bool parseHexByte(std::string_view s, int& out) {
    if (s.size() != 2) return false;
    int hi = hexDigit(s[0]), lo = hexDigit(s[1]);
    if (hi < 0 || lo < 0) return false;
    out = hi * 16 + lo;
    return true;
}

// Turns one source text into one module. Parsing gathers everything into the members below,
// check() applies the rules that need the whole source, and emit() writes the bytes. The state is
// not reset between runs, so an object serves for one run.
class Compiler {
public:
    Compiler(std::string_view source, std::string_view fileName) : src_(source), file_(fileName) {}

    // The order matters: check() needs every line read, and emit() relies on the ranges and
    // references already tested. The && chain stops at the first failure, and the module is then
    // cleared so that a caller does not get part of one, for example when emit() finds it too big
    // halfway.
    bool run(std::vector<uint8_t>& module, std::string& error) {
        bool ok = parseAll() && check() && emit(module);
        if (!ok) {
            module.clear();
            error = error_;
        }
        return ok;
    }

private:
    // A view, not a copy: the source text must outlive the compiler object.
    std::string_view src_;
    std::string file_;
    // Holds the message of the failure that stopped the run; parsing does not go on to gather
    // more.
    std::string error_;
    // 1-based and raised before a line is looked at, which lets 0 mean "not seen yet" in the
    // *Line_ members.
    int lineNo_ = 0;

    // Used as it stands when the source has no signature statement; dumpModule() leaves that
    // statement out for exactly this value.
    std::string signature_ = defaultSignature;
    int signatureLine_ = 0;
    int speed_ = 6;
    int speedLine_ = 0;
    bool slow_ = false;
    int timerLine_ = 0;
    bool hasDescription_ = false;
    std::string description_;
    std::array<Instrument, instrumentMax + 1> instruments_{};
    // Records go into the module in the order the source defines them, not by number. The array
    // above is indexed by number and would lose that order.
    std::vector<int> instrumentOrder_;
    int currentInstrument_ = 0; // 0 = not inside an instrument block
    std::vector<OrderEntry> order_;
    int orderLine_ = 0;
    std::array<Pattern, patternTotal> patterns_{};
    // -1 means that no pattern is open, and rows are refused. At most one of a pattern and an
    // instrument block is open at a time, since starting either closes the other.
    int currentPattern_ = -1;

    // Returns false so that a caller can record the message and leave with a single `return
    // fail(...)`.
    bool fail(int line, int column, const std::string& message) {
        error_ = file_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
        return false;
    }
    // Uses the line being parsed, so it suits only the parsing stage. check() and emit() run after
    // the last line and must pass a stored position instead.
    bool fail(const Token& t, const std::string& message) {
        return fail(lineNo_, t.column, message);
    }

    // Removes a comment: ";" outside a string.
    static std::string_view stripComment(std::string_view line) {
        // Must follow the same quoting rules as tokenize(), or a ";" inside a description would
        // cut the string short.
        bool inString = false;
        for (size_t i = 0; i < line.size(); ++i) {
            char ch = line[i];
            if (inString) {
                // Skips the escaped character, so that \" does not end the string. A backslash at
                // the end of the line just ends the loop, and tokenize() reports it.
                if (ch == '\\') ++i;
                else if (ch == '"') inString = false;
            } else if (ch == '"') {
                inString = true;
            } else if (ch == ';') {
                return line.substr(0, i);
            }
        }
        return line;
    }

    // Splits a statement into bare words and strings. A quote also ends a bare word, so abc"def"
    // gives two tokens. `tokens` is the caller's buffer, reused from line to line.
    bool tokenize(std::string_view line, std::vector<Token>& tokens) {
        tokens.clear();
        size_t i = 0;
        while (i < line.size()) {
            char ch = line[i];
            if (ch == ' ' || ch == '\t' || ch == '\r') {
                ++i;
                continue;
            }
            Token t;
            // Columns are 1-based and count bytes of the source line. For a string it is the
            // column of the opening quote.
            t.column = int(i) + 1;
            if (ch == '"') {
                t.quoted = true;
                ++i;
                bool closed = false;
                while (i < line.size()) {
                    char c = line[i];
                    if (c == '"') {
                        closed = true;
                        ++i;
                        break;
                    }
                    if (c == '\\') {
                        // A backslash needs a partner on the same line; testing this first makes
                        // the read of line[i + 1] valid.
                        if (i + 1 >= line.size())
                            return fail(lineNo_, int(i) + 1, "a string ends in a lone backslash");
                        char e = line[i + 1];
                        if (e == '"' || e == '\\') {
                            t.text += e;
                            i += 2;
                        } else if (e == 'n') {
                            t.text += '\n';
                            i += 2;
                        } else if (e == 'x') {
                            int v = 0;
                            // The two digits stand at i + 2 and i + 3, so i + 3 must still be on
                            // the line. \x41 adds the one byte 41h and moves on by four
                            // characters.
                            if (i + 3 >= line.size() || !parseHexByte(line.substr(i + 2, 2), v))
                                return fail(lineNo_, int(i) + 1, "\\x needs two hex digits");
                            t.text += char(v);
                            i += 4;
                        } else {
                            return fail(lineNo_, int(i) + 1,
                                        std::string("unknown escape \\") + e +
                                            " (known: \\\" \\\\ \\n \\xHH)");
                        }
                        // Goes on with the string past the whole escape, without the plain copy
                        // below.
                        continue;
                    }
                    t.text += c;
                    ++i;
                }
                // A string cannot run over a line break, since each line is split on its own.
                if (!closed) return fail(lineNo_, t.column, "a string is not closed");
            } else {
                while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                       line[i] != '"')
                    t.text += line[i++];
            }
            // Strings are pushed even when empty, so `description ""` still has its two tokens.
            tokens.push_back(std::move(t));
        }
        return true;
    }

    // Cuts the source at line breaks and sends each line either to parseRow() or through
    // tokenize() to statement(). The first failure ends the parse.
    bool parseAll() {
        size_t pos = 0;
        std::vector<Token> tokens;
        while (pos <= src_.size()) {
            size_t end = src_.find('\n', pos);
            if (end == std::string_view::npos) end = src_.size();
            if (pos == src_.size() && pos > 0) break; // nothing after the last line break
            ++lineNo_;
            std::string_view raw = src_.substr(pos, end - pos);
            // Looks at the raw line, before the comment is removed, so a 00h is refused inside a
            // comment as well.
            if (raw.find('\0') != std::string_view::npos)
                return fail(lineNo_, int(raw.find('\0')) + 1, "a 00h byte in the source");
            std::string_view line = stripComment(raw);
            // Skips the same blanks as tokenize(). A line that gets past the next test therefore
            // yields at least one token, and statement() can read tk[0] without asking.
            size_t first = line.find_first_not_of(" \t\r");
            if (first != std::string_view::npos) {
                // A leading digit marks a pattern row, as no statement word begins with one. The
                // cast is needed because isdigit() is undefined for negative char values.
                if (std::isdigit(static_cast<unsigned char>(line[first]))) {
                    if (!parseRow(line, first)) return false;
                } else {
                    if (!tokenize(line, tokens)) return false;
                    if (!statement(tokens)) return false;
                }
            }
            if (end == src_.size()) break;
            pos = end + 1;
        }
        return true;
    }

    // Guards statements that may stand once. `seenLine` is 0 until then and afterwards holds the
    // line of the first use, for the message.
    bool once(int& seenLine, const Token& t) {
        if (seenLine != 0)
            return fail(t, "'" + t.text + "' is given twice (first on line " +
                               std::to_string(seenLine) + ")");
        seenLine = lineNo_;
        return true;
    }

    bool expectCount(const std::vector<Token>& tk, size_t n, const char* usage) {
        if (tk.size() != n) {
            // Points at the first token too many, or at the last one there when some are lacking.
            // `n` includes the statement word.
            const Token& at = tk.size() > n ? tk[n] : tk.back();
            return fail(at, std::string("expected: ") + usage);
        }
        return true;
    }

    // Handles one line that is not a pattern row. The words of an instrument block are tried
    // first, because any other word closes that block.
    bool statement(const std::vector<Token>& tk) {
        const std::string& word = tk[0].text;
        if (tk[0].quoted) return fail(tk[0], "a statement cannot begin with a string");

        // Lines inside an instrument block.
        if (word == "bytes" || word == "modulator" || word == "carrier" || word == "feedback" ||
            word == "connection") {
            if (currentInstrument_ == 0)
                return fail(tk[0], "'" + word + "' belongs inside an instrument");
            return instrumentLine(tk);
        }
        // Reached only by words that are not instrument lines, so the block ends here. Blank lines
        // and comments do not get this far and leave it open.
        currentInstrument_ = 0;
        // A 'pattern' statement sets the current pattern itself further down, or fails and ends
        // the run.
        if (word != "pattern") currentPattern_ = -1;

        if (word == "signature") {
            if (!once(signatureLine_, tk[0]) ||
                !expectCount(tk, 2, "signature \"16 bytes beginning with RAD \""))
                return false;
            if (!tk[1].quoted) return fail(tk[1], "the signature is a quoted string");
            // Counts bytes after escapes are resolved, so "\x00" is one of the 16. The signature
            // is copied into the module without a length or an end mark, and a different size
            // would shift every byte behind it.
            if (tk[1].text.size() != 16)
                return fail(tk[1], "the signature must be 16 bytes, not " +
                                       std::to_string(tk[1].text.size()));
            if (tk[1].text.compare(0, 4, "RAD ") != 0)
                return fail(tk[1], "the signature must begin with \"RAD \"");
            signature_ = tk[1].text;
            return true;
        }
        if (word == "speed") {
            if (!once(speedLine_, tk[0]) || !expectCount(tk, 2, "speed 0..31")) return false;
            if (!parseDecimal(tk[1].text, 31, speed_))
                return fail(tk[1], "the speed is a number of ticks per line, 0..31");
            return true;
        }
        if (word == "timer") {
            if (!once(timerLine_, tk[0]) || !expectCount(tk, 2, "timer fast | timer slow"))
                return false;
            if (tk[1].text == "fast") slow_ = false;
            else if (tk[1].text == "slow") slow_ = true;
            else return fail(tk[1], "the timer is 'fast' (50 ticks a second) or 'slow' (18.2)");
            return true;
        }
        if (word == "description") {
            if (!expectCount(tk, 2, "description \"text\"")) return false;
            if (!tk[1].quoted) return fail(tk[1], "the description is a quoted string");
            if (tk[1].text.find('\0') != std::string::npos)
                return fail(tk[1], "a description cannot hold a 00h byte (it ends the text)");
            // Repeated description statements are joined by a line break byte: "a" and then "b"
            // are stored as 61h 0Ah 62h. dumpModule() splits at the same byte to get the
            // statements back.
            if (hasDescription_) description_ += '\n';
            description_ += tk[1].text;
            // Kept apart from the text because an empty description differs from none: it still
            // sets the flag bit and writes its 00h.
            hasDescription_ = true;
            return true;
        }
        if (word == "instrument") {
            if (tk.size() < 2 || tk.size() > 3)
                return fail(tk.size() < 2 ? tk[0] : tk[3], "expected: instrument 1..31 \"name\"");
            int n = 0;
            // parseDecimal() has no lower bound, so 0 has to be refused here.
            if (tk[1].quoted || !parseDecimal(tk[1].text, instrumentMax, n) || n == 0)
                return fail(tk[1], "an instrument number is 1..31");
            // The name must be a string, but it is not stored: nothing in the module holds it, and
            // a dump shows the number alone.
            if (tk.size() == 3 && !tk[2].quoted)
                return fail(tk[2], "the instrument's name is a quoted string");
            Instrument& ins = instruments_[size_t(n)];
            if (ins.defined)
                return fail(tk[1], "instrument " + std::to_string(n) +
                                       " is defined twice (first on line " +
                                       std::to_string(ins.line) + ")");
            ins.defined = true;
            ins.line = lineNo_;
            instrumentOrder_.push_back(n);
            currentInstrument_ = n;
            return true;
        }
        if (word == "order") {
            // Remembers the first order line for the "order list is empty" message. Further order
            // lines add to the same list.
            if (orderLine_ == 0) orderLine_ = lineNo_;
            for (size_t i = 1; i < tk.size(); ++i) {
                OrderEntry e;
                e.line = lineNo_;
                e.column = tk[i].column;
                int v = 0;
                // 'jump N' is two tokens but one entry. The column saved above stays that of the
                // word 'jump'.
                if (tk[i].text == "jump") {
                    if (i + 1 >= tk.size())
                        return fail(tk[i], "'jump' needs the order position to go to");
                    ++i;
                    // 127 is the limit because bit 7 marks the entry as a jump and leaves seven
                    // bits for the position. `jump 5` becomes 80h | 5 = 85h.
                    if (!parseDecimal(tk[i].text, 127, v))
                        return fail(tk[i], "a jump goes to an order position 0..127");
                    e.value = uint8_t(0x80 | v);
                } else {
                    if (tk[i].quoted || !parseDecimal(tk[i].text, patternTotal - 1, v))
                        return fail(tk[i], "an order entry is a pattern number 0..31 or 'jump N'");
                    e.value = uint8_t(v);
                }
                // The length is written as one byte, hence 255. Positions from 128 on can be
                // played but not jumped to.
                if (order_.size() == 255)
                    return fail(tk[i], "the order list holds at most 255 entries");
                order_.push_back(e);
            }
            return true;
        }
        if (word == "pattern") {
            if (!expectCount(tk, 2, "pattern 0..31")) return false;
            int n = 0;
            if (!parseDecimal(tk[1].text, patternTotal - 1, n))
                return fail(tk[1], "a pattern number is 0..31");
            Pattern& pat = patterns_[size_t(n)];
            if (pat.defined)
                return fail(tk[1], "pattern " + std::to_string(n) +
                                       " is defined twice (first on line " +
                                       std::to_string(pat.line) + ")");
            pat.defined = true;
            pat.line = lineNo_;
            // emit() uses this position when the pattern makes the module too big.
            pat.column = tk[1].column;
            currentPattern_ = n;
            return true;
        }
        return fail(tk[0], "unknown statement '" + word +
                               "' (known: signature speed timer description instrument order "
                               "pattern)");
    }

    // Fills the record of the open instrument, either from one 'bytes' line or from any number of
    // field lines. Fields may be spread over several lines, and one given again replaces the
    // earlier value.
    bool instrumentLine(const std::vector<Token>& tk) {
        Instrument& ins = instruments_[size_t(currentInstrument_)];
        const std::string& word = tk[0].text;
        if (word == "bytes") {
            if (ins.byFields)
                return fail(tk[0], "an instrument is given either as bytes or by fields, not both");
            if (ins.byBytes) return fail(tk[0], "the instrument's bytes are given twice");
            // The word itself is a token too, hence 1 + 11 = 12.
            if (tk.size() != 1 + recordBytes)
                return fail(tk.size() > 1 + recordBytes ? tk[1 + recordBytes] : tk.back(),
                            "an instrument has 11 register bytes (hex), " +
                                std::to_string(tk.size() - 1) + " given");
            for (int i = 0; i < recordBytes; ++i) {
                int v = 0;
                if (!parseHexByte(tk[size_t(i) + 1].text, v))
                    return fail(tk[size_t(i) + 1], "a register byte is two hex digits");
                ins.bytes[size_t(i)] = uint8_t(v);
            }
            ins.byBytes = true;
            return true;
        }
        if (ins.byBytes)
            return fail(tk[0], "an instrument is given either as bytes or by fields, not both");
        // Set before the fields are looked at, so a bare 'modulator' line is enough to count as
        // content, and the record then stays all zeros.
        ins.byFields = true;
        size_t i = 0;
        // op is also the number added to a field's carrier byte, which is why the carrier is 0 and
        // the modulator 1.
        int op = -1; // 0 carrier, 1 modulator, -1 channel fields
        if (word == "modulator" || word == "carrier") {
            op = word == "carrier" ? 0 : 1;
            // The words modulator and carrier only choose the operator, so the pairs begin at
            // token 1. On a feedback or connection line the word is itself the first key, and i
            // stays 0.
            i = 1;
        }
        for (; i < tk.size(); i += 2) {
            const Token& key = tk[i];
            if (i + 1 >= tk.size()) return fail(key, "'" + key.text + "' needs a value");
            const Token& val = tk[i + 1];
            if (op < 0) {
                if (key.text == "feedback") {
                    int v = 0;
                    if (!parseDecimal(val.text, 7, v)) return fail(val, "feedback is 0..7");
                    // Feedback takes bits 1 to 3 of byte 8 and connection bit 0. Each clears only
                    // its own bits, so they may come in either order: `feedback 3 connection add`
                    // gives (3 << 1) | 1 = 07h.
                    ins.bytes[8] = uint8_t((ins.bytes[8] & 0xF1) | (v << 1));
                } else if (key.text == "connection") {
                    int v = 0;
                    if (val.text == "fm") v = 0;
                    else if (val.text == "add") v = 1;
                    else if (!parseDecimal(val.text, 1, v))
                        return fail(val, "connection is fm (0) or add (1)");
                    ins.bytes[8] = uint8_t((ins.bytes[8] & 0xFE) | v);
                } else {
                    return fail(key, "unknown instrument field '" + key.text +
                                         "' (known here: feedback connection)");
                }
                continue;
            }
            const OperatorField* f = nullptr;
            for (const OperatorField& cand : operatorFields)
                if (key.text == cand.name) f = &cand;
            if (!f)
                return fail(key, "unknown operator field '" + key.text +
                                     "' (known: multiple level attack decay sustain release "
                                     "waveform ksl hold ksr vibrato tremolo)");
            // The limit follows from the width: 4 bits allow 0..15, 6 bits 0..63, 1 bit 0..1.
            int maxV = (1 << f->bits) - 1, v = 0;
            if (!parseDecimal(val.text, maxV, v))
                return fail(val, std::string(f->name) + " is 0.." + std::to_string(maxV));
            // The waveform's two record bytes are carrier 9, modulator 10; the other pairs
            // are carrier even, modulator odd.
            size_t b = size_t(f->carrierByte + (op == 1 ? 1 : 0));
            // Clears only the field's own bits, because neighbours share the byte. For `modulator
            // attack 15`, b is 4 + 1 = 5, the mask is F0h, and the low half, the decay, stays as
            // it was.
            uint8_t mask = uint8_t(((1 << f->bits) - 1) << f->shift);
            ins.bytes[b] = uint8_t((ins.bytes[b] & ~mask) | (v << f->shift));
        }
        return true;
    }

    // Reads a line of the form "NN | cell | cell ...". It works on the raw line rather than on
    // tokens, because the bars decide which channel a cell belongs to.
    bool parseRow(std::string_view line, size_t first) {
        size_t i = first;
        int row = 0;
        size_t numStart = i;
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
        // Tested before the number itself, so that a stray numeric line is reported as being
        // outside a pattern.
        if (currentPattern_ < 0)
            return fail(lineNo_, int(numStart) + 1, "a pattern row outside a pattern");
        std::string_view num = line.substr(numStart, i - numStart);
        // Lets through up to 999 so that rows 64 to 999 get the clearer message below. Four digits
        // or more fail here.
        if (!parseDecimal(num, 999, row))
            return fail(lineNo_, int(numStart) + 1, "a row number is 00..63");
        if (row >= lineCount)
            return fail(lineNo_, int(numStart) + 1,
                        "pattern over 64 lines: row " + std::string(num) +
                            " (a pattern has rows 00..63)");
        Pattern& pat = patterns_[size_t(currentPattern_)];
        // Rows may be skipped, but not repeated or taken back. This keeps one source line from
        // changing the cells of an earlier one.
        if (row <= pat.lastRow)
            return fail(lineNo_, int(numStart) + 1,
                        "row " + std::string(num) + " after row " + std::to_string(pat.lastRow) +
                            ": rows must rise");
        pat.lastRow = row;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size() || line[i] != '|')
            return fail(lineNo_, int(i) + 1, "expected '|' after the row number");
        ++i;
        // The cells between the bars; a blank piece after a trailing bar is no cell.
        std::vector<std::pair<size_t, std::string_view>> pieces;
        for (;;) {
            // Every bar starts a new piece, so n bars after the first give n + 1 pieces. The
            // position is kept with each piece for error columns.
            size_t bar = line.find('|', i);
            size_t stop = bar == std::string_view::npos ? line.size() : bar;
            pieces.emplace_back(i, line.substr(i, stop - i));
            if (bar == std::string_view::npos) break;
            i = bar + 1;
        }
        // Without this, a full row with a closing bar, as dumpModule() writes it, would count as
        // ten cells. Only one piece is dropped, and being blank it would have stored nothing
        // anyway.
        if (pieces.size() > 1 && isBlankOrDots(pieces.back().second)) pieces.pop_back();
        if (pieces.size() > size_t(channelCount))
            return fail(lineNo_, int(pieces[channelCount].first) + 1,
                        "wrong column: a row has 9 channel cells (0..8), this is a 10th");
        // Fewer than nine cells are fine; the channels left over have no entry.
        for (size_t ch = 0; ch < pieces.size(); ++ch)
            if (!parseCell(pieces[ch].second, int(pieces[ch].first), pat.rows[size_t(row)][ch]))
                return false;
        return true;
    }

    // `offset` is the 0-based position of the cell's first character on the line.
    bool parseCell(std::string_view text, int offset, Cell& cell) {
        // Returns with `present` still false, so nothing is stored. Dashes are not blank: "--- --
        // - --" goes on and becomes a real entry of three bytes.
        if (isBlankOrDots(text)) return true;
        std::vector<Token> f;
        for (size_t i = 0; i < text.size();) {
            if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r') {
                ++i;
                continue;
            }
            Token t;
            t.column = offset + int(i) + 1;
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r')
                t.text += text[i++];
            f.push_back(std::move(t));
        }
        if (f.size() > 4)
            return fail(f[4], "wrong column: a cell has at most four fields "
                              "(note instrument effect parameter)");
        cell.present = true;
        cell.line = lineNo_;
        // Points at the note until an instrument field is found, so that an error always has a
        // column.
        cell.column = f[0].column;
        if (!parseNote(f[0], cell.note)) return false;
        if (f.size() > 1) {
            // Moved to the instrument field because check() uses it when the instrument turns out
            // not to be defined.
            cell.column = f[1].column;
            const std::string& s = f[1].text;
            int v = 0;
            if (s == "--" || s == "..") v = 0;
            else if (s.size() > 2 || !parseDecimal(s, instrumentMax, v))
                return fail(f[1], "an instrument is 01..31 or --, not '" + s + "'");
            cell.instrument = uint8_t(v);
        }
        if (f.size() > 2) {
            const std::string& s = f[2].text;
            int v = 0;
            if (s == "-" || s == ".") v = 0;
            else if (s.size() != 1 || (v = hexDigit(s[0])) < 0)
                return fail(f[2], "an effect is one hex digit 1..F or -, not '" + s + "'");
            cell.effect = uint8_t(v);
        }
        // Keeps a written 0 apart from "--". Both leave param at 0, but an effect accepts only the
        // written one.
        bool hasParam = false;
        if (f.size() > 3) {
            const std::string& s = f[3].text;
            int v = 0;
            if (s != "--" && s != "..") {
                if (!parseDecimal(s, 255, v))
                    return fail(f[3],
                                "a parameter is a decimal number 0..255 or --, not '" + s + "'");
                hasParam = true;
            }
            cell.param = uint8_t(v);
        }
        // A nonzero effect implies that f[2] exists. emit() writes a parameter byte exactly when
        // the effect is nonzero, so these two tests keep a cell from losing a parameter or getting
        // one that nobody wrote.
        if (cell.effect != 0 && !hasParam)
            return fail(f.size() > 3 ? f[3] : f[2], "effect " + f[2].text + " needs a parameter");
        if (cell.effect == 0 && hasParam) return fail(f[3], "a parameter needs an effect");
        return true;
    }

    // Turns a three-character note into the note byte: the low four bits hold the note, bits 4 to
    // 6 the octave. `out` is written only on success.
    bool parseNote(const Token& t, uint8_t& out) {
        const std::string& s = t.text;
        auto bad = [&] {
            return fail(t, "bad note '" + s +
                               "' (C-4, C#4 .. B-7, C-8; --- none; OFF key off; $hh raw)");
        };
        if (s.size() != 3) return bad();
        if (s == "---" || s == "...") {
            out = 0;
            return true;
        }
        if (s == "OFF") {
            out = 0x0F;
            return true;
        }
        // Key off with octave bits set. They are kept as written so that such a byte survives a
        // round trip: OF3 gives 3Fh.
        if (s[0] == 'O' && s[1] == 'F' && s[2] >= '1' && s[2] <= '7') {
            out = uint8_t(0x0F | ((s[2] - '0') << 4));
            return true;
        }
        // The raw form reaches note numbers without a name, such as 13 and 14. Bit 7 is refused
        // because emit() puts the instrument's top bit there.
        if (s[0] == '$') {
            int v = 0;
            if (!parseHexByte(s.substr(1), v) || v > 0x7F) return bad();
            out = uint8_t(v);
            return true;
        }
        static constexpr char letters[] = "C-C#D-D#E-F-F#G-G#A-A#B-";
        int semitone = -1;
        // Compares two characters per name, so C- sits at k = 0, C# at 1 and B- at 11. From C# up,
        // k is already the stored note number.
        for (int k = 0; k < 12; ++k)
            if (s[0] == letters[2 * k] && s[1] == letters[2 * k + 1]) semitone = k;
        // Octave 8 passes here for the sake of C-8 alone; the other notes are stopped below.
        if (semitone < 0 || s[2] < '0' || s[2] > '8') return bad();
        int octave = s[2] - '0';
        if (semitone == 0) {
            // RAD keeps C as note 12, the top of the octave below.
            if (octave == 0) return fail(t, "C-0 is below the lowest note (C#0)");
            // C-4 becomes note 12 of octave 3: 12 | 30h = 3Ch. C-8 becomes 7Ch, which still fits
            // in three octave bits.
            out = uint8_t(12 | ((octave - 1) << 4));
        } else {
            if (octave == 8) return fail(t, "note '" + s + "' is above the highest note (C-8)");
            // A#3 gives 10 | 30h = 3Ah.
            out = uint8_t(semitone | (octave << 4));
        }
        return true;
    }

    // Whole-module rules, after every line has been read.
    bool check() {
        int lastLine = lineNo_ > 0 ? lineNo_ : 1;
        // Walks the defined instruments in source order, so the first incomplete one in the source
        // is reported.
        for (int n : instrumentOrder_) {
            const Instrument& ins = instruments_[size_t(n)];
            if (!ins.byBytes && !ins.byFields)
                return fail(ins.line, 1,
                            "instrument " + std::to_string(n) + " has neither bytes nor fields");
        }
        if (order_.empty()) {
            // Tells an 'order' line without entries from having no 'order' line at all.
            if (orderLine_ != 0) return fail(orderLine_, 1, "the order list is empty");
            return fail(lastLine, 1, "missing order list (an 'order' line with pattern numbers)");
        }
        if (order_[0].value & 0x80)
            return fail(order_[0].line, order_[0].column,
                        "the order list must begin with a pattern, not a jump");
        // Left until now because an order line may name a pattern defined further down, and the
        // length of the list is known only at the end. The parser has already kept pattern entries
        // below 32, so the value can index patterns_.
        for (size_t p = 0; p < order_.size(); ++p) {
            const OrderEntry& e = order_[p];
            if (e.value & 0x80) {
                size_t target = e.value & 0x7F;
                if (target >= order_.size())
                    return fail(e.line, e.column,
                                "jump to order position " + std::to_string(target) +
                                    ", but the list has " + std::to_string(order_.size()) +
                                    " entries");
                // Follow the chain: it must reach a pattern within as many steps as there
                // are entries.
                size_t q = target;
                for (size_t steps = 0; order_[q].value & 0x80; ++steps) {
                    if (steps > order_.size())
                        return fail(e.line, e.column, "these jumps never reach a pattern");
                    q = order_[q].value & 0x7F;
                }
            } else if (!patterns_[e.value].defined) {
                return fail(e.line, e.column,
                            "pattern " + std::to_string(e.value) + " is not defined");
            }
        }
        // Covers patterns outside the order list as well, since emit() writes those too.
        // Instrument 0 means "none" and needs no definition.
        for (const Pattern& pat : patterns_)
            for (const auto& row : pat.rows)
                for (const Cell& c : row)
                    if (c.present && c.instrument != 0 && !instruments_[c.instrument].defined)
                        return fail(c.line, c.column,
                                    "unknown instrument " + std::to_string(c.instrument));
        return true;
    }

    // Writes the layout described at the top of the file, front to back. Only the pattern table is
    // filled in afterwards, as pattern offsets become known.
    bool emit(std::vector<uint8_t>& out) {
        out.clear();
        out.insert(out.end(), signature_.begin(), signature_.end());
        out.push_back(0x10);
        // The speed was limited to 0..31 and so stays clear of bits 5 to 7. Speed 6 with the slow
        // timer and a description gives 06h | 40h | 80h = C6h.
        out.push_back(uint8_t(speed_ | (slow_ ? 0x40 : 0) | (hasDescription_ ? 0x80 : 0)));
        if (hasDescription_) {
            out.insert(out.end(), description_.begin(), description_.end());
            out.push_back(0);
        }
        for (int n : instrumentOrder_) {
            out.push_back(uint8_t(n));
            const auto& b = instruments_[size_t(n)].bytes;
            out.insert(out.end(), b.begin(), b.end());
        }
        out.push_back(0);
        out.push_back(uint8_t(order_.size()));
        for (const OrderEntry& e : order_) out.push_back(e.value);
        size_t table = out.size();
        // Reserves the table as zeros. Offset 0 means "no stored lines", so a pattern without
        // cells needs no further work.
        out.resize(out.size() + tableBytes, 0);
        if (out.size() > maxModuleBytes)
            return tooBig(1, 1, "the header (description, instruments, order list)", out.size());
        for (size_t p = 0; p < patterns_.size(); ++p) {
            const Pattern& pat = patterns_[p];
            // The last stored line has to be known before the first is written, because its line
            // byte carries the end mark in bit 7.
            int lastStored = -1;
            for (int r = 0; r < lineCount; ++r)
                for (const Cell& c : pat.rows[size_t(r)])
                    if (c.present) lastStored = r;
            if (lastStored < 0) continue;
            size_t start = out.size();
            // Catches a header or an earlier pattern that fills the module exactly to the limit
            // and leaves no room for this one.
            if (start >= maxModuleBytes)
                return tooBig(pat.line, pat.column, "pattern " + std::to_string(p), start);
            // Offsets count from the start of the module, low byte first. With one instrument, one
            // order entry and no description, the first pattern starts at 18 + 12 + 1 + 1 + 1 + 64
            // = 97, stored as 61h 00h.
            out[table + 2 * p] = uint8_t(start & 0xFF);
            out[table + 2 * p + 1] = uint8_t(start >> 8);
            for (int r = 0; r <= lastStored; ++r) {
                const auto& row = pat.rows[size_t(r)];
                int lastChannel = -1;
                for (int ch = 0; ch < channelCount; ++ch)
                    if (row[size_t(ch)].present) lastChannel = ch;
                // Lines without entries are left out; the line number in the next stored line
                // shows the gap.
                if (lastChannel < 0) continue;
                // Bit 7 marks the pattern's last line, and below, in the same way, the line's last
                // entry. Line numbers stop at 63 and channels at 8, so the bit is free in both.
                out.push_back(uint8_t(r | (r == lastStored ? 0x80 : 0)));
                for (int ch = 0; ch <= lastChannel; ++ch) {
                    const Cell& c = row[size_t(ch)];
                    if (!c.present) continue;
                    out.push_back(uint8_t(ch | (ch == lastChannel ? 0x80 : 0)));
                    // An instrument number has five bits: the top one goes to bit 7 of the note
                    // byte, the other four to the high half of the next byte. C-4 with instrument
                    // 17, effect C and parameter 32 becomes BCh 1Ch 20h.
                    out.push_back(uint8_t(c.note | ((c.instrument & 0x10) << 3)));
                    out.push_back(uint8_t(((c.instrument & 0x0F) << 4) | c.effect));
                    if (c.effect != 0) out.push_back(c.param);
                }
            }
            // A module of exactly 65528 bytes still passes.
            if (out.size() > maxModuleBytes)
                return tooBig(pat.line, pat.column, "pattern " + std::to_string(p), out.size());
        }
        return true;
    }

    bool tooBig(int line, int column, const std::string& what, size_t bytes) {
        return fail(line, column,
                    what + " reaches byte " + std::to_string(bytes) +
                        ": a module holds at most 65528 bytes (the show reads no more)");
    }
};

// ---------------------------------------------------------------------------------------
// Dumping

struct DumpedModule {
    // What Reader takes from a module, ready for dumpModule() to print. The pieces keep the order
    // they had in the module, since a reordered instrument list would compile to other bytes.
    std::string signature;
    int speed = 0;
    bool slow = false;
    bool hasDescription = false;
    std::string description;
    std::vector<std::pair<int, std::array<uint8_t, recordBytes>>> instruments;
    std::vector<uint8_t> order;
    // False for a table entry of 0. dumpModule() then prints no rows for the pattern.
    std::array<bool, patternTotal> hasData{};
    std::array<std::array<std::array<Cell, channelCount>, lineCount>, patternTotal> cells{};
};

// Walks a module front to back and stops at the first departure from the canonical layout.
// Strictness is the point here: whatever the text form cannot express must be refused, not
// dropped.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& m) : m_(m) {}

    bool run(DumpedModule& d, std::string& error) {
        bool ok = read(d);
        if (!ok) error = error_;
        return ok;
    }

private:
    // A reference, so the module must outlive the reader.
    const std::vector<uint8_t>& m_;
    std::string error_;

    // The offset is 0-based and counts from the start of the module.
    bool fail(size_t offset, const std::string& message) {
        error_ = "offset " + std::to_string(offset) + ": " + message;
        return false;
    }

    bool read(DumpedModule& d) {
        // Makes the fixed reads at offsets 0 to 17 valid.
        if (m_.size() < 18) return fail(m_.size(), "the module ends inside its 18-byte header");
        if (std::memcmp(m_.data(), "RAD ", 4) != 0)
            return fail(0, "the module does not begin with \"RAD \"");
        if (m_[16] != 0x10) return fail(16, "the version byte is not 10h (RAD 1.0)");
        uint8_t flags = m_[17];
        if (flags & 0x20) return fail(17, "flag bit 5 is set (the text has no place for it)");
        d.signature.assign(reinterpret_cast<const char*>(m_.data()), 16);
        d.speed = flags & 0x1F;
        d.slow = (flags & 0x40) != 0;
        size_t p = 18;
        if (flags & 0x80) {
            d.hasDescription = true;
            // Searches for the closing 00h and stays inside the module while doing so; the text
            // between is taken as it is.
            size_t end = p;
            while (end < m_.size() && m_[end] != 0) ++end;
            if (end >= m_.size()) return fail(p, "the description has no closing 00h");
            d.description.assign(reinterpret_cast<const char*>(m_.data() + p), end - p);
            p = end + 1;
        }
        // Marks the numbers seen, to refuse repeats here and to let readPattern() check the
        // instruments that cells name.
        std::array<bool, instrumentMax + 1> defined{};
        for (;;) {
            if (p >= m_.size()) return fail(p, "the instrument list has no closing 00h");
            int n = m_[p];
            if (n == 0) {
                ++p;
                break;
            }
            if (n > instrumentMax)
                return fail(p,
                            "instrument number " + std::to_string(n) + " (instruments are 1..31)");
            if (defined[size_t(n)])
                return fail(p, "instrument " + std::to_string(n) + " is defined twice");
            // Needs the number byte and all 11 register bytes: p + 12 may equal the size but not
            // pass it.
            if (p + 1 + recordBytes > m_.size())
                return fail(p, "instrument " + std::to_string(n) + " is cut short");
            defined[size_t(n)] = true;
            std::array<uint8_t, recordBytes> r{};
            std::copy(m_.begin() + long(p) + 1, m_.begin() + long(p) + 1 + recordBytes, r.begin());
            d.instruments.emplace_back(n, r);
            p += 1 + recordBytes;
        }
        if (p >= m_.size()) return fail(p, "the module ends before the order list");
        size_t length = m_[p++];
        if (length == 0) return fail(p - 1, "the order list is empty");
        // Tests the order list and the table together, so the table reads below need no test of
        // their own. p is now at the first order entry.
        if (p + length + tableBytes > m_.size())
            return fail(p, "the module ends inside the order list or the pattern table");
        d.order.assign(m_.begin() + long(p), m_.begin() + long(p + length));
        for (size_t i = 0; i < length; ++i) {
            uint8_t e = d.order[i];
            if (e & 0x80) {
                if (i == 0) return fail(p, "the order list begins with a jump");
                size_t target = e & 0x7F;
                if (target >= length)
                    return fail(p + i, "a jump to position " + std::to_string(target) +
                                           " past the order list");
                size_t q = target;
                for (size_t steps = 0; d.order[q] & 0x80; ++steps) {
                    if (steps > length) return fail(p + i, "jumps that never reach a pattern");
                    q = d.order[q] & 0x7F;
                }
            } else if (e >= patternTotal) {
                return fail(p + i, "order entry names pattern " + std::to_string(e) +
                                       " (patterns are 0..31)");
            }
        }
        size_t table = p + length;
        // The offset at which the next stored pattern must start; at first that is right behind
        // the table.
        size_t expected = table + tableBytes;
        for (int pat = 0; pat < patternTotal; ++pat) {
            size_t at = m_[table + 2 * size_t(pat)] | (m_[table + 2 * size_t(pat) + 1] << 8);
            if (at == 0) continue;
            // Refuses gaps, overlaps, shared pattern data and patterns out of numeric order.
            // emit() lays patterns down back to back in rising order, so any other arrangement
            // could not be reproduced from the text.
            if (at != expected)
                return fail(table + 2 * size_t(pat), "pattern " + std::to_string(pat) +
                                                         " starts at " + std::to_string(at) +
                                                         ", not right after the data before it (" +
                                                         std::to_string(expected) + ")");
            d.hasData[size_t(pat)] = true;
            // `expected` is passed as the `end` argument and comes back moved behind this
            // pattern's data.
            if (!readPattern(at, d.cells[size_t(pat)], defined, expected)) return false;
        }
        // With the test in the loop this accounts for the whole module: nothing lies between
        // patterns and nothing after the last.
        if (expected != m_.size())
            return fail(expected,
                        std::to_string(m_.size() - expected) + " bytes follow the last pattern");
        return true;
    }

    // Decodes one pattern starting at p and sets `end` to the byte behind it, on success only. Two
    // loops run, over lines and over a line's entries, and each ends after the item that has bit 7
    // set.
    bool readPattern(size_t p, std::array<std::array<Cell, channelCount>, lineCount>& rows,
                     const std::array<bool, instrumentMax + 1>& defined, size_t& end) {
        int lastLine = -1;
        for (;;) {
            if (p >= m_.size()) return fail(p, "a pattern runs past the end of the module");
            uint8_t lineByte = m_[p];
            int line = lineByte & 0x7F;
            if (line >= lineCount) return fail(p, "line number " + std::to_string(line));
            if (line <= lastLine) return fail(p, "stored lines do not rise");
            lastLine = line;
            ++p;
            int lastChannel = -1;
            for (;;) {
                // An entry has at least three bytes. The parameter is tested apart, since it is
                // there only when the effect is not 0.
                if (p + 3 > m_.size()) return fail(p, "an entry runs past the end of the module");
                uint8_t chByte = m_[p], note = m_[p + 1], ie = m_[p + 2];
                int ch = chByte & 0x7F;
                if (ch >= channelCount) return fail(p, "channel " + std::to_string(ch));
                if (ch <= lastChannel) return fail(p, "a line's entries do not rise by channel");
                lastChannel = ch;
                Cell& c = rows[size_t(line)][size_t(ch)];
                c.present = true;
                c.note = note & 0x7F;
                // Joins the five bits again: note byte BCh and next byte 1Ch give (1 << 4) | 1 =
                // 17, with effect Ch.
                c.instrument = uint8_t(((note >> 7) << 4) | (ie >> 4));
                c.effect = ie & 0x0F;
                if (c.instrument != 0 && !defined[c.instrument])
                    return fail(p + 1, "an entry names instrument " + std::to_string(c.instrument) +
                                           ", which is not defined");
                p += 3;
                if (c.effect != 0) {
                    if (p >= m_.size()) return fail(p, "a parameter past the end of the module");
                    c.param = m_[p++];
                }
                if (chByte & 0x80) break;
            }
            if (lineByte & 0x80) break;
        }
        end = p;
        return true;
    }
};

// Writes a string that tokenize() turns back into the same bytes. Everything outside printable
// ASCII becomes \xHH, so the dump has no raw control bytes inside its strings.
std::string quote(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        // Without the cast, bytes from 80h up could be negative and print as more than two hex
        // digits.
        auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (u >= 0x20 && u < 0x7F) {
            out += ch;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", u);
            out += buf;
        }
    }
    return out + "\"";
}

// The reverse of parseNote(). Note bytes without a name come out in the $hh form.
std::string noteText(uint8_t note) {
    int n = note & 0x0F, octave = note >> 4;
    // Tests the whole byte, not only the note number: 10h has note 0 in octave 1 and must be
    // printed as $10, since "---" would compile to 00h.
    if (note == 0) return "---";
    if (n == 15) return octave == 0 ? "OFF" : "OF" + std::to_string(octave);
    if (n >= 1 && n <= 11) return noteNames[n] + std::to_string(octave);
    // Note 12 is the C that opens the next octave: 3Ch prints as C-4.
    if (n == 12) return noteNames[12] + std::to_string(octave + 1);
    char buf[8];
    std::snprintf(buf, sizeof buf, "$%02X", note);
    return buf;
}

// Gives text that parseCell() reads back into the same cell. Missing fields of a stored entry are
// dashes, while a channel without an entry is dots.
std::string cellText(const Cell& c) {
    if (!c.present) return "... .. . ..";
    char buf[32];
    char eff = c.effect == 0 ? '-' : "0123456789ABCDEF"[c.effect];
    char ins[4] = "--";
    if (c.instrument != 0) std::snprintf(ins, sizeof ins, "%02d", c.instrument);
    char par[4] = "--";
    // Two digits at least, so small values line up; values from 100 take three, which still fits
    // the buffer with its closing zero.
    if (c.effect != 0) std::snprintf(par, sizeof par, "%02d", c.param);
    std::snprintf(buf, sizeof buf, "%s %s %c %s", noteText(c.note).c_str(), ins, eff, par);
    return buf;
}

// `op` is 0 for the carrier and 1 for the modulator, as in instrumentLine(), and is added to the
// carrier byte to find the record byte.
void appendOperator(std::string& out, const char* label, const std::array<uint8_t, recordBytes>& r,
                    int op) {
    out += "  ";
    out += label;
    for (const OperatorField& f : operatorFields) {
        size_t b = size_t(f.carrierByte + op);
        int v = (r[b] >> f.shift) & ((1 << f.bits) - 1);
        char buf[32];
        // Fields of 4 or 6 bits can reach two digits and are padded to that width, so the
        // modulator and carrier lines stay in columns.
        std::snprintf(buf, sizeof buf, " %s %*d", f.name, f.bits >= 4 ? 2 : 1, v);
        out += buf;
    }
    out += '\n';
}

} // namespace

// `fileName` serves only as the prefix of error messages. On failure the module is left empty and
// `error` holds file, line and column.
bool compileModule(std::string_view source, std::string_view fileName, std::vector<uint8_t>& module,
                   std::string& error) {
    Compiler c(source, fileName);
    return c.run(module, error);
}

// Reads the whole module before printing anything. The text is built in a local string, so `text`
// is not touched on failure.
bool dumpModule(const std::vector<uint8_t>& module, std::string& text, std::string& error) {
    DumpedModule d;
    Reader reader(module);
    if (!reader.run(d, error)) return false;

    std::string out;
    out += "; RAD 1.0 module in the qx-rad text form\n";
    // The default is left out because the compiler fills in that same value.
    if (d.signature != defaultSignature) out += "signature " + quote(d.signature) + "\n";
    out += "speed " + std::to_string(d.speed) + "\n";
    out += d.slow ? "timer slow\n" : "timer fast\n";
    if (d.hasDescription) {
        size_t start = 0;
        for (;;) {
            // Splits at line breaks, one statement per piece, and the compiler puts the break back
            // between them. An empty description still gives one statement.
            size_t nl = d.description.find('\n', start);
            std::string_view piece =
                std::string_view(d.description)
                    .substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            out += "description " + quote(piece) + "\n";
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
    }
    for (const auto& [n, r] : d.instruments) {
        char head[32];
        std::snprintf(head, sizeof head, "\ninstrument %02d\n", n);
        out += head;
        // Fields are used only if they can express every bit. The unnamed bits are the high half
        // of byte 8 and bits 2 to 7 of bytes 9 and 10; if one is set, the record is printed raw so
        // that it is not lost.
        if ((r[8] & 0xF0) == 0 && r[9] <= 3 && r[10] <= 3) {
            appendOperator(out, "modulator", r, 1);
            appendOperator(out, "carrier  ", r, 0);
            out += "  feedback " + std::to_string((r[8] >> 1) & 7) + " connection " +
                   ((r[8] & 1) ? "add" : "fm") + "\n";
        } else {
            out += "  bytes";
            for (uint8_t b : r) {
                char buf[8];
                std::snprintf(buf, sizeof buf, " %02X", b);
                out += buf;
            }
            out += "\n";
        }
    }
    out += "\n";
    // Sixteen entries to a line, for reading only; the compiler joins the order lines into one
    // list.
    for (size_t i = 0; i < d.order.size(); i += 16) {
        out += "order";
        for (size_t k = i; k < d.order.size() && k < i + 16; ++k) {
            uint8_t e = d.order[k];
            out += (e & 0x80) ? " jump " + std::to_string(e & 0x7F) : " " + std::to_string(e);
        }
        out += "\n";
    }
    // Needed for patterns that the order list names but that have no data. They must still be
    // printed, or the compiler would report them as not defined.
    std::array<bool, patternTotal> referenced{};
    for (uint8_t e : d.order)
        if (!(e & 0x80)) referenced[e] = true;
    for (int p = 0; p < patternTotal; ++p) {
        if (!d.hasData[size_t(p)] && !referenced[size_t(p)]) continue;
        out += "\npattern " + std::to_string(p) + "\n";
        if (!d.hasData[size_t(p)]) {
            out += "; no stored lines\n";
            continue;
        }
        // The leading ";" makes this heading a comment, so it is not read as a statement.
        out += ";  ";
        for (int ch = 0; ch < channelCount; ++ch) out += "|channel " + std::to_string(ch) + "  ";
        out += "|\n";
        // Prints all 64 rows, stored or not. Rows of dots compile to nothing, so they do not
        // change the bytes.
        for (int r = 0; r < lineCount; ++r) {
            char num[8];
            std::snprintf(num, sizeof num, "%02d |", r);
            out += num;
            // The bar after the ninth cell leaves an empty piece at the end of the row, which
            // parseRow() drops.
            for (const Cell& c : d.cells[size_t(p)][size_t(r)]) out += cellText(c) + "|";
            out += "\n";
        }
    }
    text = std::move(out);
    return true;
}

} // namespace qx::radtext
