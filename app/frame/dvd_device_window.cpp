#include "app/frame/dvd_device_window.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <algorithm>
#include <utility>

#include "app/app_settings.h"
#include "app/main_app.h"
#include "capture/base/optical_drive_list.h"
#include "capture/devices/device_center.h"
#include "capture/devices/device_right_pane.h"
#include "capture/dvd/dvd_device_window.h"
#include "capture/dvd/dvd_fullscreen_bar_link.h"
#include "capture/dvd/dvd_player_dlgs.h"
#include "capture/dvd/dvd_remote_keys.h"
#include "components/dvd/dravionx_dispatch.h"
#include "components/dvd/dvd_drive_table.h"
#include "components/optical/optical_drive_table.h"
#include "platform/win/drive_model.h"
#include "library/helpers/library_import.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"

namespace {

constexpr UINT kProgramDvdFolderTitle = 19000;

DvdDialogSettings ProgramDvdDialogSettings(const CAppSettings& settings) {
  DvdDialogSettings dialog;
  dialog.audioLanguage = settings.AudioLanguage;
  dialog.subtitleLanguage = settings.SubtitleLanguage;
  dialog.environment = settings.Environment;
  dialog.capturePicPath = settings.CapturePicPath;
  dialog.showSnapUI = settings.ShowSnapUI;
  return dialog;
}

// The dialogs' parent: the main window.
CWindow* ProgramDvdDialogParent(CMainApp* app) {
  CDeviceCenter* center = app->GetDeviceCenter();
  return center != nullptr ? CWindow::FromHandle(center->GetMainWindow()) : nullptr;
}

bool RunProgramDvdSnapshotDialog(CMainApp* app) {
  CAppSettings* settings = app->GetSettings();
  if (settings == nullptr) return false;
  DvdDialogSettings dialog = ProgramDvdDialogSettings(*settings);
  CDVDSnapShotDialog snapshot(dialog);
  if (snapshot.DoModal(ProgramDvdDialogParent(app)) != IDOK) return false;
  settings->CapturePicPath = dialog.capturePicPath;
  settings->ShowSnapUI = dialog.showSnapUI;
  settings->SavePath();
  return true;
}

void RunProgramDvdConfigurationDialog(CMainApp* app, CDravionX* player) {
  CAppSettings* settings = app->GetSettings();
  if (settings == nullptr) return;
  DvdDialogSettings dialog = ProgramDvdDialogSettings(*settings);
  CDVDConfigurationDialog configuration(dialog, player);
  if (configuration.DoModal(ProgramDvdDialogParent(app)) != IDOK) return;
  settings->AudioLanguage = dialog.audioLanguage;
  settings->SubtitleLanguage = dialog.subtitleLanguage;
  settings->Environment = dialog.environment;
  settings->SaveDVD();
}

// The remote's disc-menu key pressed in any window of the program shows
// the disc's root menu on the DVD page, when the Capture module has one.
class CProgramDvdRemoteKeys final : public QObject {
 public:
  explicit CProgramDvdRemoteKeys(QObject* parent) : QObject(parent) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Keys reach widgets and the windows they sit in; the events other
    // threads post to the message dispatcher are the dispatcher's to read
    // first.
    if (!IsWidgetObject(watched) && !IsWindowObject(watched)) return false;
    if (event->type() != QEvent::KeyPress) return false;
    if (!IsDvdDiscMenuKey(static_cast<QKeyEvent*>(event)->key())) return false;
    CMainApp* app = GetMainApp();
    CDeviceCenter* center = app != nullptr ? app->GetDeviceCenter() : nullptr;
    CDeviceRightPane* right = center != nullptr ? center->GetRightPane() : nullptr;
    return right != nullptr && right->ShowDvdDiscMenu();
  }
};

// Once per application object of Qt, which owns the filter.
void InstallProgramDvdRemoteKeys() {
  static QPointer<QObject> installed;
  QCoreApplication* qt = QCoreApplication::instance();
  if (qt == nullptr || !installed.isNull()) return;
  auto* filter = new CProgramDvdRemoteKeys(qt);
  qt->installEventFilter(filter);
  installed = filter;
}

