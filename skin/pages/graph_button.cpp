/*
 * Implements an owner-drawn picture button with a caption, tool tip, hover fade and auto-repeat,
 * and a variant that mirrors its state to a partner. Mouse and timer handlers change the state
 * through SetState and call Repaint; OnPaint then builds a draw item from the window's condition,
 * and DrawItem reconciles the state with it before drawing picture and caption. The press itself
 * is tracked apart from the state, by the DefaultButton methods, which capture the mouse and send
 * the click. One timer slot serves both fade and auto-repeat, so the fade is stopped before a
 * repeat starts. The tool tip control and text loader are shared by all buttons.
 */
#include "skin/pages/graph_button.h"

#include <algorithm>
#include <utility>

#include "imaging/codecs/image_files.h"
#include "imaging/display/color_key.h"
#include "imaging/display/font_text.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "imaging/settings/path_helpers.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_layout.h"
#include "skin/package/wui_package.h"

namespace {

// The tool id of a button's whole client area.
constexpr UINT kButtonToolId = 0;

// Plain pointer that is not deleted here; whoever sets it must clear or replace it before the
// control goes away.
CToolTipCtrl* g_toolTip = nullptr;
// While this is empty, caption ids are not loaded and tool tip texts come from LoadSkinText
// instead.
SkinTextLoader g_instance;

// Runs before the button has a window, so the tool tip and caption ids are merely stored;
// CreateWnd uses them later. An id of 0 or below means none.
std::unique_ptr<CGraphElement> MakeButton(const GraphControlRow& row, CGraphGroup* group, bool linked) {
  std::unique_ptr<CGraphButton> button = linked ? std::make_unique<CGraphLinkedButton>(row.controlId)
                                                : std::make_unique<CGraphButton>(row.controlId);
  button->SetGroup(group);
  if (row.toolTipId > 0) button->SetToolTip(row.toolTipId);
  if (row.captionId > 0) button->SetCaptionId(row.captionId);
  // The offsets hold for a caption the page sets in code too (the row's
  // caption id 0): a choice's text right of the box its pictures draw.
  button->SetTextOffset(row.captionX, row.captionY);
  return button;
}

std::unique_ptr<CGraphElement> MakePlainButton(const GraphControlRow& row, CGraphGroup* group) {
  return MakeButton(row, group, false);
}

std::unique_ptr<CGraphElement> MakeLinkedButton(const GraphControlRow& row, CGraphGroup* group) {
  return MakeButton(row, group, true);
}

}  // namespace

void SetGraphToolTipControl(CToolTipCtrl* toolTip, SkinTextLoader instance) {
  g_toolTip = toolTip;
  g_instance = std::move(instance);
}

CToolTipCtrl* GetGraphToolTipControl() { return g_toolTip; }

// Swaps the tool tip control for the life of the scope and leaves the text loader alone. Nested
// scopes must end in reverse order, since each one puts back the pointer it found.
CGraphToolTipScope::CGraphToolTipScope(CToolTipCtrl* toolTip) : m_previous(g_toolTip) { g_toolTip = toolTip; }

CGraphToolTipScope::~CGraphToolTipScope() { g_toolTip = m_previous; }

void InstallGraphButtonMakers() {
  SetGraphControlMaker(0, &MakePlainButton);
  SetGraphControlMaker(kGraphKindLinkedButton, &MakeLinkedButton);
}

// ---- CGraphButton --------------------------------------------------------------------------------

CGraphButton::CGraphButton() : CGraphButton(0) {}

CGraphButton::CGraphButton(int controlId) {
  SetControlId(controlId);
  SetKind(0);
  InitLogFont(&m_font, -11, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_NATURAL_QUALITY, 0, kDefaultFaceName);
}

CGraphButton::~CGraphButton() {
  // Here, so that this class's OnDestroy still runs.
  DestroyWindow();
}

// ---- element operations ----

