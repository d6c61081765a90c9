// SPDX-License-Identifier: MIT
// What the window redraws between two screens: the changed span of every source row.
#include "platform/window/window_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qx {
namespace {

constexpr BlinkPhase on{true, true};

// Two screens of the same mode, `before` and `now`, alike until a test changes `now`.
struct Screens {
    explicit Screens(uint8_t mode) {
        before->mode = now->mode = mode;
        for (int i = 0; i < textScreenBytes; i += 2) {
            before->text[i] = now->text[i] = 'a';
            before->text[i + 1] = now->text[i + 1] = 0x07;
        }
        for (int i = 0; i < dacBytes; ++i) before->dac[i] = now->dac[i] = uint8_t(i % 64);
        before->cursorRow = now->cursorRow = 2;
        before->cursorColumn = now->cursorColumn = 3;
    }
    std::vector<Span> spans(BlinkPhase beforePhase = on, BlinkPhase nowPhase = on,
                            bool full = false) const {
        return changedSpans(*before, beforePhase, *now, nowPhase, full);
    }
    std::unique_ptr<VideoState> before = std::make_unique<VideoState>();
    std::unique_ptr<VideoState> now = std::make_unique<VideoState>();
};

// The spans expected: `rows` hold `span`, every other of the `height` rows is empty.
std::vector<Span> only(int height, std::vector<std::pair<int, Span>> rows) {
    std::vector<Span> want(static_cast<size_t>(height));
    for (const auto& [y, span] : rows) want[size_t(y)] = span;
    return want;
}

// The 16 pixel rows of text row `row`, all with `span`.
std::vector<std::pair<int, Span>> cellRows(int row, Span span) {
    std::vector<std::pair<int, Span>> rows;
    for (int y = row * cellHeight; y < (row + 1) * cellHeight; ++y) rows.push_back({y, span});
    return rows;
}
Span cells(int first, int end) { return Span{first * cellWidth, end * cellWidth}; }

TEST(WindowView, NothingChangedRedrawsNothing) {
    for (const uint8_t mode : {modeText, modeVga}) {
        const Screens s(mode);
        const auto spans = s.spans();
        EXPECT_EQ(spans.size(), size_t(mode == modeVga ? vgaPixelsHigh : textPixelsHigh));
        for (const Span& span : spans) EXPECT_TRUE(span.empty()) << int(mode);
    }
}

TEST(WindowView, AFullRedrawOrAModeSwitchRedrawsEveryRowWhole) {
    const Screens text(modeText);
    EXPECT_EQ(text.spans(on, on, true),
              std::vector<Span>(size_t(textPixelsHigh), Span{0, textPixelsWide}));
    Screens toVga(modeText);
    toVga.now->mode = modeVga;
    EXPECT_EQ(toVga.spans(), std::vector<Span>(size_t(vgaPixelsHigh), Span{0, vgaPixelsWide}));
    Screens toText(modeVga);
    toText.now->mode = modeText;
    EXPECT_EQ(toText.spans(), std::vector<Span>(size_t(textPixelsHigh), Span{0, textPixelsWide}));
}

TEST(WindowView, APixelChangesWithItsIndexOrItsColourRegister) {
    Screens index(modeVga);
    index.now->vga[7 * vgaPixelsWide + 100] = 1;
    index.now->vga[7 * vgaPixelsWide + 30] = 2;
    index.now->vga[199 * vgaPixelsWide + 319] = 3;
    EXPECT_EQ(index.spans(), only(vgaPixelsHigh, {{7, {30, 101}}, {199, {319, 320}}}));

    // A palette cycle: register 9 changes, so the pixels drawn with it and no others.
    Screens palette(modeVga);
    for (auto* v : {palette.before.get(), palette.now.get()}) {
        v->vga[5 * vgaPixelsWide + 10] = 9;
        v->vga[5 * vgaPixelsWide + 200] = 9;
        v->vga[100 * vgaPixelsWide + 50] = 9;
        v->vga[150 * vgaPixelsWide + 60] = 10; // its neighbour register, unchanged
    }
    palette.now->dac[3 * 9 + 2] = 63;
    EXPECT_EQ(palette.spans(), only(vgaPixelsHigh, {{5, {10, 201}}, {100, {50, 51}}}));
    // Index 0 (everywhere else) changing colour redraws all of it, the others' pixels not.
    palette.now->dac[0] = 1;
    const auto spans = palette.spans();
    EXPECT_EQ(spans[0], (Span{0, vgaPixelsWide}));
    EXPECT_EQ(spans[150], (Span{0, vgaPixelsWide})); // pixel 60 between the redrawn ones
}

TEST(WindowView, ATextCellChangesWithItsCharacterOrAttributeAsAWholeCell) {
    Screens s(modeText);
    s.now->text[10 * textRowBytes + 2 * 4] = 'b';       // row 10, column 4: character
    s.now->text[10 * textRowBytes + 2 * 20 + 1] = 0x1F; // column 20: attribute
    s.now->text[24 * textRowBytes + 2 * 79 + 1] = 0x70; // the last cell
    auto want = cellRows(10, cells(4, 21));
    for (const auto& r : cellRows(24, cells(79, 80))) want.push_back(r);
    EXPECT_EQ(s.spans(), only(textPixelsHigh, want));
}

TEST(WindowView, ABlinkPhaseRedrawsOnlyTheBlinkingCells) {
    Screens s(modeText);
    for (auto* v : {s.before.get(), s.now.get()}) {
        v->text[6 * textRowBytes + 2 * 1 + 1] = 0x8F;
        v->text[6 * textRowBytes + 2 * 70 + 1] = 0x81;
    }
    EXPECT_EQ(s.spans(on, BlinkPhase{false, true}),
              only(textPixelsHigh, cellRows(6, cells(1, 71))));
    // The cursor's phase is not the characters'.
    EXPECT_EQ(s.spans(on, BlinkPhase{true, false}), only(textPixelsHigh, cellRows(2, cells(3, 4))));
}

TEST(WindowView, TheCursorRedrawsTheCellsItLeftAndReached) {
    Screens moved(modeText);
    moved.now->cursorRow = 20;
    moved.now->cursorColumn = 40;
    auto want = cellRows(2, cells(3, 4));
    for (const auto& r : cellRows(20, cells(40, 41))) want.push_back(r);
    EXPECT_EQ(moved.spans(), only(textPixelsHigh, want));

    Screens shape(modeText);
    shape.now->cursorFirst = 0; // a block cursor
    EXPECT_EQ(shape.spans(), only(textPixelsHigh, cellRows(2, cells(3, 4))));
    Screens hidden(modeText);
    hidden.now->cursorFirst = 0x20;
    hidden.now->cursorLast = 0;
    EXPECT_EQ(hidden.spans(), only(textPixelsHigh, cellRows(2, cells(3, 4))));
}

TEST(WindowView, ChangedRowsJoinIntoRectangles) {
    std::vector<Span> spans(10);
    spans[1] = {4, 6};
    spans[2] = {2, 5};
    spans[3] = {5, 9}; // rows 1..3 run together: the union of their columns
    spans[6] = {0, 1};
    EXPECT_EQ(changedRects(spans), (std::vector<Rect>{{2, 1, 7, 3}, {0, 6, 1, 1}}));
    EXPECT_TRUE(changedRects(std::vector<Span>(4)).empty());
}

TEST(WindowView, OnlyAVisibleBlinkChangesThePhase) {
    Screens s(modeText);
    const BlinkPhase off{false, false};
    // No blinking character: the characters' phase is always on; the cursor's shows.
    EXPECT_EQ(visiblePhase(*s.now, off), (BlinkPhase{true, false}));
    s.now->text[1] = 0x87;
    s.now->cursorFirst = 0x20; // hidden
    EXPECT_EQ(visiblePhase(*s.now, off), (BlinkPhase{false, true}));
    s.now->mode = modeVga;
    EXPECT_EQ(visiblePhase(*s.now, off), (BlinkPhase{}));
    EXPECT_EQ(nextBlinkChange(0, *s.now), INT64_MAX);
}

} // namespace
} // namespace qx
