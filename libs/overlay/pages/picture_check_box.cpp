/*
 * Paints a check box labelled with a small picture and keeps track of the mouse press behind its
 * pushed-in look. Painting reads the style, the check state and the held flag, lays down the
 * matching face, and then stamps the picture's ink pixel by pixel at an origin computed from the
 * same state. The mouse handlers change only the held flag and pass each message on to CButton;
 * nothing here sets the check state itself.
 */
#include "libs/overlay/pages/picture_check_box.h"

#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/pen_brush.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/window/messages.h"

namespace overlay {

namespace {

// The pictures, one row a string, '#' ink.
constexpr const char* kPositionRows[kCheckPictureSize] = {
    ".......##.......",  //
    "......####......",  //
    ".....######.....",  //
    ".......##.......",  //
    ".......##.......",  //
    "..#....##....#..",  //
    ".##....##....##.",  //
    "################",  //
    "################",  //
    ".##....##....##.",  //
    "..#....##....#..",  //
    ".......##.......",  //
    ".......##.......",  //
    ".....######.....",  //
    "......####......",  //
    ".......##.......",  //
};
constexpr const char* kShadowRows[kCheckPictureSize] = {
    "................",  //
    ".....######.....",  //
    "....##....##....",  //
    "...##......##...",  //
    "...#........#...",  //
    "...#........#...",  //
    "...#........#...",  //
    "..############..",  //
    "..############..",  //
    "..#####..#####..",  //
    "..####....####..",  //
    "..#####..#####..",  //
    "..######.#####..",  //
    "..############..",  //
    "..############..",  //
    "................",  //
};

}  // namespace

// Coordinates outside the square have no ink, so the tables are never indexed out of range. An id
// other than kShadowPicture gets the position picture, without any error for an unknown one.
bool CheckPictureInk(UINT id, int x, int y) {
  if (x < 0 || y < 0 || x >= kCheckPictureSize || y >= kCheckPictureSize) return false;
  const char* const* rows = id == kShadowPicture ? kShadowRows : kPositionRows;
  return rows[y][x] == '#';
}

BOOL CPictureCheckBox::CreateBox(CWindow* parent, bool pushLike, const RECT& rect, UINT id) {
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | kButtonPicture |
                      (pushLike ? kButtonPushLike : 0);
  return Create(parent, style, rect, id, "");
}

// In a push-like client area of 40 x 24 the origin is (12, 4), and (13, 5) while pushed in.
// Without the push-like style x is fixed at 18, five pixels right of the square that OnPaint ends
// at 13.
POINT CPictureCheckBox::PictureOrigin() const {
  RECT client{};
  GetClientRect(&client);
  const int top = (client.bottom - kCheckPictureSize) / 2;
  if (!PushLike()) return POINT{18, top};  // beside the square
  const int shift = PushedIn() ? 1 : 0;
  return POINT{(client.right - kCheckPictureSize) / 2 + shift, top + shift};
}

void CPictureCheckBox::OnPaint(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF ink = IsWindowEnabled() ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
  // Covers the whole client area, because the repaints asked for with Invalidate(FALSE) do not
  // erase the old picture first.
  dc.FillSolidRect(client, face);
  if (PushLike()) {
    // Raised while out, sunken while pushed in (checked or held).
    const bool in = PushedIn();
    const COLORREF topLeft = in ? dark : light;
    const COLORREF bottomRight = in ? light : dark;
    const int w = client.right;
    const int h = client.bottom;
    dc.FillSolidRect(0, 0, w, 1, topLeft);
    dc.FillSolidRect(0, 0, 1, h, topLeft);
    // Drawn after the top and left edges, so the top-right and bottom-left corner pixels take this
    // colour.
    dc.FillSolidRect(0, h - 1, w, 1, bottomRight);
    dc.FillSolidRect(w - 1, 0, 1, h, bottomRight);
    if (in) {
      // A pushed-in face is lighter, as a checked push-like button's is.
      dc.FillSolidRect(1, 1, w - 2, h - 2, light);
    }
  } else {
    const int cy = client.bottom / 2;
    const RECT box{1, cy - 6, 13, cy + 6};
    dc.FillSolidRect(box, GetSysColor(COLOR_WINDOW));
    dc.FrameRect(box, CBrush(dark));
    // The 6 x 6 mark leaves three pixels free on each side of the 12 x 12 square.
    if (GetCheck()) dc.FillSolidRect(4, cy - 3, 6, 6, ink);
  }
  const POINT origin = PictureOrigin();
  for (int y = 0; y < kCheckPictureSize; ++y) {
    for (int x = 0; x < kCheckPictureSize; ++x) {
      if (CheckPictureInk(pictureId_, x, y)) dc.FillSolidRect(origin.x + x, origin.y + y, 1, 1, ink);
    }
  }
}

void CPictureCheckBox::SetHeld(bool held) {
  // An unchanged state causes no repaint; the release and capture handlers may both clear the flag
  // for one click.
  if (held_ == held) return;
  held_ = held;
  Invalidate(FALSE);
}

void CPictureCheckBox::OnLButtonDown(UINT flags, POINT point) {
  if (IsWindowEnabled()) SetHeld(true);
  CButton::OnLButtonDown(flags, point);
}

void CPictureCheckBox::OnLButtonUp(UINT flags, POINT point) {
  SetHeld(false);
  CButton::OnLButtonUp(flags, point);
}

// Losing the capture to another window, or to none, ends the press without a button-up here; the
// flag would otherwise stay set and the button look pushed in.
void CPictureCheckBox::OnCaptureChanged(CWindow* newCapture) {
  if (newCapture != this) SetHeld(false);
  CButton::OnCaptureChanged(newCapture);
}

}  // namespace overlay
