/*
 * Shows Qt's own file-open dialog as one of the program's windows and lets a derived class follow
 * and steer it through virtual hooks. Make builds the widget, runs OnInitDialog and places the
 * window; DoModal then waits in Qt's event loop, while CreateModeless returns at once. Qt's
 * signals for folder, selection and typed text pass through the Notify methods to the hooks, and
 * its accept and reject come back to Accept and Reject, which finish in EndDialog. The list, name
 * box and Open button are looked up by Qt object name when needed, so accessors give an empty
 * answer when there is no widget.
 */
#include "platform/ui/dialogs/file_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/text.h"

namespace {

// Redirects Qt's accept and reject to the owning window, so QFileDialog's own checks and closing
// are bypassed and the owner decides when the dialog ends. Without an owner, accept does nothing
// and reject falls back to Qt's handling.
class FileDialogWidget : public WindowWidget<QFileDialog> {
 public:
  using WindowWidget<QFileDialog>::WindowWidget;
  void accept() override {
    if (auto* owner = static_cast<CFileDialogBase*>(GetOwner())) owner->Accept();
  }
  void reject() override {
    if (auto* owner = static_cast<CFileDialogBase*>(GetOwner())) {
      owner->Reject();
    } else {
      QFileDialog::reject();
    }
  }
};

// Null when the window has no widget or one that is not a QFileDialog; the lookups below pass that
// null on, so callers must test what they get.
QFileDialog* DialogOf(const CWindow& window) { return qobject_cast<QFileDialog*>(window.GetWidget()); }

QListView* ListOf(const CWindow& window) {
  QFileDialog* dialog = DialogOf(window);
  return dialog ? dialog->findChild<QListView*>(QStringLiteral("listView")) : nullptr;
}

QLineEdit* NameEditOf(const CWindow& window) {
  QFileDialog* dialog = DialogOf(window);
  return dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
}

QPushButton* OpenButtonOf(const CWindow& window) {
  QFileDialog* dialog = DialogOf(window);
  auto* box = dialog ? dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")) : nullptr;
  return box ? box->button(QDialogButtonBox::Open) : nullptr;
}

// Builds the form Qt parses for name filters, patterns in brackets with spaces between: "Images"
// with "*.png" and "*.jpg" becomes "Images (*.png *.jpg)".
QString FilterText(const OpenFileNameFilter& filter) {
  QString text = QString::fromStdString(filter.description) + QStringLiteral(" (");
  for (std::size_t i = 0; i < filter.patterns.size(); ++i) {
    if (i > 0) text += QLatin1Char(' ');
    text += QString::fromStdString(filter.patterns[i]);
  }
  return text + QLatin1Char(')');
}

}  // namespace

CFileDialogBase::CFileDialogBase(FileDialogOptions options) : m_options(std::move(options)) {}

// The window must go while this class's members still exist. A further derived class is already
// destroyed here, so its overrides no longer run.
CFileDialogBase::~CFileDialogBase() { DestroyWindow(); }

