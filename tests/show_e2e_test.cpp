// SPDX-License-Identifier: MIT
// The whole show on the recorder: every scene in order with automatic keys, the break key
// during the VGA scenes, the show without its song and without its picture, and the device
// fault of a picture file that opens but cannot be read.
#include "capture_runner.h"

#include "textscenes/story_texts.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace qx::test {
namespace {

// Show time of `ms` delay units, as the machine counts them.
int64_t delayNs(int64_t ms) { return ms * 54925400 / 55; }
// The same, in milliseconds as the log writes them.
double delayMsShown(int units) { return std::round(delayNs(units) / 1000.0) / 1000.0; }

struct LogLine {
    double t;
    std::string text;
};

std::vector<LogLine> parseLog(const std::string& log) {
    std::vector<LogLine> lines;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line))
        lines.push_back({std::stod(line.substr(line.find("\"t\":") + 4)), line});
    return lines;
}

// The time of the first line containing `what` after the first line containing `after`
// (-1 when there is none).
double timeOf(const std::vector<LogLine>& log, const std::string& what,
              const std::string& after = "") {
    bool armed = after.empty();
    for (const LogLine& l : log) {
        if (!armed) {
            armed = l.text.find(after) != std::string::npos;
            continue;
        }
        if (l.text.find(what) != std::string::npos) return l.t;
    }
    return -1;
}

// A run of the whole show with the build's data files and automatic keys, shared by the
// tests that compare against it.
const std::vector<LogLine>& referenceLog() {
    static const std::vector<LogLine> log = [] {
        Capture c;
        EXPECT_EQ(c.run("--auto-keys --log log.jsonl"), 0) << c.err();
        return parseLog(c.read("log.jsonl"));
    }();
    return log;
}

std::string textRow(const std::string& textBin, int row) {
    std::string s;
    for (int x = 0; x < 80; ++x) s += textBin[size_t((row - 1) * 160 + x * 2)];
    return s;
}

