#pragma once
// The selection rules of the picture editor's canvas, without windows: the
// central half, fitting a selection to a width:height ratio, keeping a
// moved selection inside the picture, the ratio-locked rubber band, the
// tracker's hit codes and handles, and the mapping of a selection onto the
// full picture. Rectangles are left, top, right, bottom in canvas pixels
// unless said otherwise; halves are arithmetic shifts.

#include "platform/win/types.h"

// The tracker's hit codes: -1 nothing, 0..3 the corners (top-left,
// top-right, bottom-right, bottom-left), 4..7 the edges (top, right,
// bottom, left), 8 inside.
inline constexpr int kHitNothing = -1;
inline constexpr int kHitTopLeft = 0;
inline constexpr int kHitTopRight = 1;
inline constexpr int kHitBottomRight = 2;
inline constexpr int kHitBottomLeft = 3;
inline constexpr int kHitTop = 4;
inline constexpr int kHitRight = 5;
inline constexpr int kHitBottom = 6;
inline constexpr int kHitLeft = 7;
inline constexpr int kHitMiddle = 8;

// The tracker style: dotted outline (2) with the handles outside (16).
inline constexpr int kTrackerDottedLine = 2;
inline constexpr int kTrackerResizeOutside = 16;
inline constexpr int kCropTrackerStyle = kTrackerDottedLine | kTrackerResizeOutside;
// The side of a handle square.
inline constexpr int kTrackerHandleSize = 6;
// The four corner handles only (a ratio-locked selection).
inline constexpr UINT kCornerHandleMask = 15;

RECT NormalizedRect(const RECT& rect);
bool IsRectEmptyArea(const RECT& rect);
// The intersection, empty (all zero) when they do not meet.
RECT IntersectRects(const RECT& a, const RECT& b);

// left = (r + 3l) / 4, right = (l + 3r) / 4, top = (b + 3t) / 4,
// bottom = (t + 3b) / 4.
RECT CentralHalf(const RECT& shown);

// Moves the rectangle right, left, down or up just enough to lie inside
// the bounds; false with the rectangle unchanged when it is wider or taller
// than the bounds.
bool KeepRectInside(RECT* rect, const RECT& bounds);

// The selection refitted to ratio w:h keeping its area: W = floor(sqrt(area
// x w / h)) at most the shown width, H = W x h / w; a H taller than the
// shown height becomes it and W = H x w / h; centred on the selection's
// centre and kept inside the shown rectangle. The selection is first
// intersected with the shown rectangle.
RECT FitRectToRatio(const RECT& selection, const RECT& shown, int ratioWidth, int ratioHeight);

// The rubber band from the anchor to the point. Without the lock: the
// normalised band inside the shown rectangle. With lock 1: the largest
// w:h rectangle inside the band (clipped to the shown rectangle) grown from
// the anchor toward the pointer. Other lock values give an empty rectangle
// and `valid` false.
RECT RubberBandRect(POINT anchor, POINT point, const RECT& shown, int lock, int ratioWidth, int ratioHeight,
                    bool* valid);

// The handles shown: mask 15 with the lock; without it the corners, plus
// the top and bottom edge handles when the selection is wide enough and
// the left and right ones when it is tall enough.
UINT TrackerHandleMask(const RECT& rect, bool locked);
// The square of handle 0..7 of the (normalised) rectangle, outside it.
RECT TrackerHandleRect(const RECT& rect, int handle);
// The hit code of a point: a handle of the mask, else 8 inside, else -1.
int TrackerHitTest(const RECT& rect, POINT point, UINT handleMask);
// The opposite corner that stays put while handle 0..7 is dragged with the
// ratio locked.
POINT TrackerAnchorFor(const RECT& rect, int handle);
// The rectangle with the edges of handle 0..7 moved to the point (not
// normalised: dragging past the other edge inverts it).
RECT DragHandle(const RECT& rect, int handle, POINT point);

// A selection in canvas pixels mapped onto a picture of pictureWidth x
// pictureHeight: relative to the shown rectangle's top-left, each edge
// multiplied by `scale` and truncated toward zero, then clamped to the
// picture (both axes use the width ratio, so the bottom edge may land past
// the picture's last row).
RECT SelectionToPicture(const RECT& selection, const RECT& shown, double scale, int pictureWidth,
                        int pictureHeight);
