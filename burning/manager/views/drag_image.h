#pragma once
// CDragImage: the picture that follows the mouse during a drag inside a
// burn list: a bitmap whose pixels of the mask colour are left out, shown
// in a frameless top-level window with the cursor at the hot spot.
//
// UI thread only.

#include <memory>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/window/window.h"

class CBitmap;

class CDragImage {
 public:
  // `bitmap` (owned from now on) with its mask colour.
  CDragImage(std::unique_ptr<CBitmap> bitmap, COLORREF mask);
  ~CDragImage();
  CDragImage(const CDragImage&) = delete;
  CDragImage& operator=(const CDragImage&) = delete;

  int GetWidth() const;
  int GetHeight() const;
  COLORREF GetMaskColor() const { return m_mask; }
  // The bitmap's pixel; CLR_INVALID outside it.
  COLORREF GetPixel(int x, int y) const;

  // Starts the drag with the cursor at `hotSpot` inside the image.
  void BeginDrag(POINT hotSpot);
  // Shows the image with the hot spot at the screen point.
  void DragEnter(POINT screen);
  void DragMove(POINT screen);
  // Hides (FALSE) or shows (TRUE) the image without ending the drag.
  void DragShowNolock(BOOL show);
  void DragLeave();
  void EndDrag();
  bool IsDragging() const { return m_dragging; }
  bool IsShown() const;
  POINT GetHotSpot() const { return m_hotSpot; }
  // The screen point the hot spot was last moved to.
  POINT GetPosition() const { return m_position; }

 private:
  class Window;

  std::unique_ptr<CBitmap> m_bitmap;
  COLORREF m_mask;
  std::unique_ptr<Window> m_window;
  POINT m_hotSpot{};
  POINT m_position{};
  bool m_dragging = false;
};
