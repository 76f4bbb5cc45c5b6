/*
 * Runs dialogs on Qt widgets and draws their buttons and static texts. DoModal and CreateModeless
 * both go through Make, which creates the window, calls OnInitDialog and centres a dialog that was
 * not moved; DoModal then keeps a QDialog loop going until the dialog ends. A button's click
 * travels to its parent as WM_COMMAND, where IDOK and IDCANCEL lead to OnOK and OnCancel and from
 * there to EndDialog. m_result and m_ending carry the outcome from EndDialog to the code that
 * waits, and m_modal decides whether EndDialog finishes the Qt loop or destroys the window itself.
 */
#include "platform/ui/dialogs/dialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>
#include <QDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cstring>

#include "platform/ui/controls/menu.h"  // WM_DRAWITEM
#include "platform/ui/controls/owner_draw.h"
#include "platform/ui/dialogs/ui_thread_call.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/pen_brush.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/window/window_qt.h"

LOGFONT DefaultDialogFont() {
  LOGFONT font{};
  // A negative height asks for the height of the characters, not of the whole cell.
  font.lfHeight = -11;
  font.lfCharSet = DEFAULT_CHARSET;
  // Copies at most LF_FACESIZE - 1 characters into a zeroed record, so the name stays terminated.
  std::strncpy(font.lfFaceName, "Tahoma", LF_FACESIZE - 1);
  return font;
}

namespace {

class DialogWidget : public WindowWidget<QDialog> {
 public:
  using WindowWidget<QDialog>::WindowWidget;
  // A dialog has a fixed frame: its controls stand where its code placed
  // them, so the size it is shown at is its only size. The window manager
  // then offers no resize handle and no maximise; a dialog stretched by it
  // would show a band its controls never cover. (A dialog made as a child
  // is sized by its parent, and one with a sizing border keeps it.)
  void setVisible(bool visible) override {
    const CWindow* owner = GetOwner();
    // Done at show time, before the base class shows the widget, so a size that OnInitDialog gave
    // the dialog is the one that is fixed.
    if (visible && isWindow() && owner && !(owner->GetStyle() & (WS_CHILD | WS_THICKFRAME))) setFixedSize(size());
    WindowWidget<QDialog>::setVisible(visible);
  }
  void reject() override {
    // Qt calls reject for its own ways of closing a dialog; passing it to the owner lets OnCancel
    // run instead of the widget just closing. The cast holds because only CDialogBase::MakeWidget
    // creates this widget.
    if (auto* owner = static_cast<CDialogBase*>(GetOwner())) {
      owner->RejectFromOutside();
    } else {
      QDialog::reject();
    }
  }
};

}  // namespace

