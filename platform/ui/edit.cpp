/*
 * Runs a Qt line edit as a window and keeps the widget's text and the window text the same.
 * SetText writes the window text first and then the widget. Typed text comes back through the
 * textChanged signal to TextChanged, which stores it as the window text and posts EN_CHANGE to the
 * parent. Colours, font and limit are kept in members, so they may be set before the widget
 * exists; OnCreate then applies them.
 */
#include "platform/ui/edit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>

#include "platform/ui/font.h"
#include "platform/ui/gdi_private.h"
#include "platform/ui/window_qt.h"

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
    // The link can outlive its owner's interest: with a null owner there is no window left to
    // tell.
    if (CWindow* owner = GetOwner()) window_qt::WidgetDeleted(*owner);
  }

 protected:
  bool event(QEvent* event) override {
    CWindow* owner = GetOwner();
    if (!owner) return QLineEdit::event(event);
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt reports Shift+Tab as Key_Backtab, so both keys are tested. They return here, before
        // QLineEdit can use them to move the focus.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return window_qt::HandleEvent(*owner, *this, event);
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
        // The window is asked first; an event it does not take goes on to the line edit.
        if (window_qt::HandleEvent(*owner, *this, event)) return true;
        return QLineEdit::event(event);
      default: return QLineEdit::event(event);
    }
  }
};

}  // namespace

CEdit::CEdit() = default;

// The window goes while the CEdit part still exists, because the textChanged handler captured
// `this` and uses its members.
CEdit::~CEdit() { DestroyWindow(); }

QWidget* CEdit::MakeWidget(QWidget* parent, int flags) {
  auto* edit = new EditWidget(this, parent, Qt::WindowFlags::fromInt(flags));
  // With the widget as context object the connection ends when the widget does. The owner test
  // drops a change that arrives once the widget is no longer linked to this window.
  QObject::connect(edit, &QLineEdit::textChanged, edit,
                   [this, edit](const QString& text) {
                     if (edit->GetOwner() == this) TextChanged(text.toStdString());
                   });
  return edit;
}

int CEdit::OnCreate(const CREATESTRUCT& create) {
  auto* edit = static_cast<QLineEdit*>(GetWidget());
  const DWORD style = create.style;
  // ES_RIGHT wins when both bits are set; with neither, Qt's default alignment stays.
  if (style & ES_RIGHT) {
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  } else if (style & ES_CENTER) {
    edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  }
  if (style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
  edit->setReadOnly((style & ES_READONLY) != 0);
  edit->setFrame(false);
  // Set before the text, so the first text is cut too: with a limit of 5, "abcdefg" becomes
  // "abcde", and TextChanged stores that as the window text.
  if (m_limit > 0) edit->setMaxLength(m_limit);
  // While the flag is set TextChanged still stores the text but posts no EN_CHANGE, so creation
  // does not look like an edit to the parent.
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
    // Setting an equal text would still move the cursor to the end and drop the selection and the
    // undo history.
    if (edit->text() != value) edit->setText(value);
  }
}

std::string CEdit::GetText() const { return GetWindowText(); }

void CEdit::TextChanged(std::string text) {
  CWindow::SetWindowText(text);
  if (m_settingText) return;
  // Posted, not sent: the parent handles the change from its message queue, after this call has
  // returned.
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

void CEdit::SetLimitText(int count) {
  m_limit = count > 0 ? count : 0;
  // 32767 is QLineEdit's own default length, which stands for "no limit" here.
  if (auto* edit = static_cast<QLineEdit*>(GetWidget())) edit->setMaxLength(m_limit > 0 ? m_limit : 32767);
}

void CEdit::ApplyLook() {
  auto* edit = static_cast<QLineEdit*>(GetWidget());
  // Before creation there is no widget; the values wait in the members until OnCreate calls this
  // again.
  if (!edit) return;
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Text, ToQColor(m_textColour));
  palette.setColor(QPalette::Base, ToQColor(m_backColour));
  palette.setColor(QPalette::Window, ToQColor(m_backColour));
  edit->setPalette(palette);
  edit->setAutoFillBackground(true);
  if (m_hasFont) {
    if (std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font)) edit->setFont(font->GetData().font);
  }
  edit->update();
}
