// SPDX-License-Identifier: MIT
// The picture load and the reveal: the file's place in the buffer, the load's errors, and
// one recorded reveal checked phase by phase (layout after the first copy and after the
// slides, the pauses and random draws in order, the palette, the final picture, the wait).
#include "machine_fixture.h"

#include "show/boot.h"
#include "vgascenes/picture_palette.h"
#include "vgascenes/reveal.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

namespace qx::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Every byte different from its neighbours, rows and 256-byte blocks: a misplaced copy shows.
Bytes patternPicture(size_t size = 64000) {
    Bytes b(size);
    for (size_t j = 0; j < size; ++j) b[j] = static_cast<uint8_t>((j * 2654435761u) >> 24);
    return b;
}

// A directory of its own holding "qx-ends.dat", removed again at the end.
struct PictureDirectory {
    fs::path path;
    explicit PictureDirectory(const Bytes& picture, const char* tag) {
        path = fs::temp_directory_path() /
               (std::string("qx-reveal-") + tag + "-" + std::to_string(::getpid()));
        fs::create_directories(path);
        std::ofstream(path / "qx-ends.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(picture.data()),
                   static_cast<std::streamsize>(picture.size()));
    }
    ~PictureDirectory() { fs::remove_all(path); }
};

class Load : public MachineTest {};

TEST_F(Load, FileByteJGoesToBufferOffsetJPlusOne) {
    const Bytes picture = patternPicture(64010); // bytes past the 64,000th are never read
    PictureDirectory dir(picture, "load");
    setDataDirectory(dir.path.string());
    loadPicture();
    ASSERT_NE(PictureBuffer, nullptr);
    EXPECT_EQ(PictureBuffer[0], 0);
    for (uint32_t n = 1; n <= 64000; ++n) ASSERT_EQ(PictureBuffer[n], picture[n - 1]) << n;
}

TEST_F(Load, ErrorsEndTheShowWithTheirNumbers) {
    struct Case {
        const char* what;
        size_t size; // 0: no file
        uint32_t heap;
        int code;
    };
    for (const Case& c :
         {Case{"missing", 0, defaultHeapCapacity, 2},
          Case{"short", 63999, defaultHeapCapacity, 100}, Case{"no memory", 64000, 64000, 203}}) {
        PictureDirectory dir(patternPicture(c.size), "errors");
        if (c.size == 0) fs::remove(dir.path / "qx-ends.dat");
        setHeapCapacity(c.heap);
        start(VirtualOptions{});
        setDataDirectory(dir.path.string());
        EXPECT_EQ(haltCode(loadPicture), c.code) << c.what;
        EXPECT_EQ(machine->dosOutput().substr(0, 17),
                  "Runtime error " + std::to_string(1000 + c.code).substr(1))
            << c.what;
    }
}

// ---------------------------------------------------------------- one recorded reveal

using Dac = std::vector<uint8_t>;

struct RevealRecording {
    Bytes picture;                // PictureBuffer, offset 0 included
    Bytes afterFirstCopy;         // the window when phase 3 begins
    Bytes afterSlides;            // the window after the last move
    std::vector<uint16_t> delays; // every delayMs count, in order
    std::vector<Dac> dacAtDelay;  // the DAC as each delay begins
    std::vector<uint32_t> moves;  // every move's k
    std::vector<size_t> delaysBeforeMove;
    Bytes finalWindow;
    Dac finalDac;
    uint32_t seedAtStart = 0, seedAtEnd = 0;
    int64_t lengthNs = 0;
    int keyWaits = 0;
    std::vector<uint32_t> keysRead; // by the reveal
    int keyAfter = -1;              // what readKey gives after the reveal, if asked for
};

Bytes window() { return Bytes(frameBuffer(), frameBuffer() + frameBufferBytes); }

