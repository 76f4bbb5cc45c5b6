#pragma once
// CImageHolder: a picture with its place in a video: start and length in
// ms and the offset of its thumbnail. Detected scenes are handed out in it.

#include <cstdint>
#include <memory>

#include "imaging/model/base_image.h"

class CImageHolder {
 public:
  CImageHolder() = default;
  CImageHolder(std::int32_t start, std::int32_t length, std::unique_ptr<CBaseImage> picture)
      : m_start(start), m_length(length), m_picture(std::move(picture)) {}
  virtual ~CImageHolder() = default;

  std::int32_t m_start = 0;
  std::int32_t m_length = 0;
  std::int32_t m_thumbnailOffset = 0;
  std::unique_ptr<CBaseImage> m_picture;
};
