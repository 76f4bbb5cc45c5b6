#pragma once
// CSearchInputEdit: the search panel's text box: light blue background,
// dark blue text in a 12-pixel font, at most 259 characters. Enter starts
// the search (command 703 to the panel); Tab moves the focus ring (the
// skinned edit's own handling).
//
// UI thread only.

#include "skin/controls/graph_edit.h"

class CSearchInputEdit : public CGraphEdit {
 public:
  // Background 0xFBF1E9 and text 0x99683B (COLORREF).
  static constexpr COLORREF kBackground = 0xFBF1E9;
  static constexpr COLORREF kText = 0x99683B;
  static constexpr int kMaxChars = 259;

  CSearchInputEdit();
  // The panel that Enter goes to (null: Enter is typed as usual).
  void SetPanel(CWindow* panel) { m_panel = panel; }
  CWindow* GetPanel() const { return m_panel; }
  // Colours and font again (after the text was reset).
  void ApplyLook();

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;

 private:
  CWindow* m_panel = nullptr;
};
