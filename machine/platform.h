// SPDX-License-Identifier: MIT
// The platform interface: everything the show needs from a PC, and nothing more.
//
// The show runs on its own thread and reaches the outside world only through one
// `Platform` object.  Three backends implement it: the SDL2 window, the ANSI terminal and
// the virtual machine used by tests and by the recorder.  A backend never includes a
// scene; the machine services in machine/ are the only callers of this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

// The 80x25 text page: (character, attribute) pairs row by row, so a row is 160 bytes.
constexpr int textColumns = 80;
constexpr int textRows = 25;
constexpr int textRowBytes = textColumns * 2;
constexpr int textScreenBytes = textRows * textRowBytes;
static_assert(textScreenBytes == 4000);
constexpr int frameBufferBytes = 65536;
constexpr int dacBytes = 768;

constexpr uint8_t modeText = 0x03;
constexpr uint8_t modeVga = 0x13;

// The normal text cursor: an underline on scan lines 6-7 of the BIOS's 8-line cell.
constexpr uint8_t normalCursorFirst = 6;
constexpr uint8_t normalCursorLast = 7;

// What is on display: the image a VGA adapter scans out, plus the text cursor.
// The show publishes a copy of it at every wait; the renderer only ever reads copies.
struct VideoState {
    uint8_t mode = modeText;                 // 03h or 13h
    uint8_t text[textScreenBytes] = {};      // 80x25 (character, attribute) pairs
    uint8_t vga[frameBufferBytes] = {};      // the 64 KiB mode-13h window (only 0..63,999 visible)
    uint8_t dac[dacBytes] = {};              // 256 x (r, g, b), 6 bits each
    uint8_t cursorColumn = 0;                // screen-absolute, from 0
    uint8_t cursorRow = 0;                   // screen-absolute, from 0
    uint8_t cursorFirst = normalCursorFirst; // cursor shape: first scan line
    uint8_t cursorLast = normalCursorLast;   // last scan line (first > last hides it)
};

// What a display reads of a mode: the cursor, and the text page in text mode or the picture
// and the DAC in mode 13h.  Whether two states show the same, and a copy of only that.
bool sameOnDisplay(const VideoState& a, const VideoState& b);
void copyOnDisplay(VideoState& to, const VideoState& from);

// One key as the BIOS keyboard service delivers it: a character code, or 0 followed by the
// PC scan code for an extended key (function keys, arrows, editing keys).
struct KeyEvent {
    uint8_t code = 0; // character code; 0 for an extended key
    uint8_t scan = 0; // scan code (second half) of an extended key
};

// Everything the show does that a recorder may want to see.  Times are show time in
// nanoseconds; `by tick` marks chip writes made inside the music interrupt.
struct ShowEvent {
    enum class Kind {
        scene,   // text: scene name
        music,   // value: MusicStatus returned by the show's playModuleFile call
        mode,    // value: video mode
        delay,   // value: count asked for; seed: randomSeed on entry
        move,    // value: offset k of a whole-window move
        keywait, // the show begins to wait for a key
        key,     // value: what readKey returned
        speaker, // value: frequency in Hz, 0 when off
        opl,     // reg, value; byTick
        tick,    // one music interrupt, at its start
        exit,    // value: exit code
    };
    Kind kind = Kind::scene;
    int64_t timeNs = 0;
    std::string_view text;
    uint32_t value = 0;
    uint32_t seed = 0;
    uint8_t reg = 0;
    bool byTick = false;
};

inline ShowEvent makeEvent(ShowEvent::Kind kind, uint32_t value = 0, uint32_t seed = 0) {
    ShowEvent e;
    e.kind = kind;
    e.value = value;
    e.seed = seed;
    return e;
}

class Platform {
public:
    virtual ~Platform() = default;

    // Clock.  Show time starts at 0 when the program starts and advances only inside waits.
    // Block until show time `showTimeNs` has been reached (the real backends sleep to an
    // absolute deadline; the virtual one advances its clock and runs what falls due).
    virtual void sleepUntilNs(int64_t showTimeNs) = 0;
    // The show time now, as the backend's clock sees it (used after waits of unknown length).
    virtual int64_t nowNs() = 0;

    // Keys.  `takeKey` removes the oldest queued key if there is one.  `waitForKey` blocks
    // until a key is queued (it does not remove it) and returns the show time at which it
    // arrived.  `idle` is one turn of a poll loop that has no wait of its own: the real
    // backends sleep about 1 ms, the virtual one jumps to the next key it will deliver.
    virtual bool takeKey(KeyEvent& key) = 0;
    virtual int64_t waitForKey(int64_t showTimeNs) = 0;
    virtual int64_t idle(int64_t showTimeNs) = 0;
    // Break key (sets "break pending") and a request to end the show (window closed, signal).
    virtual bool takeBreak() = 0;
    virtual bool haltRequested() = 0;

    // Video: a snapshot of what is on display at show time `showTimeNs`.
    virtual void present(const VideoState& video, int64_t showTimeNs) = 0;

    // PC speaker: a square wave of `hz` from show time `showTimeNs` on; 0 silences it.
    virtual void speaker(uint16_t hz, int64_t showTimeNs) = 0;

    // DOS standard output (the run-time error message).
    virtual void dosWrite(std::string_view text) = 0;

    // Whether the machine has an FM card at ports 388h/389h.
    virtual bool fmCardPresent() const { return true; }

    // How the audio clock keeps time on this platform: run up to the show time before every
    // foreground action (a virtual clock), or free running on an audio thread (real time).
    virtual bool audioClockFollowsShowTime() const { return false; }

    // The show is over with this exit code (the exit chain has run).
    virtual void showEnded(int exitCode) { (void)exitCode; }

    // The show has begun to wait for a key (a blocking read found the queue empty, or a poll
    // loop answered false twice with no key read in between).  The recorder's automatic
    // keys start from here.
    virtual void keyWaitBegins(int64_t showTimeNs) { (void)showTimeNs; }

    // Recorder hook; the real backends ignore it.
    virtual void record(const ShowEvent& event) { (void)event; }
    virtual bool recording() const { return false; }
};

// The show as a backend runs it: on the show thread, with the platform and the screen as
// found; it returns the exit code once the exit chain has run and `showEnded` was called.
// The program hands `runShow` to its backend, so no backend depends on the show.
using ShowBody = int (*)(Platform& platform, const VideoState& screenAsFound);

} // namespace qx
