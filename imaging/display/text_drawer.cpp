/*
 * Keeps a font selected in a device context while text is drawn, and puts the earlier font back
 * before the context is handed over or destroyed.
 */
#include "imaging/display/text_drawer.h"

#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"

CTextDrawer::CTextDrawer(std::unique_ptr<CDC> dc) : m_dc(std::move(dc)) {}

CTextDrawer::~CTextDrawer() { Restore(); }

bool CTextDrawer::SetFont(COLORREF color, const LOGFONT* logFont) {
  if (!m_dc) return false;
  if (logFont) {
    // Must come first: otherwise SelectObject would return the drawer's own old font as the
    // previous one, just as it is deleted.
    Restore();
    m_font = CFont::CreateFontIndirect(*logFont);
    if (m_font) m_previousFont = m_dc->SelectObject(m_font.get());
  }
  m_dc->SetTextColor(color);
  m_dc->SetBkMode(TRANSPARENT);
  return m_font != nullptr;
}

void CTextDrawer::Restore() {
  if (!m_font) return;
  // Deselecting precedes the reset because GDI does not delete a font properly while it is
  // selected.
  if (m_dc && m_previousFont) m_dc->SelectObject(m_previousFont);
  m_font.reset();
  m_previousFont = nullptr;
}

std::unique_ptr<CDC> CTextDrawer::TakeDC() {
  Restore();
  return std::move(m_dc);
}
