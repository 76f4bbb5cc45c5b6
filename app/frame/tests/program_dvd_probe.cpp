/*
 * Plays a user's session on the DVD page, from the disc's menu to the eject, and prints what each
 * stage saw. RegisterDvdImage has to come first, since the player reads its drive through the
 * callbacks installed there; ProbeDvdPage then runs the steps in order and returns false at the
 * first one that fails. The steps lean on the state the one before left, such as the paused disc
 * or the chapter reached. Steps that open a menu, a dialog or the full screen start a 20 ms timer
 * before sending the command, because the command returns only when that window is done and the
 * timer has to answer it from inside.
 */
#include "app/frame/tests/program_dvd_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/app_settings.h"
#include "app/frame/main_frame.h"
#include "app/main_app.h"
#include "capture/base/optical_drive_list.h"
#include "capture/devices/device_center.h"
#include "capture/devices/device_left_pane.h"
#include "capture/devices/device_tree.h"
#include "capture/devices/device_right_pane.h"
#include "capture/dvd/dvd_context_menu.h"
#include "capture/dvd/dvd_device_window.h"
#include "capture/dvd/dvd_fullscreen_bar.h"
#include "capture/dvd/dvd_player_dlgs.h"
#include "capture/dvd/dvd_title_pane.h"
#include "components/dvd/dravionx_dispatch.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window_qt.h"
#include "skin/controls/graph_combo.h"
#include "skin/pages/graph_button.h"

namespace {

// Keeps the event loop running until `done` holds or `ms` have passed. The condition is tested
// between rounds of events on this thread, many times over, so it should be quick and change
// nothing the player depends on.
bool DvdProbeWait(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    if (done()) return true;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The short sleep keeps the loop from spinning at full load when no events are waiting.
    QThread::msleep(5);
  }
  // One last test, so that a condition met during the final round of events still counts; with
  // `ms` 0 this is the only test.
  return done();
}

// Sends the key to the tracked menu at index 0, and does nothing when no menu is up. sendEvent
// delivers before it returns, so the event can live on the stack.
void DvdProbeMenuKey(int key) {
  QWidget* target = GetMenuWindow(0) != nullptr ? GetMenuWindow(0)->GetWidget() : nullptr;
  if (target == nullptr) return;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
}

// A right click on the picture opens the page's menu; its Pause is chosen
// with the keys.
bool ProbeDvdContextMenu(CDravionX* player) {
  // Stays -1 in the printed line when no menu ever came up.
  int items = -1;
  bool chosen = false;
  int steps = 0;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    CMenu* menu = GetTrackedMenu(0);
    // A tick before the menu is up does not count as a step.
    if (menu == nullptr) return;
    items = menu->GetMenuItemCount();
    const int highlight = GetMenuHighlight(0);
    if (highlight >= 0 && menu->GetMenuItemID(highlight) == kDvdCmdPause) {
      // Stopped before the key goes out, so that no later tick presses keys on a menu that is
      // closing.
      poll.stop();
      chosen = true;
      DvdProbeMenuKey(Qt::Key_Return);
    } else if (++steps > 40) {
      // Forty presses of Down without meeting Pause, about 0.8 s at 20 ms a tick, and the next
      // miss closes the menu; otherwise the right click's SendMessage would go on waiting for a
      // choice.
      poll.stop();
      EndMenu();
    } else {
      DvdProbeMenuKey(Qt::Key_Down);
    }
  });
  poll.start();
  RECT client{};
  player->GetClientRect(&client);
  // The click lands in the middle of the picture: a client area of 720 x 480 gives the point 360,
  // 240.
  player->SendMessage(WM_RBUTTONUP, 0, MakePointLParam(client.right / 2, client.bottom / 2));
  poll.stop();
  // The probe reads play state 3 as paused, 0 as playing and 4 as stopped. The change may come
  // after the menu command returns, hence the wait.
  const bool paused = DvdProbeWait([&] { return player->GetStatus(kDxStatusPlayState) == 3; }, 5000);
  std::printf("dvd context menu items %d pause chosen %d paused %d\n", items, chosen ? 1 : 0, paused ? 1 : 0);
  return chosen && paused;
}

