// SPDX-License-Identifier: MIT
// The settings file: values read, bad lines warned about by line, the window's placement
// written back with every other line kept.
#include "platform/main/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qx {
namespace {

namespace fs = std::filesystem;

// Covers the settings from text to disk: parsing, laying one Settings over another, finding the
// file's path, and writing the window's placement back. The parsing tests hand in plain strings;
// those for loadSettings and savePlacement use a folder in the temporary directory with the
// process id in its name, so that runs side by side keep apart. Problems in the text or the file
// come back in the caller's warnings vector, while a failed save returns false and fills an error
// string.
TEST(Settings, EveryKeyIsRead) {
    std::vector<std::string> warnings;
    // The lines vary what the parser has to accept: both comment marks, a comment behind a value,
    // a key and values in capitals, "=" with and without blanks, and a blank inside a path.
    const Settings s = parseSettings("; my settings\n"
                                     "[window]\n"
                                     "fullscreen = yes\n"
                                     "Volume=35   ; quieter\n"
                                     "mute = OFF\n"
                                     "scale = CRT\n"
                                     "record-dir = /videos/show\n"
                                     "x = -20\ny = 40\nwidth = 1440\nheight = 800\n"
                                     "\n"
                                     "# the data\n"
                                     "[show]\n"
                                     "data-dir = /opt/show data\n",
                                     "f.conf", warnings);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_EQ(s.fullscreen, true);
    EXPECT_EQ(s.volume, 35);
    EXPECT_EQ(s.mute, false);
    // The file says "CRT"; the value is kept in lower case, so later comparisons need only one
    // spelling.
    EXPECT_EQ(s.scale, "crt");
    EXPECT_EQ(s.recordDir, "/videos/show");
    EXPECT_EQ(s.dataDir, "/opt/show data");
    ASSERT_TRUE(s.placement.has_value());
    // A position may be negative, unlike a width, which has to be at least 1.
    EXPECT_EQ(s.placement->x, -20);
    EXPECT_EQ(s.placement->y, 40);
    EXPECT_EQ(s.placement->w, 1440);
    EXPECT_EQ(s.placement->h, 800);

    // A leading "~" stands for HOME, so without a HOME there is nothing to compare with.
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        const Settings h = parseSettings("[window]\nrecord-dir = ~/clips\n", "f", warnings);
        EXPECT_EQ(h.recordDir, std::string(home) + "/clips");
    }
}

TEST(Settings, EachBadLineIsOneWarningWithItsLineAndTheRestStillCounts) {
    struct Case {
        std::string text;
        std::string warning; // the expected start of the only warning
    };
    const Case cases[] = {
        {"[window]\nvolume = 101\n", "f.conf:2: volume = \"101\" is not a whole number from 0 "
                                     "to 100; the default is used"},
        {"[window]\n\nvolume = loud\n", "f.conf:3: volume = \"loud\""},
        {"[window]\nfullscreen = maybe\n", "f.conf:2: fullscreen = \"maybe\" is not true or false"},
        {"[window]\nscale = blurry\n", "f.conf:2: scale = \"blurry\" is not sharp, pixel or crt"},
        {"[window]\nwidth = 0\n", "f.conf:2: width = \"0\" is not a whole number from 1"},
        {"[window]\njust words\n", "f.conf:2: \"just words\" is neither [SECTION] nor KEY = VALUE"},
        {"[window\n", "f.conf:1: \"[window\" is neither"},
        {"[window]\ncolour = red\n", "f.conf:2: unknown setting \"colour\" in [window]"},
        {"volume = 3\n", "f.conf:1: unknown setting \"volume\" outside a section"},
        {"[show]\nvolume = 3\n", "f.conf:2: unknown setting \"volume\" in [show]"},
        {"[window]\nrecord-dir = " + std::string(200, 'd') + "\n",
         "f.conf:2: the line is longer than"},
        {"[window]\nx = 1\ny = 2\nwidth = 3\n", "f.conf:2: x, y, width and height go together"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> warnings;
        // A good line after the bad one is still read.
        const Settings s = parseSettings(c.text + "[window]\nmute = true\n", "f.conf", warnings);
        // ASSERT, because the next lines read warnings[0].
        ASSERT_EQ(warnings.size(), 1u) << c.text;
        // rfind with position 0 can match only at the very start, which makes this a "begins with"
        // test; the rest of the message is left open.
        EXPECT_EQ(warnings[0].rfind(c.warning, 0), 0u) << c.text << "\n" << warnings[0];
        EXPECT_EQ(warnings[0].find('\n'), std::string::npos);
        // The added text opens [window] again because some cases end in [show] or outside any
        // section. Without that header mute would itself be an unknown setting and give a second
        // warning.
        EXPECT_EQ(s.mute, true) << c.text;
        // A rejected volume stays unset instead of being filled with a default, so a later overlay
        // can still tell that nothing was given.
        EXPECT_FALSE(s.volume.has_value()) << c.text;
        // The placement is all or nothing: x, y and width without a height leave none at all.
        EXPECT_FALSE(s.placement.has_value()) << c.text;
    }
    // Two bad lines, two warnings, each with its own line.
    std::vector<std::string> warnings;
    parseSettings("[window]\nvolume = x\nmute = x\n", "f.conf", warnings);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].rfind("f.conf:2:", 0), 0u);
    EXPECT_EQ(warnings[1].rfind("f.conf:3:", 0), 0u);
}

