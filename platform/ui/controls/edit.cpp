#include "platform/ui/controls/edit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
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
  // Enter of a multi-line box left to the dialog: the widget passes the
  // press on to its parent.
  bool toDialog = false;
};

namespace {

QColor ToQColor(COLORREF colour) { return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }

// The editing of a key press, past the window: what the widget of either
// kind of box does by itself.
class EditDefaultKey {
 public:
  virtual ~EditDefaultKey() = default;
  virtual void DefaultKey(QKeyEvent* event) = 0;
};

// The widget behind a CEdit (a line edit, or a plain-text box for a
// multi-line box): Qt edits and paints; the window layer gets geometry,
// focus, timers and Tab.
template <class Base>
class EditWidgetOf : public Base, public WindowWidgetLink, public EditDefaultKey {
 public:
  EditWidgetOf(CWindow* owner, QWidget* parent, Qt::WindowFlags flags) : Base(parent), WindowWidgetLink(owner) {
    this->setWindowFlags(flags);
  }
  ~EditWidgetOf() override {
    if (CWindow* owner = GetOwner()) window_qt::WidgetDeleted(*owner);
  }

  void DefaultKey(QKeyEvent* event) override { Base::event(event); }

 protected:
  bool event(QEvent* event) override {
    CWindow* owner = GetOwner();
    if (!owner) return Base::event(event);
    switch (event->type()) {
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
          return window_qt::HandleEvent(*owner, *this, event);
        }
        // The window sees the key and its characters first; the widget
        // edits only when all of them reached CEdit's default handling.
        auto* edit = static_cast<CEdit*>(owner);
        CEdit::KeyPressState state;
        state.event = key;
        CEdit::KeyPressState* outer = edit->GetKeyPressState();
        edit->SetKeyPressState(&state);
        window_qt::HandleEvent(*owner, *this, event);
        if (GetOwner() != edit) return true;
        edit->SetKeyPressState(outer);
        if (state.toDialog) {
          // Enter of a multi-line box in a dialog: on to the dialog.
          event->ignore();
          return false;
        }
        if (state.done || state.taken || state.defaulted != state.dispatched) return true;
        return Base::event(event);
      }
      case QEvent::InputMethod: {
        // Text committed by an input method is typed like keys: each
        // character reaches the window as WM_CHAR, the default types it.
        auto* input = static_cast<QInputMethodEvent*>(event);
        if (input->commitString().isEmpty()) return Base::event(event);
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
        return Base::event(event);
      }
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        // Both: the window hears of the focus, the widget shows its caret.
        window_qt::HandleEvent(*owner, *this, event);
        return Base::event(event);
      case QEvent::Resize:
      case QEvent::Move:
      case QEvent::Timer:
      case QEvent::ToolTip:
      case QEvent::Close:
        if (window_qt::HandleEvent(*owner, *this, event)) return true;
        return Base::event(event);
      default: return Base::event(event);
    }
  }

  // The widget's own menu, whose cut, paste and delete go through the
  // window as messages, like the keys.
  void contextMenuEvent(QContextMenuEvent* event) override {
    QPointer<QMenu> menu = this->createStandardContextMenu();
    if (!menu) return;
    const std::pair<const char*, UINT> routed[] = {{"edit-cut", WM_CUT},
                                                   {"edit-copy", WM_COPY},
                                                   {"edit-paste", WM_PASTE},
                                                   {"delete", WM_CLEAR},
                                                   {"edit-delete", WM_CLEAR}};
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

using EditWidget = EditWidgetOf<QLineEdit>;

// The plain-text box of a multi-line CEdit. The limit is kept here: typed
// and pasted text beyond it is refused or cut.
class MultiLineEditWidget : public EditWidgetOf<QPlainTextEdit> {
 public:
  using EditWidgetOf<QPlainTextEdit>::EditWidgetOf;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    auto* edit = static_cast<CEdit*>(GetOwner());
    const bool lineEnd = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString text = event->text();
    const bool typing = lineEnd || (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F);
    if (typing && edit && !isReadOnly()) {
      const int room = edit->RoomForTyping();
      // A line end is two characters of the window text.
      const int needed = lineEnd ? 2 : static_cast<int>(text.size());
      if (room >= 0 && needed > room) {
        event->accept();
        return;
      }
    }
    QPlainTextEdit::keyPressEvent(event);
  }

  void insertFromMimeData(const QMimeData* source) override {
    auto* edit = static_cast<CEdit*>(GetOwner());
    const int room = edit ? edit->RoomForTyping() : -1;
    if (room < 0 || !source || !source->hasText()) {
      QPlainTextEdit::insertFromMimeData(source);
      return;
    }
    // The pasted text up to the limit, a line end counting two and never
    // split.
    QString text = source->text();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    int used = 0;
    qsizetype keep = 0;
    for (; keep < text.size(); ++keep) {
      const int cost = text.at(keep) == QLatin1Char('\n') ? 2 : 1;
      if (used + cost > room) break;
      used += cost;
    }
    if (keep > 0) textCursor().insertText(text.left(keep));
  }
};

