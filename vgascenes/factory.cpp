// SPDX-License-Identifier: MIT
#include "vgascenes/factory.h"

#include "machine/machine.h"
#include "vgascenes/factory_picture.h"

namespace qx {


namespace {

constexpr uint16_t framePauseMs = 40; // one frame of the animation
constexpr uint16_t meltPassMs = 2;    // between two passes of the melting sign

// Black and the wall: an anvil at rest starts to fall only over these.
bool isOpen(uint8_t c) { return c == 0 || (c >= 22 && c <= 25); }

// A falling anvil keeps falling through the open colours and a crate's open top.
bool isFallThrough(uint8_t c) {
    return isOpen(c) || c == colour::crateInside || c == colour::crateRim;
}

// In the byte b (the low 8 bits of y), lo <= b <= hi.
bool inBand(uint16_t y, uint8_t lo, uint8_t hi) {
    const auto b = static_cast<uint8_t>(y);
    return b >= lo && b <= hi;
}

uint16_t step(uint16_t v, int d) { return static_cast<uint16_t>(v + d); }

void setBeltEntry(int to, const uint8_t (&from)[3]) {
    for (int c = 0; c < 3; ++c) ScenePalette[3 * to + c] = from[c];
}

// Odd anvils start above belt 1, even ones above belt 4, 40 rows apart above the screen.
void placeAnvils() {
    for (int k = 1; k <= anvilCount; ++k) {
        Anvil& a = anvils[k - 1];
        a.x = k % 2 == 1 ? 20 : 170;
        a.y = static_cast<uint16_t>(-20 - 40 * (k - 1));
        a.prevX = a.prevY = a.speed = 0;
    }
}

void run(BeltDirection direction, uint16_t endCount) {
    do {
        factoryFrame(direction);
        delayMs(framePauseMs);
        ++frameCounter;
    } while (frameCounter != endCount);
}

} // namespace

void rotateBeltColours(BeltDirection direction) {
    uint8_t before[9][3];
    for (int i = 1; i <= 8; ++i) {
        for (int c = 0; c < 3; ++c) before[i][c] = ScenePalette[3 * i + c];
    }
    if (direction == BeltDirection::forward) {
        setBeltEntry(1, before[2]);
        setBeltEntry(2, before[3]);
        setBeltEntry(3, before[1]);
        setBeltEntry(5, before[6]);
        setBeltEntry(6, before[7]);
        setBeltEntry(7, before[8]);
        setBeltEntry(8, before[5]);
    } else {
        setBeltEntry(1, before[3]);
        setBeltEntry(2, before[1]);
        setBeltEntry(3, before[2]);
        setBeltEntry(5, before[8]);
        setBeltEntry(6, before[5]);
        setBeltEntry(7, before[6]);
        setBeltEntry(8, before[7]);
    }
    for (int i = 1; i <= 8; ++i) {
        setDacEntry(static_cast<uint8_t>(i), ScenePalette[3 * i], ScenePalette[3 * i + 1],
                    ScenePalette[3 * i + 2]);
    }
}

uint8_t probeBelow(const Anvil& anvil) {
    const auto base = static_cast<uint16_t>(static_cast<uint16_t>(anvil.y + 4) * 320u + anvil.x);
    uint8_t found = 0;
    for (uint32_t i = 0; i <= 5; ++i) {
        found = pixelAt(base + i);
        if (!isOpen(found)) return found;
    }
    return found;
}

void updateAnvil(Anvil& a, int d) {
    // Riding: the belts (by the rows on which an anvil stands on them, and the two rows
    // below, so that an anvil that has just left a belt drifts on), the ramp, and the
    // arrival in the ANVILS crate, which restarts the anvil at the top.
    if (inBand(a.y, 27, 29)) a.x = step(a.x, d);                // belt 1
    if (inBand(a.y, 47, 49)) a.x = step(a.x, -d);               // belt 2
    if (probeBelow(a) == colour::ramp) a.x = step(a.x, 1);      // the ramp
    if (inBand(a.y, 97, 99)) a.x = step(a.x, -d);               // belt 3
    if (inBand(a.y, 127, 129) && a.x < 150) a.x = step(a.x, d); // belt 6
    if (probeBelow(a) == colour::crateBody && a.x == 142) {     // from belt 6
        a.x = 170;
        a.y = 0;
        a.speed = 0;
    }
    if (probeBelow(a) == colour::crateBody && a.x == 151) { // from belt 5
        a.x = 20;
        a.y = 0;
        a.speed = 0;
    }
    if (inBand(a.y, 22, 24)) a.x = step(a.x, d);                 // belt 4
    if (inBand(a.y, 127, 129) && a.x > 149) a.x = step(a.x, -d); // belt 5

    // Moving the picture: wipe the old place, draw the new one (only on the screen).
    if (a.y < 200) {
        restoreWall(a.prevX, a.prevY);
        drawAnvil(a.x, a.y);
    }
    a.prevX = a.x;
    a.prevY = a.y;

    // Falling: an anvil at rest over open colours starts; each continued step adds one to
    // the next frame's count.  Above the screen it comes down one row per frame.
    if (a.speed == 0 && isOpen(probeBelow(a))) a.speed = 1;
    if (a.y < 200) {
        const uint16_t n = a.speed;
        for (uint16_t i = 0; i < n; ++i) {
            if (a.y < 200) restoreWall(a.prevX, a.prevY);
            drawAnvil(a.x, a.y);
            a.prevX = a.x;
            a.prevY = a.y;
            if (isFallThrough(probeBelow(a))) {
                ++a.speed;
                ++a.y;
            } else {
                a.speed = 0;
            }
        }
    } else {
        ++a.y;
    }
}

void factoryFrame(BeltDirection direction) {
    rotateBeltColours(direction);
    const int d = direction == BeltDirection::forward ? 1 : -1;
    for (Anvil& a : anvils) updateAnvil(a, d);
}

void meltSign() {
    for (int pass = 0; pass < 50; ++pass) {
        for (uint32_t x = 201; x <= 248; ++x) {
            for (uint32_t y = 161; y <= 188; ++y) {
                uint8_t& pixel = pixelAt(y * 320 + x);
                if (!isOpen(pixel)) pixel = static_cast<uint8_t>(1 + random(21));
            }
        }
        delayMs(meltPassMs);
    }
}

void factoryScene() {
    frameCounter = 65100;
    drawFactoryPicture();
    placeAnvils();
    drawSign(SignForward);

    run(BeltDirection::forward, 0);

    meltSign();
    // Wipe every anvil on the screen; the reverse run's first frame draws each again.
    for (Anvil& a : anvils) {
        if (a.y < 200) {
            restoreWall(a.prevX, a.prevY);
            a.prevX = a.x;
            a.prevY = a.y;
        }
    }
    drawSign(SignReverse);

    run(BeltDirection::backward, 130);
}

} // namespace qx