TEST(Settings, TheCommandLineWinsValueByValue) {
    std::vector<std::string> warnings;
    const Settings file = parseSettings("[window]\nfullscreen = true\nvolume = 30\nmute = yes\n"
                                        "scale = pixel\nrecord-dir = /r\nx = 1\ny = 2\n"
                                        "width = 3\nheight = 4\n[show]\ndata-dir = /d\n",
                                        "f", warnings);
    Settings line;
    // false and 0 are the telling values here. An overlay that tested for truth instead of
    // presence would take the file's true and 30.
    line.fullscreen = false; // --fullscreen=false
    line.volume = 0;
    line.dataDir = "/given";
    // The order of the arguments decides: the first one wins wherever it has a value.
    const Settings s = overlay(line, file);
    EXPECT_EQ(s.fullscreen, false);
    EXPECT_EQ(s.volume, 0);
    EXPECT_EQ(s.dataDir, "/given");
    // What the command line leaves open comes from the file.
    EXPECT_EQ(s.mute, true);
    EXPECT_EQ(s.scale, "pixel");
    EXPECT_EQ(s.recordDir, "/r");
    ASSERT_TRUE(s.placement.has_value());
    EXPECT_EQ(s.placement->h, 4);
    // With nothing on either side the value stays unset; overlay brings in no default of its own.
    EXPECT_FALSE(overlay(Settings{}, Settings{}).volume.has_value());
}

TEST(Settings, AMissingFileIsSilentAndAFolderIsAWarning) {
    std::vector<std::string> warnings;
    const fs::path dir = fs::temp_directory_path() / ("qx-settings-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const Settings s = loadSettings((dir / "none.conf").string(), warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_FALSE(s.volume.has_value());
    // The folder itself is passed as the file. The vector was still empty after the first call, so
    // the single warning comes from this one.
    loadSettings(dir.string(), warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("not a regular file"), std::string::npos);
    fs::remove_all(dir);
}

TEST(Settings, ThePlaceOfTheFileFollowsXdg) {
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    // Copied before the first setenv, since the pointer from getenv may no longer lead to the old
    // text afterwards. From then on the pointer serves only to tell whether the variable was set.
    const std::string saved = oldConfig != nullptr ? oldConfig : "";
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(defaultSettingsPath(), "/cfg/qx-ends/qx-ends.conf");
    ::setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored, as XDG says
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        EXPECT_EQ(defaultSettingsPath(), std::string(home) + "/.config/qx-ends/qx-ends.conf");
    }
    // The environment belongs to the whole process, so later tests would see the change. A
    // variable that was unset is removed again, not left empty. The checks above are EXPECTs, so a
    // failed one still gets here.
    if (oldConfig != nullptr) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
}

