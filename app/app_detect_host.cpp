/*
 * Answers media detection by forwarding to the application object, and builds the scan masks and
 * limits from the settings record anew on each call, so a changed field shows in the next answer.
 */
#include "app/app_detect_host.h"

#include "app/app_settings.h"
#include "app/main_app.h"

std::string CAppDetectHost::GetUserDataFolder() const { return m_app.GetUserDataFolder(); }

CExcludedMediaList* CAppDetectHost::GetExcludedList() const { return m_app.GetExcludedMediaList(); }

void CAppDetectHost::RefreshMediaTree(int mode) { m_app.RefreshMediaTree(mode); }

// The record's AudioType and DocumentType are not passed on here.
MediaTypeMasks CAppMediaScanSettings::GetTypeMasks() const {
  MediaTypeMasks masks;
  masks.picture = m_settings.PictureType;
  masks.video = m_settings.VideoType;
  return masks;
}

MediaScanLimits CAppMediaScanSettings::GetLimits() const {
  MediaScanLimits limits;
  limits.minPictureWidth = m_settings.MinPictureWidth;
  limits.minPictureHeight = m_settings.MinPictureHeight;
  limits.minVideoWidth = m_settings.MinVideoWidth;
  limits.minVideoHeight = m_settings.MinVideoHeight;
  limits.minAudioDuration = m_settings.MinAudioDuration;
  return limits;
}