// The widget of a box as its line edit or plain-text box (one is null).
QLineEdit* LineEditOf(QWidget* widget, bool multiLine) {
  return multiLine ? nullptr : static_cast<QLineEdit*>(widget);
}
QPlainTextEdit* PlainTextOf(QWidget* widget, bool multiLine) {
  return multiLine ? static_cast<QPlainTextEdit*>(widget) : nullptr;
}

// A text given to a multi-line box in its widget's form ("\n" line ends)
// and the widget's text in the window text's form ("\r\n").
QString PlainTextFromWindowText(std::string_view text) {
  QString plain = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return plain;
}
std::string WindowTextFromPlainText(QString plain) {
  plain.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return plain.toStdString();
}

// Positions in a multi-line box: the widget's (one character a line end)
// and the window text's (two).
int WindowPositionOf(const QString& plain, int position) {
  const int end = std::clamp(position, 0, static_cast<int>(plain.size()));
  return end + static_cast<int>(QStringView(plain).left(end).count(QLatin1Char('\n')));
}
int PlainPositionOf(const QString& plain, int position) {
  int window = 0;
  int index = 0;
  for (; index < plain.size(); ++index) {
    const int cost = plain.at(index) == QLatin1Char('\n') ? 2 : 1;
    if (window + cost > position) break;
    window += cost;
  }
  return index;
}
int WindowLengthOf(const QString& plain) { return WindowPositionOf(plain, static_cast<int>(plain.size())); }

// The own editing of a box's widget of either kind.
EditDefaultKey* DefaultKeyOf(QWidget* widget, bool multiLine) {
  if (!widget) return nullptr;
  if (multiLine) return static_cast<MultiLineEditWidget*>(widget);
  return static_cast<EditWidget*>(widget);
}

bool IsEnterKey(const QKeyEvent& key) { return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter; }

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
  m_multiLine = (GetStyle() & ES_MULTILINE) != 0;
  if (m_multiLine) {
    auto* box = new MultiLineEditWidget(this, parent, Qt::WindowFlags::fromInt(flags));
    // The plain-text box also reports changes of fonts and formats: only a
    // changed text is a change of the box, as for the line edit.
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [this, box] {
      if (box->GetOwner() != this) return;
      std::string text = WindowTextFromPlainText(box->toPlainText());
      if (text != GetWindowText()) TextChanged(std::move(text));
    });
    return box;
  }
  auto* edit = new EditWidget(this, parent, Qt::WindowFlags::fromInt(flags));
  QObject::connect(edit, &QLineEdit::textChanged, edit,
                   [this, edit](const QString& text) {
                     if (edit->GetOwner() == this) TextChanged(text.toStdString());
                   });
  return edit;
}

