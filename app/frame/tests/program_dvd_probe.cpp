#include "app/frame/tests/program_dvd_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/frame/main_frame.h"
#include "app/main_app.h"
#include "capture/base/optical_drive_list.h"
#include "capture/devices/device_center.h"
#include "capture/devices/device_left_pane.h"
#include "capture/devices/device_tree.h"
#include "capture/devices/device_right_pane.h"
#include "capture/dvd/dvd_device_window.h"
#include "capture/dvd/dvd_title_pane.h"
#include "components/dvd/dravionx_dispatch.h"
#include "skin/pages/graph_button.h"

namespace {

bool DvdProbeWait(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    if (done()) return true;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return done();
}

}  // namespace

void RegisterDvdImage(const std::string& iso) {
  SetDravionXDrives({[] { return std::vector<std::string>{"E:"}; },
                     [iso](const std::string& name) { return name == "E:" ? iso : std::string(); },
                     {}});
}

bool ProbeDvdPage(CMainApp& app, CMainFrame& /*frame*/) {
  CDeviceCenter* center = app.GetDeviceCenter();
  CDeviceRightPane* right = center != nullptr ? center->GetRightPane() : nullptr;
  auto* window = right != nullptr ? dynamic_cast<CDvdDeviceWindow*>(right->GetDeviceWindow(DeviceWindowKind::kDVD))
                                  : nullptr;
  CDeviceDVDWnd* page = window != nullptr ? window->GetPage() : nullptr;
  if (page == nullptr || page->GetPlayer() == nullptr) {
    std::printf("dvd page missing\n");
    return false;
  }
  CDravionX* player = page->GetPlayer();
  if (CDeviceLeftPane* left = center->GetLeftPane(); left != nullptr && left->GetTree() != nullptr) {
    CDeviceTree* tree = left->GetTree();
    // The start's request reaches the frame through its message queue.
    DvdProbeWait([&] { return tree->GetSelectedItem() != nullptr && tree->GetSelectedItem() == tree->GetDVDCategory(); },
                 10000);
    const HTREEITEM selected = tree->GetSelectedItem();
    std::printf("dvd tree selected \"%s\" category %d drives %zu\n",
                selected != nullptr ? tree->GetItemText(selected).c_str() : "",
                selected != nullptr && selected == tree->GetDVDCategory() ? 1 : 0,
                center->GetDVDDrives() != nullptr ? center->GetDVDDrives()->Entries().size() : 0);
  }
  const bool menu = DvdProbeWait([&] { return player->GetStatus(kDxStatusMenu) > 0; }, 30000);
  std::printf("dvd page visible %d source \"%s\" menu %d\n", page->IsWindowVisible() ? 1 : 0,
              page->GetSourcePath().c_str(), menu ? 1 : 0);
  if (!menu) return false;
  // Title 1 chapter 2 through the title tree.
  page->ToggleTitlePane();
  CDVDTitlePane* pane = page->GetTitlePane();
  CDVDTitleTree* tree = pane != nullptr ? pane->GetTree() : nullptr;
  if (tree == nullptr || !DvdProbeWait([&] { return tree->GetCount() > 0; }, 5000)) {
    std::printf("dvd title tree empty\n");
    return false;
  }
  HTREEITEM title = tree->GetRootItem();
  HTREEITEM chapter = tree->GetNextSiblingItem(tree->GetChildItem(title));
  if (chapter == nullptr) return false;
  tree->SelectItem(chapter);
  tree->OnDblClk();
  const bool reached = DvdProbeWait(
      [&] { return player->GetStatus(kDxStatusTitle) == 1 && player->GetStatus(kDxStatusChapter) == 2; }, 20000);
  DvdProbeWait([&] { return page->GetChapterText() == "002"; }, 10000);
  std::printf("dvd title tree items %u played title %ld chapter %ld text \"%s\" reached %d\n", tree->GetCount(),
              player->GetStatus(kDxStatusTitle), player->GetStatus(kDxStatusChapter), page->GetChapterText().c_str(),
              reached ? 1 : 0);
  return reached;
}
