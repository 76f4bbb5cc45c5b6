#include "platform/ui/dialogs/standard_dialogs.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpacerItem>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "platform/ui/dialogs/ui_thread_call.h"
#include "platform/ui/window/window.h"
#include "platform/win/message_box.h"

namespace {

// The property that carries a message box button's id (IDOK, ...).
constexpr const char* kButtonIdProperty = "buttonId";

using dialogs_private::OwnerWidget;
using dialogs_private::RunOnUiThread;

// ---- message box ------------------------------------------------------------------------------

QMessageBox::Icon IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONASTERISK:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// The answer of Escape, the close button and a box taken away.
int CautiousAnswer(const std::vector<int>& ids) {
  for (int id : {IDCANCEL, IDNO, IDABORT}) {
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return id;
  }
  return ids.front();
}

QAbstractButton* AddButton(QMessageBox& box, int id) {
  QAbstractButton* button = nullptr;
  switch (id) {
    case IDOK:
      button = box.addButton(QMessageBox::Ok);
      break;
    case IDCANCEL:
      button = box.addButton(QMessageBox::Cancel);
      break;
    case IDABORT:
      button = box.addButton(QMessageBox::Abort);
      break;
    case IDRETRY:
      button = box.addButton(QMessageBox::Retry);
      break;
    case IDIGNORE:
      button = box.addButton(QMessageBox::Ignore);
      break;
    case IDYES:
      button = box.addButton(QMessageBox::Yes);
      break;
    case IDNO:
      button = box.addButton(QMessageBox::No);
      break;
    case IDTRYAGAIN:
      button = box.addButton(QMessageBox::tr("&Try Again"), QMessageBox::AcceptRole);
      break;
    case IDCONTINUE:
      button = box.addButton(QMessageBox::tr("&Continue"), QMessageBox::AcceptRole);
      break;
    default:
      return nullptr;
  }
  button->setProperty(kButtonIdProperty, id);
  return button;
}

// The least width of a box whose frame shows `title` whole: the window
// manager writes the title in the box's frame beside its buttons, and a box
// sized for a short text alone would show its title cut.
int MessageBoxTitleWidth(const QWidget& box, const QString& title) {
  if (title.isEmpty()) return 0;
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  // Room for the frame's own buttons and margins.
  constexpr int kFrameButtons = 120;
  return QFontMetrics(font).horizontalAdvance(title) + kFrameButtons + box.contentsMargins().left() +
         box.contentsMargins().right();
}

int RunMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  // The window that had the keys gets them back when the box is gone.
  const CFocusKeeper focus;
  const std::vector<int> ids = MessageBoxButtons(type);
  const int defaultId = MessageBoxDefaultButton(type);
  const int cautious = CautiousAnswer(ids);

  QPointer<QMessageBox> box = new QMessageBox(OwnerWidget(owner));
  box->setWindowTitle(QString::fromStdString(caption));
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(text));
  box->setIcon(IconOf(type));
  for (int id : ids) {
    QAbstractButton* button = AddButton(*box, id);
    if (id == defaultId) {
      if (auto* push = qobject_cast<QPushButton*>(button)) box->setDefaultButton(push);
    }
    if (id == cautious) box->setEscapeButton(button);
  }
  if (type & (MB_TOPMOST | MB_SYSTEMMODAL)) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // The box lays itself out by its text; a spacer across its grid keeps it
  // as wide as its title needs.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    const int width = MessageBoxTitleWidth(*box, box->windowTitle());
    if (width > 0) {
      grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                    grid->columnCount());
    }
  }

  dialogs_private::CancelMouseCaptureForModal();
  box->exec();
  if (!box) return cautious;  // destroyed with its owner
  int answer = cautious;
  if (QAbstractButton* clicked = box->clickedButton()) {
    const QVariant id = clicked->property(kButtonIdProperty);
    if (id.isValid()) answer = id.toInt();
  }
  delete box.data();
  return answer;
}

// ---- notice box -------------------------------------------------------------------------------

// The room a notice leaves around the mouse pointer.
constexpr int kPointerClearance = 24;