QWidget* CFileDialogBase::MakeWidget(QWidget* parent, int flags) {
  auto* dialog = new FileDialogWidget(this, parent, Qt::WindowFlags::fromInt(flags) | Qt::Dialog);
  // The lookups by object name need Qt's widget-built dialog; a native one has no such child
  // widgets.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(m_options.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog->setViewMode(QFileDialog::List);
  dialog->setModal(false);
  QStringList filters;
  for (const OpenFileNameFilter& filter : m_options.filters) {
    // A filter without patterns is left out; if none remains, Qt's default filter stays.
    if (!filter.patterns.empty()) filters << FilterText(filter);
  }
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  dialog->setDirectory(m_options.initialFolder.empty() ? QDir::currentPath()
                                                       : QString::fromStdString(m_options.initialFolder));
  // The program's hooks run after the dialog's own handling of each change.
  QObject::connect(dialog, &QFileDialog::directoryEntered, dialog, [this, dialog] {
    // The widget is the connection's context, so the connection ends with it; the owner test
    // covers a widget that is still alive but no longer belongs to this window.
    if (dialog->GetOwner() == this) NotifyFolderChange();
  });
  if (QListView* list = dialog->findChild<QListView*>(QStringLiteral("listView"))) {
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, dialog, [this, dialog] {
      if (dialog->GetOwner() == this) NotifyFileNameChange();
    });
    if (auto* model = qobject_cast<QFileSystemModel*>(list->model())) {
      QObject::connect(model, &QFileSystemModel::directoryLoaded, dialog, [this, dialog](const QString& path) {
        // The model can report folders other than the one shown, and those must not count as the
        // list being ready.
        if (dialog->GetOwner() != this || QDir(path) != dialog->directory()) return;
        // The list in its shown order (folders first, then by name) now,
        // not after the model's own delayed sort.
        if (auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"))) {
          if (auto* files = qobject_cast<QFileSystemModel*>(list->model())) files->sort(0, Qt::AscendingOrder);
        }
        // Stored before the hook runs, so IsFolderLoaded already answers true inside
        // OnFolderLoaded.
        m_loadedFolder = path.toStdString();
        OnFolderLoaded();
      });
    }
  }
  if (QLineEdit* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    // textEdited fires for the user's typing only, not for setText, so the initial name below does
    // not run the hook. Names that Qt fills in after a selection are reported by selectionChanged
    // instead.
    QObject::connect(edit, &QLineEdit::textEdited, dialog, [this, dialog] {
      if (dialog->GetOwner() == this) NotifyFileNameChange();
    });
    if (!m_options.fileName.empty()) edit->setText(QString::fromStdString(m_options.fileName));
  }
  return dialog;
}

// Resets what an earlier run left, so the same object can be shown again. FALSE means that the
// window could not be made or that OnInitDialog destroyed it, as EndDialog does for a modeless
// dialog.
BOOL CFileDialogBase::Make(CWindow* parent) {
  m_result = -1;
  m_ending = false;
  m_openWanted = -1;
  m_notifiedFolder.clear();
  m_loadedFolder.clear();
  if (!Create(parent, WS_CAPTION, RECT{0, 0, 640, 420}, 0, m_options.caption)) return FALSE;
  // Gives Qt's controls their places now, so that OnInitDialog can already measure the list.
  if (QFileDialog* dialog = DialogOf(*this); dialog && dialog->layout()) dialog->layout()->activate();
  RECT made{};
  GetWindowRect(&made);
  OnInitDialog();
  if (!GetSafeHwnd()) return FALSE;
  // A dialog that its start-up did not place stands over its owner.
  RECT placed{};
  GetWindowRect(&placed);
  // Only the top left corner is compared: a start-up that merely resizes the dialog still gets it
  // centred, while one that moves it from (0, 0) to (100, 80) keeps its place.
  if (placed.left == made.left && placed.top == made.top) CenterOverOwner(*this);
  return TRUE;
}