// Loads `picture` and reveals it; `options` gives the keys.  `watch` sees every advance of
// show time with the state then on display.
RevealRecording recordReveal(const Bytes& picture, VirtualOptions options, bool readKeyAfter,
                             std::function<void(int64_t, int64_t)> watch = {}) {
    PictureDirectory dir(picture, "reveal");
    VirtualPlatform machine{std::move(options)};
    bootMachine(machine);
    setDataDirectory(dir.path.string());
    loadPicture();
    randomSeed = 987654321; // the reveal draws on from wherever the show has got to

    RevealRecording r;
    r.picture.assign(PictureBuffer, PictureBuffer + pictureBufferBytes);
    machine.onEvent = [&](const ShowEvent& e) {
        if (e.kind == ShowEvent::Kind::delay) {
            if (r.delays.size() == 1) r.afterFirstCopy = window();
            r.delays.push_back(static_cast<uint16_t>(e.value));
            r.dacAtDelay.emplace_back(dacPalette(), dacPalette() + dacBytes);
        } else if (e.kind == ShowEvent::Kind::move) {
            r.moves.push_back(e.value);
            r.delaysBeforeMove.push_back(r.delays.size());
            r.afterSlides = window();
        } else if (e.kind == ShowEvent::Kind::keywait) {
            ++r.keyWaits;
        } else if (e.kind == ShowEvent::Kind::key) {
            r.keysRead.push_back(e.value);
        }
    };
    if (watch) machine.onAdvance = watch;
    r.seedAtStart = randomSeed;
    const int64_t start = showTimeNs();
    try {
        revealPicture();
    } catch (const ShowHalt& h) {
        ADD_FAILURE() << "halted with " << h.exitCode << ": " << machine.stopReason();
        powerOffMachine();
        return r;
    }
    r.lengthNs = showTimeNs() - start;
    r.seedAtEnd = randomSeed;
    r.finalWindow = window();
    r.finalDac.assign(dacPalette(), dacPalette() + dacBytes);
    if (readKeyAfter) {
        machine.onEvent = nullptr; // the reveal's own keys and waits are recorded by now
        r.keyAfter = readKey();
    }
    powerOffMachine();
    setDataDirectory("");
    return r;
}

// "x" is pressed as the reveal begins, "y" well after its end (about 20 s in).
VirtualOptions keyAtStart() {
    VirtualOptions o;
    o.keys.push_back(ScriptedKey{0, KeyEvent{'x', 0}, false});
    o.keys.push_back(ScriptedKey{60'000'000'000, KeyEvent{'y', 0}, false});
    return o;
}

class Reveal : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        run = std::make_unique<RevealRecording>(recordReveal(patternPicture(), keyAtStart(), true));
    }
    static void TearDownTestSuite() { run.reset(); }
    static std::unique_ptr<RevealRecording> run;
};
std::unique_ptr<RevealRecording> Reveal::run;

TEST_F(Reveal, FirstCopyPutsThePicture16255OffsetsOnWrappingIntoTheHiddenTail) {
    const Bytes& w = run->afterFirstCopy;
    const Bytes& p = run->picture;
    for (uint32_t n = 1; n <= 64000; ++n) ASSERT_EQ(w[(n + 16255) % 65536], p[n]) << n;
    EXPECT_EQ(w[14719], p[64000]); // the file's last byte: pixel (319, 45)
    for (uint32_t n = 47745; n <= 49280; ++n)
        ASSERT_EQ(w[n + 16255], p[n]) << n;                            // the hidden offsets
    for (uint32_t o = 14720; o <= 16255; ++o) ASSERT_EQ(w[o], 0) << o; // never written
}