int CEdit::OnCreate(const CREATESTRUCT& create) {
  const DWORD style = create.style;
  if (QPlainTextEdit* box = PlainTextOf(GetWidget(), m_multiLine)) {
    QTextOption option = box->document()->defaultTextOption();
    if (style & ES_RIGHT) {
      option.setAlignment(Qt::AlignRight);
    } else if (style & ES_CENTER) {
      option.setAlignment(Qt::AlignHCenter);
    }
    box->document()->setDefaultTextOption(option);
    box->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Lines wrap at the box's width unless the box scrolls sideways.
    box->setLineWrapMode((style & (WS_HSCROLL | ES_AUTOHSCROLL)) ? QPlainTextEdit::NoWrap
                                                                   : QPlainTextEdit::WidgetWidth);
    box->setReadOnly((style & ES_READONLY) != 0);
    box->setFrameShape(QFrame::NoFrame);
    box->setTabChangesFocus(true);
    box->setPlaceholderText(QString::fromStdString(m_cueBanner));
    m_settingText = true;
    box->setPlainText(PlainTextFromWindowText(GetWindowText()));
    m_settingText = false;
    ApplyLook();
    return CWindow::OnCreate(create);
  }
  auto* edit = static_cast<QLineEdit*>(GetWidget());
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
  if (QPlainTextEdit* box = PlainTextOf(GetWidget(), m_multiLine)) {
    const QString value = PlainTextFromWindowText(text);
    if (box->toPlainText() != value) box->setPlainText(value);
    CWindow::SetWindowText(WindowTextFromPlainText(value));
    return;
  }
  CWindow::SetWindowText(text);
  if (QLineEdit* edit = LineEditOf(GetWidget(), m_multiLine)) {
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
  if (QPlainTextEdit* box = PlainTextOf(GetWidget(), m_multiLine)) {
    box->setPlaceholderText(QString::fromStdString(m_cueBanner));
  } else if (QLineEdit* edit = LineEditOf(GetWidget(), m_multiLine)) {
    edit->setPlaceholderText(QString::fromStdString(m_cueBanner));
  }
}

void CEdit::SetLimitText(int count) {
  m_limit = count > 0 ? count : 0;
  if (QLineEdit* edit = LineEditOf(GetWidget(), m_multiLine)) edit->setMaxLength(m_limit > 0 ? m_limit : 32767);
}

int CEdit::RoomForTyping() const {
  QPlainTextEdit* box = PlainTextOf(GetWidget(), m_multiLine);
  if (!box || m_limit <= 0) return -1;
  const QString plain = box->toPlainText();
  const QTextCursor cursor = box->textCursor();
  const int selected =
      WindowPositionOf(plain, cursor.selectionEnd()) - WindowPositionOf(plain, cursor.selectionStart());
  return std::max(0, m_limit - (WindowLengthOf(plain) - selected));
}

bool CEdit::LeavesReturnToDialog() const {
  if (!m_multiLine || (GetStyle() & ES_WANTRETURN)) return false;
  QWidget* widget = GetWidget();
  return widget && qobject_cast<QDialog*>(widget->window()) != nullptr;
}

void CEdit::GetSel(int* start, int* end) const {
  int from = 0;
  int to = 0;
  if (QPlainTextEdit* box = PlainTextOf(GetWidget(), m_multiLine)) {
    const QString plain = box->toPlainText();
    const QTextCursor cursor = box->textCursor();
    from = WindowPositionOf(plain, cursor.selectionStart());
    to = WindowPositionOf(plain, cursor.selectionEnd());
  } else if (QLineEdit* edit = LineEditOf(GetWidget(), m_multiLine)) {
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
  if (QPlainTextEdit* box = PlainTextOf(GetWidget(), m_multiLine)) {
    QTextCursor cursor = box->textCursor();
    if (start < 0) {
      cursor.clearSelection();
      box->setTextCursor(cursor);
      return;
    }
    const QString plain = box->toPlainText();
    const int length = WindowLengthOf(plain);
    if (end < 0 || end > length) end = length;
    start = std::min(start, length);
    // The caret goes to `end`, also when it is before `start`.
    cursor.setPosition(PlainPositionOf(plain, start));
    cursor.setPosition(PlainPositionOf(plain, end), QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
    return;
  }
  QLineEdit* edit = LineEditOf(GetWidget(), m_multiLine);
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
  QLineEdit* edit = LineEditOf(GetWidget(), m_multiLine);
  QPlainTextEdit* box = PlainTextOf(GetWidget(), m_multiLine);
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
    case EM_SCROLLCARET:
      // A one-line box keeps its caret in view by itself.
      if (box) box->ensureCursorVisible();
      return TRUE;

    case WM_COPY:
      if (edit) edit->copy();
      if (box) box->copy();
      return 0;
    case WM_CUT:
      if (edit && !edit->isReadOnly()) edit->cut();
      if (box && !box->isReadOnly()) box->cut();
      return 0;
    case WM_PASTE:
      if (edit && !edit->isReadOnly()) edit->paste();
      if (box && !box->isReadOnly()) box->paste();
      return 0;
    case WM_CLEAR:
      if (edit && !edit->isReadOnly()) edit->del();
      if (box && !box->isReadOnly()) {
        QTextCursor cursor = box->textCursor();
        cursor.removeSelectedText();
      }
      return 0;
    default: break;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

void CEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  EditDefaultKey* widget = DefaultKeyOf(GetWidget(), m_multiLine);
  if (!m_keyPress) {
    // Sent by code: the keys that move the caret or delete.
    if (const int key = QtKeyOfVirtualKey(vk); widget && key && key != Qt::Key_Backspace) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      widget->DefaultKey(&press);
    }
    CWindow::OnKeyDown(vk, repeat, flags);
    return;
  }
  QKeyEvent* key = m_keyPress->event;
  if (IsEnterKey(*key) && LeavesReturnToDialog()) {
    // The dialog's default button takes Enter, not the box.
    m_keyPress->toDialog = true;
    m_keyPress->taken = true;
    return;
  }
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
  if (key->text().isEmpty() && !m_keyPress->done && !m_keyPress->taken && widget &&
      m_keyPress->defaulted == m_keyPress->dispatched) {
    m_keyPress->done = true;
    widget->DefaultKey(key);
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
  if (m_keyPress && m_keyPress->toDialog) return;
  EditDefaultKey* widget = DefaultKeyOf(GetWidget(), m_multiLine);
  if (m_keyPress) {
    ++m_keyPress->defaulted;
    if (!m_keyPress->done && !m_keyPress->taken && widget && m_keyPress->defaulted == m_keyPress->dispatched) {
      m_keyPress->done = true;
      widget->DefaultKey(m_keyPress->event);
    }
    return;
  }
  // Sent by code: the widget types the character (0x0D: a line end in a
  // multi-line box).
  if (!widget) return;
  const int key = ch == 0x08 ? Qt::Key_Backspace : ch == 0x0D ? Qt::Key_Return : Qt::Key_unknown;
  const char32_t text[1] = {static_cast<char32_t>(ch)};
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromUcs4(text, 1));
  widget->DefaultKey(&press);
  CWindow::OnChar(ch, repeat, flags);
}

void CEdit::ApplyLook() {
  QWidget* edit = GetWidget();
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
