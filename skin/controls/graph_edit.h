#pragma once
// CGraphEdit: the text box of the skinned pages, a CEdit with an element
// part (placed by the skin, anchored on resize, in the focus ring): white
// background and black text by default, a 12-pixel font. Tab is reported to
// the focus manager's owner as WM_FOCUS_RING; taking the focus makes the box
// the focused control of its page while the manager has an owner.
//
// UI thread only.

#include "platform/ui/controls/edit.h"
#include "skin/pages/graph_element.h"

class CGraphEdit : public CEdit, public CGraphElement {
 public:
  CGraphEdit();
  ~CGraphEdit() override;

  // style | WS_CHILD at rect with the id, in the box's font; the style
  // reaches the box whole (ES_MULTILINE with WS_VSCROLL: a multi-line box
  // with its scroll bar).
  BOOL CreateAt(CWindow* parent, DWORD style, const RECT& rect, UINT id);
  // Element operation: a visible child at the element's rectangle.
  BOOL CreateWnd(CWindow* parent) override;

  void SetBkColor(COLORREF colour);
  void SetTextColor(COLORREF colour);
  void SetFont(const LOGFONT& logFont);

  COLORREF GetBkColor() const { return m_backColour; }
  COLORREF GetTextColor() const { return m_textColour; }
  const LOGFONT& GetLogFont() const { return m_font; }

 protected:
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnSetFocus(CWindow* oldFocus) override;

 private:
  COLORREF m_textColour = RGB(0, 0, 0);
  COLORREF m_backColour = RGB(255, 255, 255);
  LOGFONT m_font{};
};
