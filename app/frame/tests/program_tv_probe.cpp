#include "app/frame/tests/program_tv_probe.h"

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/frame/capture_device_windows.h"
#include "app/frame/capture_module_panes.h"
#include "app/frame/main_frame.h"
#include "app/frame/module_container.h"
#include "app/frame/tests/driver_settle.h"
#include "app/app_settings.h"
#include "app/main_app.h"
#include "capture/base/capture_settings.h"
#include "libs/teletext/ttx_c_api.h"
#include "library/media_library.h"
#include "library/storage/media_table.h"
#include "capture/devices/device_center.h"
#include "capture/devices/device_left_pane.h"
#include "capture/devices/device_right_pane.h"
#include "capture/devices/device_tree.h"
#include "platform/registry/registry.h"
#include "platform/ui/display/display_qt.h"
#include "skin/controls/graph_combo.h"
#include "skin/pages/graph_button.h"
#include "testing/ui/real_mouse.h"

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

// The station named on the stored page 100 ("ALPHA ROW 7" names ALPHA),
// empty while none is stored.
std::string Page100Station() {
  const auto out = std::filesystem::temp_directory_path() / "corvala_tv_probe_page100.txt";
  std::filesystem::remove(out);
  if (TT_PageSave(out.c_str(), 0x100, 0, 2) != S_OK) return {};
  std::ifstream in(out, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(out);
  const std::size_t row = text.find(" ROW 7");
  if (row == std::string::npos || row == 0) return {};
  const std::size_t before = text.find_last_of(" \r\n", row - 1);
  const std::size_t start = before == std::string::npos ? 0 : before + 1;
  return text.substr(start, row - start);
}

// The network rows of the guide popup's grid, as its channel buttons name
// them ("ALPHA|BETA"); a placeholder row ("CH01") shows among them.
std::string GuideStations(CTVTunerWnd* wnd) {
  CWindow* popup = wnd->GetTeletext() ? wnd->GetTeletext()->GetGuidePopup() : nullptr;
  if (popup == nullptr || popup->GetChildren().size() != 1) return {};
  std::string names;
  for (CWindow* child : popup->GetChildren().front()->GetChildren()) {
    const std::string text = child->GetWindowText();
    if (text == "ALPHA" || text == "BETA" || text.rfind("CH", 0) == 0) names += (names.empty() ? "" : "|") + text;
  }
  return names;
}

// The titles of a network's programmes in the guide the popup shows.
std::string GuideProgrammes(DWORD network) {
  std::string titles;
  for (void* item = TT_EPG_GetData(kGuideProgrammeInfo, network, 0, 0); item != nullptr;
       item = TT_EPG_GetData(0x112, network, 0, 0)) {
    const tPI* pi = static_cast<const tPI*>(item);
    if (pi->title != nullptr) titles += (titles.empty() ? "" : "|") + std::string(pi->title);
  }
  return titles;
}

// A user's pick of row `row` in the channel combo: a click on its field
// drops the list, a click on the row chooses it. The channel tuned then,
// -1 when the list did not drop or the tune did not follow.
int PickChannelRow(CTVTunerWnd* wnd, int row) {
  CGraphCombo* combo = wnd->GetCombo();
  if (combo == nullptr || !combo->IsWindowVisible() || !ClickWidgetCentre(*combo->GetWidget())) return -1;
  if (!SettleUntil([combo] { return combo->GetDroppedState() != FALSE && combo->GetDroppedList() != nullptr; })) {
    return -1;
  }
  const int before = wnd->GetCurrentChannel();
  const int height = combo->GetItemHeight();
  if (!ClickWidgetAt(*combo->GetDroppedList()->GetWidget(), QPoint(10, 1 + row * height + height / 2))) return -1;
  SettleUntil([&] { return combo->GetDroppedState() == FALSE && wnd->GetCurrentChannel() != before; });
  return combo->GetDroppedState() == FALSE && combo->GetCurSel() == row ? wnd->GetCurrentChannel() : -1;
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
  // The scan's stations are kept under the program's registry path.
  std::string stored;
  HKEY key = nullptr;
  const std::string spaces = app.GetRegistryPath() + "\\TuningSpaces\\1";
  if (RegOpenKeyEx(HKEY_CURRENT_USER, spaces.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    char name[64];
    for (DWORD i = 0, length = sizeof name;
         RegEnumKeyEx(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, length = sizeof name) {
      char station[64] = {};
      DWORD size = sizeof station - 1;
      HKEY entry = nullptr;
      if (RegOpenKeyEx(key, name, 0, KEY_READ, &entry) == ERROR_SUCCESS) {
        RegQueryValueEx(entry, "Station", nullptr, nullptr, reinterpret_cast<BYTE*>(station), &size);
        RegCloseKey(entry);
      }
      stored += (stored.empty() ? "" : "|") + std::string(station);
    }
    RegCloseKey(key);
  }
  std::printf("tv stored stations \"%s\"\n", stored.c_str());
  SettleUntil([wnd] { return PictureShown(wnd) == 'B'; });
  std::printf("tv picture %c\n", PictureShown(wnd));
  // Teletext decodes the tuned station in the background; the Teletext
  // button opens its window on the same pages.
  const bool teletext = wnd->IsTeletextRunning();
  std::printf("tv teletext %d\n", teletext ? 1 : 0);
  if (teletext) {
    SettleUntil([] { return !Page100Station().empty(); });
    std::printf("tv teletext page \"%s\"\n", Page100Station().c_str());
    wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdTeletext, BN_CLICKED), 0);
    std::printf("tv teletext window %d\n", wnd->GetTeletextWindow() != nullptr ? 1 : 0);
  }
  wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdChannelUp, BN_CLICKED), 0);
  CGraphCombo* combo = wnd->GetCombo();
  std::printf("tv channel up %d \"%s\"\n", wnd->GetCurrentChannel(),
              combo && combo->GetCurSel() >= 0 ? combo->GetLBText(combo->GetCurSel()).c_str() : "");
  SettleUntil([wnd] { return PictureShown(wnd) == 'B'; });
  std::printf("tv picture %c\n", PictureShown(wnd));
  if (teletext) {
    SettleUntil([] { return Page100Station() == "BETA"; });
    std::printf("tv teletext page \"%s\"\n", Page100Station().c_str());
    // The guide popup with its grid; closing the teletext window closes it
    // and decoding starts again.
    wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdGuide, BN_CLICKED), 0);
    std::printf("tv guide shown %d\n", wnd->GetTeletext()->IsGuideShown() ? 1 : 0);
    // Its rows are the stations the guide names, with their programmes.
    SettleUntil([wnd] { return GuideStations(wnd) == "ALPHA|BETA"; }, 20000);
    std::printf("tv guide stations \"%s\"\n", GuideStations(wnd).c_str());
    for (DWORD network = 0; network < 2; ++network) {
      SettleUntil([network] { return GuideProgrammes(network).find('|') != std::string::npos; }, 20000);
      std::printf("tv guide programmes %u \"%s\"\n", static_cast<unsigned>(network), GuideProgrammes(network).c_str());
    }
    if (CWindow* popup = wnd->GetTeletext()->GetTeletextPopup()) popup->SendMessage(WM_CLOSE);
    SettleUntil([wnd] { return wnd->GetTeletextWindow() == nullptr && wnd->IsTeletextRunning(); });
    std::printf("tv teletext closed %d running %d guide %d\n", wnd->GetTeletextWindow() == nullptr ? 1 : 0,
                wnd->IsTeletextRunning() ? 1 : 0, wnd->GetTeletext()->GetGuidePopup() != nullptr ? 1 : 0);
  }

  // The channel combo as a user picks from it: the other station's row,
  // then back to the one tuned (where the next start opens).
  {
    const int row = combo != nullptr ? combo->GetCurSel() : -1;
    if (row >= 0) {
      const int other = PickChannelRow(wnd, 1 - row);
      std::printf("tv combo picked %d \"%s\"\n", other, other >= 0 ? combo->GetLBText(combo->GetCurSel()).c_str() : "");
      const int back = PickChannelRow(wnd, row);
      std::printf("tv combo picked %d \"%s\"\n", back, back >= 0 ? combo->GetLBText(combo->GetCurSel()).c_str() : "");
    }
  }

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
  // The recording is the capture folder's newest MPEG file. The library
  // adds the files once the start-up sync of a large library lets it (the
  // waits allow for that); the count alone can hide an add where the
  // library dropped records of files gone meanwhile, so the files' own
  // records are looked for too.
  const auto recorded = [&app] {
    std::filesystem::path newest;
    std::error_code error;
    const std::string folder = app.GetSettings() ? app.GetSettings()->CaptureVideoPath : std::string();
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      if (it->path().extension() != ".mpg") continue;
      if (newest.empty() || std::filesystem::last_write_time(*it, error) > std::filesystem::last_write_time(newest, error)) {
        newest = it->path();
      }
    }
    return newest.string();
  };
  const auto held = [library](const std::string& path) {
    return library != nullptr && !path.empty() && library->GetMediaTable()->FindByPath(path) >= 0;
  };
  SettleUntil([&] { return !wnd->IsRecording() && held(recorded()); }, 60000);
  std::printf("tv recorded %d added %d in library %d\n", wnd->IsRecording() ? 0 : 1, media() - before,
              held(recorded()) ? 1 : 0);
  wnd->SendMessage(WM_COMMAND, MAKEWPARAM(kTvCmdSnapshot, BN_CLICKED), 0);
  SettleUntil([&] { return held(wnd->GetLastSnapshot()); }, 60000);
  std::printf("tv snapshot \"%s\" added %d in library %d\n", wnd->GetLastSnapshot().c_str(), media() - before,
              held(wnd->GetLastSnapshot()) ? 1 : 0);

  // Leaving the module stops the preview; coming back resumes it.
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_PHOTO), BN_CLICKED), 0);
  SettleUntil([wnd] { return wnd->GetPreviewState() == kTvPreviewStopped; });
  std::printf("tv left state %d\n", wnd->GetPreviewState());
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_CAPTURE), BN_CLICKED), 0);
  SettleUntil([wnd] { return wnd->GetPreviewState() == kTvPreviewRunning; });
  std::printf("tv back state %d\n", wnd->GetPreviewState());
  return true;
}