INT_PTR CFileDialogBase::DoModal(CWindow* parent) {
  // The window that had the keys gets them back when the dialog is gone.
  const CFocusKeeper focus;
  // Set before Make, so that an EndDialog inside OnInitDialog takes the modal path and leaves the
  // window for this method to destroy.
  m_modal = true;
  if (!Make(parent)) {
    m_modal = false;
    DestroyWindow();
    // m_ending tells a dialog that was ended during start-up, whose code is returned, from a
    // window that was never made.
    return m_ending ? m_result : -1;
  }
  QFileDialog* dialog = DialogOf(*this);
  if (!m_ending) {
    // Qt applies modality when a window is shown, so this has to come before ShowWindow.
    dialog->setModal(true);
    ShowWindow(SW_SHOW);
    if (dialog->layout()) dialog->layout()->activate();
    RECT client{};
    GetClientRect(&client);
    // Sent by hand once the layout is settled, so that the program's controls are placed against
    // the list's actual rectangle.
    SendMessage(WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
    NotifyFolderChange();
    // OnFolderChange may have ended the dialog just above; exec would then show it again and wait
    // for a second end.
    if (!m_ending) dialog->exec();
  }
  m_modal = false;
  DestroyWindow();
  return m_result;
}

BOOL CFileDialogBase::CreateModeless(CWindow* parent) {
  if (!Make(parent)) return FALSE;
  ShowWindow(SW_SHOW);
  if (QFileDialog* dialog = DialogOf(*this); dialog && dialog->layout()) dialog->layout()->activate();
  RECT client{};
  GetClientRect(&client);
  SendMessage(WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
  NotifyFolderChange();
  // A hook may have called EndDialog, which destroys a modeless window at once, so success is
  // judged by the handle at the end.
  return GetSafeHwnd() != nullptr;
}

void CFileDialogBase::EndDialog(INT_PTR result) {
  m_result = result;
  // Set before closing, so that changes signalled while the dialog goes down no longer reach the
  // hooks.
  m_ending = true;
  if (m_modal) {
    // The qualified call skips QFileDialog's override of done. It hides the dialog and lets exec
    // return; DoModal destroys the window afterwards.
    if (QFileDialog* dialog = DialogOf(*this)) dialog->QDialog::done(static_cast<int>(result));
  } else {
    DestroyWindow();
  }
}

std::string CFileDialogBase::GetFolderPath() const {
  QFileDialog* dialog = DialogOf(*this);
  return dialog ? dialog->directory().absolutePath().toStdString() : std::string();
}

void CFileDialogBase::SetFolderPath(const std::string& folder) {
  QFileDialog* dialog = DialogOf(*this);
  if (!dialog) return;
  dialog->setDirectory(QString::fromStdString(folder));
  // directoryEntered reports the user's moves, so the program's own change is notified here.
  // Should both arrive, the comparison in NotifyFolderChange keeps the hook to one run.
  NotifyFolderChange();
}

std::string CFileDialogBase::GetFileNameText() const {
  QLineEdit* edit = NameEditOf(*this);
  return edit ? edit->text().toStdString() : std::string();
}

void CFileDialogBase::SetFileNameText(std::string_view text) {
  if (QLineEdit* edit = NameEditOf(*this)) {
    // The program's own change: the dialog does not pick names from it.
    const QSignalBlocker quiet(edit);
    edit->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }
}

// With several files chosen the box holds quoted names, and the first is returned: for "a.txt"
// "b.txt" the quotes stand at 0 and 6, giving the 5 characters a.txt. A missing closing quote
// takes the rest of the text; text without quotes is returned whole.
std::string CFileDialogBase::GetFileName() const {
  const std::string text = GetFileNameText();
  const std::size_t open = text.find('"');
  if (open == std::string::npos) return text;
  const std::size_t close = text.find('"', open + 1);
  return text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

bool CFileDialogBase::IsFileNameBoxFocused() const {
  QFileDialog* dialog = DialogOf(*this);
  QLineEdit* edit = NameEditOf(*this);
  // focusWidget is the child that holds the focus within the dialog, even while another window is
  // active.
  return dialog != nullptr && edit != nullptr && dialog->focusWidget() == edit;
}

BOOL CFileDialogBase::GetListRect(RECT* rect) const {
  QFileDialog* dialog = DialogOf(*this);
  auto* area = dialog ? dialog->findChild<QStackedWidget*>(QStringLiteral("stackedWidget")) : nullptr;
  if (!area || !rect) return FALSE;
  // The result is in the dialog's coordinates with right and bottom exclusive: an area at (10,
  // 40), 300 wide and 200 high, gives 10, 40, 310, 240.
  const QPoint at = area->mapTo(dialog, QPoint(0, 0));
  *rect = RECT{at.x(), at.y(), at.x() + area->width(), at.y() + area->height()};
  return TRUE;
}

void CFileDialogBase::SetListWidth(int width) {
  QFileDialog* dialog = DialogOf(*this);
  auto* area = dialog ? dialog->findChild<QStackedWidget*>(QStringLiteral("stackedWidget")) : nullptr;
  if (!area) return;
  area->setFixedWidth(std::max(width, 1));
  if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
    // Qt would centre a fixed-width widget in a wider cell; aligned left, the freed space lies in
    // one piece to its right. Activating the grid makes GetListRect correct straight away.
    grid->setAlignment(area, Qt::AlignLeft);
    grid->activate();
  }
}

bool CFileDialogBase::IsFolderLoaded() const {
  // The empty test comes first because Qt takes an empty path as the working directory, which
  // could match the shown folder before anything was loaded.
  return !m_loadedFolder.empty() && QDir(QString::fromStdString(m_loadedFolder)) ==
                                        QDir(QString::fromStdString(GetFolderPath()));
}

int CFileDialogBase::GetListItemCount() const {
  QListView* list = ListOf(*this);
  // Qt's model reads folders in the background, so the count may be short until OnFolderLoaded.
  return list && list->model() ? list->model()->rowCount(list->rootIndex()) : 0;
}

std::vector<std::string> CFileDialogBase::GetListItems() const {
  std::vector<std::string> items;
  QListView* list = ListOf(*this);
  if (!list || !list->model()) return items;
  const QModelIndex root = list->rootIndex();
  for (int row = 0; row < list->model()->rowCount(root); ++row) {
    items.push_back(list->model()->index(row, 0, root).data().toString().toStdString());
  }
  return items;
}

std::vector<std::string> CFileDialogBase::GetSelectedItems() const {
  std::vector<std::string> items;
  QListView* list = ListOf(*this);
  if (!list || !list->selectionModel()) return items;
  QModelIndexList rows = list->selectionModel()->selectedRows();
  // A path typed in the name box selects its item wherever it lies, also
  // in another folder: only the shown folder's items are the list's.
  const QModelIndex root = list->rootIndex();
  rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const QModelIndex& index) { return index.parent() != root; }),
             rows.end());
  // The selection model gives no useful order; sorting by row returns the names as the list shows
  // them.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& index : rows) items.push_back(index.data().toString().toStdString());
  return items;
}