LOGFONT CreateMessageFont() {
  LOGFONT font = DefaultDialogFont();
  // Without an application object there is no message box font to ask for, and the default dialog
  // font is returned.
  if (!qApp) return font;
  const QFont message = QApplication::font("QMessageBox");
  // pixelSize is -1 for a font given in points; QFontInfo then supplies the size in pixels that
  // the font resolves to.
  const int pixels = message.pixelSize() > 0 ? message.pixelSize() : QFontInfo(message).pixelSize();
  if (pixels > 0) font.lfHeight = -pixels;
  font.lfWeight = message.bold() ? 700 : 400;
  const std::string face = message.family().toStdString();
  // strncpy does not terminate a name that fills its limit; the cleared last byte does.
  std::memset(font.lfFaceName, 0, sizeof(font.lfFaceName));
  std::strncpy(font.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  return font;
}

// ---- CDialogBase ------------------------------------------------------------------------------

CDialogBase::CDialogBase(UINT templateId, std::string_view caption, SIZE size)
    : m_templateId(templateId), m_caption(caption), m_size(size), m_font(DefaultDialogFont()) {}

CDialogBase::~CDialogBase() {
  // The controls go while the dialog's window still exists, because each destroys its own window,
  // a child of this one.
  m_controls.clear();
  DestroyWindow();
}

// Takes ownership: the control lives until the dialog object is destroyed. It is created as a
// visible child at once, so the dialog must already have its window, as it has in OnInitDialog.
void CDialogBase::AdoptControl(std::unique_ptr<CWindow> control, DWORD style, RECT rect, UINT id,
                               std::string_view text) {
  control->Create(this, WS_CHILD | WS_VISIBLE | style, rect, id, text);
  m_controls.push_back(std::move(control));
}

QWidget* CDialogBase::MakeWidget(QWidget* parent, int flags) {
  auto* dialog = new DialogWidget(this, parent, Qt::WindowFlags::fromInt(flags) | Qt::Dialog);
  // Not modal by itself; exec makes the dialog modal for as long as it runs, and a modeless dialog
  // must not block other windows.
  dialog->setModal(false);
  return dialog;
}

BOOL CDialogBase::Make(CWindow* parent) {
  // Both are reset for each run, so the same object can be shown again after it has ended.
  m_result = -1;
  m_ending = false;
  if (!Create(parent, WS_CAPTION, RECT{0, 0, m_size.cx, m_size.cy}, m_templateId, m_caption)) return FALSE;
  SetBackgroundColor(GetSysColor(COLOR_BTNFACE));
  RECT made{};
  GetWindowRect(&made);
  // A FALSE from OnInitDialog does not fail the dialog by itself. Only a window that is gone does,
  // as when a modeless dialog calls EndDialog during its start-up.
  if (!OnInitDialog() && !GetSafeHwnd()) return FALSE;
  if (!GetSafeHwnd()) return FALSE;
  // A dialog that its start-up did not place stands over its owner.
  RECT placed{};
  GetWindowRect(&placed);
  // Only the top-left corner is compared, so a dialog that merely changed its size in OnInitDialog
  // is still centred, with the new size.
  if (placed.left == made.left && placed.top == made.top) CenterWindow();
  return TRUE;
}

INT_PTR CDialogBase::DoModal(CWindow* parent) {
  // The window that had the keys gets them back when the dialog is gone.
  const CFocusKeeper focus;
  // Set before Make so that an EndDialog called from OnInitDialog takes the modal branch and
  // leaves destroying the window to this function.
  m_modal = true;
  if (!Make(parent)) {
    m_modal = false;
    DestroyWindow();
    // If the window went away during start-up after EndDialog was called, its result still counts;
    // a dialog that could not be made gives -1.
    return m_ending ? m_result : -1;
  }
  auto* dialog = static_cast<QDialog*>(GetWidget());
  // EndDialog during OnInitDialog ends the dialog before it shows.
  if (!m_ending) {
    dialogs_private::CancelMouseCaptureForModal();
    // A modal dialog that hides itself (stepping aside for a progress
    // window) runs on until it ends, as the design's dialogs expect; a
    // QDialog's exec returns when the dialog is hidden, without finished.
    bool finished = false;
    const QMetaObject::Connection ended = QObject::connect(dialog, &QDialog::finished, [&finished] { finished = true; });
    for (;;) {
      // When the dialog hides itself, exec returns with finished still false; the inner loop then
      // handles events, sleeping between them, until the dialog is visible again, and the outer
      // loop goes back into exec. Either loop stops once the dialog has ended or its window is
      // gone.
      dialog->exec();
      if (finished || m_ending || !GetSafeHwnd()) break;
      while (!m_ending && GetSafeHwnd() && !dialog->isVisible()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      }
      if (m_ending || !GetSafeHwnd()) break;
    }
    // The lambda writes to a local of this block, so the connection is cut before that local goes
    // out of scope.
    QObject::disconnect(ended);
  }
  m_modal = false;
  DestroyWindow();
  return m_result;
}

// Returns as soon as the dialog is shown. FALSE also covers a dialog that ended itself in
// OnInitDialog.
BOOL CDialogBase::CreateModeless(CWindow* parent) {
  if (!Make(parent)) return FALSE;
  ShowWindow(SW_SHOW);
  return TRUE;
}

void CDialogBase::EndDialog(INT_PTR result) {
  m_result = result;
  // Set before the window is touched, so that whatever runs while it closes already sees the
  // dialog as ending and does not cancel it a second time.
  m_ending = true;
  if (m_modal) {
    // done takes an int, but DoModal returns m_result, so a result wider than an int arrives
    // whole.
    if (auto* dialog = static_cast<QDialog*>(GetWidget())) dialog->done(static_cast<int>(result));
  } else {
    DestroyWindow();
  }
}

// Unlike OnClose and the Escape key, which leave the decision to OnCancel, this always ends the
// dialog: if OnCancel did not end it, EndDialog is called with IDCANCEL.
void CDialogBase::RejectFromOutside() {
  if (!m_ending) OnCancel();
  if (!m_ending) EndDialog(IDCANCEL);
}

// Reaches the buttons and static texts that exist now; a control adopted later keeps the default
// font until this is called again. GetBaseUnitX measures with the new font from here on.
void CDialogBase::SetDialogFont(const LOGFONT& font) {
  m_font = font;
  for (CWindow* child : GetChildren()) {
    if (auto* button = dynamic_cast<CButton*>(child)) button->SetFont(font);
    if (auto* text = dynamic_cast<CStaticText*>(child)) text->SetFont(font);
  }
}

int CDialogBase::GetBaseUnitX() const {
  std::unique_ptr<CDC> dc = CDC::CreateScreenDC();
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
  if (!dc || !font) return 6;
  dc->SelectObject(font.get());
  const SIZE extent = dc->GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The average width of the 52 letters, rounded to the nearest pixel: dividing by 26 gives twice
  // the average, and adding 1 before halving rounds it. An extent of 338 gives 13, then 14, then 7
  // for an average of 6.5.
  return std::max(1, static_cast<int>((extent.cx / 26 + 1) / 2));
}

void CDialogBase::SetDlgItemText(UINT id, std::string_view text) {
  if (CWindow* item = GetDlgItem(id)) {
    item->SetWindowText(text);
    item->Invalidate();
  }
}

std::string CDialogBase::GetDlgItemText(UINT id) const {
  CWindow* item = GetDlgItem(id);
  return item ? item->GetWindowText() : std::string();
}

// Sets the marks only and sends no BN_CLICKED. Ids in the range that belong to no button are
// skipped.
void CDialogBase::CheckRadioButton(UINT first, UINT last, UINT id) {
  for (UINT i = first; i <= last; ++i) {
    if (auto* button = dynamic_cast<CButton*>(GetDlgItem(i))) button->SetCheck(i == id ? TRUE : FALSE);
  }
}

// The first checked button in id order; 0 when none is checked.
UINT CDialogBase::GetCheckedRadioButton(UINT first, UINT last) const {
  for (UINT i = first; i <= last; ++i) {
    if (auto* button = dynamic_cast<CButton*>(GetDlgItem(i)); button && button->GetCheck()) return i;
  }
  return 0;
}

BOOL CDialogBase::GetDlgItemRect(UINT id, RECT* rect) const {
  CWindow* item = GetDlgItem(id);
  if (!item || !rect) return FALSE;
  item->GetWindowRect(rect);
  // From screen coordinates to the dialog's client coordinates, the ones its controls are placed
  // in.
  ScreenToClient(rect);
  return TRUE;
}

BOOL CDialogBase::OnInitDialog() { return TRUE; }

BOOL CDialogBase::CenterWindow() { return CenterOverOwner(*this); }

BOOL CenterOverOwner(CWindow& window) {
  QWidget* widget = window.GetWidget();
  // Screens and widgets need a QApplication; under a plain QCoreApplication, or with none, nothing
  // is moved.
  if (widget == nullptr || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return FALSE;
  QWidget* owner = widget->parentWidget() ? widget->parentWidget()->window() : QApplication::activeWindow();
  // The window itself or a hidden owner is no place to centre over; the primary screen's work area
  // serves instead.
  if (owner == widget || (owner != nullptr && !owner->isVisible())) owner = nullptr;
  const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return FALSE;
  const QRect area = screen->availableGeometry();
  const QRect over = owner != nullptr ? owner->frameGeometry() : area;
  RECT rect{};
  window.GetWindowRect(&rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // An owner at x 100 and 800 wide puts a window 300 wide at 100 + 250 = 350.
  int left = over.x() + (over.width() - width) / 2;
  int top = over.y() + (over.height() - height) / 2;
  // Inside the work area, its top-left corner first.
  left = std::max(area.left(), std::min(left, area.x() + area.width() - width));
  // The maximum is applied last, so a window too large for the area keeps its top edge in view:
  // with an area from 0 to 700 and a height of 900 the lower limit is -200, and the result is 0.
  top = std::max(area.top(), std::min(top, area.y() + area.height() - height));
  return window.MoveWindow(left, top, width, height, FALSE);
}
void CDialogBase::OnOK() { EndDialog(IDOK); }
void CDialogBase::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialogBase::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDOK: OnOK(); return TRUE;
    case IDCANCEL: OnCancel(); return TRUE;
    default: return CWindow::OnCommand(wParam, lParam);
  }
}

void CDialogBase::OnClose() { OnCancel(); }

void CDialogBase::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == VK_ESCAPE) {
    OnCancel();
    return;
  }
  CWindow::OnKeyDown(vk, repeat, flags);
}

