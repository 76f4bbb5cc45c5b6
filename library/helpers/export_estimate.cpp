/*
 * Estimates an export's size by encoding the item's thumbnail as JPEG at the chosen quality,
 * scaling its bytes by the ratio of the pixel counts and dividing by ExportSizeFactor.
 */
#include "library/helpers/export_estimate.h"

#include <algorithm>

#include "imaging/codecs/jpeg_codec.h"
#include "library/items/media_item.h"

double ExportSizeFactor(std::int64_t pixels, int quality) {
  double low = 2.25;
  double high = 2.1;
  if (pixels >= 786432) {
    low = 2.7;
    high = 2.5;
  } else if (pixels >= 480000) {
    low = 2.45;
    high = 2.15;
  }
  // For 1,000,000 pixels at quality 80 this is (10 x 2.7 + 10 x 2.5) / 20 = 2.6.
  return ((kExportQualityHigh - quality) * low + (quality - kExportQualityLow) * high) / 20.0;
}

std::int64_t EstimateExportBytes(const CMediaItem& item, int width, int height, int quality) {
  quality = std::clamp(quality, 0, 100);  // the factor stays positive on this scale
  const int kind = item.GetKind();
  if (kind == kMediaKindVideo || kind == kMediaKindAudio) {
    // Zero sizes lead to the file size being returned below, whatever the caller passed.
    width = 0;
    height = 0;
  } else if (kind == kMediaKindScene) {
    width = item.m_info.m_width;
    height = item.m_info.m_height;
  }
  if (width == 0 || height == 0) return item.m_info.m_size;

  CBaseImage* thumbnail = item.GetThumbnail();
  if (!thumbnail || thumbnail->GetWidth() <= 0 || thumbnail->GetHeight() <= 0) return 0;
  const std::int64_t thumbnailBytes = EncodeJpegToMemory(thumbnail, quality);
  // The cast comes before the multiplication, so large pictures do not overflow int.
  const double pixels = static_cast<double>(width) * height;
  const double thumbnailPixels = static_cast<double>(thumbnail->GetWidth()) * thumbnail->GetHeight();
  const double factor = ExportSizeFactor(static_cast<std::int64_t>(pixels), quality);
  return static_cast<std::int64_t>(thumbnailBytes * pixels / thumbnailPixels / factor);
}