// Names that are not in the list are skipped, and the rest are still selected. For two names with
// one found, 1 >= 2 fails and the result is FALSE; a name given twice fails likewise. An empty
// list of names clears the selection and returns TRUE.
BOOL CFileDialogBase::SelectListItems(const std::vector<std::string>& names) {
  QListView* list = ListOf(*this);
  if (!list || !list->selectionModel()) return FALSE;
  QItemSelection selection;
  QModelIndex first;
  const QModelIndex root = list->rootIndex();
  for (int row = 0; row < list->model()->rowCount(root); ++row) {
    const QModelIndex index = list->model()->index(row, 0, root);
    const std::string name = index.data().toString().toStdString();
    if (std::find(names.begin(), names.end(), name) == names.end()) continue;
    selection.select(index, index);
    if (!first.isValid()) first = index;
  }
  // As a click would: the list takes the focus, so the dialog copies the
  // chosen files into the name box.
  list->setFocus(Qt::MouseFocusReason);
  // NoUpdate moves the current item without selecting it. Done before the selection, so that a
  // hook run by selectionChanged already sees the new focused item.
  list->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
  list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  return static_cast<std::size_t>(selection.indexes().size()) >= names.size() ? TRUE : FALSE;
}

int CFileDialogBase::FindListItem(std::string_view prefix) const {
  const std::vector<std::string> items = GetListItems();
  const std::string wanted = ToLowerAscii(prefix);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // rfind from position 0 can match only at the start, which makes this a prefix test: "BE"
    // finds "beta.txt". An empty prefix matches the first item.
    if (ToLowerAscii(items[i]).rfind(wanted, 0) == 0) return static_cast<int>(i);
  }
  return -1;
}

BOOL CFileDialogBase::FocusListItem(int index) {
  QListView* list = ListOf(*this);
  // A missing model is covered too, since the count is then 0 and no index passes.
  if (!list || index < 0 || index >= GetListItemCount()) return FALSE;
  const QModelIndex item = list->model()->index(index, 0, list->rootIndex());
  list->selectionModel()->setCurrentIndex(item, QItemSelectionModel::NoUpdate);
  list->scrollTo(item, QAbstractItemView::EnsureVisible);
  return TRUE;
}

