/*
 * Keeps text lines and their selection in the object and mirrors them into a QListWidget while one
 * exists. Calls change m_lines first and the widget second; a user's selection goes the other way,
 * from Qt's itemSelectionChanged through SelectionChangedByUser into m_lines and on to the parent.
 * Both directions match lines by row number alone, so the two lists must stay in the same order.
 * m_updating is raised around widget changes made here, so that signals they cause are not taken
 * for the user's.
 */
#include "platform/ui/controls/list_box.h"

#include <QListWidget>

#include "platform/ui/window/messages.h"
#include "platform/ui/window/window_qt.h"

namespace {

class ListBoxWidget : public QListWidget, public WindowWidgetLink {
 public:
  ListBoxWidget(CWindow* owner, QWidget* parent, Qt::WindowFlags flags) : QListWidget(parent), WindowWidgetLink(owner) {
    setWindowFlags(flags);
  }
  // Qt deletes child widgets along with their parent widget, so an owner that is still linked is
  // told here.
  ~ListBoxWidget() override {
    if (CWindow* owner = GetOwner()) window_qt::WidgetDeleted(*owner);
  }
};

}  // namespace

CListBox::CListBox() = default;

// Runs while the object is still a CListBox; by the base destructor its overrides and members are
// gone.
CListBox::~CListBox() { DestroyWindow(); }

QWidget* CListBox::MakeWidget(QWidget* parent, int flags) {
  auto* list = new ListBoxWidget(this, parent, Qt::WindowFlags::fromInt(flags));
  QObject::connect(list, &QListWidget::itemSelectionChanged, list, [this, list] {
    if (list->GetOwner() != this || m_updating) return;
    std::vector<int> selected;
    for (int row = 0; row < list->count(); ++row) {
      // The whole selection is gathered, not the difference, as SelectionChangedByUser replaces
      // all the flags.
      if (list->item(row)->isSelected()) selected.push_back(row);
    }
    SelectionChangedByUser(selected);
  });
  return list;
}

int CListBox::OnCreate(const CREATESTRUCT& create) {
  if (CWindow::OnCreate(create) != 0) return -1;
  if (auto* list = dynamic_cast<QListWidget*>(GetWidget())) {
    list->setSelectionMode((create.style & LBS_EXTENDEDSEL) != 0 ? QAbstractItemView::ExtendedSelection
                                                                  : QAbstractItemView::SingleSelection);
  }
  // The lines given before the window existed.
  Refill();
  return 0;
}

void CListBox::Refill() {
  auto* list = dynamic_cast<QListWidget*>(GetWidget());
  if (list == nullptr) return;
  // Clearing a widget with a selection can signal an empty one, which would wipe the flags in
  // m_lines before ShowSelection reads them.
  m_updating = true;
  list->clear();
  for (const Line& line : m_lines) list->addItem(QString::fromStdString(line.text));
  m_updating = false;
  ShowSelection();
}

void CListBox::ShowSelection() {
  auto* list = dynamic_cast<QListWidget*>(GetWidget());
  // With unequal counts item(row) could be null, so nothing is shown.
  if (list == nullptr || list->count() != GetCount()) return;
  m_updating = true;
  for (int row = 0; row < GetCount(); ++row) list->item(row)->setSelected(m_lines[static_cast<std::size_t>(row)].selected);
  m_updating = false;
}

int CListBox::AddString(std::string_view text) { return InsertString(-1, text); }

int CListBox::InsertString(int index, std::string_view text) {
  // With three lines, -1 becomes 3 and appends like index 3 does, while 4 gives LB_ERR.
  if (index == -1) index = GetCount();
  if (index < 0 || index > GetCount()) return LB_ERR;
  m_lines.insert(m_lines.begin() + index, Line{std::string(text), false});
  if (auto* list = dynamic_cast<QListWidget*>(GetWidget())) {
    m_updating = true;
    list->insertItem(index, QString::fromStdString(std::string(text)));
    m_updating = false;
  }
  return index;
}

int CListBox::DeleteString(int index) {
  if (index < 0 || index >= GetCount()) return LB_ERR;
  m_lines.erase(m_lines.begin() + index);
  if (auto* list = dynamic_cast<QListWidget*>(GetWidget())) {
    m_updating = true;
    // takeItem gives the item up to the caller, who must delete it.
    delete list->takeItem(index);
    m_updating = false;
  }
  return GetCount();
}

void CListBox::ResetContent() {
  m_lines.clear();
  Refill();
}

std::string CListBox::GetText(int index) const {
  if (index < 0 || index >= GetCount()) return std::string();
  return m_lines[static_cast<std::size_t>(index)].text;
}

int CListBox::SetSel(int index, bool select) {
  if (index < -1 || index >= GetCount()) return LB_ERR;
  const bool single = (GetStyle() & LBS_EXTENDEDSEL) == 0;
  for (int row = 0; row < GetCount(); ++row) {
    Line& line = m_lines[static_cast<std::size_t>(row)];
    if (index == -1 || row == index) {
      line.selected = select;
    } else if (single && select) {
      line.selected = false;
    }
  }
  // This runs under m_updating, so a selection set by code sends no LBN_SELCHANGE.
  ShowSelection();
  return 0;
}

bool CListBox::GetSel(int index) const {
  return index >= 0 && index < GetCount() && m_lines[static_cast<std::size_t>(index)].selected;
}

int CListBox::GetSelCount() const { return static_cast<int>(GetSelItems().size()); }

std::vector<int> CListBox::GetSelItems() const {
  std::vector<int> selected;
  for (int row = 0; row < GetCount(); ++row) {
    if (m_lines[static_cast<std::size_t>(row)].selected) selected.push_back(row);
  }
  return selected;
}

void CListBox::SelectionChangedByUser(const std::vector<int>& selected) {
  for (Line& line : m_lines) line.selected = false;
  for (int row : selected) {
    if (row >= 0 && row < GetCount()) m_lines[static_cast<std::size_t>(row)].selected = true;
  }
  // m_lines is already current here, so a parent asking for the selection from its handler gets
  // the new one.
  if ((GetStyle() & LBS_NOTIFY) == 0) return;
  if (CWindow* parent = GetParent()) {
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), LBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(GetSafeHwnd()));
  }
}
