// SPDX-License-Identifier: MIT
#include "vgascenes/reveal.h"

#include "machine/machine.h"
#include "vgascenes/picture_palette.h"

#include <algorithm>
#include <cstring>

namespace qx {


namespace {

constexpr uint32_t pictureBytes = 64000;
constexpr uint32_t windowBytes = frameBufferBytes;
constexpr int rowBytes = 320;
constexpr uint8_t dacMax = 63; // the brightest 6-bit component

// The palette entries the reveal lights on its own: the picture's outline colours first,
// then one that fades white and back to red, one that flickers, one that glows from red to
// violet, six that turn green, and the single white pixel's colour.
constexpr int outlineFirstEntry = 1;
constexpr int outlineLastEntry = 4;
constexpr uint8_t fadeEntry = 5;
constexpr uint8_t flickerEntry = 6;
constexpr uint8_t glowEntry = 7;
constexpr int greenFirstEntry = 8;
constexpr int greenLastEntry = 13;
constexpr int restFirstEntry = 16; // from here on, the picture's own colours at the end
constexpr uint8_t darkRedEntry = 252;
constexpr uint8_t whiteEntry = 255;

// The pauses.
constexpr uint16_t blackScreenMs = 1475;    // after the mode switch, before anything shows
constexpr int outlineRampLongestMs = 50;    // the ramp's first pause, shrinking to 0
constexpr uint16_t randomStepSpreadMs = 30; // the fade's steps: 0..29 ms each
constexpr uint16_t flickerStepMs = 10;
constexpr uint16_t toRedStepMs = 10;
constexpr uint16_t toMagentaStepMs = 8;
constexpr uint16_t toVioletStepMs = 8;
constexpr uint16_t greenStepMs = 200;
constexpr uint16_t topRowsHoldMs = 100;   // the top rows in place, before their colours
constexpr uint16_t wipePixelSpreadMs = 3; // after every wiped pixel: 0..2 ms

// The picture goes in 50 rows and 255 pixels beyond its place.  It slides up 50 rows (in
// moves of two rows, then of four) and 252 pixels left (moves of 8, then of 10), so that it
// ends 3 pixels right of its place.
struct Slide {
    uint16_t k;
    int times;
};
constexpr uint32_t hiddenPictureShift = 50 * rowBytes + 255;
constexpr Slide slideUp[] = {{2 * rowBytes, 5}, {4 * rowBytes, 10}};
constexpr Slide slideLeft[] = {{8, 4}, {10, 22}};
static_assert(hiddenPictureShift == 5 * 2 * rowBytes + 10 * 4 * rowBytes + 4 * 8 + 22 * 10 + 3);

// The flicker: s from its first step to dacMax, each component a random value in a range
// that narrows as s grows, above these bases.
constexpr int flickerFirstStep = 10;
constexpr int flickerRedGreenBase = 50;
constexpr int flickerBlueBase = 63;
// The glow ends at violet: red back down to this, blue full.
constexpr int violetRed = 40;
// The green entries' colour and the dark red of entry 252.
constexpr uint8_t green[3] = {0, 63, 5};
constexpr uint8_t darkRed[3] = {30, 5, 7};

// The top rows that are put in their exact place after the slides, and the single white
// pixel in them.
constexpr uint32_t topRowsBytes = 150 * rowBytes;
constexpr uint32_t whitePixel = 28 * rowBytes + 75;

// The wipe of the lower part: four bands of rows, each done whole before the next, over
// these columns.
struct Band {
    int firstRow, lastRow;
};
constexpr Band wipeBands[] = {{148, 158}, {159, 166}, {167, 173}, {174, 185}};
constexpr int wipeFirstColumn = 13;
constexpr int wipeLastColumn = 310;

uint8_t paletteRed(int k) { return picturePalette[3 * k]; }
uint8_t paletteGreen(int k) { return picturePalette[3 * k + 1]; }
uint8_t paletteBlue(int k) { return picturePalette[3 * k + 2]; }

void setPictureColour(int k) {
    setDacEntry(static_cast<uint8_t>(k), paletteRed(k), paletteGreen(k), paletteBlue(k));
}

// A slide is a run of moves with no pause between them; each move is held for one display
// frame so that it is seen.
void slide(const Slide& s) {
    for (int i = 0; i < s.times; ++i) {
        moveWindow(s.k);
        holdMove(s.k);
    }
}

// The wipe of one band of rows: column by column, each column top to bottom, one pixel of
// the picture and a random pause after each.
void wipeBand(const Band& band) {
    uint8_t* screen = frameBuffer();
    for (int x = wipeFirstColumn; x <= wipeLastColumn; ++x) {
        for (int y = band.firstRow; y <= band.lastRow; ++y) {
            const int offset = y * rowBytes + x;
            screen[offset] = PictureBuffer[offset];
            delayMs(random(wipePixelSpreadMs));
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
    // The mode switch, every pixel 0.
    setVideoMode(modeVga);
    uint8_t* screen = frameBuffer();
    delayMs(blackScreenMs);

    // Every colour black.
    for (int i = 0; i <= 255; ++i) setDacEntry(static_cast<uint8_t>(i), 0, 0, 0);

    // The picture goes in beyond its place, wrapping around the window and partly into the
    // hidden offsets.
    for (uint32_t n = 1; n <= pictureBytes; ++n) {
        screen[(n + hiddenPictureShift) % windowBytes] = PictureBuffer[n];
    }

    // The outline colours come up from red towards their own, blue flickering on and off.
    for (int s = 0; s <= dacMax; ++s) {
        delayMs(static_cast<uint16_t>(outlineRampLongestMs - outlineRampLongestMs * s / dacMax));
        setDacEntry(whiteEntry, dacMax, dacMax, dacMax);
        for (int i = outlineFirstEntry; i <= outlineLastEntry; ++i) {
            const auto red = static_cast<uint8_t>(std::min<int>(paletteRed(i), s) + dacMax - s);
            const uint8_t blue = (s + i) % 2 == 1 ? paletteBlue(i) : 0;
            setDacEntry(static_cast<uint8_t>(i), red, paletteGreen(i), blue);
        }
    }

    // The outline in its own colours.
    for (int i = outlineFirstEntry; i <= outlineLastEntry; ++i) setPictureColour(i);

    // The picture slides up.
    for (const Slide& s : slideUp) slide(s);

    // The fade entry goes up to white at random pace.
    for (int s = 1; s <= dacMax; ++s) {
        delayMs(random(randomStepSpreadMs));
        const auto v = static_cast<uint8_t>(s);
        setDacEntry(fadeEntry, v, v, v);
    }

    // The flicker; the DAC keeps the low 6 bits of the values, which exceed 63.
    for (int s = flickerFirstStep; s <= dacMax; ++s) {
        delayMs(flickerStepMs);
        const auto span = static_cast<uint16_t>(dacMax - s);
        const auto r = static_cast<uint8_t>(random(span) + flickerRedGreenBase);
        const auto g = static_cast<uint8_t>(random(span) + flickerRedGreenBase);
        const auto b = static_cast<uint8_t>(random(span) + flickerBlueBase);
        setDacEntry(flickerEntry, r, g, b);
    }

    // The glow goes up to red, then to magenta, then to violet.
    for (int s = 0; s <= dacMax; ++s) {
        delayMs(toRedStepMs);
        setDacEntry(glowEntry, static_cast<uint8_t>(s), 0, 0);
    }
    for (int s = 0; s <= dacMax; ++s) {
        delayMs(toMagentaStepMs);
        setDacEntry(glowEntry, dacMax, 0, static_cast<uint8_t>(s));
    }
    for (int s = dacMax; s >= violetRed; --s) {
        delayMs(toVioletStepMs);
        setDacEntry(glowEntry, static_cast<uint8_t>(s), 0, dacMax);
    }

    // The fade entry goes from white to red at random pace.
    for (int s = dacMax; s >= 0; --s) {
        delayMs(random(randomStepSpreadMs));
        const auto v = static_cast<uint8_t>(s);
        setDacEntry(fadeEntry, dacMax, v, v);
    }

    // The green entries turn green one by one.
    for (int i = greenFirstEntry; i <= greenLastEntry; ++i) {
        delayMs(greenStepMs);
        setDacEntry(static_cast<uint8_t>(i), green[0], green[1], green[2]);
    }

    // The picture slides left.
    for (const Slide& s : slideLeft) slide(s);

    // The top rows in their exact place.
    std::memset(screen, 0, pictureBytes);
    std::memcpy(screen, PictureBuffer, topRowsBytes);
    delayMs(topRowsHoldMs);

    // The rest of the picture's colours.
    for (int i = restFirstEntry; i <= 255; ++i) setPictureColour(i);

    // One white pixel and the dark red.
    screen[whitePixel] = whiteEntry;
    setDacEntry(darkRedEntry, darkRed[0], darkRed[1], darkRed[2]);

    // The wipe of the lower part.
    for (const Band& band : wipeBands) wipeBand(band);

    // The final key, discarded.
    while (!keyPressed()) {}
    flushKeys();
}

} // namespace qx
