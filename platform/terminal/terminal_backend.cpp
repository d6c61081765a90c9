// SPDX-License-Identifier: MIT
// The terminal backend's main thread: it owns the terminal.  It reads and decodes keys,
// draws the show's screen snapshots at most 70 times a second (and at every blink of the
// cursor or of blinking characters), follows resizes, and turns SIGINT, SIGTERM and SIGHUP
// into a halt of the show at its next wait.  The show itself runs on its own thread.
#include "platform/terminal/terminal_backend.h"

#include "machine/machine.h"
#include "platform/audio/quiet_stderr.h"
#include "platform/halt/halt_policy.h"
#include "platform/render/font.h"
#include "platform/render/renderer.h"
#include "platform/terminal/ansi_screen.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_colours.h"
#include "platform/terminal/terminal_mode.h"
#include "platform/terminal/terminal_platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qx {

namespace {

// The renderer's tables in the form the writer and the decoder take.
struct Tables {
    uint32_t unicode[256];
    uint32_t colours[16];
    Tables() {
        for (int i = 0; i < 256; ++i) unicode[i] = uint32_t(cp437ToUnicode[i]);
        for (int i = 0; i < 16; ++i)
            colours[i] = uint32_t(TextColours[i][0]) << 16 | uint32_t(TextColours[i][1]) << 8 |
                         TextColours[i][2];
    }
};
const Tables& tables() {
    static const Tables t;
    return t;
}

constexpr int64_t frameUs = 1'000'000 / 70; // at most 70 frames a second
constexpr int64_t maxSleepUs = 1'000'000;

// Set from signal handlers; the handlers (the halt signals' too) also write a byte to the
// wake pipe.
int wakeWriteFd = -1;
std::atomic<bool> resized{false};
std::atomic<bool> continued{false};

void poke() {
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(wakeWriteFd, &byte, 1);
    errno = saved;
}

void onResize(int) {
    resized.store(true);
    poke();
}

void onContinue(int) {
    resumeTerminal();
    continued.store(true);
    poke();
}

void handle(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no restart: a poll in progress returns at once
    sigaction(sig, &sa, nullptr);
}

int64_t hostUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The blinks run on the host's clock: their phase at host time `us`, and the next change.
BlinkPhase blinkAtUs(int64_t us) { return blinkPhaseAt(us * 1000); }
int64_t nextBlinkUs(int64_t us) { return (nextBlinkChangeNs(us * 1000) + 999) / 1000; }

void writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // the terminal has gone away
        done += size_t(n);
    }
}

bool openWakePipe(int fds[2]) {
    if (::pipe(fds) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        ::fcntl(fds[i], F_SETFL, ::fcntl(fds[i], F_GETFL) | O_NONBLOCK);
        ::fcntl(fds[i], F_SETFD, FD_CLOEXEC);
    }
    return true;
}

void drain(int fd) {
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {}
}

// Everything the main thread keeps between turns of its loop.
struct Terminal {
    int in = -1;
    int out = -1;
    int wakeRead = -1;
    bool inputOpen = true;
    AnsiScreen screen{tables().unicode, tables().colours};
    KeyDecoder decoder;
    std::unique_ptr<VideoState> video = std::make_unique<VideoState>();
    uint64_t generation = 0;
    bool dirty = true;
    int64_t lastFrameUs = 0;
    BlinkPhase shownPhase;
    std::string bytes;
    std::vector<DecodedKey> keys;
    HaltPolicy halt; // on the host's clock, in nanoseconds (hostUs() * 1000)

    void followSize(TerminalPlatform* platform) {
        int columns = textColumns, rows = textRows;
        terminalSize(out, columns, rows);
        screen.setSize(columns, rows);
        if (platform != nullptr) platform->setPaused(screen.tooSmall());
        dirty = true;
    }

    // Does what the halt policy says: `platform.halt()` for a halt of the show; leaving at
    // once (the terminal given back) for a show left behind.
    void follow(HaltPolicy::Next next, TerminalPlatform& platform) {
        if (next == HaltPolicy::Next::haltShow) platform.halt();
        if (next == HaltPolicy::Next::leaveNow) {
            leaveTerminal();
            std::_Exit(leftBehindExitCode);
        }
    }

    // Waits until `untilUs` at the latest for input, a wake-up or a signal, and passes the
    // terminal's end and the halt signals to the halt policy.  Returns true if a key byte,
    // a signal or the terminal's end came.
    bool waitForInput(int64_t untilUs, TerminalPlatform& platform) {
        const int64_t now = hostUs();
        const int timeoutMs = int(std::clamp<int64_t>((untilUs - now + 999) / 1000, 0, 1000));
        pollfd fds[2] = {{wakeRead, POLLIN, 0}, {inputOpen ? in : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        bool activity = false;
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            drain(wakeRead);
            platform.woken();
            dirty = true;
        }
        if (ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            uint8_t buffer[256];
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n > 0) {
                decoder.feed(buffer, size_t(n), hostUs(), keys);
                activity = true;
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                inputOpen = false; // the terminal is gone: end the show
                follow(halt.request(hostUs() * 1000), platform);
                activity = true;
            }
        }
        decoder.expire(hostUs(), keys);
        if (const auto next = halt.signals(haltSignalsCounted(), hostUs() * 1000);
            next != HaltPolicy::Next::carryOn) {
            follow(next, platform);
            activity = true;
        }
        if (resized.exchange(false)) followSize(&platform);
        if (continued.exchange(false)) {
            screen.invalidate();
            dirty = true;
        }
        return activity;
    }

