// The palette that goes with "qx-ends.dat".  The picture's own generator supplies the full
// table; this one holds the entries the reveal depends on and a grey ramp for the rest.
#include "vgascenes/picture_palette.h"

namespace qx {
namespace {

struct Entry {
    int index;
    uint8_t r, g, b;
};

// The entries the reveal's effects are built around: the four early highlights (1..4),
// warm shades at 16 and 100, the dark 252, near-black 254 and white 255.
constexpr Entry fixedEntries[] = {
    {0, 0, 0, 0},   {1, 45, 63, 63},  {2, 21, 21, 63},   {3, 9, 54, 54},   {4, 0, 0, 42},
    {16, 28, 20, 20}, {100, 43, 36, 26}, {252, 0, 0, 0}, {254, 5, 5, 5}, {255, 63, 63, 63},
};

// Component c (0 red, 1 green, 2 blue) of entry k: a fixed entry, or grey k/4.
constexpr uint8_t component(int k, int c) {
    for (const Entry& e : fixedEntries) {
        if (e.index == k) return c == 0 ? e.r : c == 1 ? e.g : e.b;
    }
    return static_cast<uint8_t>(k / 4);
}

} // namespace

#define QX_E(k) component(k, 0), component(k, 1), component(k, 2),
#define QX_E4(k) QX_E(k) QX_E(k + 1) QX_E(k + 2) QX_E(k + 3)
#define QX_E16(k) QX_E4(k) QX_E4(k + 4) QX_E4(k + 8) QX_E4(k + 12)
#define QX_E64(k) QX_E16(k) QX_E16(k + 16) QX_E16(k + 32) QX_E16(k + 48)
const uint8_t picturePalette[768] = {QX_E64(0) QX_E64(64) QX_E64(128) QX_E64(192)};
#undef QX_E64
#undef QX_E16
#undef QX_E4
#undef QX_E

} // namespace qx