// ---- controls ----------------------------------------------------------------------------------

namespace {

// Single-line texts of the controls end in "..." when they do not fit.
void DrawControlText(CDC& dc, const LOGFONT* font, std::string_view text, RECT rect, UINT format, COLORREF ink) {
  std::unique_ptr<CFont> made = CFont::CreateFontIndirect(font ? *font : DefaultDialogFont());
  // The previous font is selected again before the function returns, because the one made here is
  // destroyed at its end.
  CFont* previous = made ? dc.SelectObject(made.get()) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(ink);
  // DT_NOPREFIX draws an ampersand as it stands instead of underlining the next letter.
  dc.DrawText(text, &rect, format | DT_NOPREFIX);
  if (previous) dc.SelectObject(previous);
}

}  // namespace

CButton::CButton() = default;
CButton::~CButton() { DestroyWindow(); }

void CButton::SetCheck(BOOL check) {
  if (m_checked == (check != FALSE)) return;
  m_checked = check != FALSE;
  Invalidate();
}

void CButton::SetFont(const LOGFONT& font) {
  m_font = std::make_unique<LOGFONT>(font);
  Invalidate();
}

LRESULT CButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case BM_GETCHECK: return m_checked ? BST_CHECKED : 0;
    // Any value other than BST_CHECKED clears the mark.
    case BM_SETCHECK: SetCheck(wParam == BST_CHECKED); return 0;
    case WM_GETDLGCODE: return (GetStyle() & BS_TYPEMASK) == BS_GROUPBOX ? DLGC_STATIC : DLGC_BUTTON;
    default: return CWindow::WindowProc(message, wParam, lParam);
  }
}

