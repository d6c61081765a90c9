// SPDX-License-Identifier: MIT
// The logo lettering of the factory scene: the show's name, "QX-ENDS", in 20-row capitals
// with a swoosh under it, drawn in colour 27.  The rendering is 89 columns by 24 rows; its
// row r and column c are the offset (27 + r) x 320 + 10 + c from the base that drawLogo
// receives.  A hash mark is a pixel of the logo.
#include "vgascenes/factory_picture.h"

#include <array>
#include <string_view>

namespace qx {
namespace {

constexpr std::string_view logoRendering = R"(
00 ..########....##........##............##########..###.......##..#########.......#########
01 .##########....##......##.............##########..###.......##..##########.....##########
02 ##........##...##......##.............##..........####......##..##.......##...##.........
03 ##........##....##....##..............##..........####......##..##........##..##.........
04 ##........##....##....##..............##..........##.##.....##..##........##..##.........
05 ##........##.....##..##...............##..........##.##.....##..##........##..##.........
06 ##........##.....##..##...............##..........##..##....##..##........##..##.........
07 ##........##......####................##..........##..##....##..##........##..##.........
08 ##........##......####................##..........##..##....##..##........##..###........
09 ##........##.......##........######...########....##...##...##..##........##....#######..
10 ##........##.......##........######...########....##...##...##..##........##....########.
11 ##........##......####.......######...##..........##....##..##..##........##...........##
12 ##........##......####................##..........##....##..##..##........##...........##
13 ##...##...##.....##..##...............##..........##....##..##..##........##...........##
14 ##....##..##.....##..##...............##..........##.....##.##..##........##...........##
15 ##.....##.##....##....##..............##..........##.....##.##..##........##...........##
16 ##......####....##....##..............##..........##......####..##........##...........##
17 ##.......###...##......##.............##..........##......####..##.......##............##
18 .###########...##......##.............##########..##.......###..##########....##########.
19 ..##########..##........##............##########..##.......###..#########.....#########..
20 .........................................................................................
21 .........................................................................................
22 ############################################################################.............
23 ...............#############################################################.............
)";

constexpr int logoWidth = 89;
constexpr int logoRows = 24;
constexpr int logoTopRow = 27;
constexpr int logoLeftColumn = 10;

struct LogoOffsets {
    std::array<uint16_t, logoPixelCount> offsets{};
    int count = 0; // pixels found; more than logoPixelCount are counted but not stored
    bool wellFormed = true;
};

constexpr LogoOffsets buildLogo() {
    LogoOffsets out;
    size_t pos = 0;
    int row = 0;
    while (pos < logoRendering.size()) {
        size_t end = logoRendering.find('\n', pos);
        if (end == std::string_view::npos) end = logoRendering.size();
        const std::string_view line = logoRendering.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        const bool numbered = line.size() == 3 + logoWidth && line[0] - '0' == row / 10 &&
                              line[1] - '0' == row % 10 && line[2] == ' ';
        if (!numbered || row >= logoRows) {
            out.wellFormed = false;
            return out;
        }
        for (int c = 0; c < logoWidth; ++c) {
            const char ch = line[static_cast<size_t>(3 + c)];
            if (ch == '#') {
                if (out.count < logoPixelCount) {
                    out.offsets[static_cast<size_t>(out.count)] =
                        static_cast<uint16_t>((logoTopRow + row) * 320 + logoLeftColumn + c);
                }
                ++out.count;
            } else if (ch != '.') {
                out.wellFormed = false;
                return out;
            }
        }
        ++row;
    }
    out.wellFormed = out.wellFormed && row == logoRows;
    return out;
}

constexpr LogoOffsets logo = buildLogo();
static_assert(logo.wellFormed && logo.count == logoPixelCount);
// Offsets ascend row by row, so they are distinct; the first and last bound the lettering.
static_assert(logo.offsets.front() == 8652 && logo.offsets.back() == 16085);

} // namespace

constexpr std::array<uint16_t, logoPixelCount> LogoPixels = logo.offsets;

} // namespace qx