TEST(Settings, ThePlacementIsWrittenIntoTheWindowSectionKeepingEveryOtherLine) {
    // Four different numbers, one of them negative, so that swapped fields or a lost sign show.
    const Rect p{10, -20, 800, 450};
    struct Case {
        const char* before;
        const char* after;
    };
    // A replaced line is written anew: "x = 1 ; old" becomes "x = 10" without its comment, and
    // "y=2" gains blanks. Added keys come in the order x, y, width, height, leaving out those
    // already present. The section name matches in any case, and "[WINDOW]" keeps its spelling.
    const Case cases[] = {
        // Replaced where they stand, comments and other sections kept.
        {"; mine\n[window]\nx = 1 ; old\nvolume = 40\ny=2\nwidth=3\nheight=4\n\n[show]\n"
         "data-dir = /d\n",
         "; mine\n[window]\nx = 10\nvolume = 40\ny = -20\nwidth = 800\nheight = 450\n\n[show]\n"
         "data-dir = /d\n"},
        // Missing keys added after the section's last setting, before the blank line.
        {"[window]\nvolume = 40\ny = 2\n\n[show]\ndata-dir = /d\n",
         "[window]\nvolume = 40\ny = -20\nx = 10\nwidth = 800\nheight = 450\n\n[show]\n"
         "data-dir = /d\n"},
        // No window section: one added at the end.
        {"[show]\ndata-dir = /d\n",
         "[show]\ndata-dir = /d\n\n[window]\nx = 10\ny = -20\nwidth = 800\nheight = 450\n"},
        {"", "[window]\nx = 10\ny = -20\nwidth = 800\nheight = 450\n"},
        // Keys of another section are not touched.
        {"[other]\nx = 5\n[WINDOW]\n",
         "[other]\nx = 5\n[WINDOW]\nx = 10\ny = -20\nwidth = 800\nheight = 450\n"},
    };
    for (const Case& c : cases) {
        const std::string out = withPlacement(c.before, p);
        EXPECT_EQ(out, c.after) << c.before;
        // And it reads back.
        std::vector<std::string> warnings;
        const Settings s = parseSettings(out, "f", warnings);
        // Only the "[other]" case may warn, as its x = 5 stands in a section that the settings do
        // not know.
        EXPECT_TRUE(warnings.empty() || std::string(c.before).find("[other]") != std::string::npos);
        ASSERT_TRUE(s.placement.has_value()) << out;
        EXPECT_EQ(s.placement->w, 800);
    }
}

TEST(Settings, SavingReplacesTheFileWholeOrReportsWhyNot) {
    const fs::path dir =
        fs::temp_directory_path() / ("qx-settings-save-" + std::to_string(::getpid()));
    // Cleared first, so that leftovers under the same process id cannot hide a failure to create
    // the folders. Both dir and "qx-ends" are then missing.
    fs::remove_all(dir);
    const fs::path file = dir / "qx-ends" / "qx-ends.conf";
    std::string error;
    // Created with its folder when missing.
    ASSERT_TRUE(savePlacement(file.string(), {1, 2, 300, 400}, error)) << error;
    std::vector<std::string> warnings;
    Settings s = loadSettings(file.string(), warnings);
    ASSERT_TRUE(s.placement.has_value());
    EXPECT_EQ(s.placement->h, 400);

    // An existing file keeps its lines and its permissions; nothing is left beside it.
    std::ofstream(file) << "[window]\nvolume = 5\n";
    // Narrower than what a new file gets under the usual umask, so a replacement that did not take
    // over the old permissions would show below.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(savePlacement(file.string(), {7, 8, 640, 480}, error)) << error;
    s = loadSettings(file.string(), warnings);
    EXPECT_EQ(s.volume, 5);
    ASSERT_TRUE(s.placement.has_value());
    EXPECT_EQ(s.placement->x, 7);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // A default directory_iterator is the end, so the distance counts the entries. A working file
    // left behind would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);

    // A folder that cannot be made (a file stands in its place): false, naming the file.
    const fs::path blocked = dir / "plain" / "qx-ends.conf";
    // The unnamed stream is destroyed at the end of the statement, so the file is closed and in
    // place before savePlacement runs.
    std::ofstream(dir / "plain") << "a file";
    EXPECT_FALSE(savePlacement(blocked.string(), {1, 2, 3, 4}, error));
    // Only the path and the fixed words are compared; the text inside the parenthesis may differ
    // between systems.
    EXPECT_EQ(error.rfind(blocked.string() + ": cannot write (", 0), 0u) << error;
    fs::remove_all(dir);
}

} // namespace
} // namespace qx
