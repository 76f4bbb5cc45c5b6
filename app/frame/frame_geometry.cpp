/*
 * Turns mouse positions and drags into resize zones, cursors and window rectangles, and builds the
 * window's shape from its corner regions. A press is first matched to a zone number; that same
 * number then selects the cursor and the edges that ResizeFrameRect moves. The functions keep no
 * state, so the caller holds the zone and the starting rectangle during a drag.
 */
#include "app/frame/frame_geometry.h"

#include <algorithm>

#include "imaging/display/gdi_bridge.h"
#include "platform/ui/gdi/region.h"

namespace {

// The right and bottom limits are excluded, so x equal to the frame's width is already outside.
bool Inside(POINT p, int left, int top, int right, int bottom) {
  return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
}

// Alpha of at least 255 - 20 counts.
constexpr int kCornerAlphaThreshold = 20;

}  // namespace

// Corners are squares of 10 pixels and edges are strips 5 deep. In a frame of 800 by 600, (795,
// 300) is in zone 3 and (794, 300) in none.
int HitTestResizeZone(POINT p, int w, int h, bool maximised) {
  if (maximised) return kNoResizeZone;
  if (Inside(p, 0, 0, 10, 10)) return 0;
  if (Inside(p, 11, 0, w - 11, 5)) return 1;
  if (Inside(p, w - 10, 0, w, 10)) return 2;
  if (Inside(p, w - 5, 11, w, h - 11)) return 3;
  if (Inside(p, w - 10, h - 10, w, h)) return 4;
  if (Inside(p, 11, h - 5, w - 11, h)) return 5;
  if (Inside(p, 0, h - 10, 10, h)) return 6;
  if (Inside(p, 0, 11, 5, h - 11)) return 7;
  return kNoResizeZone;
}

ZoneCursor CursorOfZone(int zone) {
  switch (zone) {
    case 0:
    case 4: return ZoneCursor::kNorthWestSouthEast;
    case 1:
    case 5: return ZoneCursor::kNorthSouth;
    case 2:
    case 6: return ZoneCursor::kNorthEastSouthWest;
    case 3:
    case 7: return ZoneCursor::kWestEast;
    default: return ZoneCursor::kArrow;
  }
}

SIZE ClampFrameSize(int width, int height, SIZE screen) {
  SIZE size{};
  // The upper limit never falls below the minimum: on a screen 640 wide, a width of 1000 becomes
  // 800.
  size.cx = width < kFrameMinWidth ? kFrameMinWidth : std::min<LONG>(width, std::max<LONG>(screen.cx, kFrameMinWidth));
  size.cy =
      height < kFrameMinHeight ? kFrameMinHeight : std::min<LONG>(height, std::max<LONG>(screen.cy, kFrameMinHeight));
  return size;
}

RECT ResizeFrameRect(int zone, const RECT& start, int dx, int dy, SIZE screen) {
  const int W = start.Width();
  const int H = start.Height();
  int w = W;
  int h = H;
  switch (zone) {
    case 0: w = W - dx; h = H - dy; break;
    case 1: h = H - dy; break;
    case 2: w = W + dx; h = H - dy; break;
    case 3: w = W + dx; break;
    case 4: w = W + dx; h = H + dy; break;
    case 5: h = H + dy; break;
    case 6: w = W - dx; h = H + dy; break;
    case 7: w = W - dx; break;
    default: return start;
  }
  const SIZE size = ClampFrameSize(w, h, screen);
  // The edges that are not dragged stay where they were.
  const bool fromRight = zone == 0 || zone == 6 || zone == 7;
  const bool fromBottom = zone == 0 || zone == 1 || zone == 2;
  // The position is taken from the clamped size, or the window would slide once a limit is
  // reached. With zone 0, left 100, right 1000 and dx 200, the width 700 becomes 800 and left
  // becomes 200, so right stays at 1000.
  const LONG left = fromRight ? start.right - size.cx : start.left;
  const LONG top = fromBottom ? start.bottom - size.cy : start.top;
  return RECT{left, top, left + size.cx, top + size.cy};
}

std::unique_ptr<CRgn> BuildFrameRegion(const CRgn* corner1, SIZE corner1Size, const CRgn* corner2, int width,
                                       int height) {
  if (!corner1 || !corner2) return nullptr;
  auto region = std::make_unique<CRgn>(*corner1);
  const int cw = corner1Size.cx;
  const int ch = corner1Size.cy;
  // Corner 1's size serves for both corners: at width 1000 and corner width 20 the band spans 20
  // to 980 and corner 2 starts at 980.
  const auto band = CRgn::CreateRectRgn(cw, 0, width - cw, ch);
  region->CombineRgn(*region, band.get(), RGN_OR);
  CRgn moved(*corner2);
  moved.OffsetRgn(width - cw, 0);
  region->CombineRgn(*region, &moved, RGN_OR);
  const auto rest = CRgn::CreateRectRgn(0, ch, width, height);
  region->CombineRgn(*region, rest.get(), RGN_OR);
  return region;
}

std::unique_ptr<CRgn> CornerRegion(CBaseImage& picture) { return CreateRegionFromAlpha(picture, kCornerAlphaThreshold); }