TEST_F(Reveal, SlidesMoveTheWholeWindowAndPullTheHiddenTailIn) {
    const std::vector<uint32_t> k = [] {
        std::vector<uint32_t> v(5, 640);
        v.insert(v.end(), 10, 1280);
        v.insert(v.end(), 4, 8);
        v.insert(v.end(), 22, 10);
        return v;
    }();
    ASSERT_EQ(run->moves, k);
    // The first slide right after phase 3's 64 pauses, the second after phase 12's.
    for (size_t i = 0; i < k.size(); ++i)
        EXPECT_EQ(run->delaysBeforeMove[i], i < 15 ? 65u : 404u) << i;

    // Each visible offset o ends up with what lay at o plus the later moves' k, summed from
    // the last move backwards until that sum reaches the hidden offsets, which never change.
    for (uint32_t o = 0; o < 64000; ++o) {
        uint32_t from = o;
        for (size_t i = k.size(); i-- > 0 && from < 64000;) from += k[i];
        ASSERT_EQ(run->afterSlides[o], run->afterFirstCopy[from]) << o;
    }
    // So the top of the picture stands 3 pixels right of its place.
    for (uint32_t o = 4; o < 47748; ++o) ASSERT_EQ(run->afterSlides[o], run->picture[o - 3]) << o;
    for (uint32_t o = 64000; o < 65536; ++o)
        ASSERT_EQ(run->afterSlides[o], run->afterFirstCopy[o]) << o;
}

TEST_F(Reveal, PausesAndRandomDrawsComeInTheirOrder) {
    uint32_t seed = run->seedAtStart;
    auto draw = [&seed](uint16_t n) {
        seed = seed * 134775813u + 1u;
        return static_cast<uint16_t>((uint64_t{seed} * n) >> 32);
    };
    std::vector<uint16_t> expected = {1475};
    for (int s = 0; s <= 63; ++s) expected.push_back(static_cast<uint16_t>(50 - 50 * s / 63));
    for (int s = 1; s <= 63; ++s) expected.push_back(draw(30));
    std::vector<Dac> flicker; // entry 6 after each step of phase 7
    for (int s = 10; s <= 63; ++s) {
        expected.push_back(10);
        const auto span = static_cast<uint16_t>(63 - s);
        const int r = draw(span) + 50, g = draw(span) + 50, b = draw(span) + 63;
        flicker.push_back({static_cast<uint8_t>(r & 63), static_cast<uint8_t>(g & 63),
                           static_cast<uint8_t>(b & 63)});
    }
    expected.insert(expected.end(), 64, 10);
    expected.insert(expected.end(), 64 + 24, 8);
    for (int s = 63; s >= 0; --s) expected.push_back(draw(30));
    expected.insert(expected.end(), 6, 200);
    expected.push_back(100);
    for (int i = 0; i < 11324; ++i) expected.push_back(draw(3));

    EXPECT_EQ(run->delays, expected);
    EXPECT_EQ(run->seedAtEnd, seed); // 63 + 162 + 64 + 11,324 draws and no others

    // Phase 7's values reach the DAC in 6 bits, red, green, blue from successive draws; the
    // pause before step 10 + i + 1 (delay 129 + i) sees step 10 + i's colour.
    for (size_t i = 0; i < flicker.size(); ++i) {
        const Dac& dac = run->dacAtDelay[128 + 1 + i];
        EXPECT_EQ(Dac(dac.begin() + 18, dac.begin() + 21), flicker[i]) << "step " << 10 + i;
    }
    EXPECT_EQ(flicker.back(), (Dac{50, 50, 63}));

    // Every colour is black from phase 1 to phase 3, but for entries 1..4 and 255 in phase 3:
    // red falls from 63 to its own value, green is its own, blue blinks with s + i.
    for (int s = 0; s <= 62; ++s) {
        const Dac& dac = run->dacAtDelay[static_cast<size_t>(2 + s)];
        for (int i = 1; i <= 4; ++i) {
            const uint8_t* p = picturePalette + 3 * i;
            const Dac want = {static_cast<uint8_t>(std::min<int>(p[0], s) + 63 - s), p[1],
                              static_cast<uint8_t>((s + i) % 2 ? p[2] : 0)};
            EXPECT_EQ(Dac(dac.begin() + 3 * i, dac.begin() + 3 * i + 3), want)
                << "s " << s << " entry " << i;
        }
        for (int e = 5; e < 255; ++e)
            ASSERT_EQ(dac[3 * e] | dac[3 * e + 1] | dac[3 * e + 2], 0) << e;
        EXPECT_EQ(Dac(dac.begin() + 765, dac.end()), (Dac{63, 63, 63}));
    }
}

