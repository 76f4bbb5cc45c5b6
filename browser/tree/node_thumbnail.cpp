/*
 * Draws the square thumbnails of tree items in memory. The source is cropped to fill an inner
 * square at the top left, the video mark goes over its corner, and the right and bottom margins
 * keep the background colour. MakeVideoMark scales the mark beforehand, so one result can serve
 * many thumbnails. Both functions return a new buffer that the caller owns, or null.
 */
#include "browser/tree/node_thumbnail.h"

#include <algorithm>

#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/image_geometry.h"
#include "imaging/pixels/blit.h"

namespace {

constexpr int kMissingSourceSize = 32;
constexpr DWORD kMissingSourceColor = 0x808080;

}  // namespace

std::unique_ptr<CImageBuffer> MakeNodeThumbnail(CBaseImage* source, int size, CBaseImage* videoMark,
                                                COLORREF background) {
  const int inner = size - kNodeThumbnailMargin;
  if (inner < 1) return nullptr;
  auto image = std::make_unique<CImageBuffer>(size, size, 32);
  // COLORREF keeps red in the lowest byte, so red and blue change places for the image: 0x0000FF
  // becomes 0xFF0000.
  const DWORD fill = SwapRedBlue(background & 0xFFFFFF);
  FillImageRect(*image, 0, 0, size, size, fill);

  // Declared outside the branch because source may point to it until the blit is done.
  std::unique_ptr<CImageBuffer> grey;
  if (source == nullptr || source->GetWidth() < 1 || source->GetHeight() < 1) {
    grey = std::make_unique<CImageBuffer>(kMissingSourceSize, kMissingSourceSize, 32);
    FillImageRect(*grey, 0, 0, kMissingSourceSize, kMissingSourceSize, kMissingSourceColor);
    source = grey.get();
  }
  RECT box{};
  RECT crop{};
  CoverSizeCropped(source->GetWidth(), source->GetHeight(), inner, inner, &box, &crop);
  const RECT target{0, 0, inner, inner};
  BlitImage(*image, &target, *source, &crop);
  if (videoMark != nullptr) {
    // Limited to the inner square, so a small thumbnail shrinks the mark.
    const RECT mark{0, 0, std::min(kVideoMarkSize, inner), std::min(kVideoMarkSize, inner)};
    BlitImage(*image, &mark, *videoMark, nullptr);
  }
  // Painted last, so the margins come out plain whatever was drawn before.
  FillImageRect(*image, inner, 0, kNodeThumbnailMargin, size, fill);
  FillImageRect(*image, 0, inner, size, kNodeThumbnailMargin, fill);
  return image;
}

std::unique_ptr<CImageBuffer> MakeVideoMark(CBaseImage* picture) {
  if (picture == nullptr || picture->GetWidth() < 1 || picture->GetHeight() < 1) return nullptr;
  auto mark = std::make_unique<CImageBuffer>(kVideoMarkSize, kVideoMarkSize, 32);
  if (BlitImage(*mark, nullptr, *picture, nullptr) == 0) return nullptr;
  return mark;
}
