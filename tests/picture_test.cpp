// SPDX-License-Identifier: MIT
// The closing picture "qx-ends.dat" and its palette: the file's layout, a deterministic
// generator, the fixed palette entries, and a composition that suits the reveal (which
// shows the picture displaced and lights only a few entries at a time).
#include "assets/picture/picture_layout.h"
#include "capture_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qx::test {
namespace {

using namespace qx::art;

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The picture as the show's buffer holds it: offset n = screen offset n, n = 1..64,000.
std::vector<uint8_t> pictureBuffer() {
    const std::vector<uint8_t> file = readFile(std::string(QX_BIN_DIR) + "/qx-ends.dat");
    std::vector<uint8_t> buffer(bufferSize, 0);
    std::copy_n(file.begin(), std::min<size_t>(file.size(), fileSize), buffer.begin() + 1);
    return buffer;
}

struct Spread {
    int count = 0;
    int minX = width, maxX = -1, minY = height, maxY = -1;
    int minOffset = bufferSize, maxOffset = -1;
};

// Where each index occurs, over offsets 1..64,000 (what the file carries).
std::array<Spread, 256> spreads(const std::vector<uint8_t>& buffer) {
    std::array<Spread, 256> s{};
    for (int n = 1; n < bufferSize; ++n) {
        Spread& e = s[buffer[static_cast<size_t>(n)]];
        const int x = n % width, y = n / width;
        ++e.count;
        e.minX = std::min(e.minX, x), e.maxX = std::max(e.maxX, x);
        e.minY = std::min(e.minY, y), e.maxY = std::max(e.maxY, y);
        e.minOffset = std::min(e.minOffset, n), e.maxOffset = std::max(e.maxOffset, n);
    }
    return s;
}

// Runs the generator with options given as (option, path) pairs; returns its exit code.
int runGenerator(std::initializer_list<std::pair<const char*, std::filesystem::path>> options) {
    std::ostringstream cmd;
    cmd << "'" << QX_BIN_DIR << "/qx-picture-gen'";
    for (const auto& [option, path] : options) cmd << " " << option << " '" << path.string() << "'";
    cmd << " > /dev/null 2>&1";
    const int status = std::system(cmd.str().c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runGenerator(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    return runGenerator({{"--dat", dir / "p.dat"}, {"--png", dir / "p.png"}});
}

TEST(PictureFile, IsExactly64000BytesAndTheGeneratorAlwaysWritesTheSame) {
    const std::filesystem::path built = std::string(QX_BIN_DIR) + "/qx-ends.dat";
    ASSERT_EQ(std::filesystem::file_size(built), 64'000u);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qx-picture-" + std::to_string(::getpid()));
    ASSERT_EQ(runGenerator(dir / "a"), 0);
    ASSERT_EQ(runGenerator(dir / "b"), 0);
    const std::vector<uint8_t> a = readFile(dir / "a" / "p.dat"), b = readFile(dir / "b" / "p.dat");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, readFile(built));
    EXPECT_EQ(readFile(dir / "a" / "p.png"), readFile(dir / "b" / "p.png"));
    std::filesystem::remove_all(dir);
}

TEST(PicturePalette, KeepsTheEntriesTheRevealIsBuiltAroundAndSixBitComponents) {
    struct Entry {
        int index, r, g, b;
    };
    const Entry fixed[] = {{0, 0, 0, 0},   {1, 45, 63, 63},  {2, 21, 21, 63},   {3, 9, 54, 54},
                           {4, 0, 0, 42},  {16, 28, 20, 20}, {100, 43, 36, 26}, {252, 0, 0, 0},
                           {254, 5, 5, 5}, {255, 63, 63, 63}};
    for (const Entry& e : fixed) {
        EXPECT_EQ(picturePalette[e.index * 3], e.r) << "entry " << e.index;
        EXPECT_EQ(picturePalette[e.index * 3 + 1], e.g) << "entry " << e.index;
        EXPECT_EQ(picturePalette[e.index * 3 + 2], e.b) << "entry " << e.index;
    }
    for (int i = 0; i < 768; ++i) EXPECT_LE(picturePalette[i], 63) << "byte " << i;
}

// The reveal first draws offset n at n + 16,255 (mod 65,536): only offsets below
// 47,745 land on the visible screen without wrapping to the top or vanishing into the
// hidden offsets.  Afterwards the picture stands 255 offsets on, which moves columns
// 65..319 to the left and columns 0..64 to the right edge; an element that straddles
// column 65 is seen in two pieces.
bool wholeWhileDisplaced(const Spread& s) { return s.maxX < splitColumn || s.minX >= splitColumn; }

TEST(PictureComposition, TheLogoOutlineIsSeenWholeDuringTheFlicker) {
    const auto s = spreads(pictureBuffer());
    Spread all;
    for (int i = logoLight; i <= logoDark; ++i) {
        EXPECT_GT(s[i].count, 100) << "index " << i;
        EXPECT_LT(s[i].maxOffset + 16'255, 64'000)
            << "index " << i << " leaves the screen in the flicker";
        all.minX = std::min(all.minX, s[i].minX), all.maxX = std::max(all.maxX, s[i].maxX);
    }
    EXPECT_TRUE(wholeWhileDisplaced(all)) << all.minX << ".." << all.maxX;
}

TEST(PictureComposition, TheSignAndTheNameLightUpWholeAndTheLettersFromLeftToRight) {
    const auto s = spreads(pictureBuffer());
    for (int i = signOuterTube; i <= lastLetter; ++i) {
        EXPECT_GT(s[i].count, 20) << "index " << i;
        EXPECT_LT(s[i].maxY, rowsShownAtOnce)
            << "index " << i << " must be in the part shown at once";
        EXPECT_TRUE(wholeWhileDisplaced(s[i])) << "index " << i;
    }
    for (int i = firstLetter; i < lastLetter; ++i) {
        EXPECT_LT(s[i].maxX, s[i + 1].minX)
            << "letter " << i << " must stand left of letter " << i + 1;
    }
    // The frame's tubes enclose the letters.
    EXPECT_LT(s[signOuterTube].minX, s[firstLetter].minX);
    EXPECT_GT(s[signOuterTube].maxX, s[lastLetter].maxX);
    EXPECT_LT(s[signInnerTube].minY, s[firstLetter].minY);
}

TEST(PictureComposition, NothingLitEarlyLiesWhereTheRevealWrapsOrHidesIt) {
    // Rows from 150 on reach the hidden offsets and the top of the screen during the
    // slides: an early-lit pixel there would show as a stray speck and then vanish.
    const std::vector<uint8_t> buffer = pictureBuffer();
    for (int n = rowsShownAtOnce * width; n < bufferSize; ++n) {
        const uint8_t v = buffer[static_cast<size_t>(n)];
        ASSERT_TRUE(v == 0 || (v >= 16 && v != starWhite)) << "offset " << n << " holds " << int(v);
    }
    const auto s = spreads(buffer);
    EXPECT_GT(s[starWhite].count, 25);
    EXPECT_LT(s[starWhite].maxY, 128) << "white stars belong in the sky";
}

TEST(PictureComposition, WhatAppearsOnlyAtTheEndIsThereAndTheRestOfTheBandFrameIsBlack) {
    const std::vector<uint8_t> buffer = pictureBuffer();
    const auto s = spreads(buffer);
    // 252 turns dark red only at the very end: it is used, and only in the wiped band.
    ASSERT_GT(s[shadowRed].count, 50);
    EXPECT_GE(s[shadowRed].minY, rowsShownAtOnce);
    EXPECT_LE(s[shadowRed].maxY, wipeBottom);
    EXPECT_GE(s[shadowRed].minX, wipeLeft);
    EXPECT_LE(s[shadowRed].maxX, wipeRight);
    // The evening star is grey in the picture and white once the reveal sets its pixel;
    // it is the brightest pixel of its neighbourhood exactly at (75, 28), which a file
    // written one offset off would miss.
    const auto at = [&](int x, int y) { return buffer[static_cast<size_t>(y * width + x)]; };
    const uint8_t star = at(lastStarX, lastStarY);
    EXPECT_NE(star, starWhite);
    EXPECT_GE(star, greyFirst);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            EXPECT_GT(star, at(lastStarX + dx, lastStarY + dy)) << dx << "," << dy;
        }
    }
    // The reveal never shows rows 186..199 nor the band's outer columns; they are black,
    // so that the picture as drawn and the picture as left by the reveal agree.
    int lit = 0;
    for (int y = rowsShownAtOnce; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inBand = y <= wipeBottom && x >= wipeLeft && x <= wipeRight;
            if (!inBand && buffer[static_cast<size_t>(y * width + x)] != 0) ++lit;
        }
    }
    EXPECT_EQ(lit, 0);
    EXPECT_EQ(buffer[bufferSize - 1], 0) << "the file's last byte, just past the screen";
    // The band carries text: a good share of it is not black.
    int text = 0;
    for (int y = rowsShownAtOnce; y <= wipeBottom; ++y) {
        for (int x = wipeLeft; x <= wipeRight; ++x)
            text += buffer[static_cast<size_t>(y * width + x)] != 0;
    }
    EXPECT_GT(text, 1'000);
}

// The whole show on the recorder, up to the key wait that ends the reveal: the window and
// the DAC are what the reveal's rules make of the file, and what the generator's preview
// shows.
TEST(PictureOnTheShow, TheRevealLeavesThePictureInPlaceAsThePreviewShowsIt) {
    Capture c;
    // "}" opens the gate; no key answers the reveal's wait, so the run stops there (code 3).
    EXPECT_EQ(c.run("--keys }@1 --no-chip --log log.jsonl --snapshot 99999999:end"), 3) << c.err();
    const std::string log = c.read("log.jsonl");
    const size_t reveal = log.find("\"name\":\"revealPicture\"");
    ASSERT_NE(reveal, std::string::npos) << "the run never reached the reveal";
    EXPECT_EQ(log.find("\"ev\":\"scene\"", reveal + 1), std::string::npos)
        << "the run went past the reveal";
    EXPECT_NE(log.find("\"ev\":\"keywait\"", reveal), std::string::npos);

    const std::string window = c.read("end/vga.bin"), dac = c.read("end/dac.bin");
    ASSERT_EQ(window.size(), 65'536u);
    ASSERT_EQ(dac.size(), 768u);
    const std::vector<uint8_t> buffer = pictureBuffer();
    const auto shown = [&](int o) { return static_cast<uint8_t>(window[static_cast<size_t>(o)]); };
    int wrong = 0;
    for (int o = 0; o < 64'000; ++o) {
        const int x = o % width, y = o / width;
        uint8_t expected = 0;
        if (y < rowsShownAtOnce) expected = o == 0 ? 0 : buffer[static_cast<size_t>(o)];
        if (y >= wipeTop && y <= wipeBottom && x >= wipeLeft && x <= wipeRight)
            expected = buffer[static_cast<size_t>(o)];
        if (x == lastStarX && y == lastStarY) expected = starWhite;
        if (shown(o) != expected && wrong++ < 5)
            ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
    }
    EXPECT_EQ(wrong, 0);
    // The hidden offsets keep what the first placement put there, 16,255 offsets on.
    for (int o = 64'000; o < 65'536; ++o)
        ASSERT_EQ(shown(o), buffer[static_cast<size_t>(o - 16'255)]) << o;

    struct Entry {
        int first, last, r, g, b;
    };
    const Entry lit[] = {{0, 0, 0, 0, 0},     {5, 5, 63, 0, 0},  {6, 6, 50, 50, 63},
                         {7, 7, 40, 0, 63},   {8, 13, 0, 63, 5}, {14, 15, 0, 0, 0},
                         {252, 252, 30, 5, 7}};
    for (const Entry& e : lit) {
        for (int i = e.first; i <= e.last; ++i) {
            EXPECT_EQ(dac[i * 3], e.r) << "entry " << i;
            EXPECT_EQ(dac[i * 3 + 1], e.g) << "entry " << i;
            EXPECT_EQ(dac[i * 3 + 2], e.b) << "entry " << i;
        }
    }
    for (int i : {1, 2, 3, 4, 16, 100, 200, 251, 253, 254, 255}) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(dac[i * 3 + k], picturePalette[i * 3 + k]) << "entry " << i;
    }

    // The generator's model of the reveal, behind the preview, agrees byte for byte.
    ASSERT_EQ(runGenerator({{"--dat", c.dir() / "p.dat"},
                            {"--final-window", c.dir() / "w.bin"},
                            {"--final-dac", c.dir() / "d.bin"}}),
              0);
    EXPECT_TRUE(c.read("w.bin") == window) << "the preview's window differs from the show's";
    EXPECT_TRUE(c.read("d.bin") == dac) << "the preview's palette differs from the show's";
}

} // namespace
} // namespace qx::test