BOOL CGraphButton::CreateWnd(CWindow* parent) {
  // A second call is harmless: the existing window is kept and nothing is registered or loaded
  // again.
  if (GetSafeHwnd()) return TRUE;
  if (!Create(parent, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, GetRect(), static_cast<UINT>(GetControlId()),
              GetName())) {
    return FALSE;
  }
  SetHwnd(GetSafeHwnd());
  RegisterToolTip();
  // A caption loaded by id replaces one set earlier in code. With caption id 0, or without a
  // loader, the earlier text stays.
  if (m_captionId > 0 && g_instance) {
    m_caption = CutText(LoadTextFrom(g_instance, static_cast<UINT>(m_captionId)), kButtonTextBytes);
  }
  // Settings made on the element before the window existed.
  if (!IsEnabled()) EnableWindow(FALSE);
  if (!IsVisible()) ShowWindow(SW_HIDE);
  return TRUE;
}

BOOL CGraphButton::CreateAt(CWindow* parent, int x, int y) {
  // The position has to be set first, because CreateWnd takes the window rectangle from the
  // element.
  SetPosition(x, y);
  return CreateWnd(parent);
}

void CGraphButton::SetEnabled(BOOL enabled, BOOL redraw) {
  CGraphElement::SetEnabled(enabled, redraw);
  if (GetSafeHwnd()) EnableWindow(enabled);
  // Relies on the checked states being numbered from kButtonChecked upwards. Disabling a checked
  // button gives kButtonCheckedDisabled, and enabling it again gives kButtonChecked; a highlight
  // or pressed look is not brought back.
  const bool checkedHalf = m_state >= kButtonChecked;
  if (enabled) {
    SetState(checkedHalf ? kButtonChecked : kButtonNormal);
  } else {
    SetState(checkedHalf ? kButtonCheckedDisabled : kButtonDisabled);
  }
  if (redraw) DrawItem(nullptr);
}

void CGraphButton::SetVisible(BOOL visible) {
  CGraphElement::SetVisible(visible);
  if (GetSafeHwnd()) ShowWindow(visible ? SW_SHOW : SW_HIDE);
}

// ---- settings ----

void CGraphButton::RegisterToolTip() {
  // Called from both SetToolTip and CreateWnd, because the id may be set before or after the
  // window exists; whichever comes second gets past this check. A tool tip control must be set by
  // then.
  if (!g_toolTip || m_toolTipId <= 0 || !GetSafeHwnd()) return;
  // With a text source the text is loaded here; otherwise the tool is
  // known by its id, whose text the program's string table gives.
  const std::string text = g_instance ? LoadTextFrom(g_instance, static_cast<UINT>(m_toolTipId))
                                      : LoadSkinText(static_cast<UINT>(m_toolTipId));
  m_toolTip = CutText(text, kButtonTextBytes);
  g_toolTip->AddTool(this, m_toolTip, nullptr, kButtonToolId);
}

void CGraphButton::SetToolTip(int stringId) {
  m_toolTipId = stringId;
  RegisterToolTip();
}

void CGraphButton::SetCaption(std::string_view text, BOOL redraw) {
  m_caption = CutText(text, kButtonTextBytes);
  if (redraw) Repaint();
}

void CGraphButton::SetCaptionId(int stringId) { m_captionId = stringId; }

void CGraphButton::SetTextOffset(int x, int y) {
  m_textX = x;
  m_textY = y;
}

void CGraphButton::SetCaptionFont(LOGFONT logFont, BOOL redraw) {
  m_font = logFont;
  if (redraw) Repaint();
}

void CGraphButton::SetTextColor(COLORREF colour, BOOL redraw) {
  m_textColour = colour;
  if (redraw) Repaint();
}