    // Draws the newest screen if something changed and a frame is due.
    void frame(TerminalPlatform& platform, bool force) {
        const int64_t now = hostUs();
        const BlinkPhase phase = blinkAtUs(now);
        const bool blinkChanged = video->mode == modeText && phase != shownPhase;
        if (!force && ((!dirty && !blinkChanged) || now - lastFrameUs < frameUs)) return;
        platform.latestSnapshot(*video, generation);
        bytes.clear();
        screen.render(*video, phase, bytes);
        writeAll(out, bytes);
        lastFrameUs = now;
        shownPhase = phase;
        dirty = false;
    }

    int64_t nextWakeUs() const {
        const int64_t now = hostUs();
        int64_t next = now + maxSleepUs;
        if (dirty) next = std::min(next, lastFrameUs + frameUs);
        if (video->mode == modeText)
            next = std::min(next, std::max(nextBlinkUs(now), lastFrameUs + frameUs));
        if (auto d = decoder.deadline()) next = std::min(next, *d);
        if (halt.deadlineNs() != INT64_MAX) next = std::min(next, halt.deadlineNs() / 1000 + 1);
        return next;
    }
};

// Opens the sound device.  Sound libraries that find no card tend to write pages of
// diagnostics to standard error, which here is the terminal the show is about to use: only
// our own line about it is passed on.
void startAudioQuietly(TerminalPlatform& platform) {
    runWithStandardErrorFiltered([&platform] { platform.startAudio(); }, "qx-ends:");
}

} // namespace

int runTerminalShow(ShowBody show) { return runTerminalShowOn(STDIN_FILENO, STDOUT_FILENO, show); }

int runTerminalShowOn(int inFd, int outFd, ShowBody showBody) {
    // Before anything is drawn or opened: can this terminal show the screen at all?
    const TerminalAbilities abilities = probeTerminal(outFd);
    if (!abilities.cursorAddressing) {
        std::fprintf(stderr,
                     "qx-ends: this terminal (TERM=%s) cannot place the cursor; run qx-ends "
                     "in a terminal emulator, or with a display for its window\n",
                     abilities.name.empty() ? "not set" : abilities.name.c_str());
        return 1;
    }
    int wake[2];
    if (!openWakePipe(wake)) {
        std::fprintf(stderr, "qx-ends: cannot set up the terminal\n");
        return 1;
    }
    wakeWriteFd = wake[1];
    Terminal t;
    t.in = inFd;
    t.out = outFd;
    t.wakeRead = wake[0];
    t.screen.setColourLevel(abilities.colours);
    // The sound device first: whatever it reports goes to the main screen, not into the
    // show's page.
    TerminalPlatform platform(wake[1]);
    startAudioQuietly(platform);
    if (!enterTerminal(t.in, t.out)) {
        std::fprintf(stderr, "qx-ends: standard input and output must be a terminal\n");
        platform.stopAudio();
        ::close(wake[0]);
        ::close(wake[1]);
        wakeWriteFd = -1;
        return 1;
    }
    countHaltSignals(poke);
    handle(SIGWINCH, onResize);
    handle(SIGCONT, onContinue);
    std::signal(SIGPIPE, SIG_IGN);

    // The screen a DOS user had on typing the command, until the show draws its own.
    const VideoState prompt = dosPromptScreen();
    *t.video = prompt;

    int exitCode = 255;
    std::string dosOutput;
    {
        t.followSize(&platform);
        t.frame(platform, true);
        platform.restartClock();
        std::thread show([&platform, &prompt, showBody] { showBody(platform, prompt); });

        while (!platform.ended()) {
            t.waitForInput(t.nextWakeUs(), platform);
            for (const DecodedKey& k : t.keys) {
                // While a terminal too small holds the show, the show reads no keys and
                // writes nothing, so the break key would wait for the resize: it halts the
                // show instead, as a signal does.
                if (k.breakKey && t.screen.tooSmall())
                    t.follow(t.halt.request(hostUs() * 1000), platform);
                else if (k.breakKey) platform.pushBreak();
                else platform.pushKey(k.key);
            }
            t.keys.clear();
            // The show did not reach a wait in time, or the user insists: leave now.
            t.follow(t.halt.check(hostUs() * 1000), platform);
            t.frame(platform, false);
        }
        show.join();
        t.dirty = true;
        t.frame(platform, true);
        exitCode = platform.exitCode();
        dosOutput = platform.dosOutput();

        // After a run-time error the last screen, with the message at the cursor, stays
        // until a key (or a signal, or the terminal's end).
        t.halt.showEnded(!dosOutput.empty());
        while (!t.halt.closed()) {
            if (t.waitForInput(t.nextWakeUs(), platform) && !t.keys.empty()) t.halt.keyPressed();
            t.frame(platform, false);
        }
    }
    platform.stopAudio();
    leaveTerminal();
    stopCountingHaltSignals();
    for (int sig : {SIGWINCH, SIGCONT}) std::signal(sig, SIG_DFL);
    // DOS standard output, on the main screen too, so that it outlives the program.
    if (!dosOutput.empty()) writeAll(t.out, dosOutput);
    ::close(wake[0]);
    ::close(wake[1]);
    wakeWriteFd = -1;
    return exitCode;
}

} // namespace qx
