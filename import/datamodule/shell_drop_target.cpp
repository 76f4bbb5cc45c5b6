/*
 * Turns each step of a drag into one synchronous message to the window and returns its answer as
 * the effect or success flag. The arguments travel in an info on the sender's stack, so a handler
 * must not keep its address.
 */
#include "import/datamodule/shell_drop_target.h"

#include "idl/messages.h"
#include "platform/ui/window/window.h"

namespace {

// Sends one drop message with the info on this stack frame; 0 without a
// live window.
LRESULT SendShellDropMessage(CWindow* window, UINT message, COleDropInfo* info) {
  if (window == nullptr || window->GetSafeHwnd() == nullptr) return 0;
  return window->SendMessage(message, reinterpret_cast<WPARAM>(info), 0);
}

}  // namespace

DWORD CShellDropTarget::OnDragEnter(CWindow* window, COleDataObject* data, DWORD keyState, POINT point) {
  COleDropInfo info(data, keyState, 0, 0, point);
  return static_cast<DWORD>(SendShellDropMessage(window, WM_DROP_DRAGENTER, &info));
}

DWORD CShellDropTarget::OnDragOver(CWindow* window, COleDataObject* data, DWORD keyState, POINT point) {
  COleDropInfo info(data, keyState, 0, 0, point);
  return static_cast<DWORD>(SendShellDropMessage(window, WM_DROP_DRAGOVER, &info));
}

BOOL CShellDropTarget::OnDrop(CWindow* window, COleDataObject* data, DWORD dropEffect, POINT point) {
  COleDropInfo info(data, 0, dropEffect, 0, point);
  // A nonzero answer of any kind counts as taken; a missing window gives 0 and so refuses the
  // drop.
  return SendShellDropMessage(window, WM_DROP_DROP, &info) != 0 ? TRUE : FALSE;
}

DWORD CShellDropTarget::OnDropEx(CWindow* window, COleDataObject* data, DWORD dropDefault, DWORD dropList,
                                 POINT point) {
  COleDropInfo info(data, 0, dropDefault, dropList, point);
  // The cast keeps an answer of -1 as 0xFFFFFFFF, which stays distinct from 0, the answer for no
  // effect.
  return static_cast<DWORD>(SendShellDropMessage(window, WM_DROP_DROPEX, &info));
}

void CShellDropTarget::OnDragLeave(CWindow* window) { SendShellDropMessage(window, WM_DROP_DRAGLEAVE, nullptr); }
