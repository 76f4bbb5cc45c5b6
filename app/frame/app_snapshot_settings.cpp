/*
 * Copies the snapshot folder and the dialog switch between the application's settings and the
 * dialog's own struct; without settings, reading gives the struct's defaults and writing does
 * nothing.
 */
#include "app/frame/app_snapshot_settings.h"

#include "app/app_settings.h"

CSnapshotSettings CAppSnapshotSettings::ReadSnapshotSettings() {
  CSnapshotSettings settings;
  if (m_settings == nullptr) return settings;
  settings.folder = m_settings->CapturePicPath;
  settings.showDialog = m_settings->ShowSnapUI != 0;
  return settings;
}

void CAppSnapshotSettings::WriteSnapshotSettings(const CSnapshotSettings& settings) {
  if (m_settings == nullptr) return;
  m_settings->CapturePicPath = settings.folder;
  m_settings->ShowSnapUI = settings.showDialog ? 1 : 0;
  m_settings->Save();
}
