#pragma once
// What media detection asks of the application, answered over the
// application object's own services: the main window (the target of the
// scan and change messages; any thread), the per-user data folder, the
// excluded media list and the media tree; and the MediaScan settings (type
// masks and import minimums) over the settings record.

#include <atomic>

#include "import/detect/media_detect_host.h"
#include "import/detect/media_scan_settings.h"

class CAppSettings;
class CMainApp;

class CAppDetectHost : public IMediaDetectHost {
 public:
  explicit CAppDetectHost(CMainApp& app) : m_app(app) {}

  // The handle last given with SetMainWindow; workers read it.
  HWND GetMainWindow() const override { return m_mainWindow.load(); }
  std::string GetUserDataFolder() const override;
  CExcludedMediaList* GetExcludedList() const override;
  void RefreshMediaTree(int mode) override;

  void SetMainWindow(HWND hwnd) { m_mainWindow.store(hwnd); }

 private:
  CMainApp& m_app;
  std::atomic<HWND> m_mainWindow{nullptr};
};

// Section MediaScan of the settings record: PictureType, VideoType and the
// five import minimums. Read by the scan workers; the record is not
// changed while a scan runs.
class CAppMediaScanSettings : public IMediaScanSettings {
 public:
  explicit CAppMediaScanSettings(const CAppSettings& settings) : m_settings(settings) {}
  MediaTypeMasks GetTypeMasks() const override;
  MediaScanLimits GetLimits() const override;

 private:
  const CAppSettings& m_settings;
};
