// SPDX-License-Identifier: MIT
// The display the window opens on, chosen from the environment as read once.
#include "platform/window/window_display.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace qx {
namespace {

namespace fs = std::filesystem;

TEST(WindowDisplay, TheDriverAndTheDisplaysNameComeFromTheEnvironment) {
    // The process id keeps runs at the same time out of each other's folder.
    const fs::path runtime = fs::temp_directory_path() / ("qx-display-" + std::to_string(getpid()));
    fs::create_directories(runtime);
    // An empty ordinary file is enough here: the choice rests on the path existing, not on its
    // being a socket.
    std::ofstream(runtime / "wayland-1") << ""; // a socket stands there
    struct Case {
        const char* what;
        // In order: video driver, X display, Wayland display, runtime folder; an empty string
        // means none is given.
        DisplayEnvironment env;
        DisplayChoice want;
    };
    const std::string socket = (runtime / "wayland-1").string();
    // A driver already named wins, then X, then Wayland if its path is found. An empty wanted
    // driver means none is chosen, and xName is "(default)" when no X display is named.
    const Case cases[] = {
        {"the user's driver is left alone",
         {"wayland", ":3", "wayland-0", ""},
         {"", "the video driver wayland", ":3"}},
        {"an X display: X11, even with Wayland there",
         {"", ":5", "wayland-1", runtime.string()},
         {"x11", "the X display :5", ":5"}},
        {"Wayland found in the runtime folder",
         {"", "", "wayland-1", runtime.string()},
         {"wayland", "the Wayland display wayland-1", "(default)"}},
        {"Wayland named by its path",
         {"", "", socket, ""},
         {"wayland", "the Wayland display " + socket, "(default)"}},
        {"a Wayland socket that is not there",
         {"", "", "wayland-0", runtime.string()},
         {"", "", "(default)"}},
        {"a Wayland name without a runtime folder",
         {"", "", "wayland-1", ""},
         {"", "", "(default)"}},
        {"a runtime folder that is not absolute",
         {"", "", "wayland-1", "run"},
         {"", "", "(default)"}},
        {"no display at all", {"", "", "", ""}, {"", "", "(default)"}},
    };
    for (const Case& c : cases) {
        const DisplayChoice got = chooseVideoDriver(c.env);
        EXPECT_EQ(got.driver, c.want.driver) << c.what;
        EXPECT_EQ(got.words, c.want.words) << c.what;
        EXPECT_EQ(got.xName, c.want.xName) << c.what;
    }
    // Reached even after a mismatch, since EXPECT carries on where ASSERT would return and leave
    // the folder behind.
    fs::remove_all(runtime);
}

} // namespace
} // namespace qx
