/*
 * Answers the audio CD window's requests by passing them to the objects and callbacks in the
 * links, checking each for null or empty before use. The rip format lives in this object, so it is
 * kept between a write and the next read even without settings, and is lost with the object.
 */
#include "app/frame/app_audio_cd_host.h"

#include "app/app_settings.h"
#include "library/helpers/library_import.h"
#include "platform/session/system_events.h"

AudioCdSettings CAppAudioCdHost::ReadSettings() {
  AudioCdSettings settings;
  settings.ripFormat = m_ripFormat;
  if (m_links.settings == nullptr) return settings;
  settings.readFromCddb = m_links.settings->ReadFromCDDB;
  settings.captureAudioPath = m_links.settings->CaptureAudioPath;
  settings.showRipUI = m_links.settings->ShowRipUI;
  return settings;
}

void CAppAudioCdHost::WriteSettings(const AudioCdSettings& settings) {
  m_ripFormat = settings.ripFormat;
  if (m_links.settings == nullptr) return;
  m_links.settings->ShowRipUI = settings.showRipUI;
  m_links.settings->SavePath();
}

bool CAppAudioCdHost::AddMedia(const std::string& path) {
  CMediaLibrary* library = m_links.library ? m_links.library() : nullptr;
  return library != nullptr && AddFileToLibrary(*library, path.c_str()) != 0;
}

HWND CAppAudioCdHost::GetMainWindow() { return m_links.mainWindow ? m_links.mainWindow() : nullptr; }

bool CAppAudioCdHost::ShowLeftPane() {
  if (!m_links.showLeftPane) return false;
  m_links.showLeftPane();
  return true;
}

void CAppAudioCdHost::BroadcastDeviceChange(WPARAM event, const DEV_BROADCAST_VOLUME& volume) {
  if (m_links.events == nullptr) return;
  // The message carries the address of this local copy, which ends with the call, so a receiver
  // must not keep the pointer.
  DEV_BROADCAST_VOLUME record = volume;
  m_links.events->Inject(WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&record));
}
