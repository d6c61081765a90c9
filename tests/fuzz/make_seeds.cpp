// Writes the music fuzzer's seed corpus: small modules made by the test builder, each
// exercising other parts of the format and the effects.
#include "../music_builder.h"

#include <cstdio>
#include <string>

using namespace qx::test;

namespace {

bool write(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = write(dir, "sample.rad", sampleSong());

    ModuleBuilder breaks;
    breaks.speed = 2;
    breaks.orders = {0, 1, 0x80};
    breaks.instruments = {{1, instrumentWithLevel(5)}};
    breaks.pattern(0, {{0, {note(0, 1, 4, 1, 0xF, 3), effectOnly(1, 0xD, 12)}}});
    breaks.pattern(1, {{3, {note(2, 7, 3, 1, 0x1, 40)}}, {12, {note(3, 12, 7, 1, 0x3, 9)}}});
    ok = write(dir, "breaks.rad", breaks.build()) && ok;

    ModuleBuilder slow;
    slow.slowTimer = true;
    slow.speed = 0;
    slow.withDescription = true;
    slow.description = "a longer description of the piece";
    for (uint8_t i = 1; i <= 9; ++i)
        slow.instruments.push_back({i, instrumentWithLevel(uint8_t(i * 6))});
    std::vector<Line> lines;
    for (uint8_t c = 0; c < 9; ++c)
        lines.push_back({uint8_t(c * 7), {note(c, uint8_t(c + 1), 2, uint8_t(c + 1), 0xA, 55)}});
    slow.pattern(0, lines);
    ok = write(dir, "slow.rad", slow.build()) && ok;

    ModuleBuilder minimal;
    minimal.orders = {};
    ok = write(dir, "minimal.rad", minimal.build()) && ok;
    if (!ok) std::fprintf(stderr, "make_seeds: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
