/*
 * Joins an edit window with a skin element: both creation paths end in CreateAt, which gives the
 * element the window's handle and id, and colour and font changes go through members so they can
 * be applied again.
 */
#include "skin/controls/graph_edit.h"

#include "imaging/display/font_text.h"
#include "skin/pages/focus_manager.h"

CGraphEdit::CGraphEdit() {
  InitLogFont(&m_font, -12, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_NATURAL_QUALITY, 0, kDefaultFaceName);
  SetColors(m_textColour, m_backColour);
  SetEditFont(m_font);
}

CGraphEdit::~CGraphEdit() { DestroyWindow(); }

BOOL CGraphEdit::CreateAt(CWindow* parent, DWORD style, const RECT& rect, UINT id) {
  if (!Create(parent, style | WS_CHILD, rect, id)) return FALSE;
  SetHwnd(GetSafeHwnd());
  SetControlId(static_cast<std::int32_t>(id));
  // Applies the stored font to the window just made, so a SetFont call made before creation counts
  // too.
  SetEditFont(m_font);
  return TRUE;
}

BOOL CGraphEdit::CreateWnd(CWindow* parent) {
  // A second call keeps the existing window and reports success.
  if (GetSafeHwnd()) return TRUE;
  return CreateAt(parent, WS_VISIBLE | ES_AUTOHSCROLL, GetRect(), static_cast<UINT>(GetControlId()));
}

void CGraphEdit::SetBkColor(COLORREF colour) {
  m_backColour = colour;
  SetColors(m_textColour, m_backColour);
}

void CGraphEdit::SetTextColor(COLORREF colour) {
  m_textColour = colour;
  SetColors(m_textColour, m_backColour);
}

void CGraphEdit::SetFont(const LOGFONT& logFont) {
  m_font = logFont;
  SetEditFont(m_font);
}

void CGraphEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == VK_TAB) {
    if (HWND owner = GetGraphFocusManager().GetOwnerWindow()) {
      ::SendMessage(owner, WM_FOCUS_RING, vk, reinterpret_cast<LPARAM>(static_cast<CWindow*>(this)));
    }
    // Tab stops here even without an owner, so CEdit never handles it.
    return;
  }
  CEdit::OnKeyDown(vk, repeat, flags);
}

void CGraphEdit::OnSetFocus(CWindow* oldFocus) {
  if (GetGraphFocusManager().GetOwnerWindow()) GetGraphFocusManager().SetFocusControl(GetParent(), this);
  CEdit::OnSetFocus(oldFocus);
}
