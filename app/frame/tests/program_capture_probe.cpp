#include "app/frame/tests/program_capture_probe.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/frame/capture_device_windows.h"
#include "app/frame/capture_module_panes.h"
#include "app/frame/main_frame.h"
#include "app/frame/module_container.h"
#include "app/frame/tests/driver_settle.h"
#include "app/main_app.h"
#include "capture/audiocd/audio_cd_list_view.h"
#include "capture/audiocd/device_audio_wnd.h"
#include "capture/devices/device_center.h"
#include "capture/devices/device_left_pane.h"
#include "capture/devices/device_right_pane.h"
#include "capture/devices/device_tree.h"
#include "capture/dvd/dvd_device_window.h"
#include "capture/dvd/dvd_device_wnd.h"
#include "capture/dvd/dvd_title_pane.h"
#include "components/dvd/dravionx_dispatch.h"
#include "platform/ui/window/messages.h"
#include "skin/pages/graph_button.h"

namespace {

// The DVD picture's size, and where the test disc's menu buttons lie in it.
constexpr int kDvdWidth = 720;
constexpr int kDvdHeight = 576;
constexpr QPoint kDvdButton1{200, 130};
constexpr QPoint kDvdButton2{200, 330};

// Dark pixels (text) in the middle of a window as it paints itself.
int DarkPixelsInTheMiddle(CWindow* window) {
  if (window == nullptr || window->GetWidget() == nullptr) return 0;
  const QImage shot = window->GetWidget()->grab().toImage();
  int dark = 0;
  for (int y = shot.height() / 2 - 12; y < shot.height() / 2 + 12; ++y) {
    for (int x = shot.width() / 4; x < shot.width() * 3 / 4; ++x) {
      if (y >= 0 && qGray(shot.pixel(x, y)) < 80) ++dark;
    }
  }
  return dark;
}

// The DVD picture as the control's window paints it, at the disc's size.
QImage DvdPicture(CDravionX* player) {
  if (player == nullptr || player->GetWidget() == nullptr) return {};
  return player->GetWidget()
      ->grab()
      .toImage()
      .scaled(kDvdWidth, kDvdHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_RGB32);
}

// What the X server shows over the control's window: the root window's
// pixels there (read as XGetImage reads them, not the window's own
// painting), at the disc's size. Null without a screen of the window
// system's (offscreen).
QImage ScreenPicture(CDravionX* player) {
  QWidget* widget = player != nullptr ? player->GetWidget() : nullptr;
  if (widget == nullptr || QGuiApplication::platformName() != QStringLiteral("xcb") || !widget->isVisible()) return {};
  QScreen* screen = widget->screen();
  if (screen == nullptr) return {};
  const QPoint at = widget->mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft();
  return screen->grabWindow(0, at.x(), at.y(), widget->width(), widget->height())
      .toImage()
      .scaled(kDvdWidth, kDvdHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_RGB32);
}

bool IsYellow(const QImage& picture, QPoint at) {
  if (picture.isNull()) return false;
  const QColor c = picture.pixelColor(at);
  return c.red() > 150 && c.green() > 150 && c.blue() < 100;
}

// The frame number the test disc paints: 12 blocks of 48 x 48 from x 72 at
// y 480, white for a set bit; -1 when the pattern is not there.
int PaintedFrameNumber(const QImage& picture) {
  if (picture.isNull()) return -1;
  int number = 0;
  for (int bit = 0; bit < 12; ++bit) {
    const int level = qGray(picture.pixel(72 + bit * 48 + 24, 504));
    if (level > 170) {
      number |= 1 << bit;
    } else if (level > 60) {
      return -1;
    }
  }
  return number;
}

// A mouse event through Qt to the control's window at a point of the DVD
// picture, as the window shows it stretched.
void MouseOnPicture(CDravionX* player, QEvent::Type type, QPoint onPicture) {
  QWidget* widget = player->GetWidget();
  const QPoint at(onPicture.x() * widget->width() / kDvdWidth, onPicture.y() * widget->height() / kDvdHeight);
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
  QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}

// Pixels that differ between two pictures of the same size.
int ChangedPixels(const QImage& a, const QImage& b) {
  if (a.isNull() || a.size() != b.size()) return 0;
  int changed = 0;
  for (int y = 0; y < a.height(); y += 2) {
    for (int x = 0; x < a.width(); x += 2) changed += qGray(a.pixel(x, y)) != qGray(b.pixel(x, y)) ? 1 : 0;
  }
  return changed;
}

// The picture is more than black.
bool ShowsSomething(const QImage& picture) {
  if (picture.isNull()) return false;
  int lit = 0;
  for (int y = 0; y < picture.height(); y += 8) {
    for (int x = 0; x < picture.width(); x += 8) lit += qGray(picture.pixel(x, y)) > 40 ? 1 : 0;
  }
  return lit > 100;
}

std::string ItemText(CDeviceTree& tree, HTREEITEM item) { return item != nullptr ? tree.GetItemText(item) : ""; }

// A camera category without devices: the right pane says so.
bool ProbeNoDevice(CDeviceTree& tree, CDeviceRightPane& right, DWORD code) {
  const HTREEITEM category = tree.FindCategory(code);
  tree.SelectItem(category);
  Settle(100);
  const int painted = DarkPixelsInTheMiddle(&right);
  std::printf("capture no device category \"%s\" devices %d notice %d text \"%s\" painted %d\n",
              ItemText(tree, category).c_str(), tree.GetChildItem(category) != nullptr ? 1 : 0,
              right.IsNoDeviceShown() ? 1 : 0, CDeviceRightPane::NoDeviceText().c_str(), painted > 30 ? 1 : 0);
  return right.IsNoDeviceShown() && painted > 30;
}

// "Select source": the folder chooser answered with the folder as a user
// picks one; the page then plays it.
bool ChooseDvdFolder(CDeviceDVDWnd& page, const std::string& folder) {
  bool answered = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    poll.stop();
    // The folder's path typed into the name box, then Open.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name == nullptr) {
      dialog->reject();
      return;
    }
    answered = true;
    name->setText(QString::fromStdString(folder));
    static_cast<QDialog*>(dialog)->accept();
  });
  poll.start();
  page.SendMessage(WM_COMMAND, MAKEWPARAM(kDvdSelectSource, BN_CLICKED), 0);
  poll.stop();
  return answered;
}

