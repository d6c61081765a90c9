// SPDX-License-Identifier: MIT
// The SDL2 window backend: the show in a resizable window, as a VGA PC showed it, with the
// keyboard and the sound device.
#pragma once

#include "machine/platform.h"
#include "platform/render/rect.h"

#include <functional>
#include <optional>
#include <string>

namespace qx {

// How the 720x400 frame is scaled to the window: `sharp` keeps the pixels crisp with a
// one-pixel blend where a row or column falls between two; `pixel` takes the nearest
// pixel (whole multiples where they fit); `crt` adds a light scanline look.
enum class WindowScale { sharp, pixel, crt };

// What the user chose for the window (command line and settings file).  The defaults are
// the window as it has always opened.
struct WindowOptions {
    bool fullscreen = false;
    int volume = 100; // percent, 0..100
    bool mute = false;
    WindowScale scale = WindowScale::sharp;
    // The window's place and size on the desktop to restore (screen coordinates); none:
    // centred.
    std::optional<Rect> geometry;
    std::string recordDirectory; // live recordings go here; empty: current folder
    // Called once as the window closes, with its last placement when not fullscreen, so
    // that the next start can restore it.
    std::function<void(const Rect&)> geometryChanged;
    // Test hooks: a line on standard error with the window's state as it opened
    // (`debugLines`), and one with the wall-clock time the first picture went to the display
    // (`timingLine`, for the cost benchmark).
    bool debugLines = false;
    bool timingLine = false;
};

// Whether a display can be opened (the video subsystem starts and has a screen).  When the
// environment names a display that cannot be opened, `why` (if given) says which and why;
// it stays empty when none is named.
bool windowDisplayAvailable(std::string* why = nullptr);

// Runs `show` in a window and returns its exit code.
int runWindowShow(ShowBody show, const WindowOptions& options = {});

} // namespace qx
