// SPDX-License-Identifier: MIT
// The settings file of qx-ends: a small INI file with the choices a user makes once (window
// mode, volume, scaling, folders) and the window's last placement, which qx-ends writes back
// when the window closes.
//
//   [window]
//   fullscreen = false      ; true/false, yes/no, on/off, 1/0
//   volume = 100            ; 0..100
//   mute = false
//   scale = sharp           ; sharp, pixel or crt
//   record-dir = ~/Videos   ; live recordings go here
//   x = 100                 ; the last placement (all four or none)
//   y = 80
//   width = 1440
//   height = 800
//   [show]
//   data-dir = /some/folder
#pragma once

#include "platform/render/rect.h"

#include <optional>
#include <string>
#include <vector>

namespace qx {

// Every value the file may hold; a value the file does not give (or gives wrongly) is none.
struct Settings {
    std::optional<bool> fullscreen;
    std::optional<int> volume;
    std::optional<bool> mute;
    std::optional<std::string> scale; // "sharp", "pixel" or "crt"
    std::optional<std::string> recordDir;
    std::optional<std::string> dataDir;
    // The window's placement (x, y, width, height): set only when the file gives all four,
    // and a usable size.
    std::optional<Rect> placement;
};

// `over` laid over `under`: every value `over` gives, and `under`'s where it gives none
// (the command line's choices over the file's).
Settings overlay(const Settings& over, const Settings& under);

// The file's place: $XDG_CONFIG_HOME/qx-ends/qx-ends.conf, or ~/.config/qx-ends/qx-ends.conf
// when XDG_CONFIG_HOME is unset or not absolute.  Empty when neither can be found.
std::string defaultSettingsPath();

// Reads the file at `path`.  A missing file gives empty settings and no warning.  Every line
// that is not a setting, every unknown key and every bad value adds a warning of one line,
// "FILE:LINE: what is wrong; the default is used", and is otherwise skipped.
Settings loadSettings(const std::string& path, std::vector<std::string>& warnings);

// The same on text already read (`name` stands for the file in the warnings).
Settings parseSettings(const std::string& text, const std::string& name,
                       std::vector<std::string>& warnings);

// Returns `text` with the window's placement set in its [window] section: x, y, width and
// height replaced where they stand, added at the section's end where they do not, the
// section added at the end when there is none; every other line is kept as it was.
std::string withPlacement(const std::string& text, const Rect& placement);

// Writes the placement into the file at `path` (created with its folder when missing)
// through a temporary file beside it, renamed over it.  False with `error` (one line, naming
// the file) when it cannot.
bool savePlacement(const std::string& path, const Rect& placement, std::string& error);

} // namespace qx
