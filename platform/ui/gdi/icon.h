#pragma once
// CIcon: an icon or cursor made of a colour bitmap and a monochrome mask
// bitmap (AND mask: bit 1 where the icon is transparent), with a hot spot.

#include <memory>

#include "platform/ui/gdi/gdi_types.h"

class CBitmap;

// What CreateIconIndirect takes; the bitmaps are not taken over.
struct ICONINFO {
  BOOL fIcon = TRUE;
  DWORD xHotspot = 0;
  DWORD yHotspot = 0;
  CBitmap* hbmMask = nullptr;
  CBitmap* hbmColor = nullptr;
};

class CIcon {
 public:
  // What GetIconInfo hands out: new copies of the icon's bitmaps.
  struct Bitmaps {
    BOOL fIcon = TRUE;
    DWORD xHotspot = 0;
    DWORD yHotspot = 0;
    std::unique_ptr<CBitmap> mask;
    std::unique_ptr<CBitmap> color;
  };

  ~CIcon();
  CIcon(const CIcon&) = delete;
  CIcon& operator=(const CIcon&) = delete;

  // Copies the colour bitmap and makes a monochrome mask of the mask's size:
  // a monochrome mask is copied; in a colour mask, white pixels (bytes 0 to 2
  // all 255) become 1 and every other pixel 0. Null when either bitmap is
  // missing or the sizes differ.
  static std::unique_ptr<CIcon> CreateIconIndirect(const ICONINFO& info);

  // New copies of the mask and colour bitmaps with the kind and hot spot.
  Bitmaps GetIconInfo() const;

  bool IsIcon() const { return m_isIcon; }
  int GetWidth() const;
  int GetHeight() const;
  const CBitmap& GetMask() const { return *m_mask; }
  const CBitmap& GetColor() const { return *m_color; }

 private:
  CIcon() = default;

  bool m_isIcon = true;
  DWORD m_hotX = 0;
  DWORD m_hotY = 0;
  std::unique_ptr<CBitmap> m_mask;
  std::unique_ptr<CBitmap> m_color;
};
