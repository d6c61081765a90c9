// SPDX-License-Identifier: MIT
// The renderer: what a VGA adapter scans out for a `VideoState`, as 8-bit RGB.  A pure
// function of its inputs (the snapshot and the blink phases), shared by the window, the
// recorder and the tests.
//
// Text mode 03h: 80x25 cells of 9x16 dots, 720x400.  Mode 13h: 320x200 through the DAC.
#pragma once

#include "machine/platform.h"

#include <cstdint>
#include <vector>

namespace qx {

constexpr int textPixelsWide = 720;
constexpr int textPixelsHigh = 400;
constexpr int vgaPixelsWide = 320;
constexpr int vgaPixelsHigh = 200;
constexpr int cellWidth = 9;
constexpr int cellHeight = 16;

// The two blink phases of the text mode: characters with attribute bit 7 show their
// foreground only while `characters` is on; the cursor shows only while `cursor` is on.
struct BlinkPhase {
    bool characters = true;
    bool cursor = true;
    bool operator==(const BlinkPhase&) const = default;
};

// The VGA's blink rates, counted in frames of its 70 Hz refresh: the cursor is on for 8
// frames and off for 8, blinking characters on for 16 and off for 16.
// The first nanosecond of frame `frame`, and the frame a moment falls in.
constexpr int64_t vgaFrameNs(int64_t frame) { return (frame * 1'000'000'000 + 69) / 70; }
constexpr int64_t vgaFrameAt(int64_t ns) { return ns * 70 / 1'000'000'000; }
constexpr BlinkPhase blinkPhaseAt(int64_t ns) {
    const int64_t frame = vgaFrameAt(ns);
    return BlinkPhase{(frame / 16) % 2 == 0, (frame / 8) % 2 == 0};
}

// A 6-bit DAC component as 8 bits: v * 255 / 63, rounded.
constexpr uint8_t dacTo8(uint8_t v) { return uint8_t((unsigned(v & 63) * 255 + 31) / 63); }

// The 16 colours of the text modes, 8-bit RGB.
extern const uint8_t TextColours[16][3];

// The scan lines (0..15) a cursor shape covers in the 16-line cell; false when the shape
// shows no cursor (a first line below the last).
bool cursorScanLines(uint8_t first, uint8_t last, int& top, int& bottom);

// Text rows [firstRow, endRow) of cells into `rgb`, a 720x400 image (3 bytes a pixel).
void renderTextRows(const VideoState& video, BlinkPhase phase, uint8_t* rgb, int firstRow,
                    int endRow);
inline void renderText(const VideoState& video, BlinkPhase phase, uint8_t* rgb) {
    renderTextRows(video, phase, rgb, 0, textRows);
}

// The 320x200 visible pixels of mode 13h into `rgb` (320x200, 3 bytes a pixel).
void renderVga(const VideoState& video, uint8_t* rgb);

// A 320x200 picture as the window shows it in a 720x400 frame: doubled to 640x400, then
// widened to 720 columns with linear filtering (the window's sharp scaling).
void widenVgaFrame(const uint8_t* rgb320x200, uint8_t* rgb720x400);

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // width * height * 3, row by row
};

// The picture at its own size: 720x400 in text mode, 320x200 in mode 13h.
RgbImage renderScreen(const VideoState& video, BlinkPhase phase);
// The picture in a 720x400 frame whatever the mode (video recording).
RgbImage renderVideoFrame(const VideoState& video, BlinkPhase phase);

} // namespace qx
