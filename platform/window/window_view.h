// SPDX-License-Identifier: MIT
// The window's picture: what changed between two screens, converted and scaled only where
// it changed, and presented.  Where there is no GPU the picture is scaled by our own code
// straight into the window's shared-memory surface and only the changed strips are sent to
// the display; with a GPU, SDL's accelerated renderer does the scaling.
#pragma once

#include "machine/platform.h"
#include "platform/render/rect.h"
#include "platform/render/renderer.h"
#include "platform/render/sharp_scale.h"
#include "platform/window/window_backend.h"

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx {

// The changed part of one source pixel row: columns [x0, x1), empty when x0 >= x1.
struct Span {
    int x0 = 0, x1 = 0;
    bool empty() const { return x1 <= x0; }
    bool operator==(const Span&) const = default;
};

// The blink phases that matter for a screen: a phase nobody can see (no blinking character,
// a hidden cursor, mode 13h) is always on, so that its change redraws nothing.
BlinkPhase visiblePhase(const VideoState& video, BlinkPhase phase);

// The next show time after `nowNs` at which a visible blink phase of `video` changes;
// INT64_MAX when none can.
int64_t nextBlinkChange(int64_t nowNs, const VideoState& video);

// What differs on screen between `before` (shown with `beforePhase`) and `now` (to be shown
// with `nowPhase`, both as visiblePhase gives them): one span per source pixel row of
// `now`'s mode (320x200 or 720x400).  In mode 13h a pixel changes when its index does or its
// colour register does; in text mode a cell changes with its character or attribute, a
// blinking cell with the characters' phase, and the cells under the old and the new cursor
// with the cursor's place, shape or phase, always whole 9x16 cells.  `full`, or a change of
// mode, makes every row change whole.
std::vector<Span> changedSpans(const VideoState& before, BlinkPhase beforePhase,
                               const VideoState& now, BlinkPhase nowPhase, bool full);

// Runs of consecutive changed rows, each with the union of their changed columns: the
// rectangles to redo, in source pixels.
std::vector<Rect> changedRects(const std::vector<Span>& spans);

class View {
public:
    View() = default;
    ~View() { close(); }
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Opens the window (`software`: no GPU, draw on the window's surface).  False with
    // `error` when SDL cannot.
    bool open(bool software, const WindowOptions& options, std::string& error);
    void close();

    SDL_Window* window() const { return window_; }
    bool fullscreen() const;
    void toggleFullscreen();
    // The next draw redoes the whole window (it was resized or uncovered).
    void invalidate() { full_ = true; }

    // The window's place and size when not fullscreen (kept up to date from its events).
    void noteWindowedPlacement();
    const Rect& windowedPlacement() const { return windowed_; }

    // Draws `video` with blink phase `phase` (as visiblePhase gives it) and presents what
    // changed since the last draw.
    void draw(const VideoState& video, BlinkPhase phase);

private:
    std::vector<Span> notBlack() const;
    void presentSurface(const std::vector<Span>& changed);
    void presentRenderer(const std::vector<Span>& changed);
    void drawScanLines(const Rect& dst, int sourceRows);
    static Rect initialPlacement(const std::optional<Rect>& want);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* scanLines_ = nullptr;
    int scanLinesH_ = 0, scanLinesRows_ = 0;
    ScaleStyle style_ = ScaleStyle::sharp;
    Rect windowed_;
    SDL_Texture* textures_[2] = {nullptr, nullptr}; // text, mode 13h
    SDL_Texture* prescaled_ = nullptr;
    int prescaledW_ = 0, prescaledH_ = 0;
    bool software_ = true;
    bool full_ = true;
    bool haveLast_ = false;
    std::unique_ptr<VideoState> last_;
    BlinkPhase lastPhase_;
    RgbImage image_;
    SharpScaler scaler_;
    int surfaceW_ = 0, surfaceH_ = 0;
};

} // namespace qx