TEST_F(Reveal, EndsWithTheUpperPictureTheWipedBandAndTheFinalPalette) {
    const Bytes& w = run->finalWindow;
    const Bytes& p = run->picture;
    for (uint32_t o = 0; o < 64000; ++o) {
        const uint32_t x = o % 320, y = o / 320;
        const bool shown = y < 150 || (y <= 185 && x >= 13 && x <= 310);
        const uint8_t want = o == 9035 ? 255 : shown ? p[o] : 0;
        ASSERT_EQ(w[o], want) << x << "," << y;
    }
    EXPECT_EQ(w[1], p[1]); // the file's first byte at pixel (1, 0)
    EXPECT_EQ(w[0], 0);    // offset 0 of the buffer, never loaded
    for (uint32_t o = 64000; o < 65536; ++o) ASSERT_EQ(w[o], p[o - 16255]) << o; // phase 2's tail

    Dac want(picturePalette, picturePalette + dacBytes);
    auto set = [&want](int i, uint8_t r, uint8_t g, uint8_t b) {
        want[3 * i] = r;
        want[3 * i + 1] = g;
        want[3 * i + 2] = b;
    };
    set(0, 0, 0, 0);
    set(5, 63, 0, 0);
    set(6, 50, 50, 63);
    set(7, 40, 0, 63);
    for (int i = 8; i <= 13; ++i) set(i, 0, 63, 5);
    set(14, 0, 0, 0);
    set(15, 0, 0, 0);
    set(252, 30, 5, 7);
    EXPECT_EQ(run->finalDac, want);
}

TEST_F(Reveal, KeyPressedBeforehandEndsTheFinalWaitAtOnceAndIsDiscarded) {
    EXPECT_EQ(run->keyWaits, 0);
    EXPECT_EQ(run->keysRead, (std::vector<uint32_t>{'x'})); // read by the flush
    EXPECT_EQ(run->keyAfter, 'y');                          // nothing of it left
    // The scene's show time: every pause plus one display frame per move.
    int64_t units = 0;
    for (uint16_t d : run->delays) units += d;
    EXPECT_EQ(run->lengthNs, units * 54925400 / 55 + 41 * int64_t{14285714});

    // Without a key the reveal waits: an automatic key 3 s into the wait ends it.
    VirtualOptions later;
    later.autoKeys = true;
    later.autoDelayNs = 3'000'000'000;
    const RevealRecording waited = recordReveal(patternPicture(), later, false);
    EXPECT_EQ(waited.keyWaits, 1);
    EXPECT_EQ(waited.keysRead.size(), 1u);
    EXPECT_EQ(waited.lengthNs - run->lengthNs, 3'000'000'000);
}

TEST(RevealOfABlankPicture, ShowsNothingButOneWhitePixel) {
    int64_t whiteFrom = -1;
    int checks = 0;
    auto watch = [&](int64_t from, int64_t) {
        if (videoMode() != modeVga) return;
        ++checks;
        const uint8_t* w = frameBuffer();
        const uint8_t* dac = dacPalette();
        for (uint32_t o = 0; o < 64000; ++o) {
            const uint8_t* c = dac + 3 * w[o];
            const bool lit = (c[0] | c[1] | c[2]) != 0;
            if (o == 9035 && lit) {
                ASSERT_EQ(w[o], 255);
                ASSERT_EQ(c[0] & c[1] & c[2], 63);
                if (whiteFrom < 0) whiteFrom = from;
            } else {
                ASSERT_FALSE(lit) << "offset " << o << " at " << from;
            }
        }
    };
    const RevealRecording r = recordReveal(Bytes(64000, 0), keyAtStart(), false, watch);
    EXPECT_GT(checks, 7000); // every pause of the reveal that takes time was looked at
    // The white pixel appears with phase 16, in the wipe's first pause at the latest.
    EXPECT_GT(whiteFrom, 0);
    EXPECT_EQ(r.finalWindow[9035], 255);
}

} // namespace
} // namespace qx::test
