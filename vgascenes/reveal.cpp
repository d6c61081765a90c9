#include "vgascenes/reveal.h"

#include "machine/machine.h"
#include "vgascenes/picture_palette.h"

#include <algorithm>
#include <cstring>

namespace qx {


namespace {

constexpr uint32_t pictureBytes = 64000;
constexpr uint32_t windowBytes = 65536;

uint8_t paletteRed(int k) { return picturePalette[3 * k]; }
uint8_t paletteGreen(int k) { return picturePalette[3 * k + 1]; }
uint8_t paletteBlue(int k) { return picturePalette[3 * k + 2]; }

void setPictureColour(int k) {
    setDacEntry(static_cast<uint8_t>(k), paletteRed(k), paletteGreen(k), paletteBlue(k));
}

// A slide is a run of moves with no pause between them; each move is held for one display
// frame so that it is seen.
void slide(uint16_t k, int times) {
    for (int i = 0; i < times; ++i) {
        moveWindow(k);
        holdMove(k);
    }
}

// The wipe of one band of rows: column by column, each column top to bottom, one pixel of
// the picture and a random pause of 0..2 ms after each.
void wipeBand(int firstRow, int lastRow) {
    uint8_t* screen = frameBuffer();
    for (int x = 13; x <= 310; ++x) {
        for (int y = firstRow; y <= lastRow; ++y) {
            const int offset = y * 320 + x;
            screen[offset] = PictureBuffer[offset];
            delayMs(random(3));
        }
    }
}

} // namespace

void loadPicture() {
    ByteFile file;
    openByteFile(file, "qx-ends.dat");
    PictureBuffer = allocateBlock(pictureBufferBytes);
    PictureBuffer[0] = 0;
    for (uint32_t n = 1; n <= pictureBytes; ++n) readFileByte(file, PictureBuffer[n]);
    closeByteFile(file);
}

void moveWindow(uint16_t k) {
    uint8_t* screen = frameBuffer();
    // Up to the end of the window the source lies above the destination, so an ascending
    // copy is a plain overlap-safe move.
    const uint32_t direct = std::min<uint32_t>(pictureBytes, windowBytes - k);
    std::memmove(screen, screen + k, direct);
    // Past 65,535 the source wraps to offsets that this move has already written; read them
    // one by one, as the ascending copy does.
    for (uint32_t i = direct; i < pictureBytes; ++i) screen[i] = screen[i + k - windowBytes];
}

void revealPicture() {
    // 0: the mode switch, every pixel 0.
    setVideoMode(modeVga);
    uint8_t* screen = frameBuffer();
    delayMs(1475);

    // 1: every colour black.
    for (int i = 0; i <= 255; ++i) setDacEntry(static_cast<uint8_t>(i), 0, 0, 0);

    // 2: the picture goes in 16,255 offsets beyond its place, wrapping around the window
    // and partly into the hidden offsets.
    for (uint32_t n = 1; n <= pictureBytes; ++n) screen[(n + 16255) % windowBytes] = PictureBuffer[n];

    // 3: entries 1..4 come up from red towards their colours, blue flickering on and off.
    for (int s = 0; s <= 63; ++s) {
        delayMs(static_cast<uint16_t>(50 - 50 * s / 63));
        setDacEntry(255, 63, 63, 63);
        for (int i = 1; i <= 4; ++i) {
            const auto red = static_cast<uint8_t>(std::min<int>(paletteRed(i), s) + 63 - s);
            const uint8_t blue = (s + i) % 2 == 1 ? paletteBlue(i) : 0;
            setDacEntry(static_cast<uint8_t>(i), red, paletteGreen(i), blue);
        }
    }

    // 4: entries 1..4 in their colours.
    for (int i = 1; i <= 4; ++i) setPictureColour(i);

    // 5: the picture slides up 50 rows.
    slide(640, 5);
    slide(1280, 10);

    // 6: entry 5 fades up to white at random pace.
    for (int s = 1; s <= 63; ++s) {
        delayMs(random(30));
        const auto v = static_cast<uint8_t>(s);
        setDacEntry(5, v, v, v);
    }

    // 7: entry 6 flickers; the DAC keeps the low 6 bits of the values, which exceed 63.
    for (int s = 10; s <= 63; ++s) {
        delayMs(10);
        const auto span = static_cast<uint16_t>(63 - s);
        const auto r = static_cast<uint8_t>(random(span) + 50);
        const auto g = static_cast<uint8_t>(random(span) + 50);
        const auto b = static_cast<uint8_t>(random(span) + 63);
        setDacEntry(6, r, g, b);
    }

    // 8..10: entry 7 goes up to red, then to magenta, then to violet.
    for (int s = 0; s <= 63; ++s) {
        delayMs(10);
        setDacEntry(7, static_cast<uint8_t>(s), 0, 0);
    }
    for (int s = 0; s <= 63; ++s) {
        delayMs(8);
        setDacEntry(7, 63, 0, static_cast<uint8_t>(s));
    }
    for (int s = 63; s >= 40; --s) {
        delayMs(8);
        setDacEntry(7, static_cast<uint8_t>(s), 0, 63);
    }

    // 11: entry 5 goes from white to red at random pace.
    for (int s = 63; s >= 0; --s) {
        delayMs(random(30));
        const auto v = static_cast<uint8_t>(s);
        setDacEntry(5, 63, v, v);
    }

    // 12: entries 8..13 turn green one by one.
    for (int i = 8; i <= 13; ++i) {
        delayMs(200);
        setDacEntry(static_cast<uint8_t>(i), 0, 63, 5);
    }

    // 13: the picture slides 252 pixels left.
    slide(8, 4);
    slide(10, 22);

    // 14: the top 150 rows in their exact place.
    std::memset(screen, 0, pictureBytes);
    std::memcpy(screen, PictureBuffer, 48000);
    delayMs(100);

    // 15: the rest of the picture's colours.
    for (int i = 16; i <= 255; ++i) setPictureColour(i);

    // 16: one white pixel and the dark red of entry 252.
    screen[9035] = 255;
    setDacEntry(252, 30, 5, 7);

    // 17: the wipe of the lower band, in four bands of rows.
    wipeBand(148, 158);
    wipeBand(159, 166);
    wipeBand(167, 173);
    wipeBand(174, 185);

    // 18: the final key, discarded.
    while (!keyPressed()) {
    }
    flushKeys();
}

} // namespace qx