// The check changes before the parent hears of the click, so its handler reads the new state. Only
// the auto types change themselves; for BS_CHECKBOX and BS_RADIOBUTTON the parent has to set the
// check.
void CButton::Click() {
  if (!GetSafeHwnd() || !IsWindowEnabled()) return;
  const DWORD type = GetStyle() & BS_TYPEMASK;
  if (type == BS_GROUPBOX) return;
  if (type == BS_AUTORADIOBUTTON) {
    // The auto radio buttons of this group lose their check.
    if (CWindow* parent = GetParent()) {
      const std::vector<CWindow*> siblings = parent->GetChildren();
      auto self = std::find(siblings.begin(), siblings.end(), static_cast<CWindow*>(this));
      const auto isRadio = [](CWindow* w) {
        auto* b = dynamic_cast<CButton*>(w);
        return b && (b->GetStyle() & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
      };
      // WS_GROUP marks the first button of a group. The flag is tested before stepping back, so
      // the group's first button is still cleared and the walk ends there. With A (WS_GROUP), B, C
      // and D (WS_GROUP), a click on C clears B and A going back, and going forward stops at D.
      for (auto it = self; it != siblings.begin();) {
        if ((*it)->GetStyle() & WS_GROUP) break;
        --it;
        if (!isRadio(*it)) break;
        static_cast<CButton*>(*it)->SetCheck(FALSE);
      }
      for (auto it = self + 1; it != siblings.end() && isRadio(*it) && !((*it)->GetStyle() & WS_GROUP); ++it) {
        static_cast<CButton*>(*it)->SetCheck(FALSE);
      }
    }
    SetCheck(TRUE);
  }
  if (type == BS_AUTOCHECKBOX) SetCheck(m_checked ? FALSE : TRUE);
  if (CWindow* parent = GetParent()) {
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(GetSafeHwnd()));
  }
}

