#pragma once
// CNotifyEdit: the number field of the effect pages. It tells its parent
// when its text should be read: WM_NOTIFY (wParam the control id) with an
// NMNOTIFYEDIT of code NM_RETURN whose key is 0 when the field lost the
// focus, else the virtual key just released. Keys 25 and 26 are swallowed
// both ways; the characters Ctrl+Y (25) and Ctrl+Z (26) become the redo and
// undo commands (WM_COMMAND 57644 and 57643) posted to the field's
// top-level window, where the host's edit menu answers them (in a page of
// a server module, the host program's window, through CorvalaWidgetWindow
// and CorvalaHostPostMessage).
//
// UI thread only.

#include "platform/ui/controls/custom_draw.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/window/notify.h"

namespace overlay {

constexpr UINT ID_EDIT_UNDO = 57643;
constexpr UINT ID_EDIT_REDO = 57644;

struct NMNOTIFYEDIT {
  NMHDR hdr;
  DWORD key = 0;  // 0: focus lost; else the released key
};

class CNotifyEdit : public CEdit {
 protected:
  void OnKillFocus(CWindow* newFocus) override;
  void OnKeyUp(UINT vk, UINT repeat, UINT flags) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;

 private:
  void Notify(DWORD key);
};

}  // namespace overlay
