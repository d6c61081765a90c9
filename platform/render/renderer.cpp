// Text mode follows the VGA's rules: 9-dot cells whose 9th column is blank except for the
// line-drawing characters C0h-DFh, which repeat their 8th column so that frames join up;
// attribute bit 7 blinks the foreground (the background then has only 3 bits); the cursor
// is drawn in the cell's foreground colour over the scan lines of its shape.
#include "platform/render/renderer.h"

#include "platform/render/font.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qx {

// The standard text colours in 6-bit DAC values (0, 21, 42, 63 levels; brown has a half
// green), turned into 8 bits exactly as the DAC does.
namespace {
constexpr uint8_t textDac[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};
} // namespace

const uint8_t textColours[16][3] = {
#define QX_C(i) {dacTo8(textDac[i][0]), dacTo8(textDac[i][1]), dacTo8(textDac[i][2])}
    QX_C(0), QX_C(1), QX_C(2),  QX_C(3),  QX_C(4),  QX_C(5),  QX_C(6),  QX_C(7),
    QX_C(8), QX_C(9), QX_C(10), QX_C(11), QX_C(12), QX_C(13), QX_C(14), QX_C(15),
#undef QX_C
};

void renderTextRows(const VideoState& video, BlinkPhase phase, uint8_t* rgb, int firstRow,
                    int endRow) {
    firstRow = std::clamp(firstRow, 0, textRows);
    endRow = std::clamp(endRow, firstRow, textRows);
    const bool cursorShown = phase.cursor && video.cursorFirst <= video.cursorLast &&
                             video.cursorRow < textRows && video.cursorColumn < textColumns;
    const int cursorTop = std::min<int>(video.cursorFirst, cellHeight - 1);
    const int cursorBottom = std::min<int>(video.cursorLast, cellHeight - 1);
    constexpr size_t stride = size_t(textPixelsWide) * 3;

    for (int row = firstRow; row < endRow; ++row) {
        for (int col = 0; col < textColumns; ++col) {
            const uint8_t ch = video.text[(row * textColumns + col) * 2];
            const uint8_t attr = video.text[(row * textColumns + col) * 2 + 1];
            const uint8_t* bg = textColours[(attr >> 4) & 7];
            const bool hidden = (attr & 0x80) != 0 && !phase.characters;
            const uint8_t* fg = textColours[attr & 15];
            const uint8_t* ink = hidden ? bg : fg;
            const bool lineChar = ch >= 0xC0 && ch <= 0xDF;
            const bool cursorHere = cursorShown && row == video.cursorRow && col == video.cursorColumn;
            for (int line = 0; line < cellHeight; ++line) {
                unsigned bits = vgaFont[ch][line];
                // The 9th dot: a copy of the 8th for line-drawing characters, blank otherwise.
                bits = (bits << 1) | (lineChar ? (bits & 1) : 0);
                if (cursorHere && line >= cursorTop && line <= cursorBottom) bits = 0x1FF;
                const uint8_t* lineInk = (cursorHere && line >= cursorTop && line <= cursorBottom) ? fg : ink;
                uint8_t* p = rgb + size_t(row * cellHeight + line) * stride + size_t(col * cellWidth) * 3;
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

namespace {
// Linear widening of a doubled row of 640 pixels to 720: for each output column, the two
// source pixels around its centre and the weight of the right one in 256ths.
struct WidenTap {
    uint16_t left;
    uint16_t weight;
};
std::array<WidenTap, textPixelsWide> makeWidenTaps() {
    std::array<WidenTap, textPixelsWide> taps{};
    constexpr int doubled = vgaPixelsWide * 2;
    for (int x = 0; x < textPixelsWide; ++x) {
        // Centre of output pixel x in source pixel units, in 256ths:
        // ((x + 0.5) * 640 / 720 - 0.5) * 256.
        const int pos = ((2 * x + 1) * doubled * 128) / textPixelsWide - 128;
        int left = pos >> 8;
        int weight = pos & 255;
        if (pos < 0) {
            left = 0;
            weight = 0;
        } else if (left >= doubled - 1) {
            left = doubled - 2;
            weight = 256;
        }
        taps[size_t(x)] = {uint16_t(left), uint16_t(weight)};
    }
    return taps;
}
} // namespace

void widenVgaFrame(const uint8_t* src, uint8_t* dst) {
    static const std::array<WidenTap, textPixelsWide> taps = makeWidenTaps();
    constexpr size_t srcStride = size_t(vgaPixelsWide) * 3;
    constexpr size_t dstStride = size_t(textPixelsWide) * 3;
    for (int y = 0; y < vgaPixelsHigh; ++y) {
        const uint8_t* s = src + size_t(y) * srcStride;
        uint8_t* d = dst + size_t(2 * y) * dstStride;
        for (int x = 0; x < textPixelsWide; ++x) {
            const WidenTap t = taps[size_t(x)];
            // Doubled pixel i is source pixel i / 2.
            const uint8_t* a = s + size_t(t.left / 2) * 3;
            const uint8_t* b = s + size_t((t.left + 1) / 2) * 3;
            for (int k = 0; k < 3; ++k) {
                d[3 * x + k] = uint8_t((a[k] * (256 - t.weight) + b[k] * t.weight + 128) >> 8);
            }
        }
        std::memcpy(d + dstStride, d, dstStride); // the doubled line
    }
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