// Where a window at `box` stands so that the pointer is neither on it nor
// within the clearance: where it is when it already stands clear; else on
// the side of the pointer it mostly stood on, then the other side, then
// left or right of it, inside `area`. A window that fits nowhere stays.
QPoint PlaceClearOfPointer(const QRect& box, const QPoint& pointer, const QRect& area) {
  const int clearance = kPointerClearance;
  if (!box.adjusted(-clearance, -clearance, clearance, clearance).contains(pointer)) return box.topLeft();
  const auto clampX = [&](int x) {
    return std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - box.width()));
  };
  const auto clampY = [&](int y) {
    return std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - box.height()));
  };
  const QPoint above(clampX(box.left()), pointer.y() - clearance - box.height());
  const QPoint below(clampX(box.left()), pointer.y() + clearance + 1);
  const QPoint left(pointer.x() - clearance - box.width(), clampY(box.top()));
  const QPoint right(pointer.x() + clearance + 1, clampY(box.top()));
  const bool mostlyAbove = box.center().y() < pointer.y();
  const std::array<QPoint, 4> choices = mostlyAbove ? std::array<QPoint, 4>{above, below, left, right}
                                                    : std::array<QPoint, 4>{below, above, left, right};
  for (const QPoint& at : choices) {
    if (area.contains(QRect(at, box.size()))) return at;
  }
  return box.topLeft();
}

// A message box that waits for no answer and leaves the user's window
// active (ShowNoticeBox). It holds what its text speaks of until it goes.
class NoticeBox final : public QMessageBox {
 public:
  NoticeBox(QWidget* owner, QWidget* active) : QMessageBox(owner), m_active(active) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowModality(Qt::NonModal);
  }

  bool Shows(const QWidget* owner, const QString& caption, const QString& text) const {
    return isVisible() && parentWidget() == owner && windowTitle() == caption && this->text() == text;
  }
  void Keep(std::shared_ptr<const void> keep) {
    if (keep) m_kept.push_back(std::move(keep));
  }

 protected:
  void showEvent(QShowEvent* event) override {
    // Sized and centred over the owner first; then moved off the pointer,
    // where a click the user is making would land on it.
    QMessageBox::showEvent(event);
    if (event->spontaneous()) return;
    const QPoint pointer = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (screen == nullptr) screen = this->screen();
    if (screen == nullptr) return;
    move(PlaceClearOfPointer(frameGeometry(), pointer, screen->availableGeometry()));
  }

  bool event(QEvent* event) override {
    // A window system that activates every window it shows gives it the
    // keyboard the user is typing into: the first activation, while the
    // pointer is not on the box (no click on it asked for it), is handed
    // back. A later one, or a click on the box, activates it as usual.
    if (event->type() == QEvent::WindowActivate && !m_activatedOnce) {
      m_activatedOnce = true;
      if (m_active && m_active != this && m_active->isVisible() && !frameGeometry().contains(QCursor::pos())) {
        m_active->activateWindow();
      }
    }
    return QMessageBox::event(event);
  }

 private:
  QPointer<QWidget> m_active;
  bool m_activatedOnce = false;
  std::vector<std::shared_ptr<const void>> m_kept;
};

bool ShowNotice(HWND owner, const std::string& text, const std::string& caption, UINT type,
                std::shared_ptr<const void>& keep) {
  QWidget* ownerWidget = OwnerWidget(owner);
  const QString title = QString::fromStdString(caption);
  const QString body = QString::fromStdString(text);
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* shown = dynamic_cast<NoticeBox*>(window);
    if (shown != nullptr && shown->Shows(ownerWidget, title, body)) {
      shown->Keep(std::move(keep));
      return false;
    }
  }
  auto* box = new NoticeBox(ownerWidget, QApplication::activeWindow());
  box->setWindowTitle(title);
  box->setTextFormat(Qt::PlainText);
  box->setText(body);
  box->setIcon(IconOf(type));
  QAbstractButton* ok = AddButton(*box, IDOK);
  if (auto* push = qobject_cast<QPushButton*>(ok)) box->setDefaultButton(push);
  box->setEscapeButton(ok);
  if (type & (MB_TOPMOST | MB_SYSTEMMODAL)) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box->Keep(std::move(keep));
  QObject::connect(box, &QDialog::finished, box, &QObject::deleteLater);
  box->show();
  return true;
}

// ---- open-file dialog -------------------------------------------------------------------------

// The file dialog that refuses more than a given number of files.
class LimitedFileDialog : public QFileDialog {
 public:
  LimitedFileDialog(QWidget* parent, int maxFiles) : QFileDialog(parent), m_maxFiles(maxFiles) {}

