/*
 * Draws a static text wholly from stored state: the setters only keep a value and invalidate
 * without erasing, and the next paint fills the client area before it draws the window text.
 */
#include "skin/controls/graph_static.h"

#include <memory>

#include "imaging/display/font_text.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/system_colours.h"

CGraphStatic::CGraphStatic() : m_backColour(GetSysColor(COLOR_BTNFACE)) {
  InitLogFont(&m_font, -12, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_NATURAL_QUALITY, 0, kDefaultFaceName);
}

CGraphStatic::~CGraphStatic() { DestroyWindow(); }

BOOL CGraphStatic::CreateAt(CWindow* parent, const RECT& rect) {
  return Create(parent, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, rect, kGraphStaticId);
}

void CGraphStatic::SetColors(COLORREF textColour, COLORREF backColour) {
  m_textColour = textColour;
  m_backColour = backColour;
  Invalidate(FALSE);
}

void CGraphStatic::SetFont(const LOGFONT& logFont) {
  m_font = logFont;
  Invalidate(FALSE);
}

void CGraphStatic::SetText(std::string_view text, UINT drawFlags) {
  if (drawFlags != 0) m_drawFlags = drawFlags;
  SetWindowText(text);
  Invalidate(FALSE);
}

void CGraphStatic::OnPaint(CDC& dc) {
  RECT client;
  GetClientRect(&client);
  dc.FillSolidRect(client, m_backColour);
  const std::string text = GetWindowText();
  // The background is already filled here, so an empty text leaves a plain coloured area.
  if (text.empty()) return;
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
  // The font is selected only when it could be made; the previous one goes back before `font` is
  // freed at the end of the scope.
  CFont* oldFont = font ? dc.SelectObject(font.get()) : nullptr;
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  const COLORREF oldColour = dc.SetTextColor(IsWindowEnabled() ? m_textColour : m_disabledColour);
  dc.DrawText(text, &client, m_drawFlags);
  dc.SetTextColor(oldColour);
  dc.SetBkMode(oldMode);
  if (oldFont) dc.SelectObject(oldFont);
}
