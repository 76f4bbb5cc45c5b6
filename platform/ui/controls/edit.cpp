#include "platform/ui/controls/edit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <algorithm>
#include <utility>

#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/gdi_private.h"
#include "platform/ui/window/window_qt.h"

// One key press of the line edit on its way through the window: the
// messages it made and how many of them reached CEdit's default handling.
struct CEdit::KeyPressState {
  QKeyEvent* event = nullptr;
  int dispatched = 0;
  int defaulted = 0;
  // Handled by the default as a message of its own (cut, copy, paste) or
  // dropped (ES_NUMBER): the line edit does not see the press.
  bool taken = false;
  // The line edit has already edited (inside the default handling, so that
  // a subclass sees the result when its call to the default returns).
  bool done = false;
};

namespace {

QColor ToQColor(COLORREF colour) { return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }

// The line edit behind a CEdit: Qt edits and paints; the window layer gets
// geometry, focus, timers and Tab.
class EditWidget : public QLineEdit, public WindowWidgetLink {
 public:
  EditWidget(CWindow* owner, QWidget* parent, Qt::WindowFlags flags) : QLineEdit(parent), WindowWidgetLink(owner) {
    setWindowFlags(flags);
  }
  ~EditWidget() override {
    if (CWindow* owner = GetOwner()) window_qt::WidgetDeleted(*owner);
  }

  // The line edit's own handling of a key press, past the window.
  void DefaultKey(QKeyEvent* event) { QLineEdit::event(event); }

 protected:
  bool event(QEvent* event) override {
    CWindow* owner = GetOwner();
    if (!owner) return QLineEdit::event(event);
    switch (event->type()) {
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
          return window_qt::HandleEvent(*owner, *this, event);
        }
        // The window sees the key and its characters first; the line edit
        // edits only when all of them reached CEdit's default handling.
        auto* edit = static_cast<CEdit*>(owner);
        CEdit::KeyPressState state;
        state.event = key;
        CEdit::KeyPressState* outer = edit->GetKeyPressState();
        edit->SetKeyPressState(&state);
        window_qt::HandleEvent(*owner, *this, event);
        if (GetOwner() != edit) return true;
        edit->SetKeyPressState(outer);
        if (state.done || state.taken || state.defaulted != state.dispatched) return true;
        return QLineEdit::event(event);
      }
      case QEvent::InputMethod: {
        // Text committed by an input method is typed like keys: each
        // character reaches the window as WM_CHAR, the default types it.
        auto* input = static_cast<QInputMethodEvent*>(event);
        if (input->commitString().isEmpty()) return QLineEdit::event(event);
        for (char32_t ch : input->commitString().toUcs4()) {
          if (GetOwner() != owner) break;
          owner->SendMessage(WM_CHAR, ch, 1);
        }
        event->accept();
        return true;
      }
      case QEvent::KeyRelease: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return window_qt::HandleEvent(*owner, *this, event);
        window_qt::HandleEvent(*owner, *this, event);
        if (GetOwner() != owner) return true;
        return QLineEdit::event(event);
      }
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        // Both: the window hears of the focus, the line edit shows its caret.
        window_qt::HandleEvent(*owner, *this, event);
        return QLineEdit::event(event);
      case QEvent::Resize:
      case QEvent::Move:
      case QEvent::Timer:
      case QEvent::ToolTip:
      case QEvent::Close:
        if (window_qt::HandleEvent(*owner, *this, event)) return true;
        return QLineEdit::event(event);
      default: return QLineEdit::event(event);
    }
  }

  // The line edit's own menu, whose cut, paste and delete go through the
  // window as messages, like the keys.
  void contextMenuEvent(QContextMenuEvent* event) override {
    QPointer<QMenu> menu = createStandardContextMenu();
    if (!menu) return;
    const std::pair<const char*, UINT> routed[] = {
        {"edit-cut", WM_CUT}, {"edit-copy", WM_COPY}, {"edit-paste", WM_PASTE}, {"delete", WM_CLEAR}};
    for (QAction* action : menu->actions()) {
      for (const auto& [name, message] : routed) {
        if (action->objectName() != QLatin1String(name)) continue;
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        const UINT msg = message;
        QObject::connect(action, &QAction::triggered, this, [this, msg] {
          if (CWindow* owner = GetOwner()) ::SendMessage(owner->GetSafeHwnd(), msg, 0, 0);
        });
      }
    }
    menu->exec(event->globalPos());
    delete menu.data();
  }
};

