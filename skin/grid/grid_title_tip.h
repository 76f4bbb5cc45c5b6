#pragma once
// CGridTitleTip: a small tool window that shows a cell's whole text over
// the cell when the text does not fit. It holds the mouse while shown:
// moving out of the hover rectangle hides it and passes the move on to the
// window under the pointer; button presses hide it and go to the window
// under the pointer (a second left press within the double-click time
// arrives as a double click); key presses hide it and go to the grid.

#include <string>

#include "platform/ui/window/window.h"

class CGridTitleTip : public CWindow {
 public:
  CGridTitleTip();
  ~CGridTitleTip() override;

  // Makes the (hidden) tip window for the grid.
  BOOL Create(CWindow* parent);
  // titleRect and hoverRect in the parent's client coordinates; colours of
  // 0xFF000000 keep the defaults (the info background, the window text).
  void Show(const RECT& titleRect, const std::string& text, int xOffset = 0, const RECT* hoverRect = nullptr,
            const LOGFONT* font = nullptr, COLORREF textColour = 0xFF000000, COLORREF bkColour = 0xFF000000);
  void Hide();
  BOOL DestroyTip();
  bool IsShown() const;
  const std::string& GetShownText() const { return m_text; }

 protected:
  QWidget* MakeWidget(QWidget* parent, int flags) override;
  void OnPaint(CDC& dc) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnMouseMove(UINT flags, POINT point) override;

 private:
  // The window under the screen point beneath the tip (the grid when there
  // is none of ours).
  CWindow* WindowUnder(POINT screen) const;
  // Hides the tip and posts a mouse message to the window under the point
  // (tip client coordinates), in that window's client coordinates.
  void PassOn(UINT message, UINT flags, POINT point);

  CWindow* m_parent = nullptr;
  RECT m_textRect{};
  RECT m_hoverRect{};
  long long m_lastClickMs = -1;
  int m_doubleClickMs = 400;
  bool m_created = false;
  std::string m_text;
  LOGFONT m_font{};
  COLORREF m_textColour = 0xFF000000;
  COLORREF m_bkColour = 0xFF000000;
};