// The whole show on the recorder with automatic keys, from the gate to the credits' key,
// with a picture file of its own and no song.
TEST(FullShow, AutoKeysRunFromTheGateToExitZeroThroughEveryScene) {
    Capture c;
    {
        std::ofstream picture(c.dir() / "qx-ends.dat", std::ios::binary);
        for (int i = 0; i < 64000; ++i) picture.put(char(i % 251));
    }
    ASSERT_EQ(c.run("--data-dir . --auto-keys --log log.jsonl --snapshot 999999999:end"), 0)
        << c.err();

    // Scene names and start times, in the order logged.
    std::vector<std::pair<std::string, double>> scenes;
    std::istringstream log(c.read("log.jsonl"));
    std::string line;
    double exitAt = -1;
    while (std::getline(log, line)) {
        const double t = std::stod(line.substr(line.find("\"t\":") + 4));
        if (line.find("\"ev\":\"scene\"") != std::string::npos) {
            const size_t at = line.find("\"name\":\"") + 8;
            scenes.emplace_back(line.substr(at, line.find('"', at) - at), t);
        } else if (line.find("\"ev\":\"exit\",\"code\":0") != std::string::npos) {
            exitAt = t;
        }
    }
    const std::vector<std::string> order = {"warningScreen", "noiseFlashes",    "memoryCount",
                                            "bootParody",    "adventureParody", "loadPicture",
                                            "ideParody",     "musicStart",      "revealPicture",
                                            "storyScreen",   "factoryScene",    "creditsScreen"};
    ASSERT_EQ(scenes.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(scenes[i].first, order[i]);

    // The noise takes three pauses of 100, the memory count ten steps and its last pause.
    const auto ms = delayMsShown;
    EXPECT_NEAR(scenes[2].second - scenes[1].second, ms(300), 0.0015);
    EXPECT_NEAR(scenes[3].second - scenes[2].second, ms(8000), 0.0015);
    // The story takes the key that is there after its pause; the credits fade in full.
    EXPECT_NEAR(scenes[10].second - scenes[9].second, ms(300), 0.0015);
    EXPECT_GE(exitAt - scenes[11].second, ms(300 + 18132));
    EXPECT_LT(exitAt - scenes[11].second, ms(300 + 18132 + 5));

    // The credits stay on the screen with the normal cursor back.
    const std::string screen = c.screenText("end");
    EXPECT_EQ(screen.substr(0, 80), std::string(storyTexts::credits[0]) +
                                        std::string(80 - storyTexts::credits[0].size(), ' '));
    EXPECT_NE(screen.find(std::string(storyTexts::credits[16])), std::string::npos);
    const std::string state = c.read("end/state.json");
    EXPECT_NE(state.find("\"cursor_shape\":[6,7]"), std::string::npos) << state;
}

// The VGA scenes read no key and write nothing through the console until the reveal's key
// wait and the credits' first line, so a break pressed during them waits for those moments.
TEST(BreakKey, DuringTheVgaScenesTakesEffectAtTheRevealsWaitOrTheCreditsFirstWrite) {
    const std::vector<LogLine>& ref = referenceLog();
    const double revealWait = timeOf(ref, "\"ev\":\"keywait\"", "\"name\":\"revealPicture\"");
    // The credits open with a pause of 300 before their first line.
    const double creditsFirstWrite = timeOf(ref, "\"name\":\"creditsScreen\"") + delayMsShown(300);
    ASSERT_GT(revealWait, 0);
    ASSERT_GT(creditsFirstWrite, revealWait);
    struct Case {
        int pressedAt;
        double takesEffect;
        const char* lastScene;
    };
    const Case cases[] = {
        {56000, revealWait, "revealPicture"},        // just after the picture appears
        {75000, revealWait, "revealPicture"},        // just before the wait
        {76000, creditsFirstWrite, "creditsScreen"}, // at the factory's start
        {98000, creditsFirstWrite, "creditsScreen"}, // at its end
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "break at " << k.pressedAt);
        Capture c;
        EXPECT_EQ(
            c.run("--auto-keys --keys break@" + std::to_string(k.pressedAt) + " --log log.jsonl"),
            255);
        const std::vector<LogLine> log = parseLog(c.read("log.jsonl"));
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log.back().text.find("\"ev\":\"exit\",\"code\":255"), std::string::npos)
            << log.back().text;
        EXPECT_NEAR(log.back().t, k.takesEffect, 0.0005);
        std::string lastScene;
        for (const LogLine& l : log) {
            const size_t at = l.text.find("\"name\":\"");
            if (at != std::string::npos)
                lastScene = l.text.substr(at + 8, l.text.find('"', at + 8) - at - 8);
        }
        EXPECT_EQ(lastScene, k.lastScene);
    }
    // In the credits the check follows their first line: the ^C comes below it, and no
    // other line of the credits is written.
    Capture c;
    ASSERT_EQ(c.run("--auto-keys --keys break@90000 --snapshot 999999999:end"), 255);
    const std::string screen = c.screenText("end");
    const std::string first(storyTexts::credits[0]);
    EXPECT_EQ(screen.substr(0, 81), first + std::string(80 - first.size(), ' ') + "\n");
    EXPECT_EQ(screen.substr(81, 81), "^C" + std::string(78, ' ') + "\n");
    EXPECT_EQ(screen.substr(162).find_first_not_of(" \n"), std::string::npos);
    EXPECT_NE(c.read("end/state.json").find("\"mode\":3"), std::string::npos);
}