// The control's drives are the program's optical drives (udev's, and the
// disc images the user names in CORVALA_DISC_IMAGES), read from the
// application's table when asked (it is made with the device centre).
DravionXDrives ProgramDvdDrives(CMainApp* app) {
  const auto over = [app] {
    const std::shared_ptr<COpticalDriveTable>& table = app->GetOpticalDriveTable();
    return table ? DravionXDrivesOver(table) : DravionXDrives{};
  };
  DravionXDrives drives;
  drives.list = [over] {
    const DravionXDrives d = over();
    return d.list ? d.list() : std::vector<std::string>{};
  };
  drives.resolve = [over](const std::string& name) {
    const DravionXDrives d = over();
    return d.resolve ? d.resolve(name) : std::string();
  };
  drives.eject = [over](const std::string& name) {
    const DravionXDrives d = over();
    return d.eject && d.eject(name);
  };
  return drives;
}

}  // namespace

void InstallProgramDvdWindow(CMainApp& app, std::function<IViewerHost*()> viewerHost) {
  RegisterDravionXClass();
  CMainApp* a = &app;
  SetDravionXDrives(ProgramDvdDrives(a));
  DvdDeviceServices services;
  const auto message = [a](const std::string& text) {
    CDeviceCenter* center = a->GetDeviceCenter();
    MessageBox(center != nullptr ? center->GetMainWindow() : nullptr, text, kAppTitle, MB_OK);
  };
  services.message = message;
  services.snapshotFolder = [a] {
    CAppSettings* settings = a->GetSettings();
    return settings != nullptr ? settings->CapturePicPath : std::string();
  };
  services.showSnapUI = [a] {
    CAppSettings* settings = a->GetSettings();
    return settings != nullptr && settings->ShowSnapUI != 0;
  };
  services.runSnapshotDialog = [a] { return RunProgramDvdSnapshotDialog(a); };
  services.runSettingsDialog = [a](CDravionX* player) { RunProgramDvdConfigurationDialog(a, player); };
  services.addToLibrary = [a](const std::string& file) {
    if (CMediaLibrary* library = a->GetMediaLibrary()) AddFileToLibrary(*library, file.c_str());
  };
  services.audioLanguage = [a] {
    CAppSettings* settings = a->GetSettings();
    return settings != nullptr ? settings->AudioLanguage : -1;
  };
  services.subtitleLanguage = [a] {
    CAppSettings* settings = a->GetSettings();
    return settings != nullptr ? settings->SubtitleLanguage : -1;
  };
  // A drive of the DVD drive list is an optical drive (its disc may be an
  // image the player holds); other paths are asked of the mount table.
  services.driveType = [a](const std::string& path) -> UINT {
    CDeviceCenter* center = a->GetDeviceCenter();
    if (CDVDDriveList* drives = center != nullptr ? center->GetDVDDrives() : nullptr) {
      const auto& entries = drives->Entries();
      if (std::any_of(entries.begin(), entries.end(), [&path](const auto& e) { return e.name == path; })) {
        return DRIVE_CDROM;
      }
    }
    return CDriveModel().GetDriveType(path);
  };
  // A DVD folder on a hard disc: the chooser's OK is greyed on a folder
  // the page refuses (one on an optical or removable drive).
  services.browseDvdFolder = [a](const std::function<bool(const std::string&)>& canChoose) -> std::string {
    CWindow* parent = ProgramDvdDialogParent(a);
    std::string folder;
    if (!ShowBrowseForFolderDialog(parent != nullptr ? parent->GetSafeHwnd() : nullptr,
                                   LoadResString(kProgramDvdFolderTitle), std::string(), folder, canChoose)) {
      return {};
    }
    return folder;
  };
  services.runFullScreen = [a, viewerHost, message](CPopUpPlayBackBK* playback) {
    IViewerHost* host = viewerHost ? viewerHost() : nullptr;
    CWindow* owner = ProgramDvdDialogParent(a);
    if (host == nullptr || owner == nullptr) return;
    DvdBarServices bar;
    bar.snapshotFolder = [a] {
      CAppSettings* settings = a->GetSettings();
      return settings != nullptr ? settings->CapturePicPath : std::string();
    };
    bar.showSnapUI = [a] {
      CAppSettings* settings = a->GetSettings();
      return settings != nullptr && settings->ShowSnapUI != 0;
    };
    bar.addToLibrary = [a](const std::string& file) {
      if (CMediaLibrary* library = a->GetMediaLibrary()) AddFileToLibrary(*library, file.c_str());
    };
    bar.runSnapshotDialog = [a] { return RunProgramDvdSnapshotDialog(a); };
    bar.runConfigurationDialog = [a](CDravionX* player) { RunProgramDvdConfigurationDialog(a, player); };
    bar.message = message;
    RunDvdFullScreen(*host, owner, playback, std::move(bar));
  };
  InstallDvdDeviceWindow(std::move(services));
  InstallProgramDvdRemoteKeys();
}
