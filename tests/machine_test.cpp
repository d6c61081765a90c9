// SPDX-License-Identifier: MIT
// Machine services: console rules, video and palette edges, timing, keyboard, random
// generator, heap, files and the exit chain.
#include "machine_fixture.h"

#include "machine/pc.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qx::test {
namespace {

using Console = MachineTest;

// The attribute is picked up from the screen cell the cursor stands on when the machine starts, so
// both attribute variables depend on what the earlier program left there, not on a fixed default.
TEST_F(Console, StartUpKeepsTheScreenAndTakesTheAttributeUnderTheCursor) {
    VideoState screen = dosPromptScreen();
    // A row is 80 cells of two bytes, character then attribute, so 160 + 1 is the attribute byte
    // of column 1 in row 2.
    screen.text[160 + 1] = 0x9E; // blinking yellow on blue under the cursor at (1,2)
    start(VirtualOptions{}, screen);
    EXPECT_EQ(row(1), "C:\\QX>qx-ends");
    // 0x9E loses its blink bit 7 and becomes 0x1E; foreground and background are kept.
    EXPECT_EQ(normalAttribute, 0x1E);
    EXPECT_EQ(textAttribute, 0x1E);
    writeText("x");
    EXPECT_EQ(row(2), "x");
}

// The 80th character already wraps the cursor to row 2. The line end then moves on from row 2 to
// row 3, which leaves row 2 empty and puts "b" in row 3.
TEST_F(Console, FullWidthLineFollowedByLineEndLeavesAnEmptyRow) {
    clearWindow();
    writeLine(std::string(80, 'a'));
    writeText("b");
    EXPECT_EQ(row(1), std::string(80, 'a'));
    EXPECT_EQ(row(2), "");
    EXPECT_EQ(row(3), "b");
}

TEST_F(Console, LastColumnOfBottomRowScrollsAndHomesToTheNewBottomRow) {
    clearWindow();
    writeText("top");
    gotoCell(80, 25);
    // Changed after the clear, so that the fill of the row scrolled in can be told from cells
    // cleared earlier.
    textAttribute = 0x1F;
    // Storing in the last cell scrolls at once, not at the next character: the 'z' is already in
    // row 24 when it is looked for.
    writeChar('z');
    EXPECT_EQ(row(24).back(), 'z');
    EXPECT_EQ(row(1), ""); // "top" scrolled off
    EXPECT_EQ(cursorRow(), 25);
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(attr(1, 25), 0x1F); // the new bottom row is blank in textAttribute
}

// Lines that scroll must move rows 2 to 25 only. Row 1 lies outside the window and keeps both its
// text and its attribute 0x70.
TEST_F(Console, ScrollingInsideAWindowThatStartsOnRowTwoKeepsTheStatusBar) {
    clearWindow();
    textAttribute = 0x70;
    writeText("status");
    textAttribute = 0x07;
    setWindow(1, 2, 80, 25);
    for (int i = 0; i < 60; ++i) writeLine("line " + std::to_string(i));
    EXPECT_EQ(row(1), "status");
    EXPECT_EQ(attr(1, 1), 0x70);
    EXPECT_EQ(row(24), "line 59");
    EXPECT_EQ(row(25), "");
    EXPECT_EQ(cursorRow(), 24); // relative to the window's top row 2
}

TEST_F(Console, ControlBytesFollowTheOutputRules) {
    clearWindow();
    // After "abc" the cursor is at column 4. Two backspaces take it to column 2 without erasing, X
    // replaces b, the carriage return goes back to column 1 and Y replaces a.
    writeText("abc\b\bX\rY");
    EXPECT_EQ(row(1), "YXc");
    // Y left the cursor at column 2, so these two codes land in columns 2 and 3, at byte offsets 2
    // and 4.
    writeText(std::string("\x01\x1b", 2)); // other control codes are stored
    EXPECT_EQ(textScreen()[2], 0x01);
    EXPECT_EQ(textScreen()[4], 0x1b);
    gotoCell(1, 1);
    // A backspace in column 1 stays there; it does not step back to the row above.
    writeText("\b");
    EXPECT_EQ(cursorColumn(), 1);
    writeText("\a"); // the bell stores nothing
    EXPECT_EQ(textScreen()[0], 'Y');
}

// A bad argument drops the whole call and nothing is clamped: gotoCell(0, 3) has a valid row, yet
// the cursor stays in row 7.
TEST_F(Console, BadCursorAndWindowArgumentsAreIgnored) {
    gotoCell(5, 7);
    gotoCell(81, 1);
    gotoCell(0, 3);
    EXPECT_EQ(cursorColumn(), 5);
    EXPECT_EQ(cursorRow(), 7);
    // Row 26 is below the 25-row screen, and the next call has its left edge 10 to the right of
    // its right edge 9. Either one would show in the window read back below.
    setWindow(1, 2, 80, 26);
    setWindow(10, 5, 9, 6);
    const ConsoleWindow w = consoleWindow();
    EXPECT_EQ(w.x1, 1);
    EXPECT_EQ(w.y1, 1);
    EXPECT_EQ(w.x2, 80);
    EXPECT_EQ(w.y2, 25);
    // Columns 10 to 20 and rows 5 to 8 make a window of 11 by 4 cells, so (11, 4) is its last cell
    // and column 12 is one too far. Column 1 in the next check also shows that setting a window
    // homes the cursor, which was at column 5.
    setWindow(10, 5, 20, 8);
    gotoCell(12, 1); // outside the 11-column window
    EXPECT_EQ(cursorColumn(), 1);
    gotoCell(11, 4);
    EXPECT_EQ(cursorColumn(), 11);
    EXPECT_EQ(cursorRow(), 4);
}

// The background bits 4-6 are kept, the low four bits of the colour become the foreground, and bit
// 4 of the colour sets or clears blink in bit 7. Colour 20 is 14h, so 0x00 becomes 0x84; colour 2
// has no bit 4, so 0x9F loses its blink and becomes 0x12.
TEST_F(Console, SetForegroundCases) {
    struct Case {
        uint8_t before, colour, after;
    } cases[] = {
        {0x70, 7, 0x77}, {0x00, 20, 0x84}, {0x9F, 2, 0x12}, {0x35, 31, 0xBF}, {0xF0, 16, 0xF0},
    };
    for (const Case& c : cases) {
        textAttribute = c.before;
        setForeground(c.colour);
        EXPECT_EQ(textAttribute, c.after) << int(c.before) << " " << int(c.colour);
    }
}

// The width is a minimum and the sign counts towards it: -42 takes three characters and gets two
// blanks in a field of 5, while 123456 in a field of 2 is written whole. The four results stand
// side by side in row 1.
TEST_F(Console, WriteNumberPadsOnTheLeftAndNeverTruncates) {
    clearWindow();
    writeNumber(7, 3);
    writeNumber(-42, 5);
    writeNumber(123456, 2);
    writeNumber(0, 0);
    EXPECT_EQ(row(1), "  7  -421234560");
}

TEST_F(Console, ModeSwitchesKeepWindowAndAttributeButResetTextModeDoesNot) {
    normalAttribute = 0x1E;
    setWindow(2, 2, 40, 20);
    textAttribute = 0x05;
    // This shape must not outlive the mode switches: setting text mode puts the first cursor line
    // back to 6.
    setCursorShape(14, 0);
    setVideoMode(modeVga);
    setVideoMode(modeText);
    EXPECT_EQ(textAttribute, 0x05);
    EXPECT_EQ(consoleWindow().x1, 2);
    EXPECT_EQ(videoState().cursorFirst, 6);
    EXPECT_EQ(row(1), "");
    // The mode switch clears the screen in 0x07, whatever textAttribute holds; here that is 0x05.
    EXPECT_EQ(attr(1, 1), 0x07);
    // Unlike a plain mode switch, this takes textAttribute from normalAttribute and opens the
    // window to the full screen again.
    resetTextMode();
    EXPECT_EQ(textAttribute, 0x1E);
    EXPECT_EQ(consoleWindow().x1, 1);
    EXPECT_EQ(consoleWindow().y2, 25);
}

using Video = MachineTest;

TEST_F(Video, DacKeepsSixBitsAndFrameBufferWraps) {
    setVideoMode(modeVga);
    // Entry 6 starts at byte 6 * 3 = 18. Each component keeps its low six bits: 102 becomes 38 and
    // 115 becomes 51, while 60 fits already.
    setDacEntry(6, 102, 60, 115);
    EXPECT_EQ(dacPalette()[18], 38);
    EXPECT_EQ(dacPalette()[19], 60);
    EXPECT_EQ(dacPalette()[20], 51);
    // Offsets wrap at 65536 as in a 64 KB segment: 80000 - 65536 = 14464.
    pixelAt(80000) = 9;
    EXPECT_EQ(frameBuffer()[14464], 9);
    pixelAt(65535) = 4; // the hidden tail keeps what is written
    EXPECT_EQ(pixelAt(65535), 4);
    // Setting the mode again clears the whole segment, the hidden tail as well as the picture.
    setVideoMode(modeVga);
    EXPECT_EQ(pixelAt(65535), 0);
}

// The samples take in the ends of each palette block: 0-15 text colours, 16-31 greys, then the hue
// rings from 32. Entry 104 opens the darker rings, 247 is the last ring colour, and 255 lies in
// the black remainder.
TEST_F(Video, DefaultPaletteIsTheVgaBiosPalette) {
    setVideoMode(modeVga);
    const uint8_t* p = dacPalette();
    // Three bytes per entry, red, green, blue, each 0 to 63.
    auto rgb = [&](int i) { return std::vector<int>{p[i * 3], p[i * 3 + 1], p[i * 3 + 2]}; };
    EXPECT_EQ(rgb(0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(rgb(6), (std::vector<int>{42, 21, 0}));
    EXPECT_EQ(rgb(15), (std::vector<int>{63, 63, 63}));
    EXPECT_EQ(rgb(16), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(rgb(31), (std::vector<int>{63, 63, 63}));
    EXPECT_EQ(rgb(32), (std::vector<int>{0, 0, 63}));
    EXPECT_EQ(rgb(40), (std::vector<int>{63, 0, 0}));
    EXPECT_EQ(rgb(44), (std::vector<int>{63, 63, 0}));
    EXPECT_EQ(rgb(48), (std::vector<int>{0, 63, 0}));
    EXPECT_EQ(rgb(52), (std::vector<int>{0, 63, 63}));
    EXPECT_EQ(rgb(104), (std::vector<int>{0, 0, 28}));
    EXPECT_EQ(rgb(247), (std::vector<int>{11, 12, 16}));
    EXPECT_EQ(rgb(255), (std::vector<int>{0, 0, 0}));
}

using Timing = MachineTest;

TEST_F(Timing, DelayUnitIsOneFiftyFifthOfTheTimerTick) {
    delayMs(0);
    EXPECT_EQ(showTimeNs(), 0);
    delayMs(55);
    // 55 units make exactly one timer tick of 54925400 ns, not 55 ms, so show time runs slightly
    // short of the nominal milliseconds.
    EXPECT_EQ(showTimeNs(), 54925400);
    // One unit is 998643 ns and 35/55. Dropping the fraction each time would leave 55 single
    // delays 35 ns short of the tick.
    for (int i = 0; i < 55; ++i) delayMs(1); // the remainder is carried, no drift
    EXPECT_EQ(showTimeNs(), 2 * 54925400);
}

// The timer chip's divisor has 16 bits, and 1193182 / 18 = 66287 does not fit. The 18 Hz call must
// not reach the listener at all; switching off reaches it as a tone of 0.
TEST_F(Timing, SpeakerIgnoresEighteenHertzAndBelow) {
    std::vector<uint16_t> tones;
    machine->onSpeaker = [&](uint16_t hz, int64_t) { tones.push_back(hz); };
    speakerOn(18);
    speakerOn(200);
    speakerOff();
    EXPECT_EQ(tones, (std::vector<uint16_t>{200, 0}));
}

using Random = MachineTest;

// Each draw steps the seed to seed * 134775813 + 1 modulo 2^32, and the result is the high 32 bits
// of seed * range. The second seed shows it: 134775814 * 255 / 2^32 is just over 8, and with range
// 1000 it is 31.
TEST_F(Random, SequenceFromAFreshStart) {
    const uint32_t seeds[] = {1, 134775814, 3698175007u, 870078620, 1172187917, 2884733762u};
    const uint16_t r255[] = {0, 8, 219, 51, 69, 171};
    const uint16_t r1000[] = {0, 31, 861, 202, 272, 671};
    for (int i = 0; i < 6; ++i) {
        const uint32_t before = randomSeed;
        EXPECT_EQ(random(255), r255[i]);
        EXPECT_EQ(randomSeed, seeds[i]);
        // The seed goes back so that both ranges are drawn from the same step; the second draw
        // then leaves it advanced for the next pass.
        randomSeed = before;
        EXPECT_EQ(random(1000), r1000[i]);
    }
    const uint32_t before = randomSeed;
    // A range of 0 gives 0 but still steps the seed, so later numbers shift just as after any
    // other draw.
    EXPECT_EQ(random(0), 0);
    EXPECT_EQ(randomSeed, before * 134775813u + 1u);
}

class Keys : public MachineTest {
protected:
    // Restarts the machine with a typed script: key names with their arrival times in milliseconds
    // of show time. Call it before anything else in a test, as the restart gives a new screen,
    // clock and queue.
    void script(std::vector<std::pair<const char*, int>> keys) {
        VirtualOptions o;
        for (auto& [name, ms] : keys) {
            auto k = parseKeyName(name);
            // A failed ASSERT leaves only this helper: the start below is skipped, but the calling
            // test still runs on.
            ASSERT_TRUE(k.has_value()) << name;
            k->timeNs = int64_t(ms) * 1000000;
            o.keys.push_back(*k);
        }
        start(o);
    }
};

TEST_F(Keys, ExtendedKeyGivesZeroThenItsScanCode) {
    script({{"up", 5}, {"a", 6}});
    EXPECT_EQ(readKey(), 0);
    // The scan code of the pair is still to be fetched and counts as a waiting key, so a caller
    // that has read the 0 can read again without waiting.
    EXPECT_TRUE(keyPressed());
    EXPECT_EQ(readKey(), 0x48);
    EXPECT_EQ(readKey(), 'a');
}

// Two keys are there at time 0 and the third comes later. The flush must drop the first two, with
// both halves of f1, and leave the one that has not arrived yet; none of this may advance show
// time.
TEST_F(Keys, KeyPressedNeverWaitsForTypeAheadAndFlushEmptiesIt) {
    script({{"a", 0}, {"f1", 0}, {"b", 500}});
    EXPECT_TRUE(keyPressed());
    flushKeys();
    EXPECT_EQ(showTimeNs(), 0);
    delayMs(600);
    EXPECT_EQ(readKey(), 'b');
}

// Show time does not pass by itself in a polling loop, so keyPressed has to move it on. After a
// few empty polls it jumps to the arrival of the next key, and exactly there, not beyond.
TEST_F(Keys, PollLoopJumpsToTheNextKeyInsteadOfSpinning) {
    script({{"x", 30000}});
    int polls = 0;
    while (!keyPressed()) ++polls;
    EXPECT_LE(polls, 3);
    EXPECT_EQ(showTimeNs(), 30000000000LL);
}

TEST_F(Keys, BreakWritesCaretCAndHaltsWith255AfterTheExitChain) {
    // Static because the exit hooks capture nothing and still have to reach it; cleared because it
    // keeps its contents if the test is repeated.
    static std::vector<int> order;
    order.clear();
    script({{"a", 1}, {"break", 2}});
    addExitHook([] { order.push_back(1); });
    // Both keys arrive during the delay, which does not halt by itself. The break is acted on at
    // the next write, once that text is out, hence "hi^C". The unread "a" is what the emptied
    // queue is checked with.
    delayMs(10);
    EXPECT_EQ(haltCode([] { writeText("hi"); }), 255);
    EXPECT_EQ(order, std::vector<int>{1});
    EXPECT_EQ(row(2), "hi^C");
    EXPECT_EQ(cursorRow(), 3);
    EXPECT_FALSE(keyPressed()); // the queue was emptied
}

// The read waits until the break arrives at 100 ms and completes; only then is ^C written, in row
// 2 where the cursor stood, and the show halted.
TEST_F(Keys, BreakAtAKeyReadTakesEffectAfterTheRead) {
    script({{"break", 100}});
    EXPECT_EQ(haltCode([] { readKey(); }), 255);
    EXPECT_EQ(row(2), "^C");
}

using Exit = MachineTest;

TEST_F(Exit, ChainRunsMostRecentFirstEachOnce) {
    static std::vector<int> order;
    order.clear();
    addExitHook([] { order.push_back(1); });
    addExitHook([] { order.push_back(2); });
    // Added last, so it runs first. It must be off the chain before it is called, or its own
    // haltShow would enter it again without end. The nested code 7 replaces the 0 the halt began
    // with.
    addExitHook([] {
        order.push_back(3);
        haltShow(7); // a hook that halts again goes on with the hooks below it
    });
    EXPECT_EQ(haltCode([] { haltShow(0); }), 7);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    order.clear();
    // A fresh machine and no nested halt this time: the code given to haltShow comes through
    // unchanged.
    start(VirtualOptions{});
    addExitHook([] { order.push_back(1); });
    addExitHook([] { order.push_back(2); });
    EXPECT_EQ(haltCode([] { haltShow(0); }), 0);
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST_F(Exit, RunTimeErrorMessageAndCode) {
    for (uint8_t code : {uint8_t(2), uint8_t(100), uint8_t(203)}) {
        // A restart for each code puts the cursor back in row 2 and leaves one message in the DOS
        // output, which the last two checks rely on.
        start(VirtualOptions{});
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(haltCode([code] { runError(code); }), code);
        const std::string out = ::testing::internal::GetCapturedStdout();
        char digits[8];
        std::snprintf(digits, sizeof digits, "%03u", unsigned(code));
        EXPECT_EQ(out.substr(0, 17), std::string("Runtime error ") + digits);
        EXPECT_EQ(out.substr(17, 4), " at ");
        // 17 characters of "Runtime error nnn", 4 of " at ", 9 of a segment:offset address, the
        // full stop and CR LF make 36. This is an ASSERT because the checks below index into the
        // text.
        ASSERT_EQ(out.size(), 21u + 9 + 1 + 2);
        // The eight hex digits of the address, in upper case; index 25 between them is the colon.
        for (int i : {21, 22, 23, 24, 26, 27, 28, 29}) {
            EXPECT_TRUE(std::isxdigit(out[size_t(i)]) && !std::islower(out[size_t(i)])) << out;
        }
        EXPECT_EQ(out.substr(25, 1), ":");
        EXPECT_EQ(out.substr(30), ".\r\n");
        // The first 31 characters are the message without its CR LF.
        EXPECT_EQ(row(2), out.substr(0, 31)); // DOS wrote it on the screen at the cursor
        EXPECT_EQ(machine->dosOutput(), out);
    }
}

// Gives each test a directory of its own as the data directory. Process id and test name are both
// in its name, so tests running side by side do not meet in it.
class Files : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        dir = std::filesystem::temp_directory_path() /
              ("qx-files-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        setDataDirectory(dir.string());
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        MachineTest::TearDown();
    }
    // Byte i holds i * 7 modulo 256. As 7 is odd, all 256 values occur before the pattern repeats,
    // so a lost or doubled byte shows at once. The stream closes on return, so the file is
    // complete when a test opens it.
    void make(const char* name, size_t size) {
        std::ofstream f(dir / name, std::ios::binary);
        for (size_t i = 0; i < size; ++i) f.put(char(i * 7));
    }
    std::filesystem::path dir;
};

TEST_F(Files, ByteFileReadPastTheEndIsError100) {
    make("short.dat", 63999);
    ::testing::internal::CaptureStdout();
    size_t read = 0;
    // The file holds one byte less than the loop asks for. The 64000th read halts inside
    // readFileByte, so the count stops at 63999 and the loop never ends normally.
    const int code = haltCode([&] {
        ByteFile f;
        openByteFile(f, "short.dat");
        for (int n = 0; n < 64000; ++n) {
            uint8_t b = 0;
            readFileByte(f, b);
            ASSERT_EQ(b, uint8_t(n * 7));
            ++read;
        }
    });
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 100);
    EXPECT_EQ(read, 63999u);
    EXPECT_EQ(out.substr(0, 17), "Runtime error 100");
}

TEST_F(Files, MissingByteFileIsError2) {
    ::testing::internal::CaptureStdout();
    // The byte form halts in the open itself, without a status to look at; the code is the DOS
    // error for a file not found.
    EXPECT_EQ(haltCode([] {
                  ByteFile f;
                  openByteFile(f, "qx-ends.dat");
              }),
              2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout().substr(0, 17), "Runtime error 002");
}

TEST_F(Files, StatusFormRecordsErrorsInsteadOfHalting) {
    make("song.snd", 1000);
    DataFile f;
    openDataFile(f, "missing.snd");
    EXPECT_EQ(ioStatus(), 2);
    EXPECT_EQ(ioStatus(), 0); // reading the status clears it
    openDataFile(f, "song.snd");
    ASSERT_EQ(ioStatus(), 0);
    EXPECT_EQ(dataFileSize(f), 1000);
    seekDataFile(f, 990);
    EXPECT_EQ(ioStatus(), 0);
    uint8_t buf[20] = {};
    // Only 10 of the 20 bytes are left after position 990. The short read is error 100, yet the
    // bytes that were there are delivered: buf[0] is 6930 modulo 256 = 18.
    blockRead(f, buf, 20);
    EXPECT_EQ(ioStatus(), 100);
    EXPECT_EQ(buf[0], uint8_t(990 * 7));
    closeDataFile(f);
    EXPECT_EQ(ioStatus(), 0);
}

// The song is only read: a file the user may read but not write opens; one that cannot be
// read at all is access denied.  (Root reads anything, so the second half needs a user.)
TEST_F(Files, SongOpensForReadingOnly) {
    make("song.snd", 100);
    // Without write permission an open for both reading and writing would fail here.
    std::filesystem::permissions(dir / "song.snd", std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);
    DataFile f;
    openDataFile(f, "song.snd");
    ASSERT_EQ(ioStatus(), 0);
    uint8_t buf[100] = {};
    blockRead(f, buf, 100);
    EXPECT_EQ(ioStatus(), 0);
    EXPECT_EQ(buf[99], uint8_t(99 * 7));
    closeDataFile(f);
    if (::geteuid() != 0) {
        // The file can still be removed in TearDown: deleting needs write permission on the
        // directory, not on the file.
        std::filesystem::permissions(dir / "song.snd", std::filesystem::perms::none);
        openDataFile(f, "song.snd");
        EXPECT_EQ(ioStatus(), 5);
    }
}

// DOS matched names in any letter case: both open forms find the file whatever spelling
// the disk and the program use, the exact spelling first.
TEST_F(Files, NamesMatchInAnyLetterCase) {
    struct Case {
        const char* onDisk;
        const char* asked;
    };
    for (const Case& c : {Case{"qx-ends.dat", "QX-ENDS.DAT"}, Case{"QX-ENDS.DAT", "qx-ends.dat"},
                          Case{"Qx-Ends.Dat", "qX-eNDS.dAT"}, Case{"qx-ends.dat", "qx-ends.dat"}}) {
        SCOPED_TRACE(std::string(c.onDisk) + " asked as " + c.asked);
        make(c.onDisk, 10);
        ByteFile b;
        openByteFile(b, c.asked);
        // Starts at 1 because the first byte of the file is 0; otherwise a read that stored
        // nothing would pass.
        uint8_t first = 1;
        readFileByte(b, first);
        EXPECT_EQ(first, 0);
        closeByteFile(b);
        DataFile d;
        openDataFile(d, c.asked);
        EXPECT_EQ(ioStatus(), 0);
        EXPECT_EQ(dataFileSize(d), 10);
        closeDataFile(d);
        // Must go before the next case, or a leftover spelling could answer for the one being
        // tested.
        std::filesystem::remove(dir / c.onDisk);
    }
    // Two spellings on disk: the one asked for wins.
    make("QX-ENDS.SND", 3);
    // The sizes 3 and 4 tell which of the two was opened. This needs a file system that keeps
    // names differing only in case apart.
    make("qx-ends.snd", 4);
    DataFile d;
    openDataFile(d, "QX-ENDS.SND");
    EXPECT_EQ(dataFileSize(d), 3);
    closeDataFile(d);
    // Upper case sorts before lower case in byte order, so QX-ENDS.SND with its 3 bytes comes
    // first.
    openDataFile(d, "Qx-Ends.Snd"); // neither: the first in name order
    EXPECT_EQ(dataFileSize(d), 3);
    closeDataFile(d);
    EXPECT_EQ(ioStatus(), 0);
}

// What could make a read wait for ever is refused at the open, at once, with access
// denied; a device that reads at once and a FIFO with a writer are read as files.
TEST_F(Files, SpecialFilesAreRefusedUnlessTheyReadAtOnce) {
    // Opening a FIFO for reading normally waits until a writer opens it, and there is none here,
    // so the refusal must come without that wait.
    ASSERT_EQ(::mkfifo((dir / "fifo.dat").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.dat");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "sock.dat").string();
    // Strictly less, so that a zero byte remains after the copied path; the braces above have
    // zeroed the whole address.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // Binding is what creates the socket's entry in the directory.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    for (const char* name : {"fifo.dat", "folder.dat", "sock.dat"}) {
        SCOPED_TRACE(name);
        DataFile d;
        openDataFile(d, name);
        EXPECT_EQ(ioStatus(), 5);
        // A refused open must leave no descriptor behind in the file variable.
        EXPECT_LT(d.handle, 0);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(haltCode([name] {
                      ByteFile b;
                      openByteFile(b, name);
                  }),
                  5);
        EXPECT_EQ(::testing::internal::GetCapturedStdout().substr(0, 17), "Runtime error 005");
    }
    ::close(sock);

    ByteFile zero;
    openByteFile(zero, "/dev/zero");
    uint8_t b = 1;
    readFileByte(zero, b);
    EXPECT_EQ(b, 0);
    // Left on, this flag would make a read fail on a FIFO that is empty for the moment instead of
    // waiting for its writer.
    EXPECT_EQ(::fcntl(zero.handle, F_GETFL) & O_NONBLOCK, 0);
    closeByteFile(zero);

    // A writer that opens the FIFO and feeds it: the reads follow it to its end.
    std::thread writer([path = dir / "fifo.dat"] {
        // This open waits until the FIFO is opened for reading, so the thread may start ahead of
        // openByteFile.
        const int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0) return;
        for (int i = 0; i < 3000; ++i) {
            const uint8_t byte = uint8_t(i * 7);
            // One byte per write, so the reader can find the FIFO empty while the writer still has
            // it open; that must not count as the end of the file.
            if (::write(fd, &byte, 1) != 1) break;
        }
        ::close(fd);
    });
    ByteFile fed;
    ::testing::internal::CaptureStdout();
    int read = 0;
    const int code = haltCode([&] {
        openByteFile(fed, "fifo.dat");
        // No end condition: the loop is left through run-time error 100, once the writer has
        // closed and its 3000 bytes are used up.
        for (;; ++read) {
            uint8_t v = 0;
            readFileByte(fed, v);
            ASSERT_EQ(v, uint8_t(read * 7));
        }
    });
    ::testing::internal::GetCapturedStdout();
    // A thread still joinable when its object is destroyed ends the program, so it is joined
    // before the checks.
    writer.join();
    EXPECT_EQ(code, 100);
    EXPECT_EQ(read, 3000);
}

using Heap = MachineTest;

// 4000 + 64001 bytes leave at most 1999 of the 70000, too few for another 4000. The request halts
// the show; it does not return null.
TEST_F(Heap, ExhaustionEndsWithError203) {
    setHeapCapacity(70000);
    start(VirtualOptions{});
    ::testing::internal::CaptureStdout();
    EXPECT_NE(allocateBlock(4000), nullptr);
    EXPECT_NE(allocateBlock(64001), nullptr);
    EXPECT_EQ(haltCode([] { allocateBlock(4000); }), 203);
    EXPECT_EQ(::testing::internal::GetCapturedStdout().substr(0, 17), "Runtime error 203");
}

TEST_F(Heap, FreedBlocksJoinAndLargestFreeBlockFollows) {
    setHeapCapacity(100000);
    start(VirtualOptions{});
    EXPECT_EQ(largestFreeBlock(), 100000u);
    uint8_t* a = allocateBlock(30000);
    uint8_t* b = allocateBlock(30000);
    uint8_t* c = allocateBlock(30000);
    // Three blocks of 30000 leave a tail of 10000.
    EXPECT_EQ(largestFreeBlock(), 10000u);
    freeBlock(a, 30000);
    freeBlock(c, 30000); // joins with the free tail
    // The 30000 of c and the 10000 tail are now one block. The hole at a is the same size as c but
    // cannot join them while b lies between.
    EXPECT_EQ(largestFreeBlock(), 40000u);
    freeBlock(b, 30000); // joins both neighbours
    EXPECT_EQ(largestFreeBlock(), 100000u);
    // Larger than any single block freed, so it fits only because they joined; it is placed at the
    // lowest address, where a was.
    EXPECT_EQ(allocateBlock(65528), a);
}

TEST(MoveBytes, OverlappingRangesInBothDirections) {
    std::vector<uint8_t> up{1, 2, 3, 4, 5, 6, 7, 8};
    // Source first, then destination. The destination lies two bytes higher, so the copy has to
    // run from the end; running forwards it would repeat 1, 2 through the whole range. The second
    // case lies the other way round and needs the forward copy.
    moveBytes(up.data(), up.data() + 2, 6);
    EXPECT_EQ(up, (std::vector<uint8_t>{1, 2, 1, 2, 3, 4, 5, 6}));
    std::vector<uint8_t> down{1, 2, 3, 4, 5, 6, 7, 8};
    moveBytes(down.data() + 2, down.data(), 6);
    EXPECT_EQ(down, (std::vector<uint8_t>{3, 4, 5, 6, 7, 8, 7, 8}));
}

// The audio clock runs vector 08h at whole multiples of the PIT period, counted from the
// last rate change, at exact show times.
std::vector<int64_t> interruptTimes;
// Installed as the timer vector, a plain function, which is why the times go into a variable
// outside the test.
void countingHandler() {
    interruptTimes.push_back(interruptTimeNs());
    // End of interrupt to the interrupt controller, which a handler owes before the next timer
    // interrupt can come.
    portOut(0x20, 0x20);
}

using AudioClock = MachineTest;

TEST_F(AudioClock, InterruptsFallAtExactPeriodsFromTheRateChange) {
    interruptTimes.clear();
    // Moves show time off zero, so that periods counted from the start of the show instead of from
    // the rate change would fail.
    delayMs(10);
    const int64_t t0 = showTimeNs();
    {
        // Interrupts stay off until the end of this block, so none can fall between the new vector
        // and the second half of the divisor.
        InterruptsDisabled cli;
        setTimerVector(countingHandler);
        // Channel 0, low byte then high byte. 23861 is 5D35h, so 35h goes out first and 5Dh
        // second, and the new rate holds once both are written.
        portOut(0x43, 0x36);
        portOut(0x40, 23861 & 0xFF);
        portOut(0x40, 23861 >> 8);
    }
    EXPECT_EQ(pitDivisor(), 23861u);
    delayMs(1000);
    ASSERT_GE(interruptTimes.size(), 49u);
    for (size_t k = 0; k < interruptTimes.size(); ++k) {
        // Each time is computed from t0 in one division, so rounding does not add up from period
        // to period. The k + 1 is there because the first interrupt comes a full period after the
        // change.
        const int64_t expected = t0 + int64_t((k + 1) * 23861 * 1000000000ULL / pitInputHz);
        EXPECT_NEAR(double(interruptTimes[k]), double(expected), 1.0) << k;
    }
    EXPECT_LT(interruptTimes.back(), showTimeNs() + 1);
    // Puts the BIOS handler back, so that time passing later no longer reaches the recorder.
    setTimerVector(biosTimerHandler);
}

} // namespace
} // namespace qx::test
