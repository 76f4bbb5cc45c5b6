#pragma once
// CShellDropTarget: a drop target for plain windows. Each call of a drag
// becomes a message sent to the registered window, with the call's
// arguments in a COleDropInfo, and the window's answer goes back to the
// drag:
//
//   WM_DROP_DRAGENTER, WM_DROP_DRAGOVER  data, key state, point      the effect to show
//   WM_DROP_DROP                         data, drop effect, point     TRUE when taken
//   WM_DROP_DROPEX                       data, default effect (in the
//                                        drop effect), effect list,
//                                        point                        the effect, or -1 to
//                                                                     leave it to WM_DROP_DROP
//   WM_DROP_DRAGLEAVE                    none (wParam 0)              not used
//
// The messages are always sent, never posted: wParam points to an info on
// the sender's stack, valid during the call only, and lParam is 0. A window
// that handles none of them answers 0 throughout: nothing shown, the
// extended drop left as 0 (not -1), so nothing is dropped.
//
// The window registers the target for itself (Register) and revokes it
// when it goes away. UI thread only.

#include "platform/ui/transfer/ole_drop_target.h"
#include "platform/win/types.h"

class CWindow;
class COleDataObject;

// The arguments of one call of a drag.
class COleDropInfo {
 public:
  COleDropInfo() = default;
  COleDropInfo(COleDataObject* data, DWORD keyState, DWORD dropEffect, DWORD dropEffectList, POINT point)
      : m_pDataObject(data),
        m_dwKeyState(keyState),
        m_dropEffect(dropEffect),
        m_dropEffectList(dropEffectList),
        m_point(point) {}

  // The dragged data; valid only while the message is handled.
  COleDataObject* m_pDataObject = nullptr;
  // MK_ flags of the keys and buttons held.
  DWORD m_dwKeyState = 0;
  // The effect chosen for a drop, or the default effect of an extended drop.
  DWORD m_dropEffect = static_cast<DWORD>(-1);
  // The effects the source allows (extended drop only).
  DWORD m_dropEffectList = 0;
  // The cursor in client coordinates of the window.
  POINT m_point{};
};

class CShellDropTarget : public COleDropTarget {
 public:
  CShellDropTarget() = default;
  ~CShellDropTarget() override = default;

  DWORD OnDragEnter(CWindow* window, COleDataObject* data, DWORD keyState, POINT point) override;
  DWORD OnDragOver(CWindow* window, COleDataObject* data, DWORD keyState, POINT point) override;
  BOOL OnDrop(CWindow* window, COleDataObject* data, DWORD dropEffect, POINT point) override;
  DWORD OnDropEx(CWindow* window, COleDataObject* data, DWORD dropDefault, DWORD dropList, POINT point) override;
  void OnDragLeave(CWindow* window) override;
};