// Any disc's folder (the program's own): its menu painted, Return typed on
// the picture running the highlighted button, and the title's pictures
// moving.
bool ProbeAnyDvdFolder(CDeviceDVDWnd& page, CDravionX* player) {
  const bool menu = SettleUntil([&] { return player->GetStatus(kDxStatusMenu) > 0; }, 30000);
  const bool painted = SettleUntil([&] { return ShowsSomething(DvdPicture(player)); }, 30000);
  player->SetFocus();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(player->GetWidget(), &press);
  const bool title = SettleUntil(
      [&] { return player->GetStatus(kDxStatusTitle) >= 1 && player->GetStatus(kDxStatusMenu) == 0; }, 20000);
  const QImage before = DvdPicture(player);
  const bool moving = SettleUntil([&] { return ChangedPixels(before, DvdPicture(player)) > 2000; }, 20000);
  std::printf("capture dvd disc source \"%s\" menu %d painted %d return title %ld moving %d\n",
              page.GetSourcePath().c_str(), menu ? 1 : 0, painted ? 1 : 0, player->GetStatus(kDxStatusTitle),
              moving ? 1 : 0);
  return menu && painted && title && moving;
}

bool ProbeDvdFolder(CDeviceTree& tree, CDeviceRightPane& right, const std::string& folder, bool anyDisc) {
  auto* window = dynamic_cast<CDvdDeviceWindow*>(right.GetDeviceWindow(DeviceWindowKind::kDVD));
  CDeviceDVDWnd* page = window != nullptr ? window->GetPage() : nullptr;
  CDravionX* player = page != nullptr ? page->GetPlayer() : nullptr;
  if (player == nullptr) {
    std::printf("capture dvd page missing\n");
    return false;
  }
  tree.SelectItem(tree.GetDVDCategory());
  Settle(100);
  const bool chosen = ChooseDvdFolder(*page, folder);
  if (anyDisc) return chosen && ProbeAnyDvdFolder(*page, player);
  const HTREEITEM selected = tree.GetSelectedItem();
  // The disc's menu comes first, its first button highlighted, painted by
  // the page.
  const bool menu = SettleUntil([&] { return player->GetStatus(kDxStatusMenu) > 0; }, 30000);
  // Under a window system, before anything paints the window for a look of
  // its own: the screen shows the menu with its first button highlighted.
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
    // The main window raised, as a window manager raises it on a click or
    // when the folder dialog closes: the picture's window stays above it.
    if (QWidget* main = page->GetWidget() != nullptr ? page->GetWidget()->window() : nullptr) main->raise();
    const bool shown = SettleUntil([&] { return IsYellow(ScreenPicture(player), kDvdButton1); }, 10000);
    std::printf("capture dvd screen menu %d\n", shown ? 1 : 0);
  }
  const bool painted = SettleUntil([&] { return IsYellow(DvdPicture(player), kDvdButton1); }, 30000);
  std::printf("capture dvd source chosen %d item \"%s\" page %d source \"%s\" menu %d painted %d\n", chosen ? 1 : 0,
              ItemText(tree, selected).c_str(), page->IsWindowVisible() ? 1 : 0, page->GetSourcePath().c_str(),
              menu ? 1 : 0, painted ? 1 : 0);
  if (!chosen || !menu || !painted) return false;
  // The mouse over the second button highlights it; a click runs it
  // (title 1 from chapter 2).
  MouseOnPicture(player, QEvent::MouseMove, kDvdButton2);
  const bool highlight = SettleUntil(
      [&] {
        const QImage picture = DvdPicture(player);
        return IsYellow(picture, kDvdButton2) && !IsYellow(picture, kDvdButton1);
      },
      10000);
  MouseOnPicture(player, QEvent::MouseButtonPress, kDvdButton2);
  MouseOnPicture(player, QEvent::MouseButtonRelease, kDvdButton2);
  const bool title = SettleUntil(
      [&] { return player->GetStatus(kDxStatusTitle) == 1 && player->GetStatus(kDxStatusChapter) == 2; }, 20000);
  std::printf("capture dvd mouse highlight %d click title %ld chapter %ld reached %d\n", highlight ? 1 : 0,
              player->GetStatus(kDxStatusTitle), player->GetStatus(kDxStatusChapter), title ? 1 : 0);
  if (!highlight || !title) return false;
  // The page's Play/Pause button pauses and plays again.
  CGraphButton* play = page->GetButton("DeviceDVDPlayPause");
  SettleUntil([&] { return play != nullptr && play->GetCheck(); }, 10000);
  page->SendMessage(WM_COMMAND, MAKEWPARAM(kDvdPlayPause, BN_CLICKED), 0);
  const bool paused = SettleUntil([&] { return player->GetStatus(kDxStatusPlayState) == kDxPaused; }, 5000);
  page->SendMessage(WM_COMMAND, MAKEWPARAM(kDvdPlayPause, BN_CLICKED), 0);
  const bool playing = SettleUntil([&] { return player->GetStatus(kDxStatusPlayState) == kDxPlaying; }, 5000);
  std::printf("capture dvd play button paused %d playing %d\n", paused ? 1 : 0, playing ? 1 : 0);
  // The title from its start: pictures that move, two of them kept.
  player->PlayTitle(1);
  const std::filesystem::path shots = std::filesystem::temp_directory_path() / "capture_probe";
  std::error_code error;
  std::filesystem::create_directories(shots, error);
  int first = -1;
  int second = -1;
  SettleUntil(
      [&] {
        const QImage picture = DvdPicture(player);
        const int number = PaintedFrameNumber(picture);
        if (number < 0) return false;
        if (first < 0 && number >= 20 && number < 90) {
          first = number;
          picture.save(QString::fromStdString((shots / "first.png").string()));
        } else if (first < 0 && number >= 90) {
          // Looked too late (a loaded machine): the title once more.
          player->PlayTitle(1);
        } else if (first >= 0 && number >= first + 25) {
          second = number;
          picture.save(QString::fromStdString((shots / "second.png").string()));
        }
        return second >= 0;
      },
      30000);
  // Under a window system: what its screen shows over the picture's
  // window while the title plays, with the frame number painted there.
  int onScreen = -1;
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
    SettleUntil(
        [&] {
          const QImage screen = ScreenPicture(player);
          onScreen = PaintedFrameNumber(screen);
          if (onScreen >= 0) screen.save(QString::fromStdString((shots / "screen.png").string()));
          return onScreen >= 0;
        },
        10000);
    QWidget* widget = player->GetWidget();
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    std::printf("capture dvd screen frame %d at %d %d size %d %d\n", onScreen, at.x(), at.y(), widget->width(),
                widget->height());
  }
  // The title plays on a while for its sound to be heard.
  SettleUntil([&] { return PaintedFrameNumber(DvdPicture(player)) >= 110; }, 10000);
  std::printf("capture dvd frames %d %d moving %d shots %s\n", first, second, first >= 0 && second > first ? 1 : 0,
              shots.string().c_str());
  return paused && playing && second > first && first >= 0;
}

