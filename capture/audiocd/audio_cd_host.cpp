/*
 * Default answers of the audio CD host, taken from the system clock, the file system, the drive
 * model and the standard dialogs; a host overrides those it wants to control.
 */
#include "capture/audiocd/audio_cd_host.h"

#include <ctime>

#include "capture/audiocd/audio_cd_names.h"
#include "platform/win/drive_model.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "skin/pages/progress_window.h"

AudioCdDate IAudioCdHost::LocalDate() {
  const std::time_t now = std::time(nullptr);
  // tm counts years from 1900 and months from 0, hence the two corrections.
  std::tm local{};
  localtime_r(&now, &local);
  return AudioCdDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::int64_t IAudioCdHost::FreeKilobytes(const std::string& folder) { return AudioCdFreeKilobytes(folder); }

unsigned IAudioCdHost::DriveType(const std::string& path) { return CDriveModel().GetDriveType(path); }

std::unique_ptr<CProgressWindow> IAudioCdHost::MakeProgressWindow(HWND owner) {
  return std::make_unique<CProgressWindow>(owner);
}

bool IAudioCdHost::ChooseFolder(HWND owner, const std::string& title, const std::string& start, std::string* folder) {
  if (folder == nullptr) return false;
  return ShowBrowseForFolderDialog(owner, title, start, *folder);
}
