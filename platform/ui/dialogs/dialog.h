#pragma once
// CDialogBase: the base of the program's dialogs, a top-level window over a
// QDialog. A dialog's controls are built in code from their control ids
// (OnInitDialog); commands reach OnCommand as WM_COMMAND with the control
// id: IDOK runs OnOK and IDCANCEL (and the close box, and Escape) OnCancel,
// which end the dialog with that code.
//
// DoModal makes the window, runs OnInitDialog, shows it and handles events
// until EndDialog; then the window is destroyed (WM_DESTROY reaches
// OnDestroy on every way out) and the code returned. CreateModeless makes
// and initialises the same dialog without waiting; EndDialog then destroys
// it at once (tests drive dialogs this way).
//
// The dialog's font is the one its controls draw with; the horizontal
// dialog base unit is its average character width.
//
// UI thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/window/window.h"

class CDialogBase : public CWindow {
 public:
  // The dialog's resource number, caption and client size in pixels.
  CDialogBase(UINT templateId, std::string_view caption, SIZE size);
  ~CDialogBase() override;

  // IDOK, IDCANCEL or the code given to EndDialog; -1 when the window could
  // not be made.
  INT_PTR DoModal(CWindow* parent = nullptr);
  BOOL CreateModeless(CWindow* parent = nullptr);
  void EndDialog(INT_PTR result);
  // Whether DoModal is running the dialog.
  bool IsModal() const { return m_modal; }
  // The code the dialog ended with (-1 while it runs).
  INT_PTR GetResult() const { return m_result; }
  UINT GetTemplateId() const { return m_templateId; }
  SIZE GetDialogSize() const { return m_size; }

  void SetDialogFont(const LOGFONT& font);
  const LOGFONT& GetDialogFont() const { return m_font; }
  // The dialog asked to go away from outside its buttons (the window
  // system's reject): ends like Cancel.
  void RejectFromOutside();
  // Average character width of the dialog's font (at least 1).
  int GetBaseUnitX() const;
  // Moves the made dialog, size kept, to the middle of its owner's window
  // (see CenterOverOwner); FALSE when there is no window or no screen.
  BOOL CenterWindow();

  // ---- controls by id ----
  void SetDlgItemText(UINT id, std::string_view text);
  std::string GetDlgItemText(UINT id) const;
  // Checks `id` and clears the other buttons first..last.
  void CheckRadioButton(UINT first, UINT last, UINT id);
  // The checked button of first..last, 0 when none.
  UINT GetCheckedRadioButton(UINT first, UINT last) const;
  // A child control's rectangle in the dialog's client coordinates.
  BOOL GetDlgItemRect(UINT id, RECT* rect) const;

 protected:
  // The client size the window is made with (before it is made).
  void SetDialogSize(SIZE size) { m_size = size; }
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnClose() override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  QWidget* MakeWidget(QWidget* parent, int flags) override;

  // Makes `control` a visible child (WS_CHILD | WS_VISIBLE | style) with
  // its id and text, kept by the dialog until DestroyControls or its end;
  // returns it. Dialogs that build their controls in code use it.
  template <class Control>
  Control* AddControl(std::unique_ptr<Control> control, DWORD style, RECT rect, UINT id, std::string_view text) {
    Control* made = control.get();
    AdoptControl(std::move(control), style, rect, id, text);
    return made;
  }
  void DestroyControls() { m_controls.clear(); }
  const std::vector<std::unique_ptr<CWindow>>& GetControls() const { return m_controls; }

 private:
  BOOL Make(CWindow* parent);
  void AdoptControl(std::unique_ptr<CWindow> control, DWORD style, RECT rect, UINT id, std::string_view text);

  UINT m_templateId;
  std::string m_caption;
  SIZE m_size;
  LOGFONT m_font;
  bool m_modal = false;
  bool m_ending = false;
  INT_PTR m_result = -1;
  std::vector<std::unique_ptr<CWindow>> m_controls;
};

// Push buttons, check boxes, radio buttons and group boxes (BS_PUSHBUTTON,
// BS_DEFPUSHBUTTON, BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON, BS_GROUPBOX) and
// plain statics, drawn by the layer in the dialog's font. A click on an
// enabled button sends WM_COMMAND (id, BN_CLICKED) to the parent; an auto
// check box first flips its check; an auto radio button first checks itself and clears the auto radio buttons around it up to the
// group's limits (WS_GROUP). An owner-drawn button (BS_OWNERDRAW) is drawn
// by its parent: each paint sends WM_DRAWITEM (wParam the id) with a
// DRAWITEMSTRUCT whose state holds ODS_SELECTED while the button is held
// down over it, ODS_DISABLED and ODS_FOCUS.
constexpr DWORD BS_GROUPBOX = 0x7;

class CButton : public CWindow {
 public:
  CButton();
  ~CButton() override;
  BOOL GetCheck() const { return m_checked; }
  void SetCheck(BOOL check);
  void SetFont(const LOGFONT& font);
  // Sends the click as the user's would (nothing when disabled).
  void Click();
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnPaint(CDC& dc) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnCaptureChanged(CWindow* newCapture) override;

 private:
  bool OwnerDrawn() const;
  void SetHeld(bool held);

  BOOL m_checked = FALSE;
  bool m_held = false;     // the button is down with the pointer over it
  bool m_tracking = false;  // the button went down on this control
  std::unique_ptr<LOGFONT> m_font;
};

class CStaticText : public CWindow {
 public:
  CStaticText();
  ~CStaticText() override;
  void SetFont(const LOGFONT& font);

 protected:
  void OnPaint(CDC& dc) override;

 private:
  std::unique_ptr<LOGFONT> m_font;
};

// Moves a made top-level window, size kept, so that it stands centred over
// its owner's window (the window it was made over; without one the
// program's active window, else the primary screen), kept inside the work
// area of that screen. Dialogs are placed so before they show, unless
// their own start-up placed them. FALSE when there is no window or screen.
BOOL CenterOverOwner(CWindow& window);

// The dialog font of the layer: 8-point "Tahoma"-like text, 11 pixels.
LOGFONT DefaultDialogFont();
// The system's message font (that of message boxes).
LOGFONT CreateMessageFont();