// Without the song the show runs to its end in silence: after the music start the sound
// holds no FM and no click, only zero samples, and the music status says the file is missing.
TEST(SilentShow, WithoutTheSongTheShowEndsNormallyAndEverySampleAfterTheMusicStartIsZero) {
    Capture c;
    std::filesystem::copy_file(std::filesystem::path(QX_BIN_DIR) / "qx-ends.dat",
                               c.dir() / "qx-ends.dat");
    ASSERT_EQ(c.run("--data-dir . --auto-keys --log log.jsonl --wav show.wav"), 0) << c.err();
    const std::vector<LogLine> log = parseLog(c.read("log.jsonl"));
    const double musicStart = timeOf(log, "\"name\":\"musicStart\"");
    ASSERT_GT(musicStart, 0);
    EXPECT_GT(timeOf(log, "\"ev\":\"music\",\"status\":5"), 0); // cannot open
    EXPECT_LT(timeOf(log, "\"by\":\"tick\""), 0); // the timer runs, the player writes nothing
    const double exitAt = timeOf(log, "\"ev\":\"exit\",\"code\":0");
    EXPECT_GT(exitAt, musicStart);

    const std::string wav = c.read("show.wav");
    ASSERT_GT(wav.size(), 44u);
    const size_t frames = (wav.size() - 44) / 4;
    // The sound lasts as long as the show, to the nearest sample frame (the log's times are
    // rounded to the microsecond).
    EXPECT_NEAR(double(frames), exitAt * 49.716, 0.5 + 0.0005 * 49.716);
    const size_t from = size_t(std::ceil(musicStart * 49.716));
    ASSERT_LT(from, frames);
    const auto loudFrames = [&](size_t first, size_t last) {
        size_t loud = 0;
        for (size_t i = first; i < last; ++i) {
            int16_t l, r;
            std::memcpy(&l, &wav[44 + i * 4], 2);
            std::memcpy(&r, &wav[44 + i * 4 + 2], 2);
            loud += l != 0 || r != 0;
        }
        return loud;
    };
    EXPECT_EQ(loudFrames(from, frames), 0u);
    EXPECT_GT(loudFrames(0, from), 0u); // the clicks of the text scenes are there
}

// A picture file that cannot be read ends the show as the load begins, after the adventure,
// with the run-time error on standard output and on the text screen below the last command.
TEST(PictureFault, EndsTheShowAtTheLoadWithTheRuntimeErrorOnTheScreen) {
    const double loadStart = timeOf(referenceLog(), "\"name\":\"loadPicture\"");
    ASSERT_GT(loadStart, 0);
    struct Case {
        const char* what;
        void (*make)(const std::filesystem::path& picture);
        int code;
    };
    const Case cases[] = {
        {"missing", [](const std::filesystem::path&) {}, 2},
        {"a directory",
         [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, 5},
        // It opens, but reading at offset 0 fails with EIO, also for root.
        {"a file whose read fails",
         [](const std::filesystem::path& p) {
             std::filesystem::create_symlink("/proc/self/mem", p);
         },
         154},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Capture c;
        std::filesystem::copy_file(std::filesystem::path(QX_BIN_DIR) / "qx-ends.snd",
                                   c.dir() / "qx-ends.snd");
        k.make(c.dir() / "qx-ends.dat");
        EXPECT_EQ(c.run("--data-dir . --auto-keys --log log.jsonl --snapshot 999999999:end"),
                  k.code);
        char digits[4];
        std::snprintf(digits, sizeof digits, "%03d", k.code);
        const std::string message = std::string("Runtime error ") + digits + " at ";
        ASSERT_EQ(c.out().rfind(message, 0), 0u) << c.out();
        ASSERT_GE(c.out().size(), 2u);
        EXPECT_EQ(c.out().substr(c.out().size() - 2), "\r\n"); // a DOS line end

        const std::vector<LogLine> log = parseLog(c.read("log.jsonl"));
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log.back().text.find("\"ev\":\"exit\",\"code\":" + std::to_string(k.code)),
                  std::string::npos);
        EXPECT_NEAR(log.back().t, loadStart, 0.0005);
        EXPECT_LT(timeOf(log, "\"name\":\"ideParody\""), 0);

        // The adventure's last command on row 23, the message at the cursor below it, the
        // cursor at the start of the bottom row.
        const std::string text = c.read("end/text.bin");
        ASSERT_EQ(text.size(), 4000u);
        EXPECT_EQ(textRow(text, 23).substr(0, 14), "C>turbo qx-cat");
        const std::string shown = c.out().substr(0, c.out().size() - 2);
        EXPECT_EQ(textRow(text, 24), shown + std::string(80 - shown.size(), ' '));
        EXPECT_EQ(textRow(text, 25), std::string(80, ' '));
        EXPECT_NE(c.read("end/state.json").find("\"cursor\":[1,25]"), std::string::npos);
    }
}

} // namespace
} // namespace qx::test
