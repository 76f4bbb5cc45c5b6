/*
 * Shows pictures as selectable tiles in a modal Qt dialog and reports the chosen ones by index.
 * ShowPictureSelectionDialog hands the work to the UI thread, where RunPictureSelection builds the
 * widgets, connects them and waits in exec. The list's selection is the state the parts share: the
 * buttons change it, its change signal refreshes the count and the accept button, and the result
 * is read from it.
 */
#include "platform/ui/dialogs/picture_selection_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "platform/ui/dialogs/ui_thread_call.h"

namespace {

using dialogs_private::OwnerWidget;
using dialogs_private::RunOnUiThread;

constexpr int kThumbWidth = 120;
constexpr int kThumbHeight = 90;

// The picture scaled into the tile's box, centred on a light ground; a
// picture Qt cannot read leaves the ground alone.
QIcon TileIcon(const std::vector<std::uint8_t>& bytes) {
  QPixmap tile(kThumbWidth, kThumbHeight);
  tile.fill(QColor(236, 236, 236));
  QImage picture;
  if (!bytes.empty() && picture.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) {
    // A 400 x 200 picture becomes 120 x 60 and is drawn at (0, 15), leaving the ground visible
    // above and below.
    const QImage scaled = picture.scaled(kThumbWidth, kThumbHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The painter ends with this block, so it has let go of the pixmap before the icon is made
    // from it.
    QPainter painter(&tile);
    painter.drawImage((kThumbWidth - scaled.width()) / 2, (kThumbHeight - scaled.height()) / 2, scaled);
  }
  return QIcon(tile);
}

// Appends to `chosen`, which must come in empty: the result also depends on whether it holds
// anything at the end.
bool RunPictureSelection(const PictureSelectionOptions& options, std::vector<std::size_t>& chosen) {
  const CFocusKeeper focus;
  QPointer<QDialog> dialog = new QDialog(OwnerWidget(options.owner));
  dialog->setObjectName(kPictureSelectionDialogName);
  dialog->setWindowTitle(QString::fromStdString(options.title.empty() ? std::string("Get Pictures") : options.title));
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(new QLabel(QStringLiteral("Choose the pictures to copy:"), dialog));

  auto* list = new QListWidget(dialog);
  list->setObjectName(kPictureSelectionListName);
  list->setViewMode(QListView::IconMode);
  list->setIconSize(QSize(kThumbWidth, kThumbHeight));
  list->setResizeMode(QListView::Adjust);
  list->setMovement(QListView::Static);
  list->setWrapping(true);
  list->setSpacing(6);
  list->setSelectionMode(QAbstractItemView::MultiSelection);
  // 576 x 276 pixels, room for about four tiles across and two down.
  list->setMinimumSize(4 * (kThumbWidth + 24), 2 * (kThumbHeight + 48));
  for (const PictureChoice& picture : options.pictures) {
    auto* item = new QListWidgetItem(TileIcon(picture.thumbnail), QString::fromStdString(picture.name), list);
    item->setSelected(true);
  }
  layout->addWidget(list);

  auto* count = new QLabel(dialog);
  count->setObjectName(kPictureSelectionCountName);
  auto* all = new QPushButton(QStringLiteral("Select &All"), dialog);
  auto* none = new QPushButton(QStringLiteral("&Clear All"), dialog);
  auto* row = new QHBoxLayout();
  row->addWidget(all);
  row->addWidget(none);
  row->addStretch(1);
  row->addWidget(count);
  layout->addLayout(row);

  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* ok = buttons->addButton(QStringLiteral("&Get Pictures"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(kPictureSelectionOkName);
  ok->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel);
  layout->addWidget(buttons);

  const auto update = [list, ok, count] {
    const auto picked = static_cast<int>(list->selectedItems().size());
    ok->setEnabled(picked > 0);
    count->setText(QStringLiteral("%1 of %2 pictures chosen").arg(picked).arg(list->count()));
  };
  QObject::connect(list, &QListWidget::itemSelectionChanged, dialog, update);
  QObject::connect(all, &QPushButton::clicked, dialog, [list] { list->selectAll(); });
  QObject::connect(none, &QPushButton::clicked, dialog, [list] { list->clearSelection(); });
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, list] {
    // Enter reaches the default button even while it is disabled.
    if (!list->selectedItems().isEmpty()) dialog->accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  // The tiles were selected before the signal was connected, so the first count needs this direct
  // call.
  update();

  const int code = dialog->exec();
  // The list is a child of the dialog and is gone with it, so this test must come before the list
  // is read.
  if (!dialog) return false;  // destroyed with its owner
  const bool accepted = code == QDialog::Accepted;
  if (accepted) {
    // Rows were added in the order of options.pictures and cannot be dragged, so a row number is
    // the picture's index. Walking the rows gives the indexes in ascending order.
    for (int i = 0; i < list->count(); ++i) {
      if (list->item(i)->isSelected()) chosen.push_back(static_cast<std::size_t>(i));
    }
  }
  delete dialog.data();
  return accepted && !chosen.empty();
}

}  // namespace

bool ShowPictureSelectionDialog(const PictureSelectionOptions& options, std::vector<std::size_t>& chosen) {
  chosen.clear();
  if (options.pictures.empty()) return false;
  // A separate vector keeps `chosen` empty unless the user accepted.
  std::vector<std::size_t> picked;
  const bool accepted = RunOnUiThread([&] { return RunPictureSelection(options, picked); }, false);
  if (accepted) chosen = std::move(picked);
  return accepted;
}
