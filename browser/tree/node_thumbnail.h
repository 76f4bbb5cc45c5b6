#pragma once
// The small square pictures of the media tree: group pictures of nodes and
// the thumbnails of video items. A picture of size x size at 32 bits: the
// source (a 32 x 32 grey square when there is none) cropped to a square and
// scaled into the top-left (size - 3) square, the 10 x 10 video mark at the
// top-left corner when one is given, and the three rightmost columns and
// three bottom rows in the background colour.
//
// Plain C++.

#include <memory>

#include "platform/win/types.h"

class CBaseImage;
class CImageBuffer;

inline constexpr int kNodeThumbnailSize = 24;
inline constexpr int kVideoMarkSize = 10;
inline constexpr int kNodeThumbnailMargin = 3;

// Null when size is smaller than the margin plus one pixel.
std::unique_ptr<CImageBuffer> MakeNodeThumbnail(CBaseImage* source, int size, CBaseImage* videoMark,
                                                COLORREF background);

// The 10 x 10, 32-bit mark of video items scaled from the skin's picture;
// null without one.
std::unique_ptr<CImageBuffer> MakeVideoMark(CBaseImage* picture);
