#pragma once
// Small scene pictures for the driver: 48 x 36, 24-bit, one grey level per
// number.

#include <cstring>
#include <memory>

#include "imaging/model/image_buffer.h"

inline std::unique_ptr<CBaseImage> MakeScenePicture(int number) {
  auto picture = std::make_unique<CImageBuffer>(48, 36, 24);
  CImageLock lock(*picture);
  if (lock.Bits() != nullptr) {
    std::memset(lock.Bits(), 16 + number % 224, static_cast<std::size_t>(picture->GetPitch()) * 36);
  }
  return picture;
}