// The page's Setting button opens the configuration dialog over the
// disc's languages: Cancel leaves the settings alone, OK with another sound
// environment stores it.
bool ProbeDvdSettingsDialog(CMainApp& app, CDeviceDVDWnd& page) {
  CAppSettings* settings = app.GetSettings();
  if (settings == nullptr) return false;
  const int environment = settings->Environment;
  // Picks a value sure to differ from the stored one: 2 becomes 1, and anything else, say 0,
  // becomes 2. The same number serves as the combo's index and as the stored setting.
  const int chosen = environment == 2 ? 1 : 2;
  int languages = -1;
  bool closed = false;
  // Cancel has to go first: its check compares with the environment read at the start, which the
  // OK pass then overwrites.
  for (bool ok : {false, true}) {
    closed = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = dynamic_cast<CDVDConfigurationDialog*>(WindowFromWidget(widget));
        // A dialog not yet modal is left for a later tick, so the closing command does not reach
        // it before its modal loop runs.
        if (dialog == nullptr || !dialog->IsModal()) continue;
        poll.stop();
        CGraphCombo* audio = dialog->GetCombo(kDvdAudioLanguageCombo);
        languages = audio != nullptr ? audio->GetCount() : -1;
        // Set in both passes, so that Cancel has a changed choice to throw away.
        if (CGraphCombo* sound = dialog->GetCombo(kDvdEnvironmentCombo)) sound->SetCurSel(chosen);
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(ok ? IDOK : IDCANCEL, BN_CLICKED), 0);
        closed = true;
        // Leaves the loop at once: the widget list was taken before the dialog closed and may name
        // widgets that are gone.
        return;
      }
    });
    poll.start();
    page.SendMessage(WM_COMMAND, MAKEWPARAM(kDvdSetting, BN_CLICKED), 0);
    poll.stop();
    if (!ok) {
      std::printf("dvd settings dialog audio languages %d closed %d\n", languages, closed ? 1 : 0);
      std::printf("dvd settings cancelled environment kept %d\n", settings->Environment == environment ? 1 : 0);
    }
  }
  std::printf("dvd settings ok environment stored %d\n", settings->Environment == chosen ? 1 : 0);
  return closed && languages > 0 && settings->Environment == chosen;
}

// The page's Full screen button: the picture fills the screen with the DVD
// bar under it; the bar's Back puts it back.
bool ProbeDvdFullScreen(CDeviceDVDWnd& page) {
  CPopUpPlayBackBK* playback = page.GetPlayback();
  RECT before{};
  // Taken before the switch, as the rectangle the picture must come back to.
  playback->GetWindowRect(&before);
  bool full = false;
  bool bar = false;
  int width = 0;
  int height = 0;
  QTimer poll;
  poll.setInterval(20);
  int ticks = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    IDvdFullScreenPresenter* presenter = playback->GetPresenter();
    auto* shown = presenter != nullptr ? dynamic_cast<CDVDFullScreenBar*>(presenter->GetDvdBar()) : nullptr;
    if (shown == nullptr) {
      // No bar yet: the timer tries for about 5 s (250 ticks of 20 ms) and then gives up, leaving
      // `full` and `bar` false.
      if (++ticks > 250) poll.stop();
      return;
    }
    poll.stop();
    // Measured before Back is sent, because afterwards the window has its old size again.
    RECT during{};
    playback->GetWindowRect(&during);
    width = during.right - during.left;
    height = during.bottom - during.top;
    full = playback->IsFullScreen() && during.left == 0 && during.top == 0;
    // The bar has to have a real window and steer the very player of the page, not another one.
    bar = shown->GetSafeHwnd() != nullptr && shown->GetPlayer() == page.GetPlayer();
    shown->SendMessage(WM_COMMAND, MAKEWPARAM(kDvdBarBack, BN_CLICKED), 0);
  });
  poll.start();
  page.SendMessage(WM_COMMAND, MAKEWPARAM(kDvdFullScreen, BN_CLICKED), 0);
  poll.stop();
  RECT after{};
  playback->GetWindowRect(&after);
  const bool restored = !playback->IsFullScreen() && after.left == before.left && after.top == before.top &&
                        after.right == before.right && after.bottom == before.bottom;
  std::printf("dvd full screen %d bar %d size %dx%d from %dx%d restored %d\n", full ? 1 : 0, bar ? 1 : 0, width,
              height, static_cast<int>(before.right - before.left), static_cast<int>(before.bottom - before.top),
              restored ? 1 : 0);
  return full && bar && restored;
}