// The flag is stored first because LeaveHover picks the new state from it. LeaveHover does not
// look at the disabled condition; on a disabled button the paint it causes puts the disabled state
// back through UpdateStateFromItem.
void CGraphButton::SetCheck(BOOL check) {
  m_check = check;
  LeaveHover();
  SendMessage(BM_SETCHECK, check ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Dropping the blend lets the picture of the new state show again, as GetShownPicture prefers a
// blend. Nothing is repainted here; that is left to the caller.
void CGraphButton::SetState(int state) {
  m_state = state;
  m_fadePicture.reset();
}

// For the name "ok" the files are ok_normal.UI, ok_down.UI, ok_highlight.UI and ok_disable.UI.
// Pictures of the checked states are not touched, and the button keeps its size when there is no
// normal picture.
void CGraphButton::LoadImages(std::string_view folder, std::string_view name) {
  struct Slot {
    const char* suffix;
    int state;
  };
  static constexpr Slot kSlots[] = {
      {"_normal.UI", kButtonNormal},
      {"_down.UI", kButtonDown},
      {"_highlight.UI", kButtonHighlight},
      {"_disable.UI", kButtonDisabled},
  };
  for (const Slot& slot : kSlots) {
    // Emptied first, so the old picture is released before the new one is loaded.
    SetPicture(slot.state, nullptr);
    const std::string file = std::string(name) + slot.suffix;
    const std::string path = folder.empty() ? ResolveSkinFilePath(file) : CombinePath(folder, file);
    SetPicture(slot.state, LoadBmpFile(path.c_str(), -1, nullptr));
  }
  SetName(name);
  if (CImageBuffer* normal = GetPicture(kButtonNormal)) SetSize(normal->GetWidth(), normal->GetHeight());
}

// Paints into the stored state pictures themselves, so a second call draws on top of the first.
// The overlay must lie wholly inside the normal picture, otherwise nothing is drawn: on one 20
// pixels high, a 16-pixel overlay fits with y from 0 to 4.
void CGraphButton::DrawOverlay(CBaseImage& picture, int x, int y) {
  CImageBuffer* normal = GetPicture(kButtonNormal);
  if (!normal || x < 0 || y < 0 || x + picture.GetWidth() > normal->GetWidth() ||
      y + picture.GetHeight() > normal->GetHeight()) {
    return;
  }
  // The overlay's top left pixel gives the transparent colour, so that corner has to be
  // background.
  const int key = static_cast<int>(GetPixelColor(picture, 0, 0));
  for (int state = 0; state < kStates; ++state) {
    if (CImageBuffer* target = GetPicture(state)) BlitWithColorKey(*target, x, y, picture, key, 0);
  }
}

// Returns a new picture, or null unless both have the same size and the same depth of 24 or 32
// bits.
std::unique_ptr<CImageBuffer> CGraphButton::ComposeFadeImage(CBaseImage& base, CBaseImage& over, int percent) {
  const int bits = base.GetBitsPerPixel();
  if ((bits != 24 && bits != 32) || over.GetBitsPerPixel() != bits || over.GetWidth() != base.GetWidth() ||
      over.GetHeight() != base.GetHeight()) {
    return nullptr;
  }
  percent = std::clamp(percent, 0, 100);
  // The result starts as a copy of the base, so the loop can read the base value from the byte it
  // is about to overwrite.
  std::unique_ptr<CImageBuffer> mix = CImageBufferCopy(base);
  CImageLock mixLock(*mix);
  CImageLock overLock(over);
  if (!mixLock || !overLock) return nullptr;
  const int step = bits / 8;
  for (int y = 0; y < base.GetHeight(); ++y) {
    BYTE* out = mixLock.Bits() + y * mix->GetPitch();
    const BYTE* top = overLock.Bits() + y * over.GetPitch();
    for (int x = 0; x < base.GetWidth(); ++x) {
      // Mixes three bytes per pixel; in 32-bit pictures the fourth keeps the base's value. With
      // 100 in the base, 200 on top and 25 percent, the result is (75 * 100 + 25 * 200) / 100 =
      // 125.
      for (int c = 0; c < 3; ++c) {
        out[c] = static_cast<BYTE>(((100 - percent) * out[c] + percent * top[c]) / 100);
      }
      out += step;
      top += step;
    }
  }
  return mix;
}

// ---- drawing ----

CImageBuffer* CGraphButton::GetStatePicture(int state) const {
  // A state without its own picture borrows one: checked states take the down picture, checked and
  // disabled takes the disabled one, and whatever is still missing falls back to the normal
  // picture. The result is null when that is absent too.
  if (CImageBuffer* own = GetPicture(state)) return own;
  switch (state) {
    case kButtonChecked:
    case kButtonCheckedHighlight:
    case kButtonCheckedDown:
      if (CImageBuffer* down = GetPicture(kButtonDown)) return down;
      break;
    case kButtonCheckedDisabled:
      if (CImageBuffer* disabled = GetPicture(kButtonDisabled)) return disabled;
      break;
    default: break;
  }
  return GetPicture(kButtonNormal);
}

CBaseImage* CGraphButton::GetShownPicture() const {
  if (m_fadePicture) return m_fadePicture.get();
  return GetStatePicture(m_state);
}

// Brings the state in line with the window at each paint. Being selected outranks being disabled,
// and a highlight state passes through when neither applies. An unchecked button's down state is
// not undone here; OnLButtonUp and LeaveHover do that.
void CGraphButton::UpdateStateFromItem(const DRAWITEMSTRUCT& item) {
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  int state = m_state;
  if (m_check) {
    if (selected) {
      state = kButtonCheckedDown;
    } else if (disabled) {
      state = kButtonCheckedDisabled;
    } else if (state == kButtonCheckedDown || state == kButtonCheckedDisabled) {
      // Enabled again through the window (the module buttons after a task
      // that allowed other modules only): the checked face comes back.
      state = kButtonChecked;
    }
  } else if (selected) {
    state = kButtonDown;
  } else if (disabled) {
    state = kButtonDisabled;
  } else if (state == kButtonDisabled) {
    state = kButtonNormal;
  }
  // Skipped when nothing changed, because SetState throws the fade picture away and the blend
  // would be lost in the very paint meant to show it.
  if (state != m_state) SetState(state);
}

// Without an item this is a request to redraw: Repaint leads to OnPaint, which comes back here
// with a filled item. The state is settled before the picture is chosen, and the caption goes on
// top.
void CGraphButton::DrawItem(const DRAWITEMSTRUCT* item) {
  if (!item || !item->hDC) {
    Repaint();
    return;
  }
  UpdateStateFromItem(*item);
  CDC& dc = *item->hDC;
  if (CBaseImage* picture = GetShownPicture()) PresentPicture(dc, *picture);
  DrawCaption(dc);
}

void CGraphButton::PresentPicture(CDC& dc, CBaseImage& picture) { DrawImageToDC(&picture, dc, 0, 0, nullptr); }

void CGraphButton::DrawCaption(CDC& dc) {
  RECT client;
  GetClientRect(&client);
  // Reset first, so a button without a caption reports an empty rectangle and not the one from an
  // earlier paint.
  m_captionRect = RECT{};
  if (m_caption.empty()) {
    if (IsFocused()) {
      DrawFocus(dc, RECT{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1});
    }
    return;
  }
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
  CFont* oldFont = font ? dc.SelectObject(font.get()) : nullptr;
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  const COLORREF oldColour = dc.SetTextColor(IsEnabled() ? m_textColour : m_disabledColour);

  // DT_CALCRECT measures without drawing. A positive offset narrows the rectangle first, so
  // wrapped text is measured in the width left beside the offset.
  RECT measure = client;
  if (m_textX > 0) measure.left += m_textX;
  if (m_textY > 0) measure.top += m_textY;
  dc.DrawText(m_caption, &measure, DT_CALCRECT | DT_NOPREFIX | (m_wordWrap ? DT_WORDBREAK : 0));
  const int textWidth = measure.right - measure.left;
  const int textHeight = measure.bottom - measure.top;

  RECT place = client;
  // A negative offset means centred, while 0 puts the text at the edge. In a 100 by 24 client
  // area, a text of 40 by 14 starts at (100 - 40) / 2 + 1 = 31 and (24 - 14) / 2 - 1 = 4.
  place.left = m_textX >= 0 ? m_textX : (client.Width() - textWidth) / 2 + 1;
  place.top = m_textY >= 0 ? m_textY : (client.Height() - textHeight) / 2 - 1;
  // The caption moves one pixel right and down while pressed, and the focus mark and stored
  // rectangle follow it.
  if (m_state == kButtonDown || m_state == kButtonCheckedDown) {
    ++place.left;
    ++place.top;
    ++place.right;
    ++place.bottom;
  }
  dc.DrawText(m_caption, &place, DT_NOPREFIX | (m_wordWrap ? DT_WORDBREAK : DT_VCENTER));
  m_captionRect = RECT{place.left, place.top, place.left + textWidth, place.top + textHeight};
  if (IsFocused()) {
    DrawFocus(dc, RECT{place.left + 1, place.top + 1, place.left + textWidth + 1, place.top + textHeight + 1});
  }

  // The device context gets its old settings back, and the old font must be selected before the
  // new one is destroyed on return.
  dc.SetTextColor(oldColour);
  dc.SetBkMode(oldMode);
  if (oldFont) dc.SelectObject(oldFont);
}

// UpdateWindow paints at once, so the state has been reconciled and drawn on return. Doing nothing
// without a window lets the setters be used before CreateWnd.
void CGraphButton::Repaint() {
  if (!GetSafeHwnd()) return;
  Invalidate(FALSE);
  UpdateWindow();
}

void CGraphButton::OnPaint(CDC& dc) {
  DRAWITEMSTRUCT item;
  item.CtlType = ODT_BUTTON;
  item.CtlID = GetDlgCtrlID();
  item.itemAction = ODA_DRAWENTIRE;
  // The pressed flag comes from the mouse tracking and not from the state, so dragging off the
  // button removes it while the press goes on.
  if (m_selected) item.itemState |= ODS_SELECTED;
  if (!IsWindowEnabled()) item.itemState |= ODS_DISABLED;
  if (m_check) item.itemState |= ODS_CHECKED;
  if (::GetFocus() == this) item.itemState |= ODS_FOCUS;
  item.hwndItem = GetSafeHwnd();
  item.hDC = &dc;
  GetClientRect(&item.rcItem);
  DrawItem(&item);
}

// ---- timers ----

UINT_PTR CGraphButton::StartTimer(UINT_PTR id, UINT period) { return SetTimer(id, period); }

void CGraphButton::StopTimer(UINT_PTR id) { KillTimer(id); }

// Leaves a running auto-repeat alone, which is why LeaveHover and the mouse handlers can call it
// freely.
void CGraphButton::StopFadeTimer() {
  if (m_timer != kHoverFadeTimer) return;
  StopTimer(kHoverFadeTimer);
  m_timer = 0;
}

void CGraphButton::OnDestroy() {
  if (m_timer) StopTimer(m_timer);
  m_timer = 0;
  CWindow::OnDestroy();
}

void CGraphButton::OnTimer(UINT_PTR id) {
  // The tick is taken as the timer the button last started.
  switch (m_timer) {
    case kAutoRepeatTimer:
      // The first tick comes after kAutoRepeatDelay; the timer is then started anew with
      // kAutoRepeatPeriod. Repeating ends at the first tick that finds the button no longer in the
      // down state.
      StopTimer(kAutoRepeatTimer);
      m_timer = 0;
      if (m_state == kButtonDown) {
        m_timer = StartTimer(kAutoRepeatTimer, kAutoRepeatPeriod) ? kAutoRepeatTimer : 0;
        PostToParent(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), 0), 0);
      }
      break;
    case kHoverFadeTimer: {
      // Steps 0, 1 and 2 draw their blends and keep the timer; the tick at step 3 stops it but
      // still draws the last blend. The next mouse move then finds no timer and EnterHighlight
      // replaces the blend with the highlight picture.
      if (m_fadeStep > 2) {
        StopTimer(kHoverFadeTimer);
        m_timer = 0;
        m_fadeStep = 3;
      }
      CImageBuffer* base = GetPicture(kButtonNormal);
      CImageBuffer* over = GetPicture(kButtonHighlight);
      // A checked button fades between its own two pictures just when both exist; otherwise the
      // normal pair is used.
      if (m_state > kButtonDisabled && GetPicture(kButtonChecked) && GetPicture(kButtonCheckedHighlight)) {
        base = GetPicture(kButtonChecked);
        over = GetPicture(kButtonCheckedHighlight);
      }
      if (base && over) {
        m_fadePicture = ComposeFadeImage(*base, *over, kHoverFadePercent[std::clamp(m_fadeStep, 0, 3)]);
        Repaint();
      }
      ++m_fadeStep;
      break;
    }
    default: StopTimer(id); break;
  }
}

