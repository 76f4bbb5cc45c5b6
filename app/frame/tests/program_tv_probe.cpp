#include "app/frame/tests/program_tv_probe.h"

#include <QImage>
#include <cstdio>
#include <string>

#include "app/frame/capture_device_windows.h"
#include "app/frame/capture_module_panes.h"
#include "app/frame/main_frame.h"
#include "app/frame/module_container.h"
#include "app/frame/tests/driver_settle.h"
#include "app/app_settings.h"
#include "app/main_app.h"
#include "capture/base/capture_settings.h"
#include "library/media_library.h"
#include "library/storage/media_table.h"
#include "capture/devices/device_center.h"
#include "capture/devices/device_left_pane.h"
#include "capture/devices/device_right_pane.h"
#include "capture/devices/device_tree.h"
#include "platform/ui/display/display_qt.h"
#include "skin/controls/graph_combo.h"
#include "skin/pages/graph_button.h"

namespace {

bool TvProbeFail(const char* what) {
  std::printf("tv probe failed: %s\n", what);
  return false;
}

std::string ComboText(CTVTunerWnd* wnd) {
  std::string lines;
  CGraphCombo* combo = wnd->GetCombo();
  for (int i = 0; combo != nullptr && i < combo->GetCount(); ++i) {
    if (!lines.empty()) lines += "|";
    lines += combo->GetLBText(i);
  }
  return lines;
}

// What the video window shows in the middle of the first bar: 'B' for the
// bars' white, 'K' for black, '?' otherwise.
char PictureShown(CTVTunerWnd* wnd) {
  CCaptureVideoWnd* video = wnd->GetVideoWindow();
  if (video == nullptr) return '?';
  const QImage shown = ComposeDisplayWindow(video->GetSafeHwnd());
  const RECT rect = video->VideoRect();
  if (shown.isNull() || rect.right <= rect.left || shown.width() < rect.right) return '?';
  const QRgb p = shown.pixel(rect.left + (rect.right - rect.left) / 16, rect.top + 20);
  if (qRed(p) > 170 && qGreen(p) > 170 && qBlue(p) > 170) return 'B';
  if (qRed(p) < 30 && qGreen(p) < 30 && qBlue(p) < 30) return 'K';
  return '?';
}

}  // namespace

bool ProbeTvWindow(CMainApp& app, CMainFrame& frame) {
  if (app.GetCurrentModule() != kModuleCapture) {
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_CAPTURE), BN_CLICKED), 0);
  }
  CModuleContainer* container = frame.GetModuleContainer();
  auto* left = container ? dynamic_cast<CCaptureModuleLeftPane*>(container->GetPane(ModulePaneId::kCaptureLeft))
                         : nullptr;
  auto* rightPane =
      container ? dynamic_cast<CCaptureModuleRightPane*>(container->GetPane(ModulePaneId::kCaptureRight)) : nullptr;
  CDeviceTree* tree = left && left->GetDevicePane() ? left->GetDevicePane()->GetTree() : nullptr;
  CDeviceRightPane* right = rightPane ? rightPane->GetDevicePane() : nullptr;
  if (!tree || !right) return TvProbeFail("no device tree or device pane");
  HTREEITEM category = nullptr;
  SettleUntil([&] { return (category = tree->FindCategory(kDeviceKindTV)) != nullptr; });
  if (!category) return TvProbeFail("no TV category");
  std::printf("tv category \"%s\"\n", tree->GetItemText(category).c_str());
  tree->SelectItem(category);
  HTREEITEM item = nullptr;
  SettleUntil([&] { return (item = tree->GetChildItem(category)) != nullptr; });
  auto* adapter = dynamic_cast<CTVDeviceWindow*>(right->GetDeviceWindow(DeviceWindowKind::kTV));
  if (!item || !adapter) return TvProbeFail("no tuner listed or no TV window");
  for (HTREEITEM i = item; i; i = tree->GetNextSiblingItem(i)) std::printf("tv tuner \"%s\"\n", tree->GetItemText(i).c_str());
  tree->SelectItem(item);
  CTVTunerWnd* wnd = adapter->GetTVWindow();
  const bool open = SettleUntil([wnd] { return wnd->IsWindowVisible() && wnd->IsOpen(); }, 30000);
  std::printf("tv window shown %d open %d\n", wnd->IsWindowVisible() ? 1 : 0, open ? 1 : 0);
  if (!open) return TvProbeFail("the tuner did not open");
  std::printf("tv channels \"%s\" current %d\n", ComboText(wnd).c_str(), wnd->GetCurrentChannel());
  SettleUntil([wnd] { return PictureShown(wnd) == 'B'; });
  std::printf("tv picture %c\n", PictureShown(wnd));
  wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdChannelUp, BN_CLICKED), 0);
  CGraphCombo* combo = wnd->GetCombo();
  std::printf("tv channel up %d \"%s\"\n", wnd->GetCurrentChannel(),
              combo && combo->GetCurSel() >= 0 ? combo->GetLBText(combo->GetCurSel()).c_str() : "");
  SettleUntil([wnd] { return PictureShown(wnd) == 'B'; });
  std::printf("tv picture %c\n", PictureShown(wnd));

  // Three seconds recorded into an MPEG file and a snapshot, both in the
  // library.
  CMediaLibrary* library = app.GetMediaLibrary();
  const auto media = [library] { return library ? library->GetMediaTable()->GetRecordCount() : -1; };
  const int before = media();
  if (CCaptureSettings* settings = wnd->GetSettings()) settings->VideoFormat = 1;
  wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdRecord, BN_CLICKED), 0);
  std::printf("tv recording %d\n", wnd->IsRecording() ? 1 : 0);
  SettleUntil([wnd] { return wnd->GetStatusText() >= std::string("00:00:03"); }, 20000);
  std::printf("tv elapsed \"%s\"\n", wnd->GetStatusText().c_str());
  wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdStop, BN_CLICKED), 0);
  SettleUntil([&] { return !wnd->IsRecording() && media() >= before + 1; });
  std::printf("tv recorded %d added %d\n", wnd->IsRecording() ? 0 : 1, media() - before);
  wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdSnapshot, BN_CLICKED), 0);
  SettleUntil([&] { return media() >= before + 2; });
  std::printf("tv snapshot \"%s\" added %d\n", wnd->GetLastSnapshot().c_str(), media() - before);

  // Leaving the module stops the preview; coming back resumes it.
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_PHOTO), BN_CLICKED), 0);
  SettleUntil([wnd] { return wnd->GetPreviewState() == kTvPreviewStopped; });
  std::printf("tv left state %d\n", wnd->GetPreviewState());
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_CAPTURE), BN_CLICKED), 0);
  SettleUntil([wnd] { return wnd->GetPreviewState() == kTvPreviewRunning; });
  std::printf("tv back state %d\n", wnd->GetPreviewState());
  return true;
}
