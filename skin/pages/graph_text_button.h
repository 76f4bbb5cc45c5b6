#pragma once
// CGraphTextButton: a skinned check box, radio button or push button with
// its window text beside a small state picture.
//
// The type comes from the window style when the window is created: (style
// & 3) == 3 gives a check box, (style & 9) == 9 a radio button, anything
// else a push button; the style then becomes owner-drawn. Create it with
// BS_AUTOCHECKBOX or BS_AUTORADIOBUTTON (CGraphButton::CreateWnd's
// BS_OWNERDRAW style reads as a check box).
//
// Radio buttons: BM_SETCHECK (SetCheck) with a check posts WM_SKIN_REDRAW
// to every other control of the dialog group (the sibling windows from the
// last one with WS_GROUP at or before this one up to the next one with
// WS_GROUP), which unchecks the other radio buttons; a release over a
// pressed radio button checks it. Check boxes and push buttons keep the
// check flag that SetCheck stores and ignore BM_SETCHECK.
//
// Painting: in text mode without a normal picture the button draws its own
// framed gradient face with the text; otherwise the background colour, the
// state picture at the left (checked: down; pressed: highlight for radio
// buttons, down otherwise; hover: highlight; else normal), the extra icon,
// then the text in text mode.
//
// UI thread only.

#include <memory>
#include <string_view>

#include "skin/pages/graph_button.h"

// The system colours the text buttons start with.
constexpr COLORREF kButtonFaceColour = RGB(240, 240, 240);
constexpr COLORREF kButtonTextColour = RGB(0, 0, 0);

// Button types of CGraphTextButton.
enum GraphTextButtonType : int {
  kTextButtonPush = 0,
  kTextButtonCheckBox = 2,
  kTextButtonRadio = 4,
};

class CGraphTextButton : public CGraphButton {
 public:
  CGraphTextButton() = default;
  explicit CGraphTextButton(int controlId) : CGraphButton(controlId) {}
  ~CGraphTextButton() override;

  using CWindow::Create;
  // Creates the window as a child of parent with the text, the style (its
  // low bits name the button type) and the control id; the element takes
  // the rectangle.
  BOOL Create(CWindow* parent, std::string_view text, DWORD style, const RECT& rect, UINT id);

  void DrawItem(const DRAWITEMSTRUCT* item) override;
  using CGraphButton::LoadImages;
  // The base load; with tint the normal, highlight and down pictures get
  // their background (corner) colour replaced by the background colour.
  void LoadImages(std::string_view folder, std::string_view name, BOOL tint);

  // An extra picture drawn after the state picture (owned; null: none).
  void SetIcon(std::unique_ptr<CImageBuffer> icon) { m_icon = std::move(icon); }
  // Text mode (1 at start): the window text is drawn.
  void SetTextMode(BOOL flag) { m_textMode = flag; }
  void SetBackgroundColor(COLORREF colour) { m_background = colour; }
  void SetTextColour(COLORREF colour) { m_text = colour; }
  void SetCentredText(BOOL flag) { m_centred = flag; }
  int GetButtonType() const { return m_type; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnLButtonUp(UINT flags, POINT point) override;

 private:
  // Posts WM_SKIN_REDRAW to the other windows of this button's group.
  void UncheckGroup();
  void DrawOwnFace(CDC& dc, const RECT& client);
  void DrawWithPicture(CDC& dc, const RECT& client, const DRAWITEMSTRUCT& item);

  std::unique_ptr<CImageBuffer> m_icon;
  BOOL m_textMode = TRUE;
  int m_type = kTextButtonPush;
  COLORREF m_background = kButtonFaceColour;
  COLORREF m_text = kButtonTextColour;
  BOOL m_centred = FALSE;
};
