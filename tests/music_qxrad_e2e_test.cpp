// SPDX-License-Identifier: MIT
// qx-rad as a program: info, log, wav, build and dump on built modules; bad and special
// files where a module is expected; outputs that cannot be written.
#include "music_builder.h"
#include "tools/radtext/radtext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>

namespace qx {
namespace {

namespace fs = std::filesystem;

// Runs the qx-rad program through a shell and checks its exit code, the text it prints and the
// files it leaves behind. Each test places its inputs in a scratch folder owned by the QxRad
// fixture, passes a command line to qxRad and inspects the ToolRun that comes back. Both output
// streams arrive in one string, so a test can require an error to be a single line with nothing
// around it. The build test also calls the radtext compiler directly, to have bytes to compare the
// program's output with.
struct ToolRun {
    int code = -1;
    std::string out; // standard output and standard error together
};

// Runs qx-rad with `args` (shell words), after `prefix` (shell commands) when given.
ToolRun qxRad(const std::string& args, const std::string& prefix = "") {
    ToolRun r;
    // The braces make the outer redirections cover the prefix as well. A redirection inside args
    // is applied later and wins for standard output, so with "> /dev/full" only the error text
    // reaches the pipe. Standard input is /dev/null, so the tool can't wait for the terminal.
    const std::string cmd =
        "{ " + prefix + std::string(QX_BIN_DIR) + "/qx-rad " + args + "; } 2>&1 < /dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // The pipe has been read to its end by now. Closing it earlier could cut off a tool that is
    // still writing and change its exit code.
    const int status = pclose(p);
    // The shell's status is that of its last command, qx-rad. The code stays -1 when the pipe
    // can't be opened or the shell does not exit normally, which matches no expected code.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct QxRad : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // The process id keeps test programs that run at the same time apart. Tests within one
        // process share the path, so TearDown has to empty it for the next one.
        dir = fs::temp_directory_path() / ("qx-rad-e2e-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string file(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path p = dir / name;
        // The stream is a temporary, closed at the end of this statement, so the bytes are on file
        // before the caller hands the path to qx-rad. Writing the same name again replaces the
        // file.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p.string();
    }
};

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(QxRad, BadAndSpecialFilesAreOneLineErrors) {
    auto badVersion = test::sampleSong();
    // Byte 16 is the version. The signature before it stays intact, so the file gets past the
    // first check and fails on this one.
    badVersion[16] = 0x20;
    const fs::path fifo = dir / "fifo.rad";
    // Nothing ever writes to this FIFO, so a plain open for reading would block and hang the test.
    // The tool has to look at the file type first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = (dir / "missing.rad").string();
    struct Case {
        std::string args, message;
        int code;
    };
    // Exit 66 goes with paths that can't be read as a file, exit 1 with files that were read but
    // hold no playable module.
    const Case cases[] = {
        {"info " + missing, missing + ": cannot read (No such file or directory)", 66},
        {"info " + file("v.rad", badVersion), "not a RAD 1.0 module (version byte 20h", 1},
        {"info " + file("x.rad", {'X', 'Y'}), "x.rad: not a RAD module", 1},
        {"log " + file("x.rad", {'X', 'Y'}) + " --ticks 5", "not a RAD module", 1},
        {"wav " + file("e.rad", {}) + " out.wav --seconds 1", "e.rad: the file is empty", 1},
        {"info " + file("e.rad", {}), "e.rad: the file is empty", 1},
        {"info " + dir.string(), ": is a folder, not a file to read", 66},
        {"dump " + dir.string(), ": is a folder, not a file to read", 66},
        {"build " + dir.string() + " -o out.rad", ": is a folder, not a file to read", 66},
        {"info " + fifo.string(), "fifo.rad: is a FIFO, not a file to read", 66},
        {"dump " + fifo.string(), "fifo.rad: is a FIFO, not a file to read", 66},
        {"info /dev/null", "/dev/null: is a device, not a file to read", 66},
        {"dump " + missing, "cannot read", 66},
        {"build " + missing + " -o out.rad", "cannot read", 66},
    };
    for (const Case& c : cases) {
        const ToolRun r = qxRad(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        // This also rules out empty output, which would satisfy the one-line check below: find
        // gives npos, and size() - 1 wraps round to the same value.
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
        // One line and nothing else (info prints nothing of a file that is not a module).
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << c.args << "\n" << r.out;
        EXPECT_EQ(r.out.find("MusicStatus"), std::string::npos) << r.out;
    }
}

TEST_F(QxRad, OutputsThatCannotBeWrittenNameTheFileAndExit74) {
    const std::string song = file("song.rad", test::sampleSong());
    const std::string source = std::string(QX_SOURCE_DIR) + "/assets/song/qx-ends-song.txt";
    const std::string noFolder = (dir / "no-such-folder" / "out").string();
    struct Case {
        std::string args, named;
    };
    // The outputs fail in different ways: /dev/full opens but refuses the data, a path in a
    // missing folder can't be created, and a folder can't be opened for writing. For standard
    // output the shell opens the file, so the tool has to find the name by itself.
    const Case cases[] = {
        {"info " + song + " > /dev/full", "standard output (/dev/full)"},
        {"log " + song + " --ticks 20 > /dev/full", "standard output (/dev/full)"},
        {"dump " + std::string(QX_BIN_DIR) + "/qx-ends.snd > /dev/full",
         "standard output (/dev/full)"},
        {"wav " + song + " /dev/full --seconds 1", "/dev/full"},
        {"wav " + song + " " + noFolder + " --seconds 1", noFolder},
        {"wav " + song + " " + dir.string() + " --seconds 1", dir.string()},
        {"build " + source + " -o /dev/full", "/dev/full"},
        {"build " + source + " -o " + noFolder, noFolder},
    };
    for (const Case& c : cases) {
        const ToolRun r = qxRad(c.args);
        EXPECT_EQ(r.code, 74) << c.args << "\n" << r.out;
        // rfind with position 0 matches only at the start of the text, so the line must begin with
        // the program name and the output's name.
        EXPECT_EQ(r.out.rfind("qx-rad: " + c.named + ": cannot write (", 0), 0u) << c.args << "\n"
                                                                                 << r.out;
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << c.args << "\n" << r.out;
    }

    // A file that stops growing part way (a full disk, here a file size limit): the partial
    // output is removed, and a module that was there is kept as it was.
    const fs::path wav = dir / "cut.wav", rad = dir / "kept.rad";
    std::ofstream(rad, std::ios::binary) << "old";
    // Going over the file size limit normally kills a process with SIGXFSZ. An ignored signal
    // stays ignored in the programs the shell starts, so the write fails with an error that qx-rad
    // can report. One second of sound needs 44 + 4 * 49716 = 198908 bytes, far more than two
    // blocks.
    const std::string limit = "trap '' XFSZ; ulimit -f 2; ";
    ToolRun r = qxRad("wav " + song + " " + wav.string() + " --seconds 1", limit);
    EXPECT_EQ(r.code, 74) << r.out;
    EXPECT_NE(r.out.find(wav.string() + ": cannot write (File too large)"), std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(wav));
    // A built module might fit in two blocks, so the limit here is 0 and no regular file can take
    // a single byte. The error line still arrives, because pipes are not under this limit.
    r = qxRad("build " + source + " -o " + rad.string(), "trap '' XFSZ; ulimit -f 0; ");
    EXPECT_EQ(r.code, 74) << r.out;
    EXPECT_EQ(readAll(rad), "old");
    EXPECT_FALSE(fs::exists(rad.string() + ".part"));
}

TEST_F(QxRad, PlayKeepsTheSoundLibrarysOwnLinesOffTheTerminal) {
    // ALSA without its configuration writes several lines of its own while the device is
    // opened; only qx-rad's line about the missing device reaches standard error.
    const std::string song = file("song.rad", test::sampleSong());
    // With no semicolon after them, the assignments are environment variables of qx-rad alone.
    // They force the ALSA driver and take its configuration away, so opening the device fails even
    // on a machine that has sound.
    const ToolRun r = qxRad("play " + song + " --seconds 0.1",
                            "SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=/nonexistent ");
    ASSERT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(r.out.rfind("qx-rad: no sound device: ", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    EXPECT_EQ(r.out.find("ALSA lib"), std::string::npos) << r.out;
}

TEST_F(QxRad, BuildWritesTheModuleOnlyWhenTheSourceIsRight) {
    const std::string src = (dir / "song.txt").string(), out = (dir / "song.rad").string();
    const std::string rows = "speed 6\ninstrument 01\n  bytes 21 31 8A 0D F2 F3 53 74 0A 00 01\n"
                             "order 0\npattern 0\n00 |C#4 01 3 20|\n";
    std::ofstream(src, std::ios::binary) << rows;
    std::vector<uint8_t> expected;
    std::string error;
    // The library compiles the same text in this process, which gives the exact bytes the program
    // has to write.
    ASSERT_TRUE(radtext::compileModule(rows, src, expected, error)) << error;
    ToolRun r = qxRad("build " + src + " -o " + out);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(readAll(out), std::string(expected.begin(), expected.end()));
    // And back: the dump compiles to the same module.
    r = qxRad("dump " + out);
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<uint8_t> again;
    // r.out holds standard error too, so a stray message in the dump would end up in the source
    // compiled here.
    ASSERT_TRUE(radtext::compileModule(r.out, "dump", again, error)) << error << r.out;
    EXPECT_EQ(again, expected);

    // A mistake: exit 1 with the line and column, no new file, an existing file left as it
    // was, no leftovers.
    std::ofstream(src, std::ios::binary) << rows << "01 |X-1|\n";
    const std::string fresh = (dir / "fresh.rad").string();
    r = qxRad("build " + src + " -o " + fresh);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("song.txt:7:"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(fresh));
    std::ofstream(out, std::ios::binary) << "old";
    EXPECT_EQ(qxRad("build " + src + " -o " + out).code, 1);
    EXPECT_EQ(readAll(out), "old");
    // Only song.txt and song.rad may remain, which catches a leftover under any name.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(QxRad, InfoLogAndWavPlayTheModule) {
    const std::string song = file("song.rad", test::sampleSong());
    const ToolRun info = qxRad("info " + song);
    ASSERT_EQ(info.code, 0) << info.out;
    EXPECT_NE(info.out.find("17 at"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("0 1 ->0"), std::string::npos) << info.out;

    const ToolRun log = qxRad("log " + song + " --ticks 8");
    ASSERT_EQ(log.code, 0) << log.out;
    std::vector<std::string> lines;
    // Only text that ends in a newline becomes a line, so an unfinished tail would be missing from
    // the count.
    for (size_t a = 0, b; (b = log.out.find('\n', a)) != std::string::npos; a = b + 1)
        lines.push_back(log.out.substr(a, b - a));
    ASSERT_EQ(lines.size(), 9u) << log.out; // a heading and one line per tick
    // On the first tick channel 0 is keyed off before its instrument is loaded, and the registers
    // go out in pairs for its two operators, at offsets 0 and 3.
    EXPECT_NE(lines[1].find("B0=00 20=01 23=01 40=10 43=10"), std::string::npos) << lines[1];

    const std::string wav = (dir / "out.wav").string();
    const ToolRun w = qxRad("wav " + song + " " + wav + " --seconds 1.5");
    ASSERT_EQ(w.code, 0) << w.out;
    std::ifstream in(wav, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    // 1.5 seconds are 74574 frames. With a 44-byte header and two 16-bit samples per frame the
    // file is 44 + 4 * 74574 = 298340 bytes.
    const size_t frames = size_t(1.5 * 49716 + 0.5);
    ASSERT_EQ(bytes.size(), 44 + 4 * frames);
    EXPECT_EQ(bytes[22], 2) << "stereo";
    // The rate is stored low byte first: 49716 is C234h, so the bytes are 34h, C2h and 00h.
    EXPECT_EQ(bytes[24] | bytes[25] << 8 | bytes[26] << 16, 49716);
    int peak = 0;
    // Each pair of bytes becomes a signed 16-bit sample. It is widened to int before abs, so
    // -32768 has a valid result.
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        peak = std::max(peak, std::abs(int(int16_t(bytes[i] | bytes[i + 1] << 8))));
    EXPECT_GT(peak, 1000);
}

} // namespace
} // namespace qx
