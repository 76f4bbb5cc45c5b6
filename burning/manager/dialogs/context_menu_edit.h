#pragma once
// CContextMenuEdit: a skinned edit that shows a text the user may select
// but never change. Delete, Backspace and Insert, every key pressed while
// Delete is held, and every character are dropped before the box sees
// them; cut, paste and clear never reach it either. The box shows no
// context menu of its own, and a context menu request disables Cut and
// Paste in the owner's menu when one is given. White background.
//
// The page creates the window with WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL.
// UI thread only.

#include "platform/ui/gdi/pen_brush.h"
#include "skin/controls/graph_edit.h"

class CMenu;

class CContextMenuEdit : public CGraphEdit {
 public:
  static constexpr UINT kEditCut = 57635;
  static constexpr UINT kEditPaste = 57637;

  CContextMenuEdit();
  ~CContextMenuEdit() override;

  // The menu whose Cut and Paste a context menu request disables (not
  // owned; null: none).
  void SetOwnerMenu(CMenu* menu) { m_ownerMenu = menu; }
  const CBrush& GetBackgroundBrush() const { return m_background; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  QWidget* MakeWidget(QWidget* parent, int flags) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;

 private:
  CBrush m_background{RGB(255, 255, 255)};
  CMenu* m_ownerMenu = nullptr;
  bool m_deleteHeld = false;
};
