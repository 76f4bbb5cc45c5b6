#pragma once
// CGridMemDC: an off-screen context for painting the grid without flicker.
// It draws into a bitmap of the area, filled with the background colour,
// and copies it to the target when it goes out of scope.

#include <memory>

#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/dc.h"

class CGridMemDC {
 public:
  CGridMemDC(CDC& target, const RECT& area, COLORREF background);
  ~CGridMemDC();
  CGridMemDC(const CGridMemDC&) = delete;
  CGridMemDC& operator=(const CGridMemDC&) = delete;

  // The context to draw into: the memory context, or the target when no
  // memory context could be made.
  CDC& Get() { return m_memory ? *m_memory : m_target; }

 private:
  CDC& m_target;
  RECT m_area;
  std::unique_ptr<CDC> m_memory;
  std::unique_ptr<CBitmap> m_bitmap;
  CBitmap* m_oldBitmap = nullptr;
};
