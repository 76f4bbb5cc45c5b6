// Text on an RGB surface image: the members of CRgbSurfaceImage that draw
// through the window layer (the rest is in surface_image.cpp).

#include <algorithm>
#include <cstdint>
#include <limits>

#include "imaging/display/text_drawer.h"
#include "imaging/model/surface_image.h"
#include "platform/ui/gdi/dc.h"

namespace {

// Without a clip rectangle the text is laid out in a square this wide.
constexpr std::int64_t kUnclippedSize = 1000000;

void DeleteTextDrawer(CTextDrawer* drawer) { delete drawer; }

// x + size, kept inside the range of a rectangle's coordinates.
LONG FarEdge(int start, std::int64_t size) {
  const std::int64_t edge = static_cast<std::int64_t>(start) + size;
  return static_cast<LONG>(std::clamp<std::int64_t>(edge, std::numeric_limits<LONG>::min(),
                                                    std::numeric_limits<LONG>::max()));
}

}  // namespace

std::unique_ptr<CDC> CRgbSurfaceImage::GetDC() {
  BYTE* bits = nullptr;
  if (FAILED(LockBits(&bits))) return nullptr;
  auto dc = CDC::CreateOnBits(bits, m_width, m_height, m_pitch, m_bitsPerPixel);
  if (!dc) UnlockBits();
  return dc;
}

void CRgbSurfaceImage::ReleaseDC(std::unique_ptr<CDC> dc) {
  if (!dc) return;
  dc.reset();
  UnlockBits();
}

bool CRgbSurfaceImage::SelectTextFont(COLORREF color, const LOGFONT* logFont) {
  if (m_surface && m_surface->IsLost()) m_surface->Restore();
  if (!m_textDrawer) {
    auto dc = GetDC();
    m_textLocked = dc != nullptr;
    m_textDrawer = std::unique_ptr<CTextDrawer, TextDrawerDeleter>(
        new CTextDrawer(std::move(dc)), &DeleteTextDrawer);
  }
  return m_textDrawer->SetFont(color, logFont);
}

int CRgbSurfaceImage::DrawText(int x, int y, std::string_view text, const RECT* clipRect,
                               UINT format) {
  if (!m_textDrawer || !m_textDrawer->GetDC()) return 0;
  const std::int64_t width =
      clipRect ? static_cast<std::int64_t>(clipRect->right) - clipRect->left : kUnclippedSize;
  const std::int64_t height =
      clipRect ? static_cast<std::int64_t>(clipRect->bottom) - clipRect->top : kUnclippedSize;
  RECT rect{x, y, FarEdge(x, width), FarEdge(y, height)};
  return m_textDrawer->GetDC()->DrawText(text, &rect, format);
}

void CRgbSurfaceImage::ReleaseTextDC() {
  if (!m_textDrawer) return;
  m_textDrawer->Restore();
  auto dc = m_textDrawer->TakeDC();
  m_textDrawer.reset();
  m_textLocked = false;
  ReleaseDC(std::move(dc));
}
