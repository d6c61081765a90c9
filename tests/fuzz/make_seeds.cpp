// SPDX-License-Identifier: MIT
// Writes the fuzzers' seed corpora: DIR/music gets small modules made by the test builder,
// each exercising other parts of the format and the effects (and the project's own song,
// which the script copies in); DIR/radtext the same modules as song text; DIR/keys byte
// strings a terminal sends for keys.
#include "../music_builder.h"
#include "tools/radtext/radtext.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace qx::test;

namespace {

// Succeeds when the whole buffer went out and the close succeeded, since buffered data may reach
// the disk only then. An empty buffer gives an empty file and counts as success. A missing
// directory fails at the open.
bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first in the condition so that the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> modules() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    out.emplace_back("sample", sampleSong());

    ModuleBuilder breaks;
    breaks.speed = 2;
    breaks.orders = {0, 1, 0x80};
    breaks.instruments = {{1, instrumentWithLevel(5)}};
    breaks.pattern(0, {{0, {note(0, 1, 4, 1, 0xF, 3), effectOnly(1, 0xD, 12)}}});
    breaks.pattern(1, {{3, {note(2, 7, 3, 1, 0x1, 40)}}, {12, {note(3, 12, 7, 1, 0x3, 9)}}});
    out.emplace_back("breaks", breaks.build());

    ModuleBuilder slow;
    slow.slowTimer = true;
    slow.speed = 0;
    slow.withDescription = true;
    slow.description = "a longer description of the piece";
    for (uint8_t i = 1; i <= 9; ++i)
        slow.instruments.push_back({i, instrumentWithLevel(uint8_t(i * 6))});
    std::vector<Line> lines;
    // One note per channel on rows 0, 7, 14 up to 56, channel c using instrument c + 1, so the
    // last channel still fits below row 64.
    for (uint8_t c = 0; c < 9; ++c)
        lines.push_back({uint8_t(c * 7), {note(c, uint8_t(c + 1), 2, uint8_t(c + 1), 0xA, 55)}});
    slow.pattern(0, lines);
    out.emplace_back("slow", slow.build());

    ModuleBuilder minimal;
    minimal.orders = {};
    out.emplace_back("minimal", minimal.build());

    // Every effect on every channel, with edge parameters, and key offs: one module each.
    for (uint8_t effect = 1; effect <= 0xF; ++effect) {
        ModuleBuilder b;
        b.speed = uint8_t(1 + effect % 6);
        b.instruments = {{1, instrumentWithLevel(0)}, {31, instrumentWithLevel(63)}};
        std::vector<Line> rows;
        // Rows 0, 9, 18 up to 63 alternate between even and odd, which gives four rows of notes
        // and four of key offs, the last on row 63.
        for (uint8_t row = 0; row < 64; row += 9) {
            std::vector<Entry> entries;
            for (uint8_t c = 0; c < 9; ++c) {
                // The parameter depends on the channel: 0 on channels 0, 3 and 6, 99 on 1, 4 and
                // 7, 255 on 2, 5 and 8.
                const uint8_t parameter = c % 3 == 0 ? 0 : c % 3 == 1 ? 99 : 255;
                // Pitches stay within 1 to 12: row 18 on channel 8 gives 1 + 26 % 12 = 3. Channel
                // 8 wraps to octave 0.
                entries.push_back(row % 2 == 0
                                      ? note(c, uint8_t(1 + (row + c) % 12), uint8_t(c % 8),
                                             c % 2 ? 31 : 1, effect, parameter)
                                      : note(c, 15, 0, 0, effect, parameter));
            }
            rows.push_back({row, entries});
        }
        b.pattern(0, rows);
        b.pattern(31, {{63, {effectOnly(8, effect, 1)}}});
        b.orders = {0, 31, 0, 0x81};
        out.emplace_back("effect-" + std::to_string(effect), b.build());
    }
    return out;
}

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR (with DIR/music, DIR/radtext, DIR/keys)\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    for (const auto& [name, module] : modules()) {
        // The write comes before && so that one failure does not stop the later files, while ok
        // still remembers it. A module that dumpModule refuses just gets no text seed.
        ok = write(dir + "/music/" + name + ".rad", module) && ok;
        std::string text, error;
        if (qx::radtext::dumpModule(module, text, error))
            ok = write(dir + "/radtext/" + name + ".txt", bytes(text)) && ok;
    }
    // The literal "\x1b" "0" is in two pieces because a hexadecimal escape takes in every
    // hexadecimal digit that follows, so "\x1b0" would be one escape.
    const std::vector<std::string> keys = {"}",
                                           "\x1b",
                                           "\x1b[A\x1b[1;5B\x1bOP",
                                           "\x1b[15~\x1b[24;3~",
                                           "\x1bx\x1b"
                                           "0",
                                           "\x03\x7f\x00",
                                           "\xc3\xa9\xe2\x94\x80",
                                           "\x1b[[A\x1b[Z\x1bOM",
                                           "\x1b\x1b[",
                                           "\xf0\x9f\x98",
                                           "\x1b[99999999;2~"};
    // Files are named by position in the list, so inserting an entry renames those after it.
    for (size_t i = 0; i < keys.size(); ++i)
        ok = write(dir + "/keys/" + std::to_string(i) + ".bin", bytes(keys[i])) && ok;
    if (!ok) std::fprintf(stderr, "make_seeds: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
