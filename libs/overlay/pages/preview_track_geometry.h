#pragma once
// The position preview's rectangle in two coordinate systems: the frame
// (output pixels, what the effect stores) and the preview's client area
// (what the tracker shows). Frame to client scales every edge; a change
// made in the client keeps the frame value of every edge that did not
// move, and a pure move keeps the frame width and height exactly.

#include <cstdint>

namespace overlay {

struct TrackRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const TrackRect&) const = default;
};

// a x b / c rounded half away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

TrackRect FrameToClient(const TrackRect& frame, int frameWidth, int frameHeight, int clientWidth, int clientHeight);

// `changed` is the tracker's new client rectangle, `before` the client
// rectangle it had, `frame` the frame rectangle it showed. Not clamped to
// the preview.
TrackRect ClientChangeToFrame(const TrackRect& changed, const TrackRect& before, const TrackRect& frame, int frameWidth,
                              int frameHeight, int clientWidth, int clientHeight);

// The base preview's rectangle: the whole frame less 10 on every side.
TrackRect BaseTrackRect(int frameWidth, int frameHeight);
// The rectangle of a preview whose effect hides its position.
constexpr TrackRect kHiddenTrackRect{-10, -10, -10, -10};

}  // namespace overlay