// How far the screen's pixels over `place` (global) differ from the
// window's own painting: the mean grey difference, 255 when the screen
// cannot be read there.
double ScreenDifference(QWidget* widget, const QRect& place) {
  QScreen* screen = widget != nullptr ? widget->screen() : nullptr;
  if (screen == nullptr || place.isEmpty()) return 255;
  // Only what lies on the screen can be compared.
  const QRect seen = place.intersected(screen->geometry());
  if (seen.isEmpty()) return 255;
  const QPoint at = seen.topLeft() - screen->geometry().topLeft();
  const QImage shown =
      screen->grabWindow(0, at.x(), at.y(), seen.width(), seen.height()).toImage().convertToFormat(QImage::Format_RGB32);
  const QImage own = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (shown.size() != seen.size() || own.size() != place.size()) return 255;
  const QPoint inside = seen.topLeft() - place.topLeft();
  double sum = 0;
  int count = 0;
  for (int y = 0; y < seen.height(); y += 2) {
    for (int x = 0; x < seen.width(); x += 2) {
      sum += std::abs(qGray(shown.pixel(x, y)) - qGray(own.pixel(x + inside.x(), y + inside.y())));
      ++count;
    }
  }
  return count > 0 ? sum / count : 255;
}

// Under a window system, the DVD page's title pane as the screen shows it:
// opened over the right edge of the playing picture, it is there on the
// screen above the raised main window, moves with the main window, goes
// from the screen while the main window is minimised and comes back in its
// place with it, and goes with the page when another module is shown.
bool ProbeDvdTitlePaneOnScreen(CMainFrame& frame, CDeviceRightPane& right) {
  auto* window = dynamic_cast<CDvdDeviceWindow*>(right.GetDeviceWindow(DeviceWindowKind::kDVD));
  CDeviceDVDWnd* page = window != nullptr ? window->GetPage() : nullptr;
  QWidget* main = page != nullptr && page->GetWidget() != nullptr ? page->GetWidget()->window() : nullptr;
  if (main == nullptr) return false;
  if (!page->IsTitlePaneVisible()) page->SendMessage(WM_COMMAND, MAKEWPARAM(kDvdTitlePaneButton, BN_CLICKED), 0);
  CDVDTitlePane* pane = page->GetTitlePane();
  QWidget* widget = pane != nullptr ? pane->GetWidget() : nullptr;
  if (widget == nullptr) {
    std::printf("capture dvd title pane missing\n");
    return false;
  }
  // Where the pane belongs: the right edge of the page's video rectangle.
  const auto place = [&] {
    RECT view = page->GetViewRect();
    page->ClientToScreen(&view);
    const int width = pane->GetDesignWidth();
    return QRect(static_cast<int>(view.right) - width, view.top, width, view.bottom - view.top);
  };
  const auto onScreen = [&] {
    return widget->isVisible() && widget->geometry() == place() && ScreenDifference(widget, place()) < 8;
  };
  const auto gone = [&] { return !widget->isVisible() && ScreenDifference(widget, place()) > 20; };
  main->raise();
  const bool opened = SettleUntil(onScreen, 10000);
  // The main window made smaller, then moved (the pane stays on the
  // screen, where a window manager would keep it).
  const QSize size = main->size();
  main->resize(size - QSize(120, 90));
  const bool resized = SettleUntil([&] { return main->size() != size && onScreen(); }, 10000);
  const QPoint from = main->pos();
  main->move(from + QPoint(40, 30));
  const bool moved = resized && SettleUntil([&] { return main->pos() != from && onScreen(); }, 10000);
  main->showMinimized();
  const bool minimised = SettleUntil([&] { return main->isMinimized() && gone(); }, 10000);
  main->showNormal();
  main->raise();
  const bool restored = SettleUntil(onScreen, 10000);
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_PHOTO), BN_CLICKED), 0);
  const bool otherModule = SettleUntil(gone, 10000);
  // Leaving the module stops the disc and closes the pane: coming back
  // finds it closed.
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_CAPTURE), BN_CLICKED), 0);
  const bool closed = SettleUntil([&] { return page->IsWindowVisible(); }, 10000) && !page->IsTitlePaneVisible() &&
                      gone();
  std::printf(
      "capture dvd title pane on screen %d moved %d minimised gone %d restored %d other module gone %d back closed %d\n",
      opened ? 1 : 0, moved ? 1 : 0, minimised ? 1 : 0, restored ? 1 : 0, otherModule ? 1 : 0, closed ? 1 : 0);
  return opened && moved && minimised && restored && otherModule && closed;
}