bool CButton::OwnerDrawn() const { return (GetStyle() & BS_TYPEMASK) == BS_OWNERDRAW; }

void CButton::SetHeld(bool held) {
  if (m_held == held) return;
  m_held = held;
  Invalidate(FALSE);
}

void CButton::OnLButtonDown(UINT flags, POINT point) {
  // Only an owner-drawn button shows its held state (its owner draws it).
  if (OwnerDrawn() && IsWindowEnabled()) {
    // The capture keeps mouse moves coming when the pointer leaves the button, so that OnMouseMove
    // can draw it released outside and held again when it returns.
    m_tracking = true;
    SetCapture();
    SetHeld(true);
  }
  CWindow::OnLButtonDown(flags, point);
}

void CButton::OnMouseMove(UINT flags, POINT point) {
  if (m_tracking) {
    RECT client{};
    GetClientRect(&client);
    SetHeld(point.x >= 0 && point.y >= 0 && point.x < client.right && point.y < client.bottom);
  }
  CWindow::OnMouseMove(flags, point);
}

void CButton::OnCaptureChanged(CWindow* newCapture) {
  // Another window took the mouse during the press: the button stops tracking and is drawn
  // released.
  if (newCapture != this) {
    m_tracking = false;
    SetHeld(false);
  }
  CWindow::OnCaptureChanged(newCapture);
}

void CButton::OnLButtonUp(UINT, POINT point) {
  // Remembered and cleared before ReleaseCapture, so a capture change that follows finds nothing
  // left to reset.
  const bool tracking = m_tracking;
  m_tracking = false;
  SetHeld(false);
  if (tracking && GetCapture() == this) ReleaseCapture();
  RECT client{};
  GetClientRect(&client);
  // Kept as the last step: the parent's WM_COMMAND handler may end the dialog, and nothing here
  // touches the button after it.
  if (point.x >= 0 && point.y >= 0 && point.x < client.right && point.y < client.bottom) Click();
}

