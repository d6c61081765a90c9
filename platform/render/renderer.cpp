// SPDX-License-Identifier: MIT
// Text mode follows the VGA's rules: 9-dot cells whose 9th column is blank except for the
// line-drawing characters C0h-DFh, which repeat their 8th column so that frames join up;
// attribute bit 7 blinks the foreground (the background then has only 3 bits); the cursor
// is drawn in the cell's foreground colour over the scan lines of its shape.
#include "platform/render/renderer.h"

#include "platform/render/font.h"
#include "platform/render/sharp_scale.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qx {

// The standard text colours in 6-bit DAC values (0, 21, 42, 63 levels; brown has a half
// green), turned into 8 bits exactly as the DAC does.
namespace {
constexpr uint8_t TextDac[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};
} // namespace

const uint8_t TextColours[16][3] = {
#define QX_C(i)                                                                                    \
    { dacTo8(TextDac[i][0]), dacTo8(TextDac[i][1]), dacTo8(TextDac[i][2]) }
    QX_C(0), QX_C(1), QX_C(2),  QX_C(3),  QX_C(4),  QX_C(5),  QX_C(6),  QX_C(7),
    QX_C(8), QX_C(9), QX_C(10), QX_C(11), QX_C(12), QX_C(13), QX_C(14), QX_C(15),
#undef QX_C
};

bool cursorScanLines(uint8_t first, uint8_t last, int& top, int& bottom) {
    if (first > last) return false;
    if (last < 8) {
        // A shape for the 8-line cell, as the BIOS keeps it: the VGA BIOS's cursor
        // emulation fits it to the 16-line cell.  A shape in the lower half of the cell
        // moves down to the same place above the cell's bottom line (the normal 6-7
        // becomes 13-14, the underline); one that starts higher is stretched.
        if (first >= 4) {
            top = first + cellHeight - 8 - 1;
            bottom = last + cellHeight - 8 - 1;
        } else {
            top = first * 2;
            bottom = last == 7 ? cellHeight - 1 : last * 2 + 1;
        }
        return true;
    }
    top = std::min<int>(first, cellHeight - 1);
    bottom = std::min<int>(last, cellHeight - 1);
    return true;
}

void renderTextRows(const VideoState& video, BlinkPhase phase, uint8_t* rgb, int firstRow,
                    int endRow) {
    firstRow = std::clamp(firstRow, 0, textRows);
    endRow = std::clamp(endRow, firstRow, textRows);
    int cursorTop = 0, cursorBottom = 0;
    const bool cursorShown =
        phase.cursor &&
        cursorScanLines(video.cursorFirst, video.cursorLast, cursorTop, cursorBottom) &&
        video.cursorRow < textRows && video.cursorColumn < textColumns;
    constexpr size_t stride = size_t(textPixelsWide) * 3;

    for (int row = firstRow; row < endRow; ++row) {
        for (int col = 0; col < textColumns; ++col) {
            const uint8_t ch = video.text[row * textRowBytes + col * 2];
            const uint8_t attr = video.text[row * textRowBytes + col * 2 + 1];
            const uint8_t* bg = TextColours[(attr >> 4) & 7];
            const bool hidden = (attr & 0x80) != 0 && !phase.characters;
            const uint8_t* fg = TextColours[attr & 15];
            const uint8_t* ink = hidden ? bg : fg;
            const bool lineChar = ch >= 0xC0 && ch <= 0xDF;
            const bool cursorHere =
                cursorShown && row == video.cursorRow && col == video.cursorColumn;
            for (int line = 0; line < cellHeight; ++line) {
                unsigned bits = VgaFont[ch][line];
                // The 9th dot: a copy of the 8th for line-drawing characters, blank otherwise.
                bits = (bits << 1) | (lineChar ? (bits & 1) : 0);
                if (cursorHere && line >= cursorTop && line <= cursorBottom) bits = 0x1FF;
                const uint8_t* lineInk =
                    (cursorHere && line >= cursorTop && line <= cursorBottom) ? fg : ink;
                uint8_t* p =
                    rgb + size_t(row * cellHeight + line) * stride + size_t(col * cellWidth) * 3;
                for (int dot = 0; dot < cellWidth; ++dot, p += 3) {
                    const uint8_t* c = ((bits >> (8 - dot)) & 1) != 0 ? lineInk : bg;
                    p[0] = c[0];
                    p[1] = c[1];
                    p[2] = c[2];
                }
            }
        }
    }
}

void renderVga(const VideoState& video, uint8_t* rgb) {
    std::array<uint8_t, 768> colour;
    for (int i = 0; i < 768; ++i) colour[size_t(i)] = dacTo8(video.dac[i]);
    for (int i = 0; i < vgaPixelsWide * vgaPixelsHigh; ++i) {
        const uint8_t* c = &colour[size_t(video.vga[i]) * 3];
        rgb[3 * i] = c[0];
        rgb[3 * i + 1] = c[1];
        rgb[3 * i + 2] = c[2];
    }
}

void widenVgaFrame(const uint8_t* src, uint8_t* dst) {
    SharpScaler scaler;
    scaler.setup(vgaPixelsWide, vgaPixelsHigh, textPixelsWide, textPixelsHigh);
    scaler.scaleRows(src, 0, textPixelsHigh, [dst](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = dst + (size_t(y) * textPixelsWide + size_t(x)) * 3;
        p[0] = r;
        p[1] = g;
        p[2] = b;
    });
}

RgbImage renderScreen(const VideoState& video, BlinkPhase phase) {
    RgbImage image;
    if (video.mode == modeVga) {
        image.width = vgaPixelsWide;
        image.height = vgaPixelsHigh;
        image.rgb.resize(size_t(vgaPixelsWide) * vgaPixelsHigh * 3);
        renderVga(video, image.rgb.data());
    } else {
        image.width = textPixelsWide;
        image.height = textPixelsHigh;
        image.rgb.resize(size_t(textPixelsWide) * textPixelsHigh * 3);
        renderText(video, phase, image.rgb.data());
    }
    return image;
}

RgbImage renderVideoFrame(const VideoState& video, BlinkPhase phase) {
    if (video.mode != modeVga) return renderScreen(video, phase);
    const RgbImage small = renderScreen(video, phase);
    RgbImage image;
    image.width = textPixelsWide;
    image.height = textPixelsHigh;
    image.rgb.resize(size_t(textPixelsWide) * textPixelsHigh * 3);
    widenVgaFrame(small.rgb.data(), image.rgb.data());
    return image;
}

} // namespace qx
