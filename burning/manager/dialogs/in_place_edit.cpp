/*
 * Edits one cell of a list in a small box placed over it. Enter, Escape and a loss of focus all
 * end in OnKillFocus, which sends the list one LVN_ENDLABELEDIT notice and destroys the window.
 * The m_ended flag keeps that notice from being sent twice.
 */
#include "burning/manager/dialogs/in_place_edit.h"

#include <algorithm>

#include "platform/ui/controls/list_ctrl.h"
#include "platform/ui/gdi/dc.h"

namespace {

constexpr UINT kCharReturn = 0x0D;
constexpr UINT kCharEscape = 0x1B;

}  // namespace

CInPlaceEdit::CInPlaceEdit(int item, int subItem, std::string text, int limit)
    : m_item(item), m_subItem(subItem), m_limit(limit), m_initialText(std::move(text)) {}

CInPlaceEdit::~CInPlaceEdit() {
  m_ended = true;  // no notice from the destruction itself
  DestroyWindow();
}

BOOL CInPlaceEdit::CreateIn(CListCtrl* list, const RECT& rect, DWORD alignment) {
  m_list = list;
  if (!list || !Create(list, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | alignment, rect, IDC_IN_PLACE_EDIT)) {
    return FALSE;
  }
  SetLimitText(m_limit);
  SetWindowText(m_initialText);
  SetFocus();
  SetSel(0, -1);
  return TRUE;
}

void CInPlaceEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == 'A' && GetKeyState(VK_CONTROL) < 0) {
    SetSel(0, -1);
    return;
  }
  CEdit::OnKeyDown(vk, repeat, flags);
}

void CInPlaceEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
  if (ch == kCharEscape || ch == kCharReturn) {
    if (ch == kCharEscape) m_cancelled = 1;
    // The list takes the focus back, which ends the edit.
    if (m_list && m_list->GetSafeHwnd()) m_list->SetFocus();
    // Ends the edit directly when moving the focus did not, for example when the list has no
    // window.
    if (GetSafeHwnd() && !m_ended) OnKillFocus(m_list);
    return;
  }
  if (ch == 1) return;  // Ctrl+A's character: selecting was done on the key
  CEdit::OnChar(ch, repeat, flags);
  if (GetSafeHwnd()) FitToText();
}

void CInPlaceEdit::FitToText() {
  if (!m_list) return;
  auto dc = CDC::CreateCompatibleDC(nullptr);
  if (!dc) return;
  const int width = dc->GetTextExtent(GetWindowText()).cx + kWidthSlack;
  RECT rect{};
  GetWindowRect(&rect);
  m_list->ScreenToClient(&rect);
  RECT client{};
  m_list->GetClientRect(&client);
  // The box grows but never shrinks, and stops at the list's right edge: with left 20, a needed
  // width of 120 and a client right of 130, it ends at 130, not 140.
  const int right = std::min<int>(rect.left + width, client.right);
  if (right > rect.right) MoveWindow(RECT{rect.left, rect.top, right, rect.bottom});
}

void CInPlaceEdit::OnKillFocus(CWindow* newFocus) {
  CEdit::OnKillFocus(newFocus);
  if (m_ended) return;
  // Set before the notice and DestroyWindow, as either may take the focus again and re-enter this
  // method.
  m_ended = true;
  const std::string text = GetWindowText();
  NMLVDISPINFO notice;
  notice.hdr.hwndFrom = m_list ? m_list->GetSafeHwnd() : nullptr;
  notice.hdr.idFrom = IDC_IN_PLACE_EDIT;
  notice.hdr.code = LVN_ENDLABELEDIT;
  notice.item.mask = LVIF_TEXT;
  notice.item.iItem = m_item;
  notice.item.iSubItem = m_subItem;
  // A null text tells the list that the edit was cancelled. Otherwise the pointer is valid only
  // during the SendMessage, so the list must copy the text. The list must not delete this object
  // while handling the notice, because it is still used afterwards.
  notice.item.pszText = m_cancelled ? nullptr : text.c_str();
  if (m_list && m_list->GetSafeHwnd()) {
    m_list->SendMessage(WM_NOTIFY, m_list->GetDlgCtrlID(), reinterpret_cast<LPARAM>(&notice));
  }
  if (GetSafeHwnd()) DestroyWindow();
}
