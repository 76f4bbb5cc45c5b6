#pragma once
// The main frame's geometry rules, apart from any window: the eight resize
// zones of the borderless frame, the new window rectangle while one is
// dragged, the size limits, and the window shape made of the two rounded
// corner pictures.

#include <memory>

#include "platform/ui/gdi/gdi_types.h"

class CBaseImage;
class CRgn;

// The smallest frame.
inline constexpr int kFrameMinWidth = 800;
inline constexpr int kFrameMinHeight = 600;

// Resize zones: 0 top-left, 1 top, 2 top-right, 3 right, 4 bottom-right,
// 5 bottom, 6 bottom-left, 7 left; -1 none.
inline constexpr int kNoResizeZone = -1;

// The zone under a client point of a frame of client size (w, h), tested
// in zone order; a maximised frame has none.
int HitTestResizeZone(POINT point, int width, int height, bool maximised);

// Cursor kinds of the zones.
enum class ZoneCursor { kArrow, kNorthWestSouthEast, kNorthSouth, kNorthEastSouthWest, kWestEast };
ZoneCursor CursorOfZone(int zone);

// A size held to the limits: a width below 800 becomes 800, else at most
// the screen's width; likewise the height with 600.
SIZE ClampFrameSize(int width, int height, SIZE screen);

// The window rectangle while zone is dragged by (dx, dy) from the press,
// `start` being the window rectangle at the press: the size follows the
// dragged edges (clamped first), the edges opposite them stay. `start` for
// an unknown zone.
RECT ResizeFrameRect(int zone, const RECT& start, int dx, int dy, SIZE screen);

// The window shape for a client size: corner 1 at (0, 0), the band between
// the corners (corner 1's height high), corner 2 moved right by width minus
// corner 1's width, and everything below corner 1's height. Null when a
// corner is missing.
std::unique_ptr<CRgn> BuildFrameRegion(const CRgn* corner1, SIZE corner1Size, const CRgn* corner2, int width,
                                       int height);

// The region of a corner picture: its pixels whose alpha is at least 235.
std::unique_ptr<CRgn> CornerRegion(CBaseImage& picture);
