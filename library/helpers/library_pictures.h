#pragma once
// Pictures and estimates of library media: the thumbnail that a thumbnail
// view's cell shows, the full picture of a media for the viewers and print
// (with the large thumbnail standing in for an offline file), and the size
// a media would have when exported.

#include <cstdint>
#include <memory>

class CBaseImage;
class CMediaLibrary;

// Cells at most this wide and high take the small thumbnail of a library
// media; larger cells its large thumbnail.
inline constexpr int kSmallThumbnailCellLimit = 320;

// The picture of a thumbnail view's cell for a path (the caller owns it):
// - a path in the library: its large thumbnail when width or height is
//   above 320, else its small one;
// - another path, unless it is on the excluded-media list: the media item
//   of the path rendered and fitted into width x height (a path that no
//   item can read gives the missing-file badge);
// - no picture from these: a copy of the missing-file badge.
// A video path's media-kind badge is drawn onto the top-left corner when
// it is narrower and lower than the picture. Null when there is no picture
// and no badge.
std::unique_ptr<CBaseImage> GetMediaThumbnail(CMediaLibrary& library, const char* path, int width,
                                              int height);

// A 32-bit picture of a media: an image file (by extension) loaded fitted
// into width x height; any other media rendered by its library item (width
// -1: the media's own size). When that gives nothing and the media is
// offline, its large thumbnail stands in, fitted into width x height when
// width is above 0. Null otherwise.
std::unique_ptr<CBaseImage> GetMediaImage(CMediaLibrary& library, const char* path, std::int32_t id, int width,
                                          int height);

// The estimated size in bytes of the media exported at width x height as
// JPEG of `quality` (70-90), from its thumbnail and file information
// (EstimateExportBytes); 0 when no item can be made for the id.
std::int64_t EstimateExportSize(CMediaLibrary& library, std::int32_t id, int width, int height, int quality);