// "My DVD" with the drives the machine and the user's disc images give:
// its first drive's disc plays (its menu first).
bool ProbeDvdDrives(CDeviceTree& tree, CDeviceRightPane& right) {
  auto* window = dynamic_cast<CDvdDeviceWindow*>(right.GetDeviceWindow(DeviceWindowKind::kDVD));
  CDeviceDVDWnd* page = window != nullptr ? window->GetPage() : nullptr;
  CDravionX* player = page != nullptr ? page->GetPlayer() : nullptr;
  if (player == nullptr) return false;
  const HTREEITEM category = tree.GetDVDCategory();
  tree.SelectItem(category);
  int drives = 0;
  for (HTREEITEM child = tree.GetChildItem(category); child != nullptr; child = tree.GetNextSiblingItem(child)) ++drives;
  const bool menu = drives > 0 && SettleUntil([&] { return player->GetStatus(kDxStatusMenu) > 0; }, 30000);
  const bool painted = menu && SettleUntil([&] { return ShowsSomething(DvdPicture(player)); }, 30000);
  std::printf("capture dvd drives %d source kind %d menu %d painted %d\n", drives,
              player->CheckSource(page->GetSourcePath()), menu ? 1 : 0, painted ? 1 : 0);
  return true;
}

// "My Audio CD": the audio CD window in place of whatever was shown, with
// its first drive's disc or saying why it lists nothing.
bool ProbeAudioCd(CDeviceTree& tree, CDeviceRightPane& right) {
  auto* adapter = dynamic_cast<CAudioCdDeviceWindow*>(right.GetDeviceWindow(DeviceWindowKind::kAudioCD));
  CDeviceAudioWnd* audio = adapter != nullptr ? adapter->GetAudioWindow() : nullptr;
  auto* dvd = dynamic_cast<CDvdDeviceWindow*>(right.GetDeviceWindow(DeviceWindowKind::kDVD));
  CDeviceDVDWnd* page = dvd != nullptr ? dvd->GetPage() : nullptr;
  if (audio == nullptr || audio->GetList() == nullptr) {
    std::printf("capture audio cd window missing\n");
    return false;
  }
  const HTREEITEM category = tree.FindCategory(kDeviceKindAudioCD);
  tree.SelectItem(category);
  Settle(200);
  CAudioCDListView* list = audio->GetList();
  const bool pagesHidden = page == nullptr || (!page->IsWindowVisible() && !page->IsFullScreenVisible());
  long state = kDxNoSource;
  if (page != nullptr && page->GetPlayer() != nullptr) state = page->GetPlayer()->GetStatus(kDxStatusPlayState);
  const bool stopped = state == kDxStopped || state == kDxNoSource;
  const int painted = list->GetItemCount() == 0 ? DarkPixelsInTheMiddle(list) : 0;
  std::printf("capture audio cd category \"%s\" window %d dvd page %d dvd stopped %d tracks %d text \"%s\" painted %d\n",
              ItemText(tree, category).c_str(), audio->IsWindowVisible() ? 1 : 0, pagesHidden ? 0 : 1,
              stopped ? 1 : 0, list->GetItemCount(), list->GetEmptyText().c_str(), painted > 30 ? 1 : 0);
  return audio->IsWindowVisible() && pagesHidden && stopped;
}

}  // namespace

