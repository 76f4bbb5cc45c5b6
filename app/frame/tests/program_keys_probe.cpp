#include "app/frame/tests/program_keys_probe.h"

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/browser_panes.h"
#include "app/frame/library_right_pane.h"
#include "app/frame/main_frame.h"
#include "app/frame/module_container.h"
#include "app/frame/tests/driver_settle.h"
#include "app/frame/tests/program_probe_report.h"
#include "app/main_app.h"
#include "browser/dialogs/delete_media_dlg.h"
#include "browser/pane/media_pane.h"
#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_cell.h"
#include "browser/thumbs/thumbnail_view.h"
#include "browser/tree/left_tree_pane.h"
#include "browser/tree/media_tree_view.h"
#include "library/media_library.h"
#include "library/storage/media_file_info.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/window/window_qt.h"
#include "skin/pages/focus_manager.h"
#include "testing/ui/modal_driver.h"

namespace {

// The main window's QWindow, which the window system hands its input to.
QWindow* TopWindow(CWindow& window) {
  QWidget* widget = window.GetWidget();
  return widget != nullptr && widget->window() != nullptr ? widget->window()->windowHandle() : nullptr;
}

// A left click at a point of the window's client area, delivered to the
// top-level window as the window system delivers it: Qt finds the widget
// under it and moves the focus as its policy says.
bool Click(CWindow& window, POINT client) {
  QWidget* widget = window.GetWidget();
  QWindow* top = TopWindow(window);
  if (top == nullptr) return false;
  const QPoint at = widget->mapTo(widget->window(), QPoint(client.x, client.y));
  QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, at);
  Settle(50);
  return true;
}

// A key pressed and released on the top-level window: Qt hands it to the
// window's focus widget.
void Key(CWindow& frame, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  if (QWindow* top = TopWindow(frame)) QTest::keyClick(top, key, modifiers);
  Settle(50);
}

std::string Selected(CMediaItemList& list) {
  std::string text;
  for (int i = 0; i < list.GetCount(); ++i) {
    if (list.IsSelectedAt(i)) text += (text.empty() ? "" : ",") + std::to_string(i);
  }
  return text.empty() ? "-" : text;
}

bool IsJpeg(CMediaLibrary& library, std::int32_t media) {
  const std::string* path = library.GetMediaPath(media);
  if (path == nullptr) return false;
  std::string extension = std::filesystem::path(*path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".jpg" || extension == ".jpeg";
}

std::string SizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// The mean colour of the 9 x 9 block around a point.
QColor Block(const QImage& image, int x, int y) {
  int r = 0, g = 0, b = 0, n = 0;
  for (int dy = -4; dy <= 4; ++dy) {
    for (int dx = -4; dx <= 4; ++dx) {
      const int px = x + dx, py = y + dy;
      if (px < 0 || py < 0 || px >= image.width() || py >= image.height()) continue;
      const QColor c = image.pixelColor(px, py);
      r += c.red();
      g += c.green();
      b += c.blue();
      ++n;
    }
  }
  return n > 0 ? QColor(r / n, g / n, b / n) : QColor();
}

bool Near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 &&
         std::abs(a.blue() - b.blue()) <= 24;
}

// Whether `after` is `before` turned by a quarter clockwise (`turns` 1),
// or unturned (`turns` 0), at points spread over the picture.
bool Shows(const QImage& before, const QImage& after, int turns) {
  const int w = before.width();
  const int h = before.height();
  if (w == 0 || h == 0) return false;
  if (turns == 1 ? (after.width() != h || after.height() != w) : (after.width() != w || after.height() != h)) {
    return false;
  }
  const int points[][2] = {{w / 5, h / 5}, {w * 4 / 5, h / 5}, {w / 5, h * 4 / 5}, {w * 3 / 5, h / 2}, {w / 3, h * 2 / 3}};
  for (const auto& p : points) {
    const QColor want = Block(before, p[0], p[1]);
    const QColor got = turns == 1 ? Block(after, h - 1 - p[1], p[0]) : Block(after, p[0], p[1]);
    if (!Near(want, got)) return false;
  }
  return true;
}

// The picture that distinguishes its turns: its corners differ.
bool Asymmetric(const QImage& image) {
  const int w = image.width(), h = image.height();
  return w > 20 && h > 20 && !Near(Block(image, w / 5, h / 5), Block(image, w * 4 / 5, h * 4 / 5));
}

std::string RecordSize(CMediaLibrary& library, std::int32_t media) {
  const CMediaFileInfo* info = library.GetFileInfo(media);
  return info != nullptr ? SizeText(info->m_width, info->m_height) : std::string("none");
}

}  // namespace

