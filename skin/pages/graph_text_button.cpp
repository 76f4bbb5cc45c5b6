/*
 * Runs an owner-drawn button that can act as push button, check box or radio button and paints its
 * text, picture and icon. OnCreate derives the type from the window style before switching to
 * owner drawing, and later input and painting depend on that type. For radio buttons the checked
 * state is kept in m_check, and checking one posts a message that makes the others in its group
 * clear theirs. DrawItem first updates the button state, then paints either a plain gradient face
 * or the picture for that state.
 */
#include "skin/pages/graph_text_button.h"

#include <algorithm>
#include <vector>

#include "imaging/display/color_key.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "skin/pages/skin_bitmap_painter.h"

namespace {

// The own face of a text button without pictures: three frame lines from
// outside in, then a vertical gradient.
constexpr COLORREF kFrameColours[3] = {RGB(200, 215, 225), RGB(156, 173, 190), RGB(237, 241, 246)};
constexpr COLORREF kFaceTop = RGB(208, 219, 228);
constexpr COLORREF kFaceBottom = RGB(134, 153, 174);
constexpr int kTextLeft = 5;
// Space in pixels after the picture and after the icon.
constexpr int kPictureGap = 2;

}  // namespace

CGraphTextButton::~CGraphTextButton() {
  // Here, so that this class's OnDestroy still runs.
  DestroyWindow();
}

BOOL CGraphTextButton::Create(CWindow* parent, std::string_view text, DWORD style, const RECT& rect, UINT id) {
  // Position, size and id go into the element before the window exists, and they stay set even if
  // creation fails.
  SetPosition(rect.left, rect.top);
  SetSize(rect.Width(), rect.Height());
  SetControlId(static_cast<int>(id));
  if (!CWindow::Create(parent, style | WS_CHILD, rect, id, text)) return FALSE;
  // The handle and the tool tip need an existing window, so both follow a successful Create.
  SetHwnd(GetSafeHwnd());
  RegisterToolTip();
  return TRUE;
}

int CGraphTextButton::OnCreate(const CREATESTRUCT& create) {
  // The low style bits tell the types apart: BS_AUTOCHECKBOX is 3, and BS_AUTORADIOBUTTON is 9,
  // whose low two bits are 1, so it fails this test and passes the next one.
  if ((create.style & 3) == 3) {
    m_type = kTextButtonCheckBox;
  } else if ((create.style & 9) == 9) {
    m_type = kTextButtonRadio;
  } else {
    m_type = kTextButtonPush;
  }
  // Owner drawing occupies the same style bits as the button type, so the type has to be read
  // before this line.
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
  return CGraphButton::OnCreate(create);
}

void CGraphTextButton::LoadImages(std::string_view folder, std::string_view name, BOOL tint) {
  CGraphButton::LoadImages(folder, name);
  if (!tint) return;
  for (int state : {kButtonHighlight, kButtonDown, kButtonNormal}) {
    // COLORREF has red in its low byte, so red and blue change places before the colour is handed
    // over. m_background is read now and must be set before loading.
    MakeBackgroundTransparent(GetPicture(state), SwapRedBlue(m_background));
  }
}

LRESULT CGraphTextButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case BM_SETCHECK:
      // Other types swallow the message, so it does not reach the base class.
      if (m_type != kTextButtonRadio) return 0;
      m_check = wParam != 0;
      if (m_check) UncheckGroup();
      Invalidate(TRUE);
      return 0;
    case WM_SKIN_REDRAW:
      // Posted by UncheckGroup of a sibling. It clears the check without notifying the group
      // again, so the messages cannot go round in circles.
      if (m_type == kTextButtonRadio && m_check) {
        m_check = FALSE;
        Invalidate(TRUE);
      }
      return 0;
    default: return CGraphButton::WindowProc(message, wParam, lParam);
  }
}

void CGraphTextButton::UncheckGroup() {
  CWindow* parent = GetParent();
  if (!parent) return;
  const std::vector<CWindow*> siblings = parent->GetChildren();
  const auto self = std::find(siblings.begin(), siblings.end(), static_cast<CWindow*>(this));
  if (self == siblings.end()) return;
  // The group: from the last WS_GROUP window at or before this one up to
  // the next WS_GROUP window after it.
  auto first = self;
  while (first != siblings.begin() && !((*first)->GetStyle() & WS_GROUP)) --first;
  // For children A (WS_GROUP), B, C and D (WS_GROUP), checking C gives the range A to C, and A and
  // B receive the message. Without any WS_GROUP the range covers all children. The result depends
  // on the order GetChildren returns.
  auto last = self + 1;
  while (last != siblings.end() && !((*last)->GetStyle() & WS_GROUP)) ++last;
  for (auto it = first; it != last; ++it) {
    if (*it != this) ::PostMessage((*it)->GetSafeHwnd(), WM_SKIN_REDRAW, 0, 0);
  }
}

void CGraphTextButton::OnLButtonUp(UINT flags, POINT point) {
  // The test reads m_state as it was when the mouse button came up, so it precedes the base class
  // handler. Releasing outside the client area leaves the check as it was.
  if (m_type == kTextButtonRadio && m_state == kButtonDown) {
    RECT client;
    GetClientRect(&client);
    if (point.x >= client.left && point.x < client.right && point.y >= client.top && point.y < client.bottom) {
      SetCheck(TRUE);
    }
  }
  CGraphButton::OnLButtonUp(flags, point);
}

