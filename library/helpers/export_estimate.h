#pragma once
// The estimated size of a media exported at a chosen picture size.

#include <cstdint>

class CMediaItem;

// The lowest and highest JPEG quality of the export choices.
inline constexpr int kExportQualityLow = 70;
inline constexpr int kExportQualityHigh = 90;

// The divisor that turns the thumbnail's bytes per pixel into the export's
// at `quality` for a picture of `pixels`: ((90 - q) x a + (q - 70) x b) / 20
// with (a, b) = (2.7, 2.5) from 786,432 pixels up, (2.45, 2.15) from
// 480,000, (2.25, 2.1) below.
double ExportSizeFactor(std::int64_t pixels, int quality);

// The estimate for an item whose thumbnail and file information are filled
// (the library fetches them): video and audio items take width = height =
// 0, a scene its own width and height. A width or height of 0 gives the
// file size. Otherwise the bytes of the thumbnail encoded as JPEG at
// `quality` x (width x height) / (thumbnail pixels) / ExportSizeFactor,
// truncated; 0 when the item has no thumbnail. The quality is held to the
// JPEG scale 0-100.
std::int64_t EstimateExportBytes(const CMediaItem& item, int width, int height, int quality);
