// SPDX-License-Identifier: MIT
#include "platform/window/window_controls.h"

#include <array>

namespace qx {

namespace {

using Kind = KeyAction::Kind;

// An empty modifier mask for the need and refuse columns. A row with it under refuse still matches
// when further modifiers are held.
constexpr uint8_t none = 0;

// Every combination is one the show never reads: the break key (Ctrl+Pause) stays the
// show's, and so do F5, F6, F11 and F12 without Ctrl.  Ctrl+Alt+F5 is the switch to the
// fifth console on X servers and many desktops, which keep it for themselves; Ctrl+Shift+F5
// does the same where it cannot reach the window.
// clang-format off
constexpr std::array<WindowControl, 10> controls{{
    {SDLK_PAUSE, SDLK_UNKNOWN, none, modCtrl | modAlt, "Pause",
     "pause and resume the whole show", "The picture, the show clock and the music stand still.",
     "pause", Kind::togglePause},
    {SDLK_PAUSE, SDLK_UNKNOWN, modAlt, modCtrl, "Alt+Pause", "", "", "", Kind::togglePause},
    {SDLK_F11, SDLK_UNKNOWN, modCtrl, modAlt, "Ctrl+F11", "volume down by 10%", "",
     "volume", Kind::volumeDown},
    {SDLK_F12, SDLK_UNKNOWN, modCtrl, modAlt, "Ctrl+F12", "volume up by 10%", "",
     "volume", Kind::volumeUp},
    {SDLK_m, SDLK_UNKNOWN, modCtrl | modAlt, none, "Ctrl+Alt+M", "mute on and off", "",
     "mute", Kind::toggleMute},
    {SDLK_F5, SDLK_UNKNOWN, modCtrl, modAlt | modShift, "Ctrl+F5", "screenshot (PNG)",
     "The picture as the window draws it, at 720x400, into the record folder as "
     "qx-ends-NNN.png.", "screenshot", Kind::screenshot},
    {SDLK_F5, SDLK_UNKNOWN, modCtrl | modAlt, none, "Ctrl+Alt+F5",
     "start or stop recording video with sound (MP4)",
     "The file is qx-ends-NNN.mp4 in the record folder. Desktops often keep Ctrl+Alt+F5 for "
     "themselves.", "", Kind::recordVideo},
    {SDLK_F5, SDLK_UNKNOWN, modCtrl | modShift, modAlt, "Ctrl+Shift+F5", "", "",
     "record video", Kind::recordVideo},
    {SDLK_F6, SDLK_UNKNOWN, modCtrl, modAlt | modShift, "Ctrl+F6",
     "start or stop recording sound (WAV)", "The file is qx-ends-NNN.wav in the record folder.",
     "record sound", Kind::recordSound},
    {SDLK_RETURN, SDLK_KP_ENTER, modAlt, none, "Alt+Enter", "fullscreen on and off", "",
     "full screen", Kind::toggleFullscreen},
}};
// clang-format on

uint8_t heldModifiers(uint16_t mod) {
    // The KMOD masks cover the left and the right key, so either one sets the same single bit.
    // Lock keys such as Num Lock set no bit through the Ctrl and Shift tests.
    uint8_t held = 0;
    if ((mod & KMOD_CTRL) != 0) held |= modCtrl;
    if (altHeld(mod)) held |= modAlt;
    if ((mod & KMOD_SHIFT) != 0) held |= modShift;
    return held;
}

} // namespace

// The span views a table with static storage, so it and the pointers from windowControlFor stay
// valid for the whole run.
std::span<const WindowControl> windowControls() { return controls; }

// Finds the first row whose key and modifiers both fit, or null when none does. Modifiers that a
// row neither needs nor refuses are ignored: Shift+Pause still pauses, while Ctrl+Pause is refused
// by both Pause rows and yields null.
const WindowControl* windowControlFor(SDL_Keycode sym, uint16_t mod) {
    const uint8_t held = heldModifiers(mod);
    for (const WindowControl& c : controls) {
        // The SDLK_UNKNOWN test keeps a key SDL can't name from matching the rows without a second
        // key; otherwise such a key with no modifiers would toggle the pause.
        if (sym != c.key && (c.alsoKey == SDLK_UNKNOWN || sym != c.alsoKey)) continue;
        if ((held & c.need) == c.need && (held & c.refuse) == 0) return &c;
    }
    return nullptr;
}

// Folds alternative combinations into one group, relying on table order: a row joins the group
// before it only if it has the same action and an empty description. Alt+Pause thus joins Pause,
// and Ctrl+Shift+F5 joins Ctrl+Alt+F5.
std::vector<WindowControlGroup> windowControlGroups() {
    std::vector<WindowControlGroup> groups;
    for (const WindowControl& c : controls) {
        if (groups.empty() || groups.back().action != c.action || *c.does != '\0')
            groups.push_back({{}, c.does, c.more, c.action});
        groups.back().labels.emplace_back(c.label);
    }
    return groups;
}

// Builds the title from the state first, then the key hints. Mute hides the volume, and a volume
// of 100 is left out: paused at 80 gives "qx-ends (paused) (volume 80%)" before the hints.
std::string windowTitle(bool paused, int volume, bool mute, const std::string& recording) {
    std::string title = "qx-ends";
    if (!recording.empty()) title += " (" + recording + ")";
    if (paused) title += " (paused)";
    if (mute) {
        title += " (muted)";
    } else if (volume != 100) {
        title += " (volume " + std::to_string(volume) + "%)";
    }
    // "Key: words" for each row that has title words; rows next to each other with the same
    // words share an entry ("Ctrl+F11/F12"), their shared modifiers written once.
    struct Entry {
        std::string keys, words, modifiers;
    };
    std::vector<Entry> entries;
    for (const WindowControl& c : controls) {
        if (*c.title == '\0') continue;
        const std::string label = c.label;
        // A label without '+' gives an empty prefix, as npos + 1 wraps to 0.
        const std::string modifiers = label.substr(0, label.rfind('+') + 1);
        if (!entries.empty() && entries.back().words == c.title) {
            Entry& e = entries.back();
            // "Ctrl+F12" after "Ctrl+F11" shares the prefix "Ctrl+", so only "F12" is added,
            // giving "Ctrl+F11/F12". With another prefix the whole label is added.
            e.keys += "/" + (modifiers == e.modifiers ? label.substr(modifiers.size()) : label);
            continue;
        }
        entries.push_back({label, c.title, modifiers});
    }
    for (const Entry& e : entries) {
        // The address comparison picks out the first entry, which gets a wider gap to set the
        // hints apart from the state.
        title += &e == entries.data() ? "    " : "   ";
        title += e.keys + ": " + e.words;
    }
    return title;
}

const char* windowActionName(KeyAction::Kind action) {
    switch (action) {
    case Kind::none: return "none";
    case Kind::key: return "key";
    case Kind::breakKey: return "breakKey";
    case Kind::toggleFullscreen: return "toggleFullscreen";
    case Kind::togglePause: return "togglePause";
    case Kind::volumeDown: return "volumeDown";
    case Kind::volumeUp: return "volumeUp";
    case Kind::toggleMute: return "toggleMute";
    case Kind::screenshot: return "screenshot";
    case Kind::recordVideo: return "recordVideo";
    case Kind::recordSound: return "recordSound";
    }
    // Reached only by a value outside the cases above; with no default label, compilers can warn
    // when a new enumerator isn't handled.
    return "?";
}

} // namespace qx
