#pragma once
// CImageView: a window onto a rectangle of another image, sharing its pixels.
//
// The view carries the parent's format code, bits per pixel and pitch; its
// width and height are the rectangle's (each at least 1), its row bytes
// (bits / 8) * width rounded up to 4 and its image size row bytes * height.
// The parent is not owned and must outlive the view. The rectangle is not
// clipped: callers pass one that lies inside the parent.

#include <cstdint>

#include "imaging/model/base_image.h"

class CImageView : public CBaseImage {
 public:
  // `rect` null: the whole parent.
  CImageView(CBaseImage& parent, const RECT* rect);

  // Points the view at a rectangle of `parent` (null: the whole parent).
  void SetRect(CBaseImage& parent, const RECT* rect);

  // The parent's LockBits plus the byte offset of the rectangle. E_FAIL when
  // the parent hands out nothing (the parent is then unlocked again).
  HRESULT LockBits(BYTE** bits) override;
  // The parent's UnlockBits; S_OK whatever the parent returned.
  HRESULT UnlockBits() override;
  // Nothing: a view does not clear its parent.
  void Clear() override {}

  CBaseImage* GetParent() const { return m_parent; }
  const RECT& GetRect() const { return m_rect; }
  std::int64_t GetByteOffset() const { return m_byteOffset; }

 private:
  std::int64_t m_byteOffset = 0;
  RECT m_rect{};
  CBaseImage* m_parent = nullptr;
};