  void accept() override {
    if (fileMode() == QFileDialog::ExistingFiles && selectedFiles().size() > m_maxFiles) {
      QMessageBox::warning(this, windowTitle(), QFileDialog::tr("Choose at most %1 files.").arg(m_maxFiles));
      return;
    }
    QFileDialog::accept();
  }

 private:
  int m_maxFiles;
};

QStringList NameFilters(const std::vector<OpenFileNameFilter>& filters) {
  QStringList out;
  for (const OpenFileNameFilter& filter : filters) {
    QStringList patterns;
    for (const std::string& pattern : filter.patterns) {
      if (!pattern.empty()) patterns.push_back(QString::fromStdString(pattern));
    }
    if (patterns.isEmpty()) continue;
    // The dialog reads the patterns from the last parentheses and, with
    // HideNameFilterDetails, shows only the description.
    out.push_back(QString::fromStdString(filter.description) + QStringLiteral(" (") + patterns.join(u' ') +
                  QStringLiteral(")"));
  }
  return out;
}

bool RunOpenFileDialog(const OpenFileNameOptions& options, std::vector<std::string>& paths) {
  const CFocusKeeper focus;
  const bool multi = options.multiSelect && options.maxFiles > 1;
  const int maxFiles = std::max(options.maxFiles, 1);
  QPointer<LimitedFileDialog> dialog = new LimitedFileDialog(OwnerWidget(options.owner), maxFiles);
  // Qt's own dialog on every desktop: the same behaviour everywhere, and
  // the file limit holds.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setOption(QFileDialog::HideNameFilterDetails, true);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  if (multi) {
    dialog->setFileMode(QFileDialog::ExistingFiles);
  } else {
    dialog->setFileMode(options.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  }
  if (!options.initialFolder.empty()) dialog->setDirectory(QString::fromStdString(options.initialFolder));
  if (!options.title.empty()) dialog->setWindowTitle(QString::fromStdString(options.title));
  const QStringList filters = NameFilters(options.filters);
  if (!filters.isEmpty()) dialog->setNameFilters(filters);

  const int code = dialog->exec();
  if (!dialog) return false;  // destroyed with its owner
  bool accepted = code == QDialog::Accepted;
  if (accepted) {
    for (const QString& file : dialog->selectedFiles()) paths.push_back(file.toStdString());
    accepted = !paths.empty();
  }
  delete dialog.data();
  return accepted;
}

// The save dialog: a name whose folder does not exist is refused and the
// dialog stays open.
class SaveFileDialog : public QFileDialog {
 public:
  explicit SaveFileDialog(QWidget* parent) : QFileDialog(parent) {}

  void accept() override {
    const QStringList files = selectedFiles();
    if (!files.isEmpty() && !QFileInfo(files.front()).absoluteDir().exists()) {
      QMessageBox::warning(this, windowTitle(), QFileDialog::tr("The folder does not exist."));
      return;
    }
    QFileDialog::accept();
  }
};

bool RunSaveFileDialog(const SaveFileNameOptions& options, std::string& path) {
  const CFocusKeeper focus;
  QPointer<SaveFileDialog> dialog = new SaveFileDialog(OwnerWidget(options.owner));
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setOption(QFileDialog::HideNameFilterDetails, true);
  dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  if (!options.title.empty()) dialog->setWindowTitle(QString::fromStdString(options.title));
  if (!options.initialFolder.empty()) dialog->setDirectory(QString::fromStdString(options.initialFolder));
  if (!options.defaultExtension.empty()) dialog->setDefaultSuffix(QString::fromStdString(options.defaultExtension));
  const QStringList filters = NameFilters(options.filters);
  if (!filters.isEmpty()) {
    dialog->setNameFilters(filters);
    const int index = std::clamp(options.filterIndex, 1, static_cast<int>(filters.size())) - 1;
    dialog->selectNameFilter(filters[index]);
  }
  if (!options.initialName.empty()) dialog->selectFile(QString::fromStdString(options.initialName));
  const int code = dialog->exec();
  if (!dialog) return false;  // destroyed with its owner
  const bool accepted = code == QDialog::Accepted;
  if (accepted && !dialog->selectedFiles().isEmpty()) {
    const QString chosen = dialog->selectedFiles().front();
    // A name left empty selects the folder itself: no file.
    if (!QFileInfo(chosen).isDir()) path = chosen.toStdString();
  }
  if (accepted && options.chosenFilter) {
    // The filter's place among the options' entries (entries without
    // patterns were not shown).
    // With the details hidden the dialog names the filter without its
    // pattern list.
    const QString selected = dialog->selectedNameFilter();
    int shown = -1;
    for (int i = 0; i < filters.size() && shown < 0; ++i) {
      if (filters[i] == selected || filters[i].startsWith(selected + QStringLiteral(" ("))) shown = i;
    }
    int seen = -1;
    for (std::size_t i = 0; i < options.filters.size(); ++i) {
      if (NameFilters({options.filters[i]}).isEmpty()) continue;
      if (++seen == shown) *options.chosenFilter = static_cast<int>(i) + 1;
    }
  }
  delete dialog.data();
  return accepted;
}

