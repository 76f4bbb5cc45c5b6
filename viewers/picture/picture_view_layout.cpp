/*
 * Works out where a picture sits in a client area: its size at a zoom level, the fitted, zoomed
 * and dragged rectangles, and which view buttons make sense for them. The functions keep no state;
 * the caller holds the display rectangle and passes it back in for the next zoom step, layout or
 * drag. PictureZoomedSize is the common source of zoomed sizes, so that the layout, the step out
 * of fit mode and the button states agree to the pixel.
 */
#include "viewers/picture/picture_view_layout.h"

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <string>

namespace {


// One direction of LayoutPictureAtZoom: the start of a span of `size`
// placed in a client of `client`.
LONG PlaceSpan(LONG start, int size, int client) {
  if (size > client) {
    if (start > 0) start = 0;
    // A span of 1000 in a client of 800 starting at -300 ends at 700 and leaves a gap of 100, so
    // it moves to -200.
    if (start < 0 && start + size < client) start = client - size;
    return start;
  }
  if (size < client) return (client - size) / 2;
  return 0;
}

// One direction of DragPictureRect.
LONG DragSpan(LONG startEdge, int size, LONG pointer, LONG pressed, int client) {
  // The offset is taken from the edge at the press, not from the previous move, so travel beyond a
  // limit does not add up. The callers' size > client check keeps the two limits below from
  // contradicting each other.
  LONG edge = pointer + startEdge - pressed;
  if (edge > 0) edge = 0;
  if (edge + size < client) edge = client - size;
  return edge;
}

}  // namespace

SIZE PictureZoomedSize(int width, int height, int level) {
  level = std::clamp(level, 0, kPictureMaxZoomLevel);
  // The product is formed in 64 bits because a factor of 32 could overflow an int. The shift
  // rounds down: a width of 101 at level 0 gives 12, and a side under 8 pixels gives 0.
  const std::int64_t factor = kPictureZoomLevels[level];
  return SIZE{static_cast<LONG>((width * factor) >> 3), static_cast<LONG>((height * factor) >> 3)};
}

RECT ComputePictureFitRect(int width, int height, int clientWidth, int clientHeight) {
  int w = width;
  int h = height;
  if (width > 0 && height > 0 && clientWidth > 0 && clientHeight > 0) {
    const float a = static_cast<float>(width) / static_cast<float>(height);
    const float c = static_cast<float>(clientWidth) / static_cast<float>(clientHeight);
    // A picture relatively wider than the client is limited by its width, otherwise by its height;
    // if the limiting side fits, the other does too. For 4000 x 3000 in 800 x 800 the aspects are
    // 1.33 and 1, so the result is 800 x 600.
    if (a > c) {
      if (clientWidth < width) {
        w = clientWidth;
        h = static_cast<int>(static_cast<float>(clientWidth) / a + 0.5f);
      }
    } else if (clientHeight < height) {
      w = static_cast<int>(static_cast<float>(clientHeight) * a + 0.5f);
      h = clientHeight;
    }
  }
  RECT r{};
  r.left = (clientWidth - w) >> 1;
  r.top = (clientHeight - h) >> 1;
  r.right = r.left + w;
  r.bottom = r.top + h;
  return r;
}

int PictureZoomLevelFromFit(int width, int height, SIZE displayed, bool zoomIn) {
  if (zoomIn) {
    for (int i = 0; i < kPictureMaxZoomLevel; ++i) {
      const SIZE s = PictureZoomedSize(width, height, i);
      const bool equal = s.cx == displayed.cx && s.cy == displayed.cy;
      // An equal size is passed over, since it would be a step without visible effect. From 4000 x
      // 3000 shown at 800 x 600, level 0 (500 x 375) is too small and level 1 (1000 x 750) is
      // taken.
      if (!equal && s.cx >= displayed.cx && s.cy >= displayed.cy) return i;
    }
    return kPictureMaxZoomLevel;
  }
  for (int i = kPictureMaxZoomLevel; i >= 1; --i) {
    const SIZE s = PictureZoomedSize(width, height, i);
    const bool equal = s.cx == displayed.cx && s.cy == displayed.cy;
    if (!equal && s.cx <= displayed.cx && s.cy <= displayed.cy) return i;
  }
  return 0;
}

