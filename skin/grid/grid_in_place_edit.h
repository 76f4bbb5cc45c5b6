#pragma once
// CGridInPlaceEdit: the editor the grid opens over a cell (child 8 of the
// grid). Arrows and PgUp/PgDn leave it when editing began from a typed key
// (or with Ctrl held); Tab and Enter end it; Esc restores the starting text
// and ends it. When it loses the focus it tells the grid (WM_NOTIFY -106
// with the row, column, text and the key that ended it) and closes itself.

#include <string>

#include "platform/ui/controls/edit.h"
#include "skin/grid/grid_cell.h"

class QObject;

class CGridInPlaceEdit : public CEdit {
 public:
  CGridInPlaceEdit(CWindow* parent, const RECT& rect, DWORD style, UINT id, int row, int col,
                   std::string initialText, UINT firstChar, int limit, const LOGFONT& font);
  ~CGridInPlaceEdit() override;

  int GetRow() const { return m_row; }
  int GetColumn() const { return m_col; }
  UINT GetLastChar() const { return m_lastChar; }
  bool ExitsOnArrows() const { return m_exitOnArrows; }
  // Caret and selection of the line edit (characters).
  int GetCursorPosition() const;
  std::string GetSelectedText() const;
  // Handles a key press of the line edit; TRUE when it was used here.
  bool HandleKey(UINT vk, bool ctrl);

 protected:
  void OnKillFocus(CWindow* newFocus) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;

 private:
  void EndEdit();

  int m_row;
  int m_col;
  std::string m_initialText;
  UINT m_lastChar = 0;
  bool m_exitOnArrows;
  bool m_ending = false;
  QObject* m_filter = nullptr;
};
