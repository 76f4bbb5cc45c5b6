// The picture selection: every picture chosen at first with its thumbnail
// drawn in the tile, the count line and the accept button following the
// choice, the indexes chosen, Cancel, and a call from a worker thread.
// The dialog is answered by a ModalDriver.

#include "platform/ui/dialogs/picture_selection_dialog.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <atomic>
#include <thread>

#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"

namespace {

// Tests the picture chooser by answering its modal dialog from a driver and comparing the indexes
// that come back. Small one-colour images are encoded in memory, so a tile can be recognised by
// the colour at its centre. The dialog's parts are found by object name, and changes to the list's
// selection must show in the count line and the accept button. The last test calls from a worker
// thread while the main thread keeps pumping events.
std::vector<std::uint8_t> EncodedPicture(QColor colour, const char* format) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

PictureSelectionOptions ThreePictures() {
  PictureSelectionOptions options;
  options.title = "Test Camera";
  // The middle entry holds three bytes instead of an encoded image; it must still be listed,
  // counted and selectable.
  options.pictures = {{"IMG_0001", EncodedPicture(Qt::red, "PNG")},
                      {"IMG_0002", {0x01, 0x02, 0x03}},
                      {"IMG_0003", EncodedPicture(Qt::blue, "JPG")}};
  return options;
}

struct DialogParts {
  QListWidget* list = nullptr;
  QPushButton* ok = nullptr;
  QLabel* count = nullptr;
};

// A part that is not found stays null, so callers check before using it.
DialogParts PartsOf(QDialog& dialog) {
  DialogParts parts;
  parts.list = dialog.findChild<QListWidget*>(kPictureSelectionListName);
  parts.ok = dialog.findChild<QPushButton*>(kPictureSelectionOkName);
  parts.count = dialog.findChild<QLabel*>(kPictureSelectionCountName);
  return parts;
}

// The colour at the middle of a tile's thumbnail.
QColor TileCentre(QListWidgetItem* item) {
  // The pixmap may be smaller than the size asked for, so the centre is taken from the image
  // received.
  const QImage tile = item->icon().pixmap(120, 90).toImage();
  return tile.pixelColor(tile.width() / 2, tile.height() / 2);
}

TEST(PictureSelectionDialog, TheUserPicksSomePicturesAndGetsTheirIndexes) {
  bool checked = false;
  ModalDriver<QDialog> driver([&](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), kPictureSelectionDialogName);
    EXPECT_EQ(dialog.windowTitle(), "Test Camera");
    const DialogParts parts = PartsOf(dialog);
    // Rejecting before the return ends the modal run; otherwise the call under test would go on
    // waiting.
    if (!parts.list || !parts.ok || !parts.count) {
      ADD_FAILURE() << "a part of the dialog is missing";
      dialog.reject();
      return;
    }
    // Everything is chosen at first; the tiles show the pictures.
    EXPECT_EQ(parts.list->count(), 3);
    EXPECT_EQ(parts.list->selectedItems().size(), 3);
    EXPECT_EQ(parts.count->text(), "3 of 3 pictures chosen");
    EXPECT_TRUE(parts.ok->isEnabled());
    EXPECT_EQ(parts.list->item(0)->text(), "IMG_0001");
    const QColor red = TileCentre(parts.list->item(0));
    // Bounds are used because scaling and JPEG coding can shift a colour slightly.
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.blue(), 60);
    const QColor blue = TileCentre(parts.list->item(2));
    EXPECT_GT(blue.blue(), 200);
    EXPECT_LT(blue.red(), 60);
    // Nothing chosen: nothing to get.
    parts.list->clearSelection();
    EXPECT_FALSE(parts.ok->isEnabled());
    EXPECT_EQ(parts.count->text(), "0 of 3 pictures chosen");
    parts.list->item(1)->setSelected(true);
    parts.list->item(2)->setSelected(true);
    EXPECT_TRUE(parts.ok->isEnabled());
    EXPECT_EQ(parts.count->text(), "2 of 3 pictures chosen");
    checked = true;
    parts.ok->click();
  });
  // The leftover 7 shows that the result replaces the old content: the outcome must be exactly 1
  // and 2.
  std::vector<std::size_t> chosen{7};
  EXPECT_TRUE(ShowPictureSelectionDialog(ThreePictures(), chosen));
  EXPECT_TRUE(driver.Acted());
  EXPECT_TRUE(checked);
  EXPECT_EQ(chosen, (std::vector<std::size_t>{1, 2}));
}

TEST(PictureSelectionDialog, CancelAndAnEmptyListGiveNothing) {
  ModalDriver<QDialog> driver([](QDialog& dialog) { dialog.reject(); });
  // Starts filled, since a cancelled call must empty the list and not just leave it alone.
  std::vector<std::size_t> chosen{7};
  EXPECT_FALSE(ShowPictureSelectionDialog(ThreePictures(), chosen));
  EXPECT_TRUE(driver.Acted());
  EXPECT_TRUE(chosen.empty());
  // No pictures: no dialog at all.
  chosen = {7};
  EXPECT_FALSE(ShowPictureSelectionDialog(PictureSelectionOptions{}, chosen));
  EXPECT_TRUE(chosen.empty());
}

TEST(PictureSelectionDialog, AWorkerThreadGetsTheAnswerOfTheUiThreadsDialog) {
  ModalDriver<QDialog> driver([](QDialog& dialog) {
    const DialogParts parts = PartsOf(dialog);
    if (!parts.list || !parts.ok) {
      dialog.reject();
      return;
    }
    // All three start chosen, so dropping the middle one leaves indexes 0 and 2.
    parts.list->item(1)->setSelected(false);
    parts.ok->click();
  });
  std::vector<std::size_t> chosen;
  std::atomic<bool> accepted{false};
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    accepted = ShowPictureSelectionDialog(ThreePictures(), chosen);
    // Set last, so the main thread stops pumping only once the answer is stored.
    finished = true;
  });
  // The dialog runs on this thread, so joining at once would block the events the worker is
  // waiting for.
  const bool done = PumpUntil([&] { return finished.load(); });
  // A second wait gives a late worker time to end before the join; done stays false, so the test
  // still fails.
  if (!done) PumpUntil([&] { return finished.load(); });
  worker.join();
  EXPECT_TRUE(done);
  EXPECT_TRUE(driver.Acted());
  EXPECT_TRUE(accepted);
  EXPECT_EQ(chosen, (std::vector<std::size_t>{0, 2}));
}

}  // namespace
