/*
 * Reports an edit field's focus loss and key releases to its parent, and turns its redo and undo
 * characters into commands for the top-level window. OnKillFocus and OnKeyUp both go through
 * Notify, which does nothing without a parent. OnKeyDown and OnKeyUp drop codes 25 and 26 early,
 * while OnChar keeps those characters from the base edit and climbs the parent chain to find where
 * the command goes.
 */
#include "libs/overlay/pages/notify_edit.h"

#include <QWidget>

#include "platform/ui/window/host_windows.h"
#include "platform/ui/window/messages.h"
#include "platform/win/host_post.h"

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
  // Sent, not posted: the notice lives on this stack frame, so the parent must finish reading it
  // before Notify returns.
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
    const WPARAM command = ch == kCtrlY ? ID_EDIT_REDO : ID_EDIT_UNDO;
    CWindow* top = this;
    while (CWindow* parent = top->GetParent()) top = parent;
    QWidget* topWidget = top->GetWidget() ? top->GetWidget()->window() : nullptr;
    if (topWidget && topWidget != top->GetWidget()) {
      // A page of a server module inside the host program's window: the
      // top-level window is the program's, reached through the program
      // (nothing is sent when it lends no windows).
      if (HWND host = HostWidgetWindow(topWidget)) HostPostMessage(host, WM_COMMAND, command, 0);
      return;
    }
    // A field without a parent is its own top, and then nothing is posted.
    if (top != this) top->PostMessage(WM_COMMAND, command, 0);
    return;
  }
  CEdit::OnChar(ch, repeat, flags);
}

}  // namespace overlay
