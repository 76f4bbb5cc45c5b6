#include "burning/space_bar.h"

#include <algorithm>
#include <memory>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"

namespace {

constexpr COLORREF kBarBack = RGB(255, 255, 255);
constexpr COLORREF kBarFrame = RGB(142, 168, 195);
constexpr COLORREF kBarUsed = RGB(92, 150, 214);
constexpr COLORREF kBarOver = RGB(214, 92, 92);
constexpr COLORREF kBarMarker = RGB(70, 84, 147);

}  // namespace

CSpaceBar::CSpaceBar() = default;

CSpaceBar::~CSpaceBar() { DestroyWindow(); }

void CSpaceBar::SetTexts(std::string_view caption, std::string_view text, double value) {
  m_caption = caption;
  m_text = text;
  m_value = value;
  if (GetSafeHwnd()) Invalidate(FALSE);
}

void CSpaceBar::OnPaint(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  if (client.right <= 2 || client.bottom <= 2) return;
  dc.FillSolidRect(client, kBarBack);
  const int inner = client.right - 2;
  const double scale = GetScale();
  if (scale > 0) {
    const double shown = std::clamp(m_used / scale, 0.0, 1.0);
    const int width = static_cast<int>(shown * inner);
    const bool over = m_used > m_capacity * std::max(m_extra, 1);
    dc.FillSolidRect(1, 1, width, client.bottom - 2, over ? kBarOver : kBarUsed);
    // The end of each disc: one mark per disc when the project spans
    // several, else the capacity.
    const double step = m_extra > 1 && m_marker > 0 ? m_marker : m_capacity;
    for (double at = step; step > 0 && at <= scale; at += step) {
      const int x = 1 + static_cast<int>(at / scale * inner);
      dc.FillSolidRect(x, 1, 1, client.bottom - 2, kBarMarker);
    }
  }
  dc.FillSolidRect(0, 0, client.right, 1, kBarFrame);
  dc.FillSolidRect(0, client.bottom - 1, client.right, 1, kBarFrame);
  dc.FillSolidRect(0, 0, 1, client.bottom, kBarFrame);
  dc.FillSolidRect(client.right - 1, 0, 1, client.bottom, kBarFrame);
}
