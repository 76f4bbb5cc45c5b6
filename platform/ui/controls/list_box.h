#pragma once
// CListBox: a list of text lines, a window over a Qt list widget. With
// LBS_EXTENDEDSEL several lines may be selected (click, Shift and Ctrl
// clicks); otherwise one. With LBS_NOTIFY a change of the selection made by
// the user reaches the parent as WM_COMMAND with MAKEWPARAM(id,
// LBN_SELCHANGE) and the list's handle. The lines and the selection are kept
// by the object, so they may be set before the window exists.
//
// UI thread only.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/window/window.h"

constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
constexpr UINT LBN_SELCHANGE = 1;
constexpr int LB_ERR = -1;

class CListBox : public CWindow {
 public:
  CListBox();
  ~CListBox() override;

  // Appends a line; its index.
  int AddString(std::string_view text);
  // Inserts before the line at `index` (-1 or the count: at the end); the
  // index, or LB_ERR outside the list.
  int InsertString(int index, std::string_view text);
  // Removes the line; the lines left, or LB_ERR outside the list.
  int DeleteString(int index);
  void ResetContent();
  int GetCount() const { return static_cast<int>(m_lines.size()); }
  // The line's text; empty outside the list.
  std::string GetText(int index) const;
  // Selects or deselects a line (index -1: every line); LB_ERR outside the
  // list. In a single-selection list selecting a line deselects the others.
  int SetSel(int index, bool select);
  bool GetSel(int index) const;
  int GetSelCount() const;
  // The selected lines, lowest first.
  std::vector<int> GetSelItems() const;

  // The list widget tells of a selection made by the user (Qt side).
  void SelectionChangedByUser(const std::vector<int>& selected);

 protected:
  QWidget* MakeWidget(QWidget* parent, int flags) override;
  int OnCreate(const CREATESTRUCT& create) override;

 private:
  struct Line {
    std::string text;
    bool selected = false;
  };
  // The widget shows the lines and the selection again.
  void Refill();
  void ShowSelection();

  std::vector<Line> m_lines;
  bool m_updating = false;
};
