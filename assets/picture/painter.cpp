// SPDX-License-Identifier: MIT
// The closing picture, drawn back to front: sky, moon halo, stars, moon, logo, the group's
// name, two rows of buildings, the neon sign, the river with its reflections, the rule and
// the farewell text.  Gradients are ordered-dithered (8x8 Bayer) between neighbouring
// palette entries; all chance comes from a fixed-seed generator, so every run draws the same.
#include "assets/picture/painter.h"

#include "assets/picture/font.h"
#include "assets/picture/picture_layout.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

namespace qx::art {

const char* const farewellLines[4] = {
    "THIS IS WHERE QX ENDS, AND THE LIGHTS GO OUT.",
    "NINE YEARS OF PARTIES, DISKS, LETTERS AND LATE NIGHTS",
    "KEEP THE SCENE ALIVE, AND LEAVE A LIGHT ON FOR US",
    "GOOD NIGHT AND FAREWELL",
};

namespace {

constexpr double pi = 3.14159265358979323846;

// ---------------------------------------------------------------- canvas and dithering

struct Canvas {
    // Starts as entry 0 everywhere, which is what remains below the rule wherever no text is set.
    std::vector<uint8_t> px = std::vector<uint8_t>(bufferSize, 0);
    // Reads off the screen give 0, so the river can look past the left and right edges when its
    // waves shift a row.
    uint8_t get(int x, int y) const {
        if (x < 0 || x >= width || y < 0 || y >= height) return 0;
        return px[static_cast<size_t>(y * width + x)];
    }
    // Writes off the screen are dropped. Shapes rely on this clipping: the first building of each
    // row starts at a negative x.
    void set(int x, int y, uint8_t c) {
        if (x < 0 || x >= width || y < 0 || y >= height) return;
        px[static_cast<size_t>(y * width + x)] = c;
    }
};

// Each value from 0 to 63 occurs once, so a fraction of k/64 between two entries puts the further
// one on exactly k pixels of every 8x8 tile.
constexpr int bayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// The half step keeps the result strictly between 0 and 1, so a value lying exactly on a palette
// entry is not dithered at all.
double threshold(int x, int y) { return (bayer8[y & 7][x & 7] + 0.5) / 64.0; }

// The entry at fraction t of the way from entry a to entry b (either direction), dithered.
uint8_t ramp(int a, int b, double t, int x, int y) {
    // Callers may overshoot, as the sky and the chrome do; clamping keeps the result between a and
    // b. Example: a = 10, b = 14, t = 0.3 gives t * n = 1.2, so k is 2 where the threshold is at
    // least 0.8 (13 pixels of 64) and 1 elsewhere: a mix of entries 12 and 11.
    t = std::clamp(t, 0.0, 1.0);
    const int n = std::abs(b - a);
    const int k = std::min(n, static_cast<int>(std::floor(t * n + threshold(x, y))));
    return static_cast<uint8_t>(b >= a ? a + k : a - k);
}

// A small fixed-seed generator for star places, building heights and lit windows.
struct Chance {
    // Every draw advances this state, so adding, removing or reordering one draw changes all that
    // follow from the same generator. Stars and city each seed their own, so a change to one
    // leaves the other's numbers alone.
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped.
        return state >> 8;
    }
    // Gives 0 to n - 1; n must be positive, since the remainder by zero is undefined.
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

// ---------------------------------------------------------------- shapes

struct Vec {
    double x, y;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double length(Vec a) { return std::sqrt(dot(a, a)); }

double segmentDistance(Vec p, Vec a, Vec b) {
    const Vec pa = p - a, ba = b - a;
    // h is the place of the nearest point along the segment, clamped so that points beyond an end
    // measure to that end, which rounds the stroke's tips. The ends a and b must differ, or this
    // divides zero by zero.
    const double h = std::clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
    return length(pa - ba * h);
}

// Signed distance to a box of half size (bx, by) with corners rounded by r, centred at c.
double roundBox(Vec p, Vec c, double bx, double by, double r) {
    const double qx = std::abs(p.x - c.x) - bx + r, qy = std::abs(p.y - c.y) - by + r;
    const double outside = length({std::max(qx, 0.0), std::max(qy, 0.0)});
    // Negative inside, zero on the edge, positive outside. At the centre of a box with half sizes
    // 23 and 24 and r = 14, qx is -9 and qy is -10, so the result is -9 - 14 = -23, the distance
    // to the nearer side.
    return outside + std::min(std::max(qx, qy), 0.0) - r;
}

using Polyline = std::vector<Vec>;

// An arc as a polyline, angles in degrees in screen coordinates (0 to the right, 90 down).
Polyline arc(Vec c, double r, double from, double to) {
    Polyline line;
    // About one segment for every 8 degrees, but at least four: a half circle gets 22. Points run
    // in order from `from` to `to`, even when the angle decreases, so that arcs can be joined end
    // to end.
    const int steps = std::max(4, static_cast<int>(std::abs(to - from) / 8));
    for (int i = 0; i <= steps; ++i) {
        const double a = (from + (to - from) * i / steps) * pi / 180;
        line.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return line;
}

double polylineDistance(Vec p, const Polyline& line) {
    // A line with fewer than two points has no segment and keeps this huge distance, so it never
    // counts as near.
    double d = 1e9;
    for (size_t i = 1; i < line.size(); ++i)
        d = std::min(d, segmentDistance(p, line[i - 1], line[i]));
    return d;
}

double strokesDistance(Vec p, const std::vector<Polyline>& strokes) {
    double d = 1e9;
    for (const Polyline& s : strokes) d = std::min(d, polylineDistance(p, s));
    return d;
}

// ---------------------------------------------------------------- the sky

constexpr int waterTop = 128;
// The crescent is the moon's disc minus a second, slightly smaller disc set up and to the right,
// which leaves the lit part at the lower left.
constexpr Vec moonCentre{34, 34};
constexpr double moonRadius = 16;
constexpr Vec moonShadowCentre{41, 29};
constexpr double moonShadowRadius = 14.5;

// Mode 13h pixels are 1.2 times as tall as they are wide on a 4:3 screen: distances on the
// moon are measured in screen proportions so that it is round where the viewer sees it.
double screenDistance(Vec p, Vec c) { return length(Vec{p.x - c.x, (p.y - c.y) * 1.2}); }

void drawSky(Canvas& c) {
    for (int y = 0; y < waterTop; ++y) {
        for (int x = 0; x < width; ++x) {
            // The power holds the zenith colour longer: halfway down, s = 0.5 gives about 0.33.
            // The glow adds at most 0.14 near the horizon, centred on column 190.
            const double s = y / double(waterTop);
            const double glow = 0.14 * s * s * std::exp(-std::pow((x - 190) / 130.0, 2));
            c.set(x, y, ramp(skyZenith, skyHorizon, std::pow(s, 1.6) + glow, x, y));
        }
    }
}

void drawMoonHalo(Canvas& c) {
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 90; ++x) {
            const double d = screenDistance(Vec{x + 0.5, y + 0.5}, moonCentre);
            if (d <= moonRadius || d > 40) continue;
            // Falls from 3.2 at the moon's rim to 0 at distance 40. At d = 28 it is 0.8, so about
            // four pixels in five get greyFirst and the rest keep the sky. The greys left here are
            // also what drawStars looks for to stay out of the halo.
            const double h = std::pow(1 - (d - moonRadius) / 24, 2) * 3.2;
            const int k = static_cast<int>(std::floor(h + threshold(x, y)));
            if (k > 0) c.set(x, y, static_cast<uint8_t>(greyFirst + k - 1));
        }
    }
}

// A star with a small cross of fainter greys around its centre.
void crossStar(Canvas& c, int x, int y, uint8_t centre, int arm, int brightness = 0) {
    for (int i = 1; i <= arm; ++i) {
        // Each step outward is three greys fainter: before the limits apply, greyLast - 6 and then
        // greyLast - 9. A brightness of 6, used for the logo's glints, lifts these to greyLast and
        // greyLast - 3.
        const uint8_t g = static_cast<uint8_t>(std::min<int>(
            greyLast, std::max<int>(greyFirst + 4, greyLast - 3 - 3 * i + brightness)));
        for (auto [dx, dy] :
             {std::pair{i, 0}, std::pair{-i, 0}, std::pair{0, i}, std::pair{0, -i}}) {
            c.set(x + dx, y + dy, g);
        }
    }
    c.set(x, y, centre);
}

// Both corners belong to the box, and margin widens it on all four sides.
struct Box {
    int x1, y1, x2, y2;
    bool contains(int x, int y, int margin = 0) const {
        return x >= x1 - margin && x <= x2 + margin && y >= y1 - margin && y <= y2 + margin;
    }
};

// These boxes keep stars out. The logo and sign boxes also bound the loops that draw those parts,
// so a shape that grows must have its box grow with it.
constexpr Box logoBox{158, 3, 290, 70};
constexpr Box groupNameBox{176, 70, 272, 80};
constexpr Box signBox{68, 78, 180, 116};

void drawStars(Canvas& c) {
    Chance rnd{0x51A7u};
    // This counts candidates, not stars: those that fall on a kept-out place are dropped and not
    // replaced.
    for (int i = 0; i < 190; ++i) {
        const int x = rnd.below(width);
        // The product of two draws crowds the stars towards the top; y runs from 0 to 98.
        const int y = rnd.below(100) * rnd.below(100) / 100;
        const int kind = rnd.below(100);
        if (screenDistance(Vec{double(x), double(y)}, moonCentre) < moonRadius + 6) continue;
        if (logoBox.contains(x, y, 2) || groupNameBox.contains(x, y, 2) ||
            signBox.contains(x, y, 3))
            continue;
        // Keeps four pixels clear on every side of the evening star, which is drawn after the
        // loop.
        if (std::abs(x - lastStarX) < 5 && std::abs(y - lastStarY) < 5) continue;
        // The same test turns away a candidate that lands on an earlier grey star or on the arm of
        // a cross.
        if (c.get(x, y) >= greyFirst && c.get(x, y) <= greyLast) continue; // in the halo
        // Out of 100 candidates, on average 6 become crosses, 28 plain white stars and 66 single
        // grey pixels.
        if (kind < 6) {
            crossStar(c, x, y, starWhite, 2);
        } else if (kind < 34) {
            c.set(x, y, starWhite);
        } else {
            c.set(x, y, static_cast<uint8_t>(greyFirst + 3 + rnd.below(9)));
        }
    }
    // The evening star beside the moon: grey in the picture, white once the reveal is done.
    crossStar(c, lastStarX, lastStarY, greyLast - 1, 1);
}

void drawMoon(Canvas& c) {
    const Vec craters[] = {{27, 30}, {24, 39}, {31, 44}, {22, 33}};
    const double craterRadius[] = {2.2, 1.6, 2.6, 1.2};
    for (int y = 16; y < 52; ++y) {
        for (int x = 16; x < 52; ++x) {
            const Vec p{x + 0.5, y + 0.5};
            const double d = screenDistance(p, moonCentre);
            if (d > moonRadius) continue;
            // Negative inside the shadow disc; outside it, the distance from the line between dark
            // and light.
            const double shadow = screenDistance(p, moonShadowCentre) - moonShadowRadius;
            if (shadow < 0) {
                // Earthshine: the dark part of the disc just lighter than the sky.
                c.set(x, y,
                      ramp(greyFirst, greyFirst + 1, 0.35 + 0.4 * (1 - d / moonRadius), x, y));
                continue;
            }
            // Brightness climbs from 0.55 at the shadow's edge to 1 nine units away. The next step
            // takes up to 0.125 off towards the middle of the disc, and a crater takes a further
            // 0.3.
            double lit = 0.55 + 0.45 * std::min(1.0, shadow / 9);
            lit -= 0.25 * (1 - d / moonRadius) * 0.5;
            for (int k = 0; k < 4; ++k) {
                if (screenDistance(p, craters[k]) < craterRadius[k]) lit -= 0.3;
            }
            c.set(x, y, ramp(greyFirst + 8, greyLast, lit, x, y));
        }
    }
}

// ---------------------------------------------------------------- the logo

double logoDistance(Vec p) {
    // Q: a rounded square ring with a tail; X: two bars cut flat at top and bottom.
    const Vec q{190, 36};
    // Taking the absolute value hollows the box out: the result is a band 13 pixels wide that
    // straddles the box's outline.
    const double ring = std::abs(roundBox(p, q, 23, 24, 14)) - 6.5;
    const double tail = segmentDistance(p, {199, 47}, {216, 64}) - 5.5;
    const Vec xc{258, 36};
    const double bars =
        std::min(segmentDistance(p, {238, 8}, {278, 64}), segmentDistance(p, {238, 64}, {278, 8})) -
        7;
    // The smaller distance joins shapes, the larger one intersects them. Here the 62x60 box cuts
    // off the rounded ends of the bars, leaving them flat at rows 6 and 66.
    const double x = std::max(bars, roundBox(p, xc, 31, 30, 0));
    return std::min(std::min(ring, tail), x);
}

void drawLogo(Canvas& c) {
    // The loops run four pixels past the box because the drop shadow reaches three pixels beyond
    // the letters.
    for (int y = logoBox.y1; y <= logoBox.y2 + 4; ++y) {
        for (int x = logoBox.x1; x <= logoBox.x2 + 4; ++x) {
            const Vec p{x + 0.5, y + 0.5};
            const double d = logoDistance(p);
            if (d >= 0.5) {
                // A drop shadow down and to the right.
                if (logoDistance(p - Vec{3, 3}) < 0.5) c.set(x, y, houseFirst);
                continue;
            }
            // Depth below the edge picks the layer: a dark outline down to 1 pixel, a bevel down
            // to 4, and the chrome face further in.
            if (d >= -1.0) {
                c.set(x, y, logoDark);
            } else if (d >= -4.0) {
                const double e = 0.5;
                // The differences of the distance on either side give its slope, which points out
                // of the letter. Light comes from the upper left: a top edge has n = (0, -1) and
                // light 0.8, so logoLight; a right edge has light -0.6, so logoBlue.
                Vec n{logoDistance(p + Vec{e, 0}) - logoDistance(p - Vec{e, 0}),
                      logoDistance(p + Vec{0, e}) - logoDistance(p - Vec{0, e})};
                const double len = length(n);
                // Where the differences cancel out, n stays zero instead of being divided by zero,
                // and the pixel becomes logoTeal.
                n = len > 0 ? n * (1 / len) : Vec{0, 0};
                const double light = dot(n, Vec{-0.6, -0.8});
                c.set(x, y, light > 0.3 ? logoLight : light < -0.3 ? logoBlue : logoTeal);
            } else {
                // t runs from 0 at row 6 to 1 at row 66. The chrome falls from 0.95 to about 0.43,
                // drops to 0.06 for a thin horizon line, then climbs from 0.3 to about 0.91; the
                // sine adds faint diagonal waves.
                const double t = (y - 6) / 60.0;
                double v = t < 0.47 ? 0.95 - t * 1.1 : t < 0.53 ? 0.06 : 0.3 + (t - 0.53) * 1.3;
                v += 0.05 * std::sin((x + y) * 0.25);
                c.set(x, y, ramp(chromeFirst, chromeLast, v, x, y));
            }
        }
    }
    // Glints on the rims, white from the first flicker on.
    crossStar(c, 172, 12, starWhite, 2, 6);
    crossStar(c, 279, 10, starWhite, 2, 6);
}

void drawGroupName(Canvas& c) {
    const std::string_view name = "QUEXAL";
    // Column 224 is the middle of the logo box. The shadow copy is drawn first so that the letters
    // cover it.
    const int x = 224 - textWidth(mediumFont(), name) / 2;
    forEachTextPixel(mediumFont(), name, x + 1, 73,
                     [&](int px, int py, int) { c.set(px, py, houseFirst); });
    forEachTextPixel(mediumFont(), name, x, 72,
                     [&](int px, int py, int) { c.set(px, py, groupName); });
}

// ---------------------------------------------------------------- the city

void building(Canvas& c, Chance& rnd, int x1, int x2, int top, bool front) {
    // The two rows take separate parts of the house colours: houseFirst + 1 or 2 in front,
    // houseFirst + 8 to 10 behind.
    const int body = front ? houseFirst + 1 + rnd.below(2) : houseFirst + 8 + rnd.below(3);
    for (int y = top; y < waterTop; ++y) {
        for (int x = x1; x <= x2; ++x) {
            uint8_t col = static_cast<uint8_t>(body);
            if (x == x1) col = static_cast<uint8_t>(body + 3); // moonlit edge
            if (y == top) col = static_cast<uint8_t>(body + 2);
            c.set(x, y, col);
        }
    }
    const int litPercent = front ? 32 : 16;
    // Spacing of the windows. Front windows are 2x2 pixels, back ones 1x2, and the loop limits
    // leave at least one column of wall at the right.
    const int wx = front ? 4 : 3, wy = front ? 5 : 4;
    for (int y = top + 3; y + 2 < waterTop; y += wy) {
        for (int x = x1 + 2; x + 1 < x2; x += wx) {
            const int roll = rnd.below(100);
            if (roll >= litPercent) continue;
            // Most windows are lamp-lit; now and then one flickers blue with a television.
            const bool television = front && rnd.below(100) < 9;
            // Distant windows use only the five lowest lamp entries, front ones lampFirst + 2 to
            // lampFirst + 13.
            const uint8_t lamp = static_cast<uint8_t>(television ? frostFirst + 6 + rnd.below(5)
                                                      : front    ? lampFirst + 2 + rnd.below(12)
                                                                 : lampFirst + rnd.below(5));
            c.set(x, y, lamp);
            c.set(x, y + 1, lamp);
            if (front) {
                c.set(x + 1, y, lamp);
                // One corner is dimmer. The floor keeps it on the lamp ramp: lampFirst + 2 less 3
                // would otherwise fall below its start.
                c.set(x + 1, y + 1,
                      static_cast<uint8_t>(television ? lamp - 2
                                                      : std::max<int>(lampFirst, lamp - 3)));
            }
        }
    }
}

void mast(Canvas& c, int x, int top, int bottom) {
    // Row bottom is left out, so a mast given its roof's top row stands on the roof without
    // covering it.
    for (int y = top; y < bottom; ++y) c.set(x, y, steel);
}

void drawCity(Canvas& c) {
    Chance rnd{0xC17Au};
    // The back row goes first, since the front row must cover it. Its buildings touch one another,
    // while the front row leaves gaps of up to two columns through which it shows.
    for (int x = -4; x < width;) {
        const int w = 8 + rnd.below(14);
        building(c, rnd, x, x + w, 96 + rnd.below(16), false);
        x += w + 1;
    }
    struct Tower {
        int x1, x2, top;
    };
    // The front row: a few set pieces, the rest by chance.
    const Tower towers[] = {{6, 24, 98}, {78, 172, 121}, {196, 214, 100}, {288, 306, 92}};
    for (int x = -3; x < width;) {
        const int w = 12 + rnd.below(18);
        building(c, rnd, x, x + w, 106 + rnd.below(16), true);
        x += w + 1 + rnd.below(3);
    }
    for (const Tower& t : towers) building(c, rnd, t.x1, t.x2, t.top, true);
    // Water tanks on legs on two roofs.
    for (int x : {60, 262}) {
        // Finds the roof by colour, taking sky and greys to lie below houseFirst and skipping
        // white stars. Starting at row 80 passes below the logo, whose shadow is itself
        // houseFirst.
        int top = 80;
        while (top < waterTop && (c.get(x, top) < houseFirst || c.get(x, top) == starWhite)) ++top;
        for (int y = top - 7; y < top - 2; ++y) {
            for (int dx = -2; dx <= 2; ++dx)
                c.set(x + dx, y, static_cast<uint8_t>(dx == -2 ? houseFirst + 4 : houseFirst + 1));
        }
        c.set(x - 1, top - 8, houseFirst + 1), c.set(x, top - 8, houseFirst + 1),
            c.set(x + 1, top - 8, houseFirst + 1);
        for (int y = top - 2; y < top; ++y) c.set(x - 2, y, steel), c.set(x + 2, y, steel);
    }
    mast(c, 15, 88, 98);
    mast(c, 297, 81, 92);
    mast(c, 205, 92, 100);
}

// ---------------------------------------------------------------- the neon sign

constexpr Vec signCentre{124, 97};
// Six letters 14 apart and a gap of 8 put the last one at 158, so its 10-pixel box ends at 168 and
// the text is centred on column 124, as the sign is.
constexpr int letterLeft = 80, letterTop = 90;

struct SignLetter {
    std::vector<Polyline> strokes; // placed on the sign
};

std::vector<Polyline> letterStrokes(char ch) {
    switch (ch) {
    case 'S': {
        Polyline s = arc({5, 4.4}, 3.4, -20, -270);
        const Polyline lower = arc({5, 10.9}, 3.1, -90, 160);
        // The upper arc ends where the lower one begins, at (5, 7.8). Skipping the repeated point
        // avoids a segment of no length, which segmentDistance cannot measure.
        s.insert(s.end(), lower.begin() + 1, lower.end());
        return {s};
    }
    case 'O': {
        Polyline o = arc({5, 5}, 4, -180, 0);
        const Polyline lower = arc({5, 10}, 4, 0, 180);
        o.insert(o.end(), lower.begin(), lower.end());
        o.push_back(o.front());
        return {o};
    }
    case 'L': return {{{1.5, 1}, {1.5, 14}, {9, 14}}};
    case 'N': return {{{1.5, 14}, {1.5, 1}, {8.5, 14}, {8.5, 1}}};
    case 'G': {
        Polyline g = arc({5, 5}, 4, -25, -180);
        const Polyline lower = arc({5, 10}, 4, 180, 0);
        g.insert(g.end(), lower.begin(), lower.end());
        g.push_back({9, 8});
        g.push_back({5.5, 8});
        return {g};
    }
    }
    // A character without a case gets no strokes: it stays unlit but still takes up a place and a
    // letter index.
    return {};
}

// The sign's message, lit one letter after another.
constexpr std::string_view signText = "SO LONG";

// A letter's position in this list becomes its palette entry, firstLetter + index, so that the
// letters can be lit separately. The space only moves x on and uses no index.
std::vector<SignLetter> signLetters() {
    std::vector<SignLetter> letters;
    double x = letterLeft;
    for (char ch : signText) {
        if (ch == ' ') {
            x += 8;
            continue;
        }
        SignLetter l{letterStrokes(ch)}; // drawn in a 10x15 box, then moved into place
        for (Polyline& s : l.strokes) {
            for (Vec& v : s) v = v + Vec{x, double(letterTop)};
        }
        letters.push_back(l);
        x += 14;
    }
    return letters;
}

void drawSign(Canvas& c) {
    const std::vector<SignLetter> letters = signLetters();
    // The legs on the roof below.
    for (int x : {86, 87, 160, 161}) mast(c, x, signBox.y2, 121);
    for (int y = signBox.y1; y <= signBox.y2; ++y) {
        for (int x = signBox.x1; x <= signBox.x2; ++x) {
            const Vec p{x + 0.5, y + 0.5};
            // Half sizes of 56.5 and 19.5 around the pixel centre fill the 113x39 sign box
            // exactly; only the rounded corners fall outside.
            const double edge = roundBox(p, signCentre + Vec{0.5, 0.5}, 56.5, 19.5, 3);
            if (edge > 0) continue;
            // The two frame tubes follow outlines 4 and 8 pixels in from the board's edge.
            const double outer = std::abs(roundBox(p, signCentre + Vec{0.5, 0.5}, 52.5, 15.5, 5));
            const double inner = std::abs(roundBox(p, signCentre + Vec{0.5, 0.5}, 48.5, 11.5, 3));
            int letter = -1;
            double text = 1e9;
            for (size_t i = 0; i < letters.size(); ++i) {
                const double d = strokesDistance(p, letters[i].strokes);
                if (d < text) {
                    text = d;
                    letter = static_cast<int>(i);
                }
            }
            const double tube = 0.95;
            // The order of the tests decides overlaps: letters win over the outer tube, the outer
            // over the inner, and all of them over the board.
            if (text < tube) {
                c.set(x, y, static_cast<uint8_t>(firstLetter + letter));
            } else if (outer < tube * 0.9) {
                c.set(x, y, signOuterTube);
            } else if (inner < tube * 0.9) {
                c.set(x, y, signInnerTube);
            } else {
                // The board, lit by whichever tube is nearest.
                struct Glow {
                    double d;
                    int first, last;
                } glows[] = {{text, greenGlowFirst, greenGlowLast},
                             {outer, redGlowFirst, redGlowLast},
                             {inner, purpleGlowFirst, purpleGlowLast}};
                const Glow* g = &glows[0];
                for (const Glow& o : glows) {
                    if (o.d < g->d) g = &o;
                }
                // The glow is about 0.85 at the tube's edge and falls to about 0.31 after 1.7
                // pixels. It drops under the 0.08 limit some 4 pixels out, where the plain board
                // shows.
                const double light = std::exp(-(g->d - tube) / 1.7) * 0.85;
                if (edge > -1) {
                    c.set(x, y, boardLast);
                } else if (light > 0.08) {
                    c.set(x, y, ramp(g->first, g->last, light, x, y));
                } else {
                    c.set(x, y, ramp(boardFirst, boardFirst + 1, (y - signBox.y1) / 40.0, x, y));
                }
            }
        }
    }
}

// ---------------------------------------------------------------- the river

// What a lit pixel of the city or the sign throws onto the water, as an entry of a
// reflection ramp and a strength, or nothing.
bool reflection(uint8_t src, int& first, int& last, double& strength) {
    // A lamp's strength grows with its entry, from 0.25 at lampFirst. The caller's values are set
    // only when this returns true.
    if (src >= lampFirst && src <= lampLast) {
        first = shimmerFirst, last = shimmerLast, strength = 0.25 + 0.75 * (src - lampFirst) / 15.0;
    } else if (src >= firstLetter && src <= lastLetter) {
        first = greenGlowFirst, last = greenGlowLast, strength = 0.5;
    } else if (src == signOuterTube) {
        first = redGlowFirst, last = redGlowLast, strength = 0.8;
    } else if (src == signInnerTube) {
        first = purpleGlowFirst, last = purpleGlowLast, strength = 0.7;
    } else {
        return false;
    }
    return true;
}

void drawRiver(Canvas& c) {
    const Canvas above = c;
    for (int y = waterTop; y < wipeTop; ++y) {
        const int row = y - waterTop;
        // Runs from 0 at the far bank to 1 at the last water row, so the river needs at least two
        // rows.
        const double depth = row / double(wipeTop - waterTop - 1);
        // The city upside down, each row pushed sideways by the waves, every other row dimmer.
        const int sy = waterTop - 1 - static_cast<int>(row * 1.4);
        // The sideways push grows with depth, to about three pixels either way.
        const int shift = static_cast<int>(std::lround(2.2 * std::sin(row * 1.7) * (0.4 + depth)));
        const double dim = (row & 1) ? 0.6 : 1.0;
        for (int x = 0; x < width; ++x) {
            const uint8_t mirrored = above.get(x + shift, sy);
            const bool dark = (mirrored >= houseFirst && mirrored <= houseLast) ||
                              (mirrored >= boardFirst && mirrored <= boardLast) ||
                              mirrored == steel;
            const double ripple = (row & 1) ? 0.04 * std::sin(x * 0.21 + row * 2.3) : 0;
            // The water moves from waterLast - 1 towards waterFirst with depth, and 0.3 further
            // where it mirrors unlit walls, the sign's board or steel.
            uint8_t col = ramp(waterLast - 1, waterFirst,
                               depth * 0.8 + 0.1 + ripple + (dark ? 0.3 : 0), x, y);
            int first = 0, last = 0;
            double strength = 0;
            if (reflection(mirrored, first, last, strength)) {
                col = ramp(first, last, strength * dim * (1 - depth * 0.5), x, y);
            }
            // The moon's glade: broken dashes of grey under the moon.
            const double glade = 1 - std::abs(x + 0.5 - moonCentre.x) / (8 + depth * 9);
            // The path widens from 8 to 17 pixels either side of the moon's column. About three
            // quarters of each wave passes in the middle and two fifths at the edges; the squared
            // row shifts the dashes unevenly from row to row. This comes last, so it covers the
            // reflections.
            if (glade > 0 && std::sin(x * 0.8 + row * row * 0.37) > 0.3 - glade) {
                col = ramp(greyFirst + 1, greyFirst + 9, glade * dim * (1 - depth * 0.4), x, y);
            }
            c.set(x, y, col);
        }
    }
}

// ---------------------------------------------------------------- the rule and the text

void drawRule(Canvas& c) {
    for (int x = 0; x < width; ++x) {
        // Close to 1 in the middle and 0.07 at the ends; squaring makes the ends fade out almost
        // fully.
        const double v = 1 - std::abs(x - 159.5) / 172.0;
        c.set(x, wipeTop, ramp(ruleFirst, ruleLast, v * v, x, wipeTop));
        c.set(x, wipeTop + 1, nearBlack);
    }
}

void drawFarewellLine(Canvas& c, const Font& font, std::string_view text, int top, int first,
                      int last, bool shadow) {
    // Both wipe columns are included, hence the + 1.
    const int left = wipeLeft + (wipeRight - wipeLeft + 1 - textWidth(font, text)) / 2;
    if (shadow)
        forEachTextPixel(font, text, left + 1, top + 1,
                         [&](int x, int y, int) { c.set(x, y, shadowRed); });
    forEachTextPixel(font, text, left, top, [&](int x, int y, int row) {
        // The top row gets `first` and the bottom row `last`; in the 7-row font, row 3 sits
        // halfway. The font must be more than one row high.
        c.set(x, y, ramp(first, last, row / double(font.height - 1), x, y));
    });
}

void drawFarewell(Canvas& c) {
    // The tops leave room for each font's height and shadow: this line fills rows 151 to 157, its
    // shadow reaches 158, and the next starts at 161.
    drawFarewellLine(c, mediumFont(), farewellLines[0], 151, frostLast, frostFirst + 6, true);
    drawFarewellLine(c, smallFont(), farewellLines[1], 161, frostFirst + 12, frostFirst + 8, false);
    drawFarewellLine(c, smallFont(), farewellLines[2], 168, frostFirst + 12, frostFirst + 8, false);
    drawFarewellLine(c, bigFont(), farewellLines[3], 175, goldLast, goldFirst + 2, true);
}

} // namespace

// The order carries meaning beyond overlap. Stars read the halo's greys, the water tanks search
// for finished roofs, the sign stands on the city, and the river mirrors everything above it, so a
// new part above the water must be drawn before drawRiver to be reflected.
std::vector<uint8_t> drawPicture() {
    Canvas c;
    drawSky(c);
    drawMoonHalo(c);
    drawStars(c);
    drawMoon(c);
    drawLogo(c);
    drawGroupName(c);
    drawCity(c);
    drawSign(c);
    drawRiver(c);
    drawRule(c);
    drawFarewell(c);
    c.px[bufferSize - 1] = 0; // the file's last byte, just past the screen
    return c.px;
}

} // namespace qx::art
