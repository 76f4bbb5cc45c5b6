/*
 * Builds an icon from its own copies of two equally sized bitmaps and hands out further copies.
 * The constructor is private, so an icon comes only from CreateIconIndirect, which sets both
 * bitmaps before returning it; the other methods rely on that and dereference them unchecked.
 */
#include "platform/ui/gdi/icon.h"

#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/gdi_private.h"

CIcon::~CIcon() = default;

std::unique_ptr<CIcon> CIcon::CreateIconIndirect(const ICONINFO& info) {
  if (!info.hbmMask || !info.hbmColor) return nullptr;
  const CBitmap& maskIn = *info.hbmMask;
  if (maskIn.GetWidth() != info.hbmColor->GetWidth() ||
      maskIn.GetHeight() != info.hbmColor->GetHeight()) {
    return nullptr;
  }
  std::unique_ptr<CBitmap> mask;
  if (maskIn.GetBitsPerPixel() == 1) {
    mask = maskIn.Clone();
  } else {
    mask = CBitmap::CreateBitmap(maskIn.GetWidth(), maskIn.GetHeight(), 1, 1, nullptr);
    auto source = mask ? gdi::PlaneOf(maskIn.GetData()->image) : std::nullopt;
    auto target = mask ? gdi::PlaneOf(mask->GetData()->image) : std::nullopt;
    if (!source || !target) return nullptr;
    for (int y = 0; y < source->height; ++y) {
      for (int x = 0; x < source->width; ++x) {
        // The mask drops byte 3, so 0xFFFFFFFF and 0x00FFFFFF both count as white, while
        // 0x00FFFFFE gives 0.
        const bool white = (source->Read(x, y) & 0x00FFFFFF) == 0x00FFFFFF;
        target->Write(x, y, white ? 0x00FFFFFF : 0);
      }
    }
  }
  auto color = info.hbmColor->Clone();
  // Clone can fail too, so both copies are tested here, before an icon exists.
  if (!mask || !color) return nullptr;
  std::unique_ptr<CIcon> icon(new CIcon());
  icon->m_isIcon = info.fIcon != 0;
  icon->m_hotX = info.xHotspot;
  icon->m_hotY = info.yHotspot;
  icon->m_mask = std::move(mask);
  icon->m_color = std::move(color);
  return icon;
}

CIcon::Bitmaps CIcon::GetIconInfo() const {
  Bitmaps bitmaps;
  bitmaps.fIcon = m_isIcon ? TRUE : FALSE;
  bitmaps.xHotspot = m_hotX;
  bitmaps.yHotspot = m_hotY;
  bitmaps.mask = m_mask->Clone();
  bitmaps.color = m_color->Clone();
  return bitmaps;
}

int CIcon::GetWidth() const { return m_color->GetWidth(); }
int CIcon::GetHeight() const { return m_color->GetHeight(); }