bool ProbeCaptureModule(CMainApp& app, CMainFrame& frame, const std::string& dvdFolder, bool anyDisc) {
  if (app.GetCurrentModule() != kModuleCapture) {
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_CAPTURE), BN_CLICKED), 0);
    QApplication::processEvents();
  }
  CModuleContainer* container = frame.GetModuleContainer();
  auto* left = container ? dynamic_cast<CCaptureModuleLeftPane*>(container->GetPane(ModulePaneId::kCaptureLeft))
                         : nullptr;
  auto* rightHolder =
      container ? dynamic_cast<CCaptureModuleRightPane*>(container->GetPane(ModulePaneId::kCaptureRight)) : nullptr;
  CDeviceTree* tree = left != nullptr && left->GetDevicePane() != nullptr ? left->GetDevicePane()->GetTree() : nullptr;
  CDeviceRightPane* right = rightHolder != nullptr ? rightHolder->GetDevicePane() : nullptr;
  if (tree == nullptr || right == nullptr) {
    std::printf("capture panes missing\n");
    return false;
  }
  SettleUntil([tree] { return tree->GetRootItem() != nullptr; });
  bool ok = ProbeNoDevice(*tree, *right, kDeviceKindWebCamera);
  ok = ProbeNoDevice(*tree, *right, kDeviceKindDV) && ok;
  if (dvdFolder != "-") {
    ok = ProbeDvdFolder(*tree, *right, dvdFolder, anyDisc) && ok;
    if (!anyDisc && QGuiApplication::platformName() == QStringLiteral("xcb")) {
      ok = ProbeDvdTitlePaneOnScreen(frame, *right) && ok;
    }
  } else {
    ok = ProbeDvdDrives(*tree, *right) && ok;
  }
  ok = ProbeAudioCd(*tree, *right) && ok;
  return ok;
}