void CButton::OnPaint(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  const DWORD type = GetStyle() & BS_TYPEMASK;
  if (type == BS_OWNERDRAW) {
    CWindow* parent = GetParent();
    if (parent == nullptr) return;
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_BUTTON;
    draw.CtlID = GetDlgCtrlID();
    draw.itemAction = ODA_DRAWENTIRE;
    draw.itemState = (m_held ? ODS_SELECTED : 0) | (IsWindowEnabled() ? 0 : ODS_DISABLED) |
                     (::GetFocus() == this ? ODS_FOCUS : 0);
    draw.hwndItem = GetSafeHwnd();
    // The owner draws into this paint's context during SendMessage; the record and the context it
    // points to are valid only until that call returns.
    draw.hDC = &dc;
    draw.rcItem = client;
    parent->SendMessage(WM_DRAWITEM, draw.CtlID, reinterpret_cast<LPARAM>(&draw));
    return;
  }
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF ink = IsWindowEnabled() ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
  dc.FillSolidRect(client, face);
  if (type == BS_GROUPBOX) {
    std::unique_ptr<CFont> made = CFont::CreateFontIndirect(m_font ? *m_font : DefaultDialogFont());
    CFont* previous = made ? dc.SelectObject(made.get()) : nullptr;
    const SIZE extent = dc.GetTextExtent(GetWindowText());
    if (previous) dc.SelectObject(previous);
    // The caption is as high as the font's full height (the marks above
    // capitals such as the dots of "Ö" included); the frame's top line
    // runs through its middle.
    const int captionHeight = std::max<int>(13, extent.cy);
    const RECT frame{client.left, client.top + captionHeight / 2, client.right, client.bottom};
    dc.FrameRect(frame, CBrush(GetSysColor(COLOR_BTNSHADOW)));
    // A group without a caption keeps its top line whole.
    if (GetWindowText().empty()) return;
    RECT caption{client.left + 8, client.top, client.right - 8, client.top + captionHeight};
    // Clears the frame line behind the caption, two pixels beyond the text on each side: a text 60
    // wide blanks 64 pixels from x 6. A long caption is cut at the right margin, so the frame's
    // corner remains.
    dc.FillSolidRect(caption.left - 2, caption.top, std::min<int>(extent.cx + 4, caption.right - caption.left + 2),
                     caption.bottom - caption.top, face);
    DrawControlText(dc, m_font.get(), GetWindowText(), caption, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS,
                    ink);
    return;
  }
  // A check box: a square box with a filled mark when checked. A radio
  // button (one of several exclusive choices): a round box with a dot.
  // The text stands beside the box.
  const bool radio = type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON;
  if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX || radio) {
    const int cy = (client.top + client.bottom) / 2;
    // A square of 12 pixels centred in the height. In a window 20 high it spans y 4 to 16, and the
    // check mark below fills the 6 pixels from 7 to 13.
    const RECT box{1, cy - 6, 13, cy + 6};
    if (radio) {
      CPen outline(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
      CBrush inside(GetSysColor(COLOR_WINDOW));
      CPen* oldPen = dc.SelectObject(&outline);
      CBrush* oldBrush = dc.SelectObject(&inside);
      dc.Ellipse(box.left, box.top, box.right, box.bottom);
      if (m_checked) {
        CPen mark(PS_SOLID, 1, ink);
        CBrush dot(ink);
        dc.SelectObject(&mark);
        dc.SelectObject(&dot);
        dc.Ellipse(box.left + 3, box.top + 3, box.right - 3, box.bottom - 3);
      }
      // The context gets its own pen and brush back before outline and inside go out of scope.
      dc.SelectObject(oldPen);
      dc.SelectObject(oldBrush);
    } else {
      dc.FillSolidRect(box, GetSysColor(COLOR_WINDOW));
      dc.FrameRect(box, CBrush(GetSysColor(COLOR_BTNSHADOW)));
      if (m_checked) dc.FillSolidRect(4, cy - 3, 6, 6, ink);
    }
    RECT text = client;
    text.left += 18;
    DrawControlText(dc, m_font.get(), GetWindowText(), text, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS,
                    ink);
    return;
  }
  dc.FrameRect(client, CBrush(GetSysColor(type == BS_DEFPUSHBUTTON ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW)));
  DrawControlText(dc, m_font.get(), GetWindowText(), client, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS,
                  ink);
}

CStaticText::CStaticText() = default;
CStaticText::~CStaticText() { DestroyWindow(); }

void CStaticText::SetFont(const LOGFONT& font) {
  m_font = std::make_unique<LOGFONT>(font);
  Invalidate();
}

void CStaticText::OnPaint(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  dc.FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
  // Static text wraps to the window's width instead of ending in an ellipsis as the button
  // captions do.
  DrawControlText(dc, m_font.get(), GetWindowText(), client, DT_LEFT | DT_WORDBREAK, GetSysColor(COLOR_BTNTEXT));
}