// ---- mouse ----

void CGraphButton::PostToParent(UINT message, WPARAM wParam, LPARAM lParam) {
  // Posted, so the parent acts after the current handler has returned.
  if (CWindow* parent = GetParent()) ::PostMessage(parent->GetSafeHwnd(), message, wParam, lParam);
}

HWND CGraphButton::FocusOwner() { return GetGraphFocusManager().GetOwnerWindow(); }

void CGraphButton::EnterHighlight() {
  // Hovering must not hide a pressed or disabled look.
  if (m_state == kButtonDown || m_state == kButtonCheckedDown || m_state == kButtonDisabled ||
      m_state == kButtonCheckedDisabled) {
    return;
  }
  const int state = m_check ? kButtonCheckedHighlight : kButtonHighlight;
  // Mouse moves arrive in numbers; this avoids a repaint for each one once the highlight shows. A
  // leftover blend still has to be replaced.
  if (state == m_state && !m_fadePicture) return;
  SetState(state);
  Repaint();
}

// Also takes the button out of the down state, so an auto-repeat ends at its next tick even though
// its timer is not stopped here.
void CGraphButton::LeaveHover() {
  SetState(m_check ? kButtonChecked : kButtonNormal);
  m_hovering = FALSE;
  StopFadeTimer();
  Repaint();
}

