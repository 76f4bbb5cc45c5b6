#pragma once
// CEdit: a one-line text box, a window over a Qt line edit.
//
// The line edit does the editing, the caret, selection and painting; the
// window layer sees the rest as for any window: WM_SIZE and WM_MOVE, focus
// (WM_SETFOCUS, WM_KILLFOCUS), timers, and Tab, which reaches the window as
// WM_KEYDOWN (OnKeyDown) instead of moving Qt's focus. Every change of the
// text (typed or set) is the window text (GetWindowText) and is reported to
// the parent as WM_COMMAND with MAKEWPARAM(id, EN_CHANGE) and the edit's
// handle. Colours and font: SetColors and SetEditFont.
//
// UI thread only.

#include <string>
#include <string_view>

#include "platform/ui/gdi_types.h"
#include "platform/ui/window.h"

constexpr UINT EN_CHANGE = 0x0300;
// Edit styles (the low bits of its style).
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;

class CEdit : public CWindow {
 public:
  CEdit();
  ~CEdit() override;

  // The text of the box (the window text; with a window, the line edit's).
  void SetText(std::string_view text);
  std::string GetText() const;
  // Text and background colours of the box.
  void SetColors(COLORREF text, COLORREF background);
  // The box's font (the font of WM_SETFONT).
  void SetEditFont(const LOGFONT& logFont);
  // At most `count` characters may be typed (0: no limit).
  void SetLimitText(int count);

 protected:
  QWidget* MakeWidget(QWidget* parent, int flags) override;
  int OnCreate(const CREATESTRUCT& create) override;

 private:
  // Applies the colours and font to the line edit.
  void ApplyLook();
  // The line edit changed its text.
  void TextChanged(std::string text);

  COLORREF m_textColour = RGB(0, 0, 0);
  COLORREF m_backColour = RGB(255, 255, 255);
  LOGFONT m_font{};
  bool m_hasFont = false;
  int m_limit = 0;
  bool m_settingText = false;
};
