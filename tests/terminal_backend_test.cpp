// SPDX-License-Identifier: MIT
// The terminal backend on a pseudo-terminal: what reaches the terminal when the show ends
// with a run-time error; what the terminal's description and the environment let it show.
#include "platform/terminal/terminal_backend.h"

#include "machine/machine.h"
#include "platform/terminal/terminal_colours.h"
#include "show/boot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// A show that fails the way a missing picture file does.
int missingFileShow(qx::Platform& p, const qx::VideoState& screen) {
    qx::bootMachine(p, screen);
    int code = 0;
    try {
        qx::ByteFile f;
        qx::openByteFile(f, "no-such-picture-file.dat");
    } catch (const qx::ShowHalt& h) {
        code = h.exitCode;
    }
    p.showEnded(code);
    return code;
}

// Reads the terminal's output until `text` has come (or the time is up).
bool readUntil(int fd, std::string& seen, const std::string& text, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (seen.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, int(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, size_t(n));
    }
    return true;
}

TEST(TerminalBackend, RunTimeErrorStaysOnTheScreenUntilAKeyThenReachesTheMainScreen) {
    int master = -1, slave = -1;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    // A sound device that plays nothing, so the test needs no sound card.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A terminal that can show the screen, whatever the test's own environment has.
    setenv("TERM", "xterm-256color", 1);

    // The person at the terminal, on a thread of their own; the program runs on the main
    // thread as it does in qx-ends.
    std::string seen, more;
    bool sawMessage = false, endedTooSoon = false;
    std::thread person([&] {
        sawMessage = readUntil(master, seen, "Runtime error 002 at ", 5000);
        // The program waits with the message on the page...
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        endedTooSoon = readUntil(master, more, "\x1b[?1049l", 50);
        // ...until a key.
        [[maybe_unused]] const ssize_t n = ::write(master, "x", 1);
        readUntil(master, more, "\x1b[?1049l", 5000);
        const size_t leave = more.find("\x1b[?1049l");
        if (leave != std::string::npos) {
            std::string tail = more.substr(leave);
            readUntil(master, tail, "0102.", 5000);
            more = more.substr(0, leave) + tail;
        }
    });
    const int code = qx::runTerminalShowOn(slave, slave, missingFileShow);
    person.join();

    ASSERT_TRUE(sawMessage) << seen;
    const size_t alternate = seen.find("\x1b[?1049h");
    ASSERT_NE(alternate, std::string::npos) << "the show runs on the alternate screen";
    EXPECT_LT(alternate, seen.find("Runtime error 002")) << "the message is on the show's page";
    EXPECT_NE(seen.find("C:\\QX>qx-ends"), std::string::npos) << "the starting screen";
    EXPECT_FALSE(endedTooSoon) << "it must wait for a key";
    EXPECT_EQ(code, 2);
    // Then the terminal is given back and the message is written on the main screen.
    const size_t leave = more.find("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos) << more;
    EXPECT_NE(more.find("Runtime error 002 at 0000:0102.", leave), std::string::npos) << more;
    EXPECT_EQ(more.find("\x1b[?25h"), leave - 6) << "the terminal's cursor is shown again";
    ::close(master);
    ::close(slave);
}

// The terminal's description read through terminfo, with the environment on top.
TEST(TerminalBackend, AbilitiesFromTheTerminalsDescription) {
    struct Case {
        const char* term; // null: unset
        const char* colorTerm;
        const char* noColor;
        bool cursor;
        qx::ColourLevel level;
    };
    using L = qx::ColourLevel;
    for (const Case& c : {
             Case{"xterm-256color", nullptr, nullptr, true, L::palette256},
             Case{"xterm-256color", "truecolor", nullptr, true, L::direct},
             Case{"xterm-256color", "truecolor", "1", true, L::none},
             Case{"xterm", nullptr, nullptr, true, L::ansi16},
             Case{"vt100", nullptr, nullptr, true, L::none}, // cursor moves, no colour
             Case{"qx-no-such-terminal", nullptr, nullptr, true, L::ansi16},
             Case{"dumb", nullptr, nullptr, false, L::none},
             Case{nullptr, nullptr, nullptr, false, L::none},
         }) {
        SCOPED_TRACE(c.term != nullptr ? c.term : "(unset)");
        auto set = [](const char* name, const char* value) {
            if (value != nullptr) ::setenv(name, value, 1);
            else ::unsetenv(name);
        };
        set("TERM", c.term);
        set("COLORTERM", c.colorTerm);
        set("NO_COLOR", c.noColor);
        const qx::TerminalAbilities a = qx::probeTerminal(STDOUT_FILENO);
        EXPECT_EQ(a.cursorAddressing, c.cursor);
        if (c.cursor) {
            EXPECT_EQ(a.colours, c.level);
        }
    }
    ::setenv("TERM", "xterm-256color", 1);
    ::unsetenv("COLORTERM");
    ::unsetenv("NO_COLOR");
}

} // namespace