void CGraphButton::DefaultButtonDown() {
  SetFocus();
  // With the capture, moves and the release reach the button even when the pointer is outside it.
  SetCapture();
  m_pushed = true;
  m_selected = true;
  Repaint();
}

void CGraphButton::DefaultButtonMove(POINT point) {
  if (!m_pushed) return;
  RECT client;
  GetClientRect(&client);
  const bool inside = client.Contains(point);
  // Repaints just when the pointer crosses the edge during a press.
  if (inside == m_selected) return;
  m_selected = inside;
  Repaint();
}

void CGraphButton::DefaultButtonUp(POINT point) {
  if (!m_pushed) {
    Repaint();
    return;
  }
  RECT client;
  GetClientRect(&client);
  const bool clicked = client.Contains(point);
  // Cleared before the capture is released, so that OnCaptureChanged does not take the release for
  // a lost press. Whether it was a click is already decided above.
  m_pushed = false;
  m_selected = false;
  if (GetCapture() == this) ReleaseCapture();
  Repaint();
  if (clicked) {
    // The parent may delete the button while handling the click: nothing
    // of the button is touched after this.
    if (CWindow* parent = GetParent()) {
      ::SendMessage(parent->GetSafeHwnd(), WM_COMMAND,
                    MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), static_cast<WORD>(BN_CLICKED)),
                    reinterpret_cast<LPARAM>(GetSafeHwnd()));
    }
  }
}