// The folder chooser. With a filter, its OK button is greyed while the
// folder it would give is refused: the dialog's own rules enable and grey
// the button as the selection, the typed name and the folder change, and
// every such change is followed here (after the dialog's own handling of
// it) and the filter's answer added; accept() refuses such a folder too.
class FolderChooser final : public QFileDialog {
 public:
  FolderChooser(QWidget* parent, const QString& title, FolderChoiceFilter canChoose)
      : QFileDialog(parent, title), m_canChoose(std::move(canChoose)) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::ShowDirsOnly, true);
    setFileMode(QFileDialog::Directory);
    setAcceptMode(QFileDialog::AcceptOpen);
    if (!m_canChoose) return;
    if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
      m_ok = buttons->button(QDialogButtonBox::Open);
    }
    if (m_ok == nullptr) return;
    m_dialogWantsOk = m_ok->isEnabled();
    m_ok->installEventFilter(this);
    connect(this, &QFileDialog::currentChanged, this, [this] { Follow(); });
    connect(this, &QFileDialog::directoryEntered, this, [this] { Follow(); });
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      connect(name, &QLineEdit::textChanged, this, [this] { Follow(); });
    }
    // A click in the list (the detail view shares its selection).
    if (auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView")); list && list->selectionModel()) {
      connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { Follow(); });
    }
  }

  // The folder OK gives now.
  std::string Candidate() const {
    const QStringList chosen = selectedFiles();
    return chosen.isEmpty() ? std::string() : chosen.front().toStdString();
  }

  void accept() override {
    if (m_canChoose && !m_canChoose(Candidate())) return;
    QFileDialog::accept();
  }

  // Follows a change of the selection or folder.
  void Follow() {
    if (m_ok == nullptr) return;
    SetOk(m_dialogWantsOk && m_canChoose(Candidate()));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The dialog's own rules changed the button: keep their answer and add
    // the filter's.
    if (watched == m_ok && event->type() == QEvent::EnabledChange && !m_settingOk) {
      m_dialogWantsOk = m_ok->isEnabled();
      if (m_dialogWantsOk && !m_canChoose(Candidate())) SetOk(false);
    }
    return QFileDialog::eventFilter(watched, event);
  }
  void showEvent(QShowEvent* event) override {
    QFileDialog::showEvent(event);
    Follow();
  }

 private:
  void SetOk(bool enabled) {
    if (m_ok->isEnabled() == enabled) return;
    m_settingOk = true;
    m_ok->setEnabled(enabled);
    m_settingOk = false;
  }

  FolderChoiceFilter m_canChoose;
  QPointer<QPushButton> m_ok;
  bool m_dialogWantsOk = true;
  bool m_settingOk = false;
};

bool RunFolderDialog(HWND owner, const std::string& title, const std::string& startFolder,
                     const FolderChoiceFilter& canChoose, std::string& folder) {
  const CFocusKeeper focus;
  QPointer<FolderChooser> dialog = new FolderChooser(OwnerWidget(owner), QString::fromStdString(title), canChoose);
  if (!startFolder.empty()) dialog->setDirectory(QString::fromStdString(startFolder));
  const int code = dialog->exec();
  if (!dialog) return false;  // destroyed with its owner
  bool accepted = code == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
  if (accepted) folder = dialog->selectedFiles().front().toStdString();
  delete dialog.data();
  return accepted;
}

}  // namespace

