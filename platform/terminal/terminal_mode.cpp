// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_mode.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace qx {

namespace {

// Alternate screen on, cursor hidden, line wrap off; and back.
constexpr char enterSequence[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
constexpr char leaveSequence[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

int inputFd = -1;  // the side whose modes we change
int outputFd = -1; // the side we write the sequences to
termios savedModes;
std::atomic<bool> active{false};    // our modes are on
std::atomic<bool> suspended{false}; // given back while the program is stopped
bool atExitArmed = false;

constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int crashSignalCount = sizeof crashSignals / sizeof crashSignals[0];
struct sigaction previousCrashActions[crashSignalCount];
bool crashHandlersArmed = false;

void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // the terminal is gone: nothing more can be done
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void rawModes() {
    termios raw = savedModes;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(inputFd, TCSAFLUSH, &raw);
}

// The terminal first, then whatever handled the signal before us (the default core dump,
// or a sanitizer's report), as if we had never been here.
void crashHandler(int sig) {
    leaveTerminal();
    for (int i = 0; i < crashSignalCount; ++i)
        if (crashSignals[i] == sig) sigaction(sig, &previousCrashActions[i], nullptr);
    std::raise(sig); // delivered once this handler returns; a fault simply happens again
}

void stopHandler(int) {
    // Ctrl+Z is a key in raw mode, so this is a stop sent by someone else: give the
    // terminal back while stopped.
    const int saved = errno;
    if (active.load()) {
        leaveTerminal();
        suspended.store(true);
    }
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
    errno = saved;
}

void atExit() { leaveTerminal(); }

} // namespace

bool enterTerminal(int inFd, int outFd) {
    if (active.load()) return true;
    if (!isatty(inFd) || !isatty(outFd) || tcgetattr(inFd, &savedModes) != 0) return false;
    inputFd = inFd;
    outputFd = outFd;
    rawModes();
    writeAll(outFd, enterSequence, sizeof enterSequence - 1);
    active.store(true);
    if (!atExitArmed) {
        std::atexit(atExit);
        atExitArmed = true;
    }
    if (!crashHandlersArmed) {
        struct sigaction sa {};
        sa.sa_handler = crashHandler;
        sigemptyset(&sa.sa_mask);
        for (int i = 0; i < crashSignalCount; ++i)
            sigaction(crashSignals[i], &sa, &previousCrashActions[i]);
        crashHandlersArmed = true;
    }
    std::signal(SIGTSTP, stopHandler);
    return true;
}

void leaveTerminal() {
    suspended.store(false);
    if (!active.exchange(false)) return;
    writeAll(outputFd, leaveSequence, sizeof leaveSequence - 1);
    tcsetattr(inputFd, TCSAFLUSH, &savedModes);
}

void resumeTerminal() {
    if (!suspended.exchange(false)) return;
    rawModes();
    writeAll(outputFd, enterSequence, sizeof enterSequence - 1);
    active.store(true);
    std::signal(SIGTSTP, stopHandler);
}

bool terminalSize(int fd, int& columns, int& rows) {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    columns = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

} // namespace qx