// The page's Snapshot button with ShowSnapUI set opens the snapshot
// dialog; its OK (the question turned off) takes the picture into the
// settings' folder and the settings keep the answer.
bool ProbeDvdSnapshot(CMainApp& app, CDeviceDVDWnd& page) {
  CAppSettings* settings = app.GetSettings();
  if (settings == nullptr) return false;
  settings->ShowSnapUI = 1;
  // A copy, so the saved file is compared with the folder as it was before the dialog ran.
  const std::string folder = settings->CapturePicPath;
  bool asked = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = dynamic_cast<CDVDSnapShotDialog*>(WindowFromWidget(widget));
      if (dialog == nullptr || !dialog->IsModal()) continue;
      poll.stop();
      asked = true;
      if (auto* check = dynamic_cast<CButton*>(dialog->GetDlgItem(kDvdSnapAskCheck))) check->SetCheck(FALSE);
      dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      return;
    }
  });
  poll.start();
  page.SendMessage(WM_COMMAND, MAKEWPARAM(kDvdSnapShot, BN_CLICKED), 0);
  poll.stop();
  const std::string file = page.GetPlayer()->GetSnapshotFileName();
  std::error_code error;
  // The error_code form of exists reports a failure as false instead of throwing. The folders are
  // compared as written, not looked up on disk: "/pics/a.bmp" has the parent "/pics", which equals
  // "/pics" but not "/pics/".
  const bool saved = !file.empty() && std::filesystem::exists(file, error) &&
                     std::filesystem::path(file).parent_path() == std::filesystem::path(folder);
  std::printf("dvd snapshot dialog %d saved %d name \"%s\" ask again %d\n", asked ? 1 : 0, saved ? 1 : 0,
              std::filesystem::path(file).filename().string().substr(0, 4).c_str(), settings->ShowSnapUI);
  return asked && saved;
}

// The session's end (the system's query) in full screen: the picture
// leaves full screen and the disc stops.
bool ProbeDvdSessionEnd(CMainFrame& frame, CDeviceDVDWnd& page) {
  CPopUpPlayBackBK* playback = page.GetPlayback();
  bool wasFull = false;
  QTimer poll;
  poll.setInterval(20);
  int ticks = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!playback->IsFullScreen()) {
      if (++ticks > 250) poll.stop();
      return;
    }
    // Stopped before the query is sent, so that events run while the frame handles it cannot send
    // it a second time.
    poll.stop();
    wasFull = true;
    frame.SendMessage(WM_QUERYENDSESSION, 0, 0);
  });
  poll.start();
  page.SendMessage(WM_COMMAND, MAKEWPARAM(kDvdFullScreen, BN_CLICKED), 0);
  poll.stop();
  // The stop may finish after the full screen has ended, so state 4 is given up to 5 s.
  const bool stopped = DvdProbeWait([&] { return page.GetPlayer()->GetStatus(kDxStatusPlayState) == 4; }, 5000);
  std::printf("dvd session end in full screen %d left %d stopped %d\n", wasFull ? 1 : 0,
              playback->IsFullScreen() ? 0 : 1, stopped ? 1 : 0);
  return wasFull && !playback->IsFullScreen() && stopped;
}

}  // namespace

// Set once the page ejected the registered image's drive (the player's
// threads read it).
static std::atomic<bool> g_dvdImageEjected{false};