bool ShowBrowseForFolderDialog(HWND owner, const std::string& title, const std::string& startFolder,
                               std::string& folder, FolderChoiceFilter canChoose) {
  std::string chosen;
  const bool accepted =
      RunOnUiThread([&] { return RunFolderDialog(owner, title, startFolder, canChoose, chosen); }, false);
  if (accepted) folder = chosen;
  return accepted;
}

// ---- colour chooser -----------------------------------------------------------------------------

namespace {

QColor FromColorRef(COLORREF color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

COLORREF ToColorRef(const QColor& color) {
  return static_cast<COLORREF>(color.red()) | (static_cast<COLORREF>(color.green()) << 8) |
         (static_cast<COLORREF>(color.blue()) << 16);
}

BOOL RunColorDialog(CHOOSECOLOR& choose) {
  const CFocusKeeper focus;
  if (choose.lpCustColors != nullptr) {
    for (int i = 0; i < kCustomColorCount && i < QColorDialog::customCount(); ++i) {
      QColorDialog::setCustomColor(i, FromColorRef(choose.lpCustColors[i]));
    }
  }
  QPointer<QColorDialog> dialog = new QColorDialog(OwnerWidget(choose.hwndOwner));
  dialog->setOption(QColorDialog::DontUseNativeDialog, true);
  dialog->setCurrentColor((choose.Flags & CC_RGBINIT) != 0 ? FromColorRef(choose.rgbResult) : QColor(Qt::black));
  if (choose.placed) dialog->move(choose.topLeft.x, choose.topLeft.y);
  const int code = dialog->exec();
  if (!dialog) return FALSE;  // destroyed with its owner
  const bool accepted = code == QDialog::Accepted;
  if (accepted) choose.rgbResult = ToColorRef(dialog->selectedColor());
  delete dialog.data();
  // The custom colours come back whatever the answer, as the user left them.
  if (choose.lpCustColors != nullptr) {
    for (int i = 0; i < kCustomColorCount && i < QColorDialog::customCount(); ++i) {
      choose.lpCustColors[i] = ToColorRef(QColorDialog::customColor(i));
    }
  }
  return accepted ? TRUE : FALSE;
}

ChooseColorHandler& ColorHandler() {
  static ChooseColorHandler handler;
  return handler;
}

}  // namespace

ChooseColorHandler SetChooseColorHandler(ChooseColorHandler handler) {
  ChooseColorHandler previous = std::move(ColorHandler());
  ColorHandler() = std::move(handler);
  return previous;
}

BOOL ChooseColor(CHOOSECOLOR* choose) {
  if (choose == nullptr) return FALSE;
  if (ColorHandler()) return ColorHandler()(*choose);
  return RunOnUiThread([&] { return RunColorDialog(*choose); }, FALSE);
}

MessageBoxHandler InstallStandardDialogs(std::string untitledCaption) {
  if (untitledCaption.empty()) return SetMessageBoxHandler(ShowStandardMessageBox);
  return SetMessageBoxHandler(
      [untitled = std::move(untitledCaption)](HWND owner, const std::string& text, const std::string& caption,
                                              UINT type) {
        return ShowStandardMessageBox(owner, text, caption.empty() ? untitled : caption, type);
      });
}

int ShowStandardMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return MessageBoxDefaultButton(type);
  }
  return RunOnUiThread([&] { return RunMessageBox(owner, text, caption, type); }, 0);
}

bool ShowNoticeBox(HWND owner, const std::string& text, const std::string& caption, UINT type,
                   std::shared_ptr<const void> keep) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return false;
  }
  return RunOnUiThread([&] { return ShowNotice(owner, text, caption, type, keep); }, false);
}

bool ShowSaveFileNameDialog(const SaveFileNameOptions& options, std::string& path) {
  std::string chosen;
  const bool accepted = RunOnUiThread([&] { return RunSaveFileDialog(options, chosen); }, false);
  path = accepted ? chosen : std::string();
  return accepted;
}

bool ShowOpenFileNameDialog(const OpenFileNameOptions& options, std::vector<std::string>& paths) {
  paths.clear();
  const bool accepted = RunOnUiThread([&] { return RunOpenFileDialog(options, paths); }, false);
  if (!accepted) paths.clear();
  return accepted;
}
