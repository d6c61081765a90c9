// qx-rad as a program: info, log and wav on built modules, and bad files.
#include "music_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace qx {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int code = -1;
    std::string out; // standard output and standard error together
};

ToolRun qxRad(const std::string& args) {
    ToolRun r;
    const std::string cmd = std::string(QX_BIN_DIR) + "/qx-rad " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct QxRad : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qx-rad-e2e-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string file(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p.string();
    }
};

TEST_F(QxRad, BadFilesNameTheProblemAndExitWith1) {
    auto badVersion = test::sampleSong();
    badVersion[16] = 0x20;
    struct Case {
        std::string args, message;
        int code;
    };
    const Case cases[] = {
        {"info " + (dir / "missing.rad").string(), "MusicStatus 5", 1},
        {"info " + file("v.rad", badVersion), "MusicStatus 4 (not version 1.0)", 1},
        {"log " + file("x.rad", {'X', 'Y'}) + " --ticks 5", "MusicStatus 3 (not a RAD module)", 1},
        {"wav " + file("e.rad", {}) + " out.wav --seconds 1", "MusicStatus 6", 1},
        {"log " + file("ok.rad", test::sampleSong()) + " --ticks", "usage", 2},
    };
    for (const Case& c : cases) {
        const ToolRun r = qxRad(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
    }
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
    for (size_t a = 0, b; (b = log.out.find('\n', a)) != std::string::npos; a = b + 1)
        lines.push_back(log.out.substr(a, b - a));
    ASSERT_EQ(lines.size(), 9u) << log.out; // a heading and one line per tick
    EXPECT_NE(lines[1].find("B0=00 20=01 23=01 40=10 43=10"), std::string::npos) << lines[1];

    const std::string wav = (dir / "out.wav").string();
    const ToolRun w = qxRad("wav " + song + " " + wav + " --seconds 1.5");
    ASSERT_EQ(w.code, 0) << w.out;
    std::ifstream in(wav, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    const size_t frames = size_t(1.5 * 49716 + 0.5);
    ASSERT_EQ(bytes.size(), 44 + 4 * frames);
    EXPECT_EQ(bytes[22], 2) << "stereo";
    EXPECT_EQ(bytes[24] | bytes[25] << 8 | bytes[26] << 16, 49716);
    int peak = 0;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        peak = std::max(peak, std::abs(int(int16_t(bytes[i] | bytes[i + 1] << 8))));
    EXPECT_GT(peak, 1000);
}

} // namespace
} // namespace qx
