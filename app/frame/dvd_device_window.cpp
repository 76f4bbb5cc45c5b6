#include "app/frame/dvd_device_window.h"

#include "app/app_settings.h"
#include "app/main_app.h"
#include "capture/dvd/dvd_device_window.h"
#include "components/dvd/dravionx_dispatch.h"
#include "capture/devices/device_center.h"
#include "library/helpers/library_import.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"

void InstallProgramDvdWindow(CMainApp& app) {
  RegisterDravionXClass();
  CMainApp* a = &app;
  DvdDeviceServices services;
  services.message = [a](const std::string& text) {
    CDeviceCenter* center = a->GetDeviceCenter();
    MessageBox(center != nullptr ? center->GetMainWindow() : nullptr, text, kAppTitle, MB_OK);
  };
  services.snapshotFolder = [a] {
    CAppSettings* settings = a->GetSettings();
    return settings != nullptr ? settings->CapturePicPath : std::string();
  };
  services.showSnapUI = [] {
    // The snapshot dialog is not part of the page yet: snapshots are taken
    // at once.
    return false;
  };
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
  InstallDvdDeviceWindow(std::move(services));
}
