#pragma once
// CInPlaceEdit: the one-line editor over a cell of a track list (control id
// 5007). It starts with the cell's text selected and its length limited;
// Ctrl+A selects everything; Return ends the edit, Escape cancels it (both
// hand the focus back to the list); it widens with its text (plus 5
// pixels) up to the list's right edge. When it loses the focus it tells
// the list (the end-of-edit notice a list reflects from its parent):
// WM_NOTIFY with LVN_ENDLABELEDIT, the list as sender, the item and
// sub-item, and the text (null when cancelled); then its window goes.
// The list owns the object and deletes it after the notice.
//
// UI thread only.

#include <string>

#include "platform/ui/controls/edit.h"

class CListCtrl;

constexpr UINT IDC_IN_PLACE_EDIT = 5007;

class CInPlaceEdit : public CEdit {
 public:
  static constexpr int kWidthSlack = 5;

  CInPlaceEdit(int item, int subItem, std::string text, int limit);
  ~CInPlaceEdit() override;

  // A visible, bordered, auto-scrolling child of the list at `rect`, with
  // the focus and its text selected.
  BOOL CreateIn(CListCtrl* list, const RECT& rect, DWORD alignment);

  int GetItem() const { return m_item; }
  int GetSubItem() const { return m_subItem; }
  bool IsCancelled() const { return m_cancelled != 0; }
  bool HasEnded() const { return m_ended; }

 protected:
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnKillFocus(CWindow* newFocus) override;

 private:
  // Widens the box to its text, within the list's client area.
  void FitToText();

  int m_item;
  int m_subItem;
  int m_limit;
  std::string m_initialText;
  int m_cancelled = 0;
  bool m_ended = false;
  CListCtrl* m_list = nullptr;
};
