#pragma once
// CEdit: a text box, a window over a Qt line edit, or with ES_MULTILINE
// over a Qt plain-text box.
//
// The line edit (or the plain-text box) does the editing, the caret, selection and painting; the
// window layer sees the rest as for any window: WM_SIZE and WM_MOVE, focus
// (WM_SETFOCUS, WM_KILLFOCUS), timers, and Tab, which reaches the window as
// WM_KEYDOWN (OnKeyDown) instead of moving Qt's focus. Every change of the
// text (typed or set) is the window text (GetWindowText) and is reported to
// the parent as WM_COMMAND with MAKEWPARAM(id, EN_CHANGE) and the edit's
// handle. Colours and font: SetColors and SetEditFont.
//
// Keys and characters reach the window first (WM_KEYDOWN, WM_CHAR, so that a
// subclass may filter them); what arrives at CEdit's own OnKeyDown and
// OnChar is the default processing, done by the line edit: a key press is
// edited only when every message it made reached the default, and then
// inside the last default call (a subclass reads the result after it).
// Text committed by an input method arrives as WM_CHAR too.
// Cutting,
// copying, pasting and clearing (keys, characters 0x18, 0x03, 0x16 and the
// context menu) travel as WM_CUT, WM_COPY, WM_PASTE and WM_CLEAR to the
// window, whose default does them. ES_NUMBER drops characters other than
// digits. The selection: GetSel/SetSel and EM_GETSEL/EM_SETSEL (start -1
// removes the selection; 0, -1 selects everything); EM_LIMITTEXT.
//
// A multi-line box (ES_MULTILINE) does all of this too. Its window text has
// "\r\n" line ends, and so have texts given to it ("\n" or a lone "\r" is
// taken as a line end too); positions of the selection and the limit count
// a line end as two characters, as in the window text. Enter (WM_CHAR 0x0D)
// types a line end; in a dialog without ES_WANTRETURN the key is left to
// the dialog, as a one-line box leaves it. WS_VSCROLL and WS_HSCROLL show
// the scroll bars; without WS_HSCROLL and ES_AUTOHSCROLL lines wrap at the
// box's width. The box always scrolls to keep the caret in view, so
// ES_AUTOVSCROLL changes nothing. ES_PASSWORD does not apply to it.
//
// A cue banner (SetCueBanner) is a hint drawn in a paler
// colour while the box is empty, also while it has the focus; it is not
// text of the box: typing starts from nothing and GetText stays empty.
//
// UI thread only.

#include <string>
#include <string_view>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/window/window.h"

constexpr UINT EN_CHANGE = 0x0300;
// Edit styles (the low bits of its style).
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_NOHIDESEL = 0x0100;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;
// Edit messages.
constexpr UINT EM_GETSEL = 0x00B0;   // LRESULT: MAKELONG(start, end)
constexpr UINT EM_SETSEL = 0x00B1;   // wParam start, lParam end
constexpr UINT EM_LIMITTEXT = 0x00C5;  // wParam: the limit
constexpr UINT EM_SCROLLCARET = 0x00B7;  // brings the caret into view; TRUE

class CEdit : public CWindow {
 public:
  CEdit();
  ~CEdit() override;

  // The text of the box (the window text; with a window, the line edit's).
  void SetText(std::string_view text);
  // As SetText: the box shows the text given to it as its window text.
  void SetWindowText(std::string_view text) override { SetText(text); }
  std::string GetText() const;
  // Text and background colours of the box.
  void SetColors(COLORREF text, COLORREF background);
  // The box's font (the font of WM_SETFONT).
  void SetEditFont(const LOGFONT& logFont);
  // The hint shown while the box is empty (empty: none).
  void SetCueBanner(std::string_view text);
  const std::string& GetCueBanner() const { return m_cueBanner; }
  // Whether the box was made with ES_MULTILINE.
  bool IsMultiLine() const { return m_multiLine; }
  // At most `count` characters may be typed (0: no limit).
  void SetLimitText(int count);
  // The selection in characters; start == end is the caret with nothing
  // selected.
  void GetSel(int* start, int* end) const;
  // start -1: no selection (the caret stays); end -1: to the end of the
  // text. The caret goes to end.
  void SetSel(int start, int end);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The window layer's line edit hands a key press over (Qt side).
  struct KeyPressState;
  KeyPressState* GetKeyPressState() { return m_keyPress; }
  void SetKeyPressState(KeyPressState* state) { m_keyPress = state; }
  // Whether an Enter press is left to the dialog the box is in (Qt side).
  bool LeavesReturnToDialog() const;
  // How many more characters (counted as in the window text) may be typed
  // in place of the selection; -1 without a limit (Qt side).
  int RoomForTyping() const;

 protected:
  QWidget* MakeWidget(QWidget* parent, int flags) override;
  int OnCreate(const CREATESTRUCT& create) override;
  // The default processing of keys and characters (the line edit's).
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;

 private:
  // Applies the colours and font to the line edit.
  void ApplyLook();
  // The line edit changed its text.
  void TextChanged(std::string text);

  COLORREF m_textColour = RGB(0, 0, 0);
  COLORREF m_backColour = RGB(255, 255, 255);
  LOGFONT m_font{};
  bool m_hasFont = false;
  std::string m_cueBanner;
  int m_limit = 0;
  bool m_settingText = false;
  bool m_multiLine = false;
  KeyPressState* m_keyPress = nullptr;
};