// Installs three callbacks: the list of drives, the image behind a drive's name, and the eject.
// They outlive this call, so the path is captured by value.
void RegisterDvdImage(const std::string& iso) {
  // Cleared first, or an eject from an earlier run would leave the newly registered drive empty.
  g_dvdImageEjected = false;
  SetDravionXDrives({[] { return std::vector<std::string>{"E:"}; },
                     [iso](const std::string& name) {
                       // After the eject the name "E:" is still listed, but it gives an empty
                       // path, as an unknown drive does.
                       return name == "E:" && !g_dvdImageEjected ? iso : std::string();
                     },
                     [](const std::string& name) {
                       if (name != "E:") return false;
                       g_dvdImageEjected = true;
                       return true;
                     }});
}

bool ProbeDvdPage(CMainApp& app, CMainFrame& frame) {
  CDeviceCenter* center = app.GetDeviceCenter();
  CDeviceRightPane* right = center != nullptr ? center->GetRightPane() : nullptr;
  auto* window = right != nullptr ? dynamic_cast<CDvdDeviceWindow*>(right->GetDeviceWindow(DeviceWindowKind::kDVD))
                                  : nullptr;
  CDeviceDVDWnd* page = window != nullptr ? window->GetPage() : nullptr;
  // A missing link anywhere in the chain above ends here as a null page.
  if (page == nullptr || page->GetPlayer() == nullptr) {
    std::printf("dvd page missing\n");
    return false;
  }
  CDravionX* player = page->GetPlayer();
  if (CDeviceLeftPane* left = center->GetLeftPane(); left != nullptr && left->GetTree() != nullptr) {
    CDeviceTree* tree = left->GetTree();
    // The start's request reaches the frame through its message queue.
    // The category selects its first drive.
    const auto underCategory = [tree] {
      const HTREEITEM selected = tree->GetSelectedItem();
      return selected != nullptr && tree->GetDVDCategory() != nullptr &&
             tree->GetParentItem(selected) == tree->GetDVDCategory();
    };
    // The result is not tested: after 10 s the line below prints whatever is selected, and the
    // steps go on.
    DvdProbeWait(underCategory, 10000);
    const HTREEITEM selected = tree->GetSelectedItem();
    const HTREEITEM category = tree->GetDVDCategory();
    std::printf("dvd tree selected \"%s\" code %lX under \"%s\" drives %zu\n",
                selected != nullptr ? tree->GetItemText(selected).c_str() : "",
                selected != nullptr ? static_cast<unsigned long>(tree->GetItemData(selected)) : 0UL,
                category != nullptr ? tree->GetItemText(category).c_str() : "",
                center->GetDVDDrives() != nullptr ? center->GetDVDDrives()->Entries().size() : 0);
  }
  const bool menu = DvdProbeWait([&] { return player->GetStatus(kDxStatusMenu) > 0; }, 30000);
  std::printf("dvd page visible %d source \"%s\" menu %d\n", page->IsWindowVisible() ? 1 : 0,
              page->GetSourcePath().c_str(), menu ? 1 : 0);
  if (!menu) return false;
  // The menu's first button (Enter on the picture's menu) plays title 1
  // chapter 2.
  page->HandleMenuKey(VK_RETURN);
  const bool button = DvdProbeWait(
      [&] { return player->GetStatus(kDxStatusTitle) == 1 && player->GetStatus(kDxStatusChapter) == 2; }, 20000);
  std::printf("dvd menu button title %ld chapter %ld reached %d\n", player->GetStatus(kDxStatusTitle),
              player->GetStatus(kDxStatusChapter), button ? 1 : 0);
  if (!button) return false;
  if (!ProbeDvdContextMenu(player)) return false;
  // The context menu step left the disc paused; it has to play again before the digit is typed.
  page->GetPlayback()->Play();
  DvdProbeWait([&] { return player->GetStatus(kDxStatusPlayState) == 0; }, 5000);
  // A digit typed on the picture: chapter 3 a second later.
  player->SendMessage(WM_KEYDOWN, '3', 0);
  const bool typed = DvdProbeWait([&] { return player->GetStatus(kDxStatusChapter) == 3; }, 10000);
  std::printf("dvd typed chapter %ld reached %d\n", player->GetStatus(kDxStatusChapter), typed ? 1 : 0);
  if (!typed) return false;
  if (!ProbeDvdSettingsDialog(app, *page)) return false;
  if (!ProbeDvdFullScreen(*page)) return false;
  // The remote's disc-menu key, pressed on the picture while the title's
  // last chapter plays, calls the disc's root menu, which on this disc
  // starts title 1 again (its last chapter would end in the disc's menu
  // instead).
  {
    // Starting from chapter 3 makes the jump visible: the wait below looks for chapter 1, which
    // playing on would not reach.
    player->PlayChapter(3);
    DvdProbeWait([&] { return player->GetStatus(kDxStatusChapter) == 3; }, 10000);
    QWidget* target = player->GetWidget();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_TopMenu, Qt::NoModifier);
    if (target != nullptr) QCoreApplication::sendEvent(target, &press);
    const bool root = DvdProbeWait(
        [&] { return player->GetStatus(kDxStatusTitle) == 1 && player->GetStatus(kDxStatusChapter) == 1; }, 10000);
    std::printf("dvd remote menu key title %ld chapter %ld root menu ran %d\n", player->GetStatus(kDxStatusTitle),
                player->GetStatus(kDxStatusChapter), root ? 1 : 0);
    if (!root) return false;
  }
  // Title 1 chapter 2 through the title tree.
  page->ToggleTitlePane();
  CDVDTitlePane* pane = page->GetTitlePane();
  CDVDTitleTree* tree = pane != nullptr ? pane->GetTree() : nullptr;
  // The tree fills some time after the pane opens, so an empty one is given 5 s.
  if (tree == nullptr || !DvdProbeWait([&] { return tree->GetCount() > 0; }, 5000)) {
    std::printf("dvd title tree empty\n");
    return false;
  }
  HTREEITEM title = tree->GetRootItem();
  // The first child is chapter 1 and its next sibling chapter 2; a title with a single chapter has
  // no such sibling and fails the probe.
  HTREEITEM chapter = tree->GetNextSiblingItem(tree->GetChildItem(title));
  if (chapter == nullptr) return false;
  // OnDblClk takes no item, so the chapter has to be selected before it is called.
  tree->SelectItem(chapter);
  tree->OnDblClk();
  const bool reached = DvdProbeWait(
      [&] { return player->GetStatus(kDxStatusTitle) == 1 && player->GetStatus(kDxStatusChapter) == 2; }, 20000);
  // The page's text can lag behind the player; chapter 2 shows there as three digits, "002". This
  // wait only settles the printed line and does not decide the result.
  DvdProbeWait([&] { return page->GetChapterText() == "002"; }, 10000);
  std::printf("dvd title tree items %u played title %ld chapter %ld text \"%s\" reached %d\n", tree->GetCount(),
              player->GetStatus(kDxStatusTitle), player->GetStatus(kDxStatusChapter), page->GetChapterText().c_str(),
              reached ? 1 : 0);
  if (!reached) return false;
  if (!ProbeDvdSnapshot(app, *page)) return false;
  if (!ProbeDvdSessionEnd(frame, *page)) return false;
  // Eject on the drive the disc plays from: the page knows it for an
  // optical drive, the drive is emptied and its item goes at the refresh.
  CDVDDriveList* drives = center->GetDVDDrives();
  // Counted before the eject, to be printed beside the count after the refresh; the result itself
  // rests on the eject flag alone.
  const std::size_t before = drives != nullptr ? drives->Entries().size() : 0;
  page->SendMessage(WM_COMMAND, MAKEWPARAM(kDvdEject, BN_CLICKED), 0);
  if (drives != nullptr) drives->Refresh();
  std::printf("dvd eject ejected %d drives %zu then %zu\n", g_dvdImageEjected.load() ? 1 : 0, before,
              drives != nullptr ? drives->Entries().size() : 0);
  return g_dvdImageEjected.load();
}
