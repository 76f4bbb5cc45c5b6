#include "libs/overlay/pages/notify_edit.h"

#include "platform/ui/window/messages.h"

namespace overlay {

namespace {

constexpr UINT kCtrlY = 25;
constexpr UINT kCtrlZ = 26;

bool Swallowed(UINT key) { return key == kCtrlY || key == kCtrlZ; }

}  // namespace

void CNotifyEdit::Notify(DWORD key) {
  CWindow* parent = GetParent();
  if (parent == nullptr) return;
  NMNOTIFYEDIT notice;
  notice.hdr.hwndFrom = GetSafeHwnd();
  notice.hdr.idFrom = GetDlgCtrlID();
  notice.hdr.code = NM_RETURN;
  notice.key = key;
  parent->SendMessage(WM_NOTIFY, notice.hdr.idFrom, reinterpret_cast<LPARAM>(&notice));
}

void CNotifyEdit::OnKillFocus(CWindow* newFocus) {
  CEdit::OnKillFocus(newFocus);
  Notify(0);
}

void CNotifyEdit::OnKeyUp(UINT vk, UINT repeat, UINT flags) {
  if (Swallowed(vk)) return;
  Notify(vk);
  CEdit::OnKeyUp(vk, repeat, flags);
}

void CNotifyEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (Swallowed(vk)) return;
  CEdit::OnKeyDown(vk, repeat, flags);
}

void CNotifyEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
  if (ch == kCtrlY || ch == kCtrlZ) {
    CWindow* top = this;
    while (CWindow* parent = top->GetParent()) top = parent;
    if (top != this) top->PostMessage(WM_COMMAND, ch == kCtrlY ? ID_EDIT_REDO : ID_EDIT_UNDO, 0);
    return;
  }
  CEdit::OnChar(ch, repeat, flags);
}

}  // namespace overlay