void PictureCentreFractions(bool hasPicture, const RECT& display, int clientWidth, int clientHeight, double* fx,
                            double* fy) {
  // This also keeps the divisions below away from an empty client.
  if (!hasPicture || clientWidth <= 0 || clientHeight <= 0) {
    *fx = 0.5;
    *fy = 0.5;
    return;
  }
  *fx = static_cast<double>(display.left + (display.Width() >> 1)) / clientWidth;
  *fy = static_cast<double>(display.top + (display.Height() >> 1)) / clientHeight;
}

RECT LayoutPictureAtZoom(int width, int height, int level, int clientWidth, int clientHeight, double fx, double fy) {
  const SIZE s = PictureZoomedSize(width, height, level);
  RECT r{};
  r.left = static_cast<LONG>(clientWidth * fx) - (s.cx >> 1);
  r.top = static_cast<LONG>(clientHeight * fy) - (s.cy >> 1);
  r.left = PlaceSpan(r.left, static_cast<int>(s.cx), clientWidth);
  r.top = PlaceSpan(r.top, static_cast<int>(s.cy), clientHeight);
  r.right = r.left + s.cx;
  r.bottom = r.top + s.cy;
  return r;
}

RECT DragPictureRect(const RECT& dragRect, POINT start, POINT point, int clientWidth, int clientHeight,
                     bool* moved) {
  RECT r = dragRect;
  bool any = false;
  const int w = dragRect.Width();
  const int h = dragRect.Height();
  if (w > clientWidth) {
    r.left = DragSpan(dragRect.left, w, point.x, start.x, clientWidth);
    r.right = r.left + w;
    any = true;
  }
  if (h > clientHeight) {
    r.top = DragSpan(dragRect.top, h, point.y, start.y, clientHeight);
    r.bottom = r.top + h;
    any = true;
  }
  if (moved) *moved = any;
  return r;
}

PictureToolState ComputePictureToolState(const PictureViewState& s) {
  PictureToolState t;
  const int dw = s.display.Width();
  const int dh = s.display.Height();
  const int w = s.hasPicture ? s.width : 0;
  const int h = s.hasPicture ? s.height : 0;
  if (s.fitMode) {
    const SIZE top = PictureZoomedSize(w, h, kPictureMaxZoomLevel);
    const SIZE bottom = PictureZoomedSize(w, h, 0);
    t.zoomIn = top.cx >= dw && top.cy >= dh && !(top.cx == dw && top.cy == dh);
    // Zooming out is off once even the smallest level covers the fitted size: 8000 x 6000 fitted
    // to 800 x 600 is already below level 0, which is 1000 x 750.
    t.zoomOut = !(bottom.cx >= dw && bottom.cy >= dh);
  } else {
    t.zoomIn = s.zoomLevel < kPictureMaxZoomLevel;
    t.zoomOut = s.zoomLevel > 0;
  }
  if (!s.hasPicture) return t;
  t.actualSize = dw != w || dh != h;
  const bool clientSmaller = s.clientWidth < w || s.clientHeight < h || s.clientWidth < dw || s.clientHeight < dh;
  // When the picture or its display exceeds the client, fitting helps unless it is already on.
  // Otherwise fitting would show the picture's own size, so the button follows actualSize.
  t.fit = clientSmaller ? !s.fitMode : t.actualSize;
  t.rotateLeft = t.rotateRight = s.canRotate;
  return t;
}

bool CanRotatePicturePath(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder name, as in "a.b/file", and is no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
  std::string extension;
  for (char c : path.substr(dot)) extension.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  for (const char* known : {".jpg", ".jpeg", ".bmp", ".png", ".tga", ".pcx"}) {
    if (extension == known) return true;
  }
  return false;
}
