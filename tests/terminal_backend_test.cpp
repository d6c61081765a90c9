// The terminal backend on a pseudo-terminal: what reaches the terminal when the show ends
// with a run-time error.
#include "platform/terminal/terminal_backend.h"

#include "show/machine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// A show that fails the way a missing picture file does.
int missingFileShow(qx::Platform& p, const qx::VideoState& screen) {
    qx::attachPlatform(&p);
    qx::resetShowState();
    int code = 0;
    try {
        qx::startUp(screen);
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

    int code = -1;
    std::thread run([&] { code = qx::runTerminalShowOn(slave, slave, missingFileShow); });
    // However the test ends, the key that lets the program finish, and the join.
    struct Finish {
        std::thread& run;
        int master;
        ~Finish() {
            if (!run.joinable()) return;
            [[maybe_unused]] ssize_t n = ::write(master, "x", 1);
            run.join();
        }
    } finish{run, master};
    std::string seen;
    ASSERT_TRUE(readUntil(master, seen, "Runtime error 002 at ", 5000)) << seen;
    const size_t alternate = seen.find("\x1b[?1049h");
    ASSERT_NE(alternate, std::string::npos) << "the show runs on the alternate screen";
    EXPECT_LT(alternate, seen.find("Runtime error 002")) << "the message is on the show's page";
    EXPECT_NE(seen.find("C:\\QX>qx-ends"), std::string::npos) << "the starting screen";

    // The program waits with the message on the page...
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string more;
    readUntil(master, more, "\x1b[?1049l", 50);
    EXPECT_EQ(more.find("\x1b[?1049l"), std::string::npos) << "it must wait for a key";
    // ...until a key, then gives the terminal back and writes the message on the main screen.
    ASSERT_EQ(::write(master, "x", 1), 1);
    ASSERT_TRUE(readUntil(master, more, "\x1b[?1049l", 5000));
    ASSERT_TRUE(readUntil(master, more, "\r\n", 5000));
    run.join();
    EXPECT_EQ(code, 2);
    const size_t leave = more.find("\x1b[?1049l");
    const size_t message = more.find("Runtime error 002 at ", leave);
    ASSERT_NE(message, std::string::npos) << more;
    EXPECT_EQ(more.find("\x1b[?25h"), leave - 6) << "the terminal's cursor is shown again";
    ::close(master);
    ::close(slave);
}

} // namespace
