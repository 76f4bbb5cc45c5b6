/*
 * Runs the edit of one cell, from the key or click that opened it to the notice that hands the
 * text back. The constructor creates the line edit, takes the focus and applies the opening key.
 * Keys that end the edit are stored in m_lastChar, and EndEdit then moves the focus to the parent.
 * That loss of focus arrives in OnKillFocus, the one place that reports the text. m_ending must be
 * set before anything there can take the focus again, so the report goes out at most once.
 */
#include "skin/grid/grid_in_place_edit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>

#include "platform/ui/window/virtual_keys.h"

namespace {

// Sees the line edit's keys before it does, so that the editor can end on
// arrows, Enter and Esc.
class KeyFilter : public QObject {
 public:
  explicit KeyFilter(CGridInPlaceEdit* edit) : m_edit(edit) {}
  // Returning true stops Qt from passing the key on to the line edit.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->modifiers() & Qt::AltModifier) return true;  // Alt-characters are swallowed
      const UINT vk = VirtualKeyFromQtKey(key->key(), key->modifiers());
      if (m_edit->HandleKey(vk, (key->modifiers() & Qt::ControlModifier) != 0)) return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  CGridInPlaceEdit* m_edit;
};

}  // namespace

CGridInPlaceEdit::CGridInPlaceEdit(CWindow* parent, const RECT& rect, DWORD style, UINT id, int row, int col,
                                   std::string initialText, UINT firstChar, int limit, const LOGFONT& font)
    : m_row(row), m_col(col), m_initialText(std::move(initialText)), m_exitOnArrows(firstChar != VK_LBUTTON) {
  SetLimitText(limit);
  SetEditFont(font);
  if (!Create(parent, style | WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, rect, id, m_initialText)) return;
  auto* line = static_cast<QLineEdit*>(GetWidget());
  m_filter = new KeyFilter(this);
  // The line edit becomes the filter's QObject parent and deletes it, so the destructor has
  // nothing to free.
  m_filter->setParent(line);
  line->installEventFilter(m_filter);
  SetFocus();
  switch (firstChar) {
    case VK_LBUTTON:
    case VK_RETURN: line->end(false); break;
    case VK_BACK:
      // Backspace opens on the old text less its last character: "120" becomes "12".
      line->end(false);
      line->backspace();
      break;
    case VK_TAB:
    case VK_SPACE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: line->selectAll(); break;
    default:
      // The typed character replaces the selected text: 7 typed over "120" leaves "7".
      line->selectAll();
      line->insert(QString(QChar(static_cast<char32_t>(firstChar))));
      break;
  }
}

CGridInPlaceEdit::~CGridInPlaceEdit() {
  // Set first, so that a focus loss during destruction sends no notice.
  m_ending = true;
  DestroyWindow();
}

int CGridInPlaceEdit::GetCursorPosition() const {
  auto* line = static_cast<QLineEdit*>(GetWidget());
  return line ? line->cursorPosition() : 0;
}

std::string CGridInPlaceEdit::GetSelectedText() const {
  auto* line = static_cast<QLineEdit*>(GetWidget());
  return line ? line->selectedText().toStdString() : std::string();
}

bool CGridInPlaceEdit::HandleKey(UINT vk, bool ctrl) {
  switch (vk) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      if (m_exitOnArrows || ctrl) {
        m_lastChar = vk;
        EndEdit();
        return true;
      }
      return false;
    case VK_RETURN:
      m_lastChar = vk;
      EndEdit();
      return true;
    case VK_ESCAPE:
      // The text goes back before EndEdit, because OnKillFocus reports whatever GetText returns
      // then.
      SetText(m_initialText);
      m_lastChar = vk;
      EndEdit();
      return true;
    default: return false;
  }
}

void CGridInPlaceEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == VK_TAB) {
    m_lastChar = vk;
    EndEdit();
    return;
  }
  CEdit::OnKeyDown(vk, repeat, flags);
}

void CGridInPlaceEdit::EndEdit() {
  if (CWindow* parent = GetParent()) parent->SetFocus();
}

void CGridInPlaceEdit::OnKillFocus(CWindow* newFocus) {
  CEdit::OnKillFocus(newFocus);
  if (m_ending) return;
  m_ending = true;
  CWindow* parent = GetParent();
  if (!parent) return;
  GV_DISPINFO info;
  info.hdr.hwndFrom = GetSafeHwnd();
  info.hdr.idFrom = GetDlgCtrlID();
  info.hdr.code = GVN_ENDLABELEDIT;
  info.item.row = m_row;
  info.item.col = m_col;
  info.item.mask = GVIF_TEXT | GVIF_PARAM;
  info.item.text = GetText();
  // Still 0 when the focus was lost without an ending key, so the grid moves to no other cell.
  info.item.lParam = static_cast<LPARAM>(m_lastChar);
  ::SendMessage(parent->GetSafeHwnd(), WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
}
