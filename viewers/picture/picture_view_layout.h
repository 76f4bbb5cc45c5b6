#pragma once
// The geometry of the picture view: fitting, the fixed zoom levels, the
// layout of a zoomed picture around a centre, dragging and the states of
// the browsing bar's buttons. Plain integer arithmetic on rectangles in
// client coordinates, so that the window only paints what these give.

#include <string_view>

#include "platform/win/types.h"

// The zoom factors in eighths, by level (12.5 % .. 400 %); level 6 is the
// picture's own size.
inline constexpr int kPictureZoomLevels[11] = {1, 2, 3, 4, 5, 6, 8, 12, 16, 24, 32};
inline constexpr int kPictureZoomLevelCount = 11;
inline constexpr int kPictureActualSizeLevel = 6;
inline constexpr int kPictureMaxZoomLevel = 10;

// The picture's size at a level: (w * factor) >> 3 by (h * factor) >> 3.
SIZE PictureZoomedSize(int width, int height, int level);

// The picture fitted into a client of cw x ch (never enlarged), centred:
// the aspects compared as single-precision numbers, the fitted side rounded
// by adding 0.5 and truncating.
RECT ComputePictureFitRect(int width, int height, int clientWidth, int clientHeight);

// The level a zoom step from the fitted display size reaches. In: the first
// level from 0 to 9 whose size differs from the displayed one and is not
// smaller in either direction (10 when none). Out: the first level from 10
// down to 1 whose size differs and fits inside it in both directions (0
// when none).
int PictureZoomLevelFromFit(int width, int height, SIZE displayed, bool zoomIn);

// The centre of the displayed rectangle as fractions of the client; (0.5,
// 0.5) without a picture.
void PictureCentreFractions(bool hasPicture, const RECT& display, int clientWidth, int clientHeight, double* fx,
                            double* fy);

// The picture at the level placed with its centre at (fx, fy) of the
// client, then per direction: larger than the client, a gap on the left
// (top) is closed first and then one on the right (bottom); smaller, it is
// centred; equal, it starts at 0.
RECT LayoutPictureAtZoom(int width, int height, int level, int clientWidth, int clientHeight, double fx, double fy);

// The rectangle while dragging from `start` to `point`: it moves only along
// a direction in which the rectangle at the drag's start is larger than the
// client, and never so far that the background shows on either side.
// `moved` (optional) tells whether any direction could move.
RECT DragPictureRect(const RECT& dragRect, POINT start, POINT point, int clientWidth, int clientHeight,
                     bool* moved);

// The enabled states of the browsing bar's view buttons.
struct PictureToolState {
  bool fit = false;
  bool zoomIn = false;
  bool zoomOut = false;
  bool actualSize = false;
  bool rotateLeft = false;
  bool rotateRight = false;
};

struct PictureViewState {
  bool hasPicture = false;
  bool fitMode = true;
  int zoomLevel = 0;
  int width = 0;  // the picture's own size
  int height = 0;
  RECT display{};
  int clientWidth = 0;
  int clientHeight = 0;
  bool canRotate = false;
};

PictureToolState ComputePictureToolState(const PictureViewState& state);

// Whether the file's extension is one the view turns: .jpg, .jpeg, .bmp,
// .png, .tga or .pcx, in any case.
bool CanRotatePicturePath(std::string_view path);
