#pragma once
// CSkinHeaderCtrl: the column header of the program's report lists, painted
// in a light blue-grey with a two-tone bottom and right edge per column and
// every column's text left-aligned in the header font. Releasing the mouse,
// and moving it while the left button is down (dragging a divider), tells
// the parent list to scroll to position 0 (WM_HSCROLL, SB_THUMBPOSITION),
// so that the list's own columns follow the header.
//
// UI thread only.

#include <memory>

#include "platform/ui/gdi/font.h"
#include "platform/ui/controls/header_ctrl.h"

class CSkinHeaderCtrl : public CHeaderCtrl {
 public:
  static constexpr COLORREF kFace = 0xEAE0D3;
  static constexpr COLORREF kOuterEdge = 0xBFA58F;
  static constexpr COLORREF kInnerEdge = 0xF6F3ED;

  // The colour is kept for the owner; the drawing does not use it.
  explicit CSkinHeaderCtrl(COLORREF colour = 0);
  ~CSkinHeaderCtrl() override;

  COLORREF GetColor() const { return m_colour; }
  const LOGFONT& GetHeaderLogFont() const { return m_logFont; }
  // The client size last reported by WM_SIZE.
  int GetClientWidth() const { return m_width; }
  int GetClientHeight() const { return m_height; }

  // Paints an owner-drawn item: face colour, text left-aligned after the
  // indent; a pressed item (exactly ODS_SELECTED) one pixel right with its
  // bottom two pixels up.
  void DrawItem(DRAWITEMSTRUCT* item) override;

 protected:
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;

 private:
  // Tells the parent list to scroll to position 0.
  void ScrollParent();

  COLORREF m_colour;
  LOGFONT m_logFont{};
  std::unique_ptr<CFont> m_font;
  int m_width = 0;
  int m_height = 0;
};
