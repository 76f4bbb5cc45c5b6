#pragma once
// CFilterLock: the source and destination of one image filter, checked and
// locked for the filter's scope.
//
// The filters work on RGB images (memory images and RGB surfaces, or views
// of them) of 24 or 32 bits a pixel, with source and destination of the same
// size and depth. Anything else (planar YUV, other depths, mismatched sizes)
// is outside their contract and the lock reports false, as it does when a
// lock fails or hands out no pixels; whatever was locked is unlocked when the
// object goes. When source and destination are the same image it is locked
// once.

#include <cstdint>
#include <optional>

#include "imaging/model/base_image.h"

// True for an image a filter can work on: an RGB format, 24 or 32 bits a
// pixel, at least one pixel.
inline bool IsFilterImage(const CBaseImage& image) {
  if (image.IsYuvFormat()) return false;
  const int bits = image.GetBitsPerPixel();
  return (bits == 24 || bits == 32) && image.GetWidth() > 0 && image.GetHeight() > 0;
}

class CFilterLock {
 public:
  CFilterLock(CBaseImage& source, CBaseImage& destination) {
    if (!IsFilterImage(source) || !IsFilterImage(destination)) return;
    if (source.GetWidth() != destination.GetWidth() ||
        source.GetHeight() != destination.GetHeight() ||
        source.GetBitsPerPixel() != destination.GetBitsPerPixel()) {
      return;
    }
    m_sourceLock.emplace(source);
    if (!*m_sourceLock) return;
    if (&source == &destination) {
      m_dst = m_sourceLock->Bits();
    } else {
      m_destinationLock.emplace(destination);
      if (!*m_destinationLock) return;
      m_dst = m_destinationLock->Bits();
    }
    m_src = m_sourceLock->Bits();
    width = source.GetWidth();
    height = source.GetHeight();
    bytesPerPixel = source.GetBytesPerPixel();
    srcPitch = source.GetPitch();
    dstPitch = destination.GetPitch();
  }
  CFilterLock(const CFilterLock&) = delete;
  CFilterLock& operator=(const CFilterLock&) = delete;

  explicit operator bool() const { return m_src != nullptr && m_dst != nullptr; }

  const BYTE* SourceRow(int y) const { return m_src + static_cast<std::int64_t>(y) * srcPitch; }
  BYTE* DestinationRow(int y) const { return m_dst + static_cast<std::int64_t>(y) * dstPitch; }

  int width = 0;
  int height = 0;
  int bytesPerPixel = 0;
  std::int64_t srcPitch = 0;
  std::int64_t dstPitch = 0;

 private:
  // Declared in locking order so that the destination unlocks first.
  std::optional<CImageLock> m_sourceLock;
  std::optional<CImageLock> m_destinationLock;
  const BYTE* m_src = nullptr;
  BYTE* m_dst = nullptr;
};
