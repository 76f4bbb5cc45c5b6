#pragma once
// A memory device context with a bitmap of a given size and depth selected,
// for drawing tests.

#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/dc.h"

struct Canvas {
  Canvas(int width, int height, int bitsPerPixel) {
    dc = CDC::CreateCompatibleDC(nullptr);
    bitmap = CBitmap::CreateBitmap(width, height, 1, static_cast<UINT>(bitsPerPixel), nullptr);
    if (dc && bitmap) dc->SelectObject(bitmap.get());
  }
  // Fills the whole bitmap with one colour.
  void Clear(COLORREF color) {
    dc->FillSolidRect(0, 0, bitmap->GetWidth(), bitmap->GetHeight(), color);
  }
  COLORREF At(int x, int y) const { return dc->GetPixel(x, y); }

  std::unique_ptr<CDC> dc;
  std::unique_ptr<CBitmap> bitmap;
};