// The Qt key of the keys an edit acts on when their WM_KEYDOWN arrives
// without a key press (sent by code).
int QtKeyOfVirtualKey(UINT vk) {
  switch (vk) {
    case VK_LEFT: return Qt::Key_Left;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_UP: return Qt::Key_Up;
    case VK_DOWN: return Qt::Key_Down;
    case VK_HOME: return Qt::Key_Home;
    case VK_END: return Qt::Key_End;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_BACK: return Qt::Key_Backspace;
    default: return 0;
  }
}

}  // namespace

CEdit::CEdit() = default;

CEdit::~CEdit() { DestroyWindow(); }

QWidget* CEdit::MakeWidget(QWidget* parent, int flags) {
  auto* edit = new EditWidget(this, parent, Qt::WindowFlags::fromInt(flags));
  QObject::connect(edit, &QLineEdit::textChanged, edit,
                   [this, edit](const QString& text) {
                     if (edit->GetOwner() == this) TextChanged(text.toStdString());
                   });
  return edit;
}

int CEdit::OnCreate(const CREATESTRUCT& create) {
  auto* edit = static_cast<QLineEdit*>(GetWidget());
  const DWORD style = create.style;
  if (style & ES_RIGHT) {
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  } else if (style & ES_CENTER) {
    edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  }
  if (style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
  edit->setReadOnly((style & ES_READONLY) != 0);
  edit->setFrame(false);
  if (m_limit > 0) edit->setMaxLength(m_limit);
  edit->setPlaceholderText(QString::fromStdString(m_cueBanner));
  m_settingText = true;
  edit->setText(QString::fromStdString(GetWindowText()));
  m_settingText = false;
  ApplyLook();
  return CWindow::OnCreate(create);
}

void CEdit::SetText(std::string_view text) {
  CWindow::SetWindowText(text);
  if (auto* edit = static_cast<QLineEdit*>(GetWidget())) {
    const QString value = QString::fromStdString(std::string(text));
    if (edit->text() != value) edit->setText(value);
  }
}

std::string CEdit::GetText() const { return GetWindowText(); }

void CEdit::TextChanged(std::string text) {
  CWindow::SetWindowText(text);
  if (m_settingText) return;
  if (CWindow* parent = GetParent()) {
    ::PostMessage(parent->GetSafeHwnd(), WM_COMMAND,
                  MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), static_cast<WORD>(EN_CHANGE)),
                  reinterpret_cast<LPARAM>(GetSafeHwnd()));
  }
}

void CEdit::SetColors(COLORREF text, COLORREF background) {
  m_textColour = text;
  m_backColour = background;
  ApplyLook();
}

void CEdit::SetEditFont(const LOGFONT& logFont) {
  m_font = logFont;
  m_hasFont = true;
  ApplyLook();
}

void CEdit::SetCueBanner(std::string_view text) {
  m_cueBanner = std::string(text);
  if (auto* edit = static_cast<QLineEdit*>(GetWidget())) edit->setPlaceholderText(QString::fromStdString(m_cueBanner));
}

void CEdit::SetLimitText(int count) {
  m_limit = count > 0 ? count : 0;
  if (auto* edit = static_cast<QLineEdit*>(GetWidget())) edit->setMaxLength(m_limit > 0 ? m_limit : 32767);
}

void CEdit::GetSel(int* start, int* end) const {
  int from = 0;
  int to = 0;
  if (auto* edit = static_cast<QLineEdit*>(GetWidget())) {
    if (edit->hasSelectedText()) {
      from = edit->selectionStart();
      to = edit->selectionEnd();
    } else {
      from = to = edit->cursorPosition();
    }
  }
  if (start) *start = from;
  if (end) *end = to;
}

void CEdit::SetSel(int start, int end) {
  auto* edit = static_cast<QLineEdit*>(GetWidget());
  if (!edit) return;
  if (start < 0) {
    edit->deselect();
    return;
  }
  const int length = static_cast<int>(edit->text().size());
  if (end < 0 || end > length) end = length;
  start = std::min(start, length);
  if (start == end) {
    edit->setCursorPosition(start);
  } else {
    // The caret goes to `end`, also when it is before `start`.
    edit->setSelection(start, end - start);
  }
}

