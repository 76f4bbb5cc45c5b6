#pragma once
// CLinkStatic: a one-line text that behaves like a hyperlink: underlined in
// its text colour, not underlined and in its hover colour while the mouse
// is over it, a hand cursor, and one posted notification per click to a
// chosen window (wParam the control id, lParam the control's screen
// position packed as (left << 16) | (bottom & 0xFFFF), so that the receiver
// can open a menu under it). A text wider than 300 pixels is cut and ends
// with "...\"". With right alignment (the default) the control keeps the
// right edge of its creation rectangle, 20 pixels in.
//
// UI thread only.

#include <string>
#include <string_view>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/window/window.h"

// The widest text shown.
constexpr int kLinkTextMaxWidth = 300;

class CLinkStatic : public CWindow {
 public:
  CLinkStatic(COLORREF background, COLORREF text, COLORREF hoverText);
  ~CLinkStatic() override;

  BOOL Create(std::string_view text, DWORD style, const RECT& rect, CWindow* parent, UINT id);
  void SetNotify(HWND window, UINT message);
  // Measures (and cuts) the text and places the control from its creation
  // rectangle.
  void MeasureAndPlace();

  const std::string& GetText() const { return m_text; }
  bool IsHovered() const { return m_hovered != 0; }
  // The width of the kept text (without the suffix after a cut).
  int GetMeasuredWidth() const { return m_measured; }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnMouseLeave() override;
  void OnLButtonUp(UINT flags, POINT point) override;

 private:
  int m_underline = 1;
  LOGFONT m_font{};
  COLORREF m_textColour;
  int m_hovered = 0;
  UINT m_id = 0;
  RECT m_createRect{};
  HWND m_notifyWindow = nullptr;
  UINT m_notifyMessage = 0;
  COLORREF m_background;
  COLORREF m_hoverColour;
  UINT m_format = DT_SINGLELINE | DT_RIGHT;
  std::string m_text;
  int m_measured = 0;
};