// Losing the capture to another window cancels the press: the later button-up finds m_pushed false
// and sends no click.
void CGraphButton::OnCaptureChanged(CWindow* newCapture) {
  if (m_pushed && newCapture != this) {
    m_pushed = false;
    m_selected = false;
    Repaint();
  }
}

void CGraphButton::OnMouseMove(UINT, POINT point) {
  DefaultButtonMove(point);
  // Bit 0 of m_hoverFade selects the fade. Without it the highlight appears at once; with it the
  // first move starts the timer from step 0, and later moves wait until no timer runs.
  if (!(m_hoverFade & 1)) {
    m_hovering = TRUE;
    EnterHighlight();
  } else if (!m_hovering) {
    m_hovering = TRUE;
    m_fadeStep = 0;
    // One timer at a time: an auto-repeat that runs keeps its timer.
    if (m_timer == 0) m_timer = StartTimer(kHoverFadeTimer, kHoverFadePeriod) ? kHoverFadeTimer : 0;
  } else if (m_timer == 0) {
    EnterHighlight();
  }
  // Asked for on each move, because OnMouseLeave is what ends the hover.
  TrackMouseLeave();
}

void CGraphButton::OnMouseLeave() { LeaveHover(); }

void CGraphButton::OnLButtonDown(UINT, POINT) {
  // Must come before the auto-repeat is started: m_timer remembers one timer, and overwriting it
  // would leave the fade timer running.
  StopFadeTimer();
  if (m_autoRepeat) m_timer = StartTimer(kAutoRepeatTimer, kAutoRepeatDelay) ? kAutoRepeatTimer : 0;
  SetState(kButtonDown);
  if (FocusOwner()) GetGraphFocusManager().SetFocusControl(GetParent(), this);
  DefaultButtonDown();
}

