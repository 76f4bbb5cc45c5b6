// The guide grid's owner-drawn buttons.

#include "libs/teletext/windows/epg_owner_button.h"

#include "platform/ui/gdi/dc.h"
#include "platform/ui/window/messages.h"

BOOL CEPGOwnerButton::CreateButton(CWindow* parent, std::string_view text, DWORD style, const RECT& rect, UINT id) {
  if (!Create(parent, style | WS_CHILD, rect, id, text)) return FALSE;
  // DrawItem covers the whole button: what it drew shows again until the
  // button is invalidated, and the parent does not paint under it.
  SetKeepsPixels(true);
  // The tip, when the button has one, is asked for when it shows.
  AddToolTipCallback(0, nullptr);
  return TRUE;
}

std::string CEPGOwnerButton::OnToolTipText(UINT, POINT) { return m_tip; }

void CEPGOwnerButton::OnPaint(CDC& dc) {
  DRAWITEMSTRUCT item;
  item.CtlType = ODT_BUTTON;
  item.CtlID = GetDlgCtrlID();
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = m_pressed ? ODS_SELECTED : 0;
  item.hwndItem = GetSafeHwnd();
  item.hDC = &dc;
  GetClientRect(&item.rcItem);
  DrawItem(item);
}

void CEPGOwnerButton::OnLButtonDown(UINT, POINT) {
  m_pressed = true;
  SetCapture();
  Invalidate(FALSE);
}

void CEPGOwnerButton::OnLButtonDblClk(UINT flags, POINT point) { OnLButtonDown(flags, point); }

void CEPGOwnerButton::OnLButtonUp(UINT, POINT point) {
  if (!m_pressed) return;
  m_pressed = false;
  if (GetCapture() == this) ReleaseCapture();
  Invalidate(FALSE);
  RECT client;
  GetClientRect(&client);
  const bool inside = point.x >= client.left && point.x < client.right && point.y >= client.top &&
                      point.y < client.bottom;
  if (!inside) return;
  OnClicked();
  if (CWindow* parent = GetParent()) {
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetSafeHwnd()));
  }
}
