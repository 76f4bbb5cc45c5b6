#pragma once
// CAppSnapshotSettings: the video pages' snapshot settings (the snapshot
// folder CapturePicPath and ShowSnapUI of the settings group Path) read
// from and written to the application's settings, which are saved at once
// so that a folder chosen in the snapshot dialog stays.
//
// UI thread only.

#include "viewers/video/snapshot_dialog.h"

class CAppSettings;

class CAppSnapshotSettings : public ISnapshotSettingsStore {
 public:
  // Null settings: the defaults (no folder, the dialog shown), not kept.
  explicit CAppSnapshotSettings(CAppSettings* settings) : m_settings(settings) {}

  CSnapshotSettings ReadSnapshotSettings() override;
  void WriteSnapshotSettings(const CSnapshotSettings& settings) override;

 private:
  CAppSettings* m_settings;
};