std::string CFileDialogBase::GetFocusedListItem() const {
  QListView* list = ListOf(*this);
  if (!list || !list->selectionModel()) return {};
  const QModelIndex current = list->selectionModel()->currentIndex();
  return current.isValid() ? current.data().toString().toStdString() : std::string();
}

void CFileDialogBase::EnableOpenButton(BOOL enable) {
  // Remembered because Qt switches the button by its own rules; the Notify methods apply it again
  // after each change. -1, set by Make, means the program has not asked for either state.
  m_openWanted = enable ? 1 : 0;
  if (QPushButton* open = OpenButtonOf(*this)) open->setEnabled(enable != FALSE);
}

BOOL CFileDialogBase::IsOpenButtonEnabled() const {
  QPushButton* open = OpenButtonOf(*this);
  return open && open->isEnabled() ? TRUE : FALSE;
}

void CFileDialogBase::ClickOpen() {
  if (IsOpenButtonEnabled()) Accept();
}

void CFileDialogBase::ClickCancel() { Reject(); }

void CFileDialogBase::NotifyFileNameChange() {
  if (!GetSafeHwnd() || m_ending) return;
  OnFileNameChange();
  // The dialog's own handling of the same change may have touched Open.
  if (m_openWanted >= 0) EnableOpenButton(m_openWanted);
}

void CFileDialogBase::NotifyFolderChange() {
  if (!GetSafeHwnd() || m_ending) return;
  const std::string folder = GetFolderPath();
  if (folder == m_notifiedFolder) return;
  // Stored before the hook, so that a SetFolderPath to the same folder inside OnFolderChange does
  // not call it again.
  m_notifiedFolder = folder;
  OnFolderChange();
  if (m_openWanted >= 0) EnableOpenButton(m_openWanted);
}

void CFileDialogBase::Accept() {
  if (!GetSafeHwnd() || m_ending) return;
  // Open on one folder enters it.
  const std::vector<std::string> selected = GetSelectedItems();
  if (selected.size() == 1) {
    const QString path = QDir(QString::fromStdString(GetFolderPath())).filePath(QString::fromStdString(selected[0]));
    if (QFileInfo(path).isDir()) {
      SetFolderPath(path.toStdString());
      return;
    }
  }
  // A nonzero answer from OnFileNameOK keeps the dialog open. The hook may also have ended it with
  // its own code, which must not be overwritten with IDOK.
  if (!OnFileNameOK() && !m_ending) EndDialog(IDOK);
}

// OnCancel can choose another code by calling EndDialog itself, but it cannot keep the dialog
// open: if it returns without ending, IDCANCEL is used.
void CFileDialogBase::Reject() {
  if (m_ending) return;
  OnCancel();
  if (!m_ending) EndDialog(IDCANCEL);
}

LRESULT CFileDialogBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE) {
    // The dialog's own controls take their places first, so that the
    // program's controls are placed against the list's new rectangle.
    if (QFileDialog* dialog = DialogOf(*this); dialog && dialog->layout()) {
      dialog->layout()->setGeometry(dialog->rect());
    }
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

// An override that does not call this one loses the button-face background. Make ignores the
// returned value.
BOOL CFileDialogBase::OnInitDialog() {
  SetBackgroundColor(GetSysColor(COLOR_BTNFACE));
  return TRUE;
}
void CFileDialogBase::OnFileNameChange() {}
void CFileDialogBase::OnFolderChange() {}
void CFileDialogBase::OnFolderLoaded() {}
// FALSE accepts the choice and lets Accept close the dialog.
BOOL CFileDialogBase::OnFileNameOK() { return FALSE; }
void CFileDialogBase::OnCancel() { EndDialog(IDCANCEL); }
void CFileDialogBase::OnClose() { Reject(); }