bool ProbeThumbnailKeys(CMainApp& app, CMainFrame& frame, const std::string& deleteAnswer) {
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_PHOTO), BN_CLICKED), 0);
  Settle(100);
  CModuleContainer* container = frame.GetModuleContainer();
  auto* right = container ? dynamic_cast<CLibraryRightPane*>(container->GetPane(ModulePaneId::kLibraryRight)) : nullptr;
  CMediaPane* pane = right ? right->GetMediaPane() : nullptr;
  IBrowserPanes* panes = app.GetBrowserPanes();
  auto* left = panes ? dynamic_cast<CLeftTreePane*>(panes->GetLeftTreePane()) : nullptr;
  auto* tree = left ? dynamic_cast<CMediaTreeView*>(left->GetMediaTreeView()) : nullptr;
  CMediaLibrary* library = app.GetMediaLibrary();
  CThumbnailView* view = pane ? pane->GetThumbnailView() : nullptr;
  CMediaItemList* list = pane ? pane->GetItemList() : nullptr;
  if (!tree || !library || !view || !list || !TopWindow(frame)) return Failed("no Photo module for the keys");
  // Whether the window system has made the main window active by now (a
  // window manager does so when it shows; without one only a request of the
  // program does): the clicks below must give the keyboard either way.
  std::printf("keys window active %d\n", frame.GetWidget()->window()->isActiveWindow() ? 1 : 0);

  // A click on the tree's current node: the tree takes the keyboard.
  HTREEITEM node = tree->GetSelectedItem();
  RECT label{};
  if (!node || !tree->GetItemRect(node, &label, TRUE)) return Failed("no tree node to click");
  Click(*tree, POINT{(label.left + label.right) / 2, (label.top + label.bottom) / 2});
  std::printf("keys tree click focus %d\n", ::GetFocus() == tree ? 1 : 0);
  node = tree->GetSelectedItem();
  view = pane->GetThumbnailView();
  list = pane->GetItemList();
  if (!view || !list) return Failed("no thumbnail view after the tree click");
  view->Redraw();
  Settle(100);

  // The item to click: a fully visible one whose right neighbour is a
  // visible JPEG picture with corners that tell its turns apart.
  const std::vector<CMediaThumbnailCell*> cells = view->GetVisibleCells();
  const int first = view->GetFirstVisibleIndex();
  RECT client{};
  view->GetClientRect(&client);
  const auto inside = [&client](const RECT& r) {
    return r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom;
  };
  int chosen = -1;
  std::string rotated;
  QImage original;
  for (std::size_t c = 0; c + 1 < cells.size() && chosen < 0; ++c) {
    const std::int32_t next = cells[c + 1]->GetMediaId();
    if (!inside(cells[c]->GetThumbnailRect(false)) || !inside(cells[c + 1]->GetThumbnailRect(false)) ||
        !IsJpeg(*library, next)) {
      continue;
    }
    const QImage image(QString::fromStdString(*library->GetMediaPath(next)));
    if (!Asymmetric(image)) continue;
    chosen = first + static_cast<int>(c);
    rotated = *library->GetMediaPath(next);
    original = image;
  }
  if (chosen < 0) return Failed("no two visible pictures to walk with the keys");
  const std::int32_t clickedMedia = list->GetAt(chosen);
  const std::int32_t turnedMedia = list->GetAt(chosen + 1);

  // A click on the item: the view takes the keyboard and is the focus
  // ring's page.
  const RECT box = view->GetVisibleCells()[static_cast<std::size_t>(chosen - first)]->GetThumbnailRect(false);
  Click(*view, POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2});
  std::printf("keys click item %d selected %s anchor %d focus view %d qt %d ring %d\n", chosen, Selected(*list).c_str(),
              view->GetAnchor(), ::GetFocus() == view ? 1 : 0, QApplication::focusWidget() == view->GetWidget() ? 1 : 0,
              GetGraphFocusManager().GetFocusControl() == view ? 1 : 0);

  // Right: the next item; the tree keeps its node.
  Key(frame, Qt::Key_Right);
  std::printf("keys right selected %s expected %d tree kept %d\n", Selected(*list).c_str(), chosen + 1,
              tree->GetSelectedItem() == node ? 1 : 0);

  // Ctrl+R turns the picture file clockwise, Ctrl+L turns it back.
  const std::string recordBefore = RecordSize(*library, turnedMedia);
  const auto turnedBy = [&](int turns) {
    QImage now;
    SettleUntil(
        [&] {
          now = QImage(QString::fromStdString(rotated));
          return Shows(original, now, turns);
        },
        10000);
    return now;
  };
  Key(frame, Qt::Key_R, Qt::ControlModifier);
  QImage now = turnedBy(1);
  std::printf("keys ctrl+r file %s to %s clockwise %d record %s to %s\n",
              SizeText(original.width(), original.height()).c_str(), SizeText(now.width(), now.height()).c_str(),
              Shows(original, now, 1) ? 1 : 0, recordBefore.c_str(), RecordSize(*library, turnedMedia).c_str());
  Key(frame, Qt::Key_L, Qt::ControlModifier);
  now = turnedBy(0);
  std::printf("keys ctrl+l file %s back %d record %s selected %s\n", SizeText(now.width(), now.height()).c_str(),
              Shows(original, now, 0) ? 1 : 0, RecordSize(*library, turnedMedia).c_str(), Selected(*list).c_str());

  // Left: the clicked item again.
  Key(frame, Qt::Key_Left);
  std::printf("keys left selected %s expected %d\n", Selected(*list).c_str(), chosen);

  // Delete asks with the delete dialog.
  const std::string clickedPath = *library->GetMediaPath(clickedMedia);
  const int count = list->GetCount();
  const bool remove = deleteAnswer == "delete";
  std::string prompt;
  {
    ModalDriver<QDialog> answer([&](QDialog& dialog) {
      auto* ask = dynamic_cast<CDeleteMediaDlg*>(WindowFromWidget(&dialog));
      if (ask == nullptr) {
        dialog.reject();
        return;
      }
      prompt = ask->GetPrompt();
      ask->GetDiskCheck()->SetCheck(remove ? TRUE : FALSE);
      ask->SendMessage(WM_COMMAND, MAKEWPARAM(remove ? IDOK : IDCANCEL, BN_CLICKED), 0);
    });
    Key(frame, Qt::Key_Delete);
  }
  Settle(100);
  list = pane->GetItemList();
  std::error_code error;
  std::printf("keys delete asked \"%s\" answer %s items %d to %d in library %d file kept %d\n", prompt.c_str(),
              deleteAnswer.c_str(), count, list ? list->GetCount() : -1,
              library->FindMedia(clickedPath) >= 0 ? 1 : 0, std::filesystem::exists(clickedPath, error) ? 1 : 0);
  return true;
}