LRESULT CEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  auto* edit = static_cast<QLineEdit*>(GetWidget());
  switch (message) {
    case WM_KEYDOWN:
    case WM_CHAR:
      if (m_keyPress) ++m_keyPress->dispatched;
      break;
    case EM_GETSEL: {
      int start = 0;
      int end = 0;
      GetSel(&start, &end);
      return MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end));
    }
    case EM_SETSEL:
      SetSel(static_cast<int>(static_cast<LPARAM>(wParam)), static_cast<int>(lParam));
      return 0;
    case EM_LIMITTEXT: SetLimitText(static_cast<int>(wParam)); return 0;

    case WM_COPY:
      if (edit) edit->copy();
      return 0;
    case WM_CUT:
      if (edit && !edit->isReadOnly()) edit->cut();
      return 0;
    case WM_PASTE:
      if (edit && !edit->isReadOnly()) edit->paste();
      return 0;
    case WM_CLEAR:
      if (edit && !edit->isReadOnly()) edit->del();
      return 0;
    default: break;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

void CEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  auto* edit = static_cast<QLineEdit*>(GetWidget());
  if (!m_keyPress) {
    // Sent by code: the keys that move the caret or delete.
    if (const int key = QtKeyOfVirtualKey(vk); edit && key && key != Qt::Key_Backspace) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      static_cast<EditWidget*>(edit)->DefaultKey(&press);
    }
    CWindow::OnKeyDown(vk, repeat, flags);
    return;
  }
  QKeyEvent* key = m_keyPress->event;
  const bool cut = key->matches(QKeySequence::Cut);
  const bool copy = key->matches(QKeySequence::Copy);
  const bool paste = key->matches(QKeySequence::Paste);
  if (cut || copy || paste) {
    // Keys without a character (Shift+Delete, Ctrl+Insert, Shift+Insert)
    // act here; the others act through their control character.
    m_keyPress->taken = true;
    const bool hasCharacter = !key->text().isEmpty() && key->text().at(0).unicode() < 0x20;
    if (!hasCharacter) SendMessage(cut ? WM_CUT : copy ? WM_COPY : WM_PASTE);
    return;
  }
  ++m_keyPress->defaulted;
  // A key without characters is edited now; one with characters when its
  // WM_CHAR reaches the default too.
  if (key->text().isEmpty() && !m_keyPress->done && !m_keyPress->taken && edit &&
      m_keyPress->defaulted == m_keyPress->dispatched) {
    m_keyPress->done = true;
    static_cast<EditWidget*>(edit)->DefaultKey(key);
  }
}

void CEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
  UINT routed = 0;
  if (ch == 0x18) routed = WM_CUT;
  if (ch == 0x03) routed = WM_COPY;
  if (ch == 0x16) routed = WM_PASTE;
  if (routed) {
    if (m_keyPress) m_keyPress->taken = true;
    SendMessage(routed);
    return;
  }
  if ((GetStyle() & ES_NUMBER) && ch >= 0x20 && (ch < '0' || ch > '9')) {
    if (m_keyPress) m_keyPress->taken = true;
    return;
  }
  auto* edit = static_cast<QLineEdit*>(GetWidget());
  if (m_keyPress) {
    ++m_keyPress->defaulted;
    if (!m_keyPress->done && !m_keyPress->taken && edit && m_keyPress->defaulted == m_keyPress->dispatched) {
      m_keyPress->done = true;
      static_cast<EditWidget*>(edit)->DefaultKey(m_keyPress->event);
    }
    return;
  }
  // Sent by code: the line edit types the character.
  if (!edit) return;
  const int key = ch == 0x08 ? Qt::Key_Backspace : ch == 0x0D ? Qt::Key_Return : Qt::Key_unknown;
  const char32_t text[1] = {static_cast<char32_t>(ch)};
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromUcs4(text, 1));
  static_cast<EditWidget*>(edit)->DefaultKey(&press);
  CWindow::OnChar(ch, repeat, flags);
}

void CEdit::ApplyLook() {
  auto* edit = static_cast<QLineEdit*>(GetWidget());
  if (!edit) return;
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Text, ToQColor(m_textColour));
  palette.setColor(QPalette::Base, ToQColor(m_backColour));
  palette.setColor(QPalette::Window, ToQColor(m_backColour));
  // The cue banner: halfway between the text and the background.
  const auto half = [](int a, int b) { return (a + b) / 2; };
  palette.setColor(QPalette::PlaceholderText,
                   QColor(half(GetRValue(m_textColour), GetRValue(m_backColour)),
                          half(GetGValue(m_textColour), GetGValue(m_backColour)),
                          half(GetBValue(m_textColour), GetBValue(m_backColour))));
  edit->setPalette(palette);
  edit->setAutoFillBackground(true);
  if (m_hasFont) {
    if (std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font)) edit->setFont(font->GetData().font);
  }
  edit->update();
}