void CGraphButton::OnLButtonUp(UINT, POINT point) {
  StopFadeTimer();
  SetState(kButtonNormal);
  // Posted before DefaultButtonUp, since the click sent there may delete the button. It carries
  // the window that had the focus before this one.
  PostToParent(WM_BUTTON_RELEASED, reinterpret_cast<WPARAM>(GetSafeHwnd()), reinterpret_cast<LPARAM>(m_previousFocus));
  DefaultButtonUp(point);
}

void CGraphButton::OnLButtonDblClk(UINT, POINT) {
  // The second press of a double click arrives here instead of in OnLButtonDown, so an auto-repeat
  // button reports it as one more step.
  if (m_autoRepeat) PostToParent(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), 0), 0);
}

// ---- keyboard and focus ----

void CGraphButton::OnKeyDown(UINT vk, UINT, UINT) {
  switch (vk) {
    case VK_TAB:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_OEM_PLUS:
    case VK_OEM_MINUS:
      // The message carries a CWindow pointer, as in PassKeyToFocusRing. The cast matters because
      // the button is also a CGraphElement, so its own address need not be that of its CWindow
      // part.
      if (HWND owner = FocusOwner()) {
        ::SendMessage(owner, WM_FOCUS_RING, vk, reinterpret_cast<LPARAM>(static_cast<CWindow*>(this)));
      }
      break;
    case VK_RETURN:
      // Return acts as a click just while the focus ring has an owner; the notification code is 0
      // here, not BN_CLICKED by name.
      if (FocusOwner()) PostToParent(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), 0), 0);
      break;
    default: break;  // swallowed
  }
}

void CGraphButton::OnKeyUp(UINT, UINT, UINT) {}

void CGraphButton::OnSetFocus(CWindow* oldFocus) {
  // Stored as a handle, not a pointer, for OnLButtonUp to pass on to the parent.
  m_previousFocus = oldFocus ? oldFocus->GetSafeHwnd() : nullptr;
  if (FocusOwner()) GetGraphFocusManager().SetFocusControl(GetParent(), this);
  Invalidate(FALSE);
}

void CGraphButton::OnKillFocus(CWindow*) {
  // Clears the element's flag but not the manager's index, so Tab goes on from this control.
  SetFocused(FALSE);
  Invalidate(FALSE);
}

LRESULT CGraphButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case BM_GETCHECK: return m_check ? BST_CHECKED : BST_UNCHECKED;
    // The value sent is ignored, so a check set by message has no effect; SetCheck stores the flag
    // itself before sending this.
    case BM_SETCHECK: Invalidate(FALSE); return 0;  // the flag is the button's own
    default: return CWindow::WindowProc(message, wParam, lParam);
  }
}

// ---- CGraphLinkedButton ----------------------------------------------------------------------------

void CGraphLinkedButton::MirrorState(int from, int to) {
  // A negative "from" matches whatever state the partner is in. The partner's state is set
  // directly and no mouse handler of its runs, so two buttons linked to each other do not bounce
  // changes back and forth.
  if (!m_linked) return;
  if (from >= 0 && m_linked->GetState() != from) return;
  m_linked->SetState(to);
  m_linked->Invalidate(TRUE);
}

void CGraphLinkedButton::OnLButtonDown(UINT flags, POINT point) {
  if (m_mirrorPress) MirrorState(-1, kButtonDown);
  CGraphButton::OnLButtonDown(flags, point);
}

void CGraphLinkedButton::OnLButtonUp(UINT flags, POINT point) {
  // Done before the base handler, whose click may delete this button and with it the link. A
  // partner that has left the down state meanwhile is not changed.
  if (m_mirrorPress) MirrorState(kButtonDown, kButtonNormal);
  CGraphButton::OnLButtonUp(flags, point);
}

void CGraphLinkedButton::OnMouseMove(UINT flags, POINT point) {
  CGraphButton::OnMouseMove(flags, point);
  // Hovering is mirrored regardless of m_mirrorPress, but just onto a partner in the normal state,
  // so a pressed, checked or disabled one keeps its look.
  MirrorState(kButtonNormal, kButtonHighlight);
}

void CGraphLinkedButton::OnMouseLeave() {
  MirrorState(kButtonHighlight, kButtonNormal);
  CGraphButton::OnMouseLeave();
}