void CGraphTextButton::DrawItem(const DRAWITEMSTRUCT* item) {
  // Without a device context there is nothing to draw on, so a repaint is requested instead.
  if (!item || !item->hDC) {
    Repaint();
    return;
  }
  // Comes before painting because DrawWithPicture reads m_state to choose the picture.
  UpdateStateFromItem(*item);
  CDC& dc = *item->hDC;
  RECT client;
  GetClientRect(&client);
  // The plain face needs text mode and no normal picture. Every other case takes the picture path,
  // which copes with a null picture.
  if (m_textMode && !GetPicture(kButtonNormal)) {
    DrawOwnFace(dc, client);
  } else {
    DrawWithPicture(dc, client, *item);
  }
}

void CGraphTextButton::DrawOwnFace(CDC& dc, const RECT& client) {
  RECT frame = client;
  for (COLORREF colour : kFrameColours) {
    if (frame.IsEmpty()) return;
    DrawLineAcross(dc, frame.left, frame.top, frame.Width(), colour);
    DrawLineAcross(dc, frame.left, frame.bottom - 1, frame.Width(), colour);
    DrawLineDown(dc, frame.left, frame.top, frame.Height(), colour);
    DrawLineDown(dc, frame.right - 1, frame.top, frame.Height(), colour);
    // Each line takes one pixel from every side, so a client area of 80 x 24 leaves 74 x 18 for
    // the gradient. A button too small for that returns early, without text.
    frame = RECT{frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1};
  }
  if (frame.IsEmpty()) return;
  DrawGradientBand(dc, frame.left, frame.top, frame.Width(), frame.Height(), kFaceTop, kFaceBottom);

  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
  CFont* oldFont = font ? dc.SelectObject(font.get()) : nullptr;
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  const COLORREF oldColour = dc.SetTextColor(m_text);
  RECT text{client.left + kTextLeft, client.top, client.right, client.bottom};
  dc.DrawText(GetWindowText(), &text, DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS);
  dc.SetTextColor(oldColour);
  dc.SetBkMode(oldMode);
  // The old font goes back before the local font object is deleted at the end of the scope.
  if (oldFont) dc.SelectObject(oldFont);
}

void CGraphTextButton::DrawWithPicture(CDC& dc, const RECT& client, const DRAWITEMSTRUCT& item) {
  // Pictures may be smaller than the button, so the whole area is filled first.
  dc.FillSolidRect(client, m_background);
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const bool hover = m_hovering || m_state == kButtonHighlight || m_state == kButtonCheckedHighlight;
  CImageBuffer* picture = nullptr;
  // The order sets priority: checked, then pressed, then hovering, then normal. A pressed radio
  // button shows the highlight picture, because the down picture marks the checked one.
  if (m_check) {
    picture = GetPicture(kButtonDown);
  } else if (selected) {
    picture = GetPicture(m_type == kTextButtonRadio ? kButtonHighlight : kButtonDown);
  } else if (hover) {
    picture = GetPicture(kButtonHighlight);
  } else {
    picture = GetPicture(kButtonNormal);
  }
  int textLeft = client.left;
  // Picture and icon are placed left to right, and a missing one takes no space. With both 16 wide
  // and left at 0, the icon starts at 18 and the text at 36. Each is centred vertically on its own
  // height.
  for (CImageBuffer* part : {picture, m_icon.get()}) {
    if (!part) continue;
    DrawImageToDC(part, dc, textLeft, client.top + (client.Height() - part->GetHeight()) / 2, nullptr);
    textLeft += part->GetWidth() + kPictureGap;
  }

  if (m_textMode) {
    std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
    CFont* oldFont = font ? dc.SelectObject(font.get()) : nullptr;
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc.SetTextColor(IsEnabled() ? m_text : m_disabledColour);
    const std::string text = GetWindowText();
    // The centred format centres only horizontally, so its text sits at the top edge; the other
    // one is left-aligned and centred vertically.
    const UINT format = m_centred ? (DT_CENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS)
                                  : (DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS);
    RECT area{textLeft, client.top, client.right, client.bottom};
    dc.DrawText(text, &area, format);
    if (IsFocused() && !text.empty()) {
      RECT measure = area;
      // DT_CALCRECT changes the rectangle instead of drawing, so a copy is measured. The focus
      // frame is then placed where the text was drawn: centred text 60 wide in an area from 36 to
      // 136 gives left = 56.
      dc.DrawText(text, &measure, format | DT_CALCRECT);
      const int top = m_centred ? area.top : area.top + (area.Height() - measure.Height()) / 2;
      const int left = m_centred ? area.left + (area.Width() - measure.Width()) / 2 : area.left;
      DrawFocus(dc, RECT{left, top, left + measure.Width(), top + measure.Height()});
    }
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
    if (oldFont) dc.SelectObject(oldFont);
  }
  // This frame surrounds the whole button and follows the item's focus flag, independent of the
  // text's own focus frame.
  if ((item.itemState & ODS_FOCUS) && picture) {
    DrawDottedRect(dc, client, m_text);
  }
}
