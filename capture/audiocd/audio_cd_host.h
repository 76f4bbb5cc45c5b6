#pragma once
// What the audio CD window and its track list ask of the program: the
// settings they read and write, the media library, the main window, the
// left pane, the local date, free space and drive kinds, and the progress
// window of a rip. The program gives its own; tests give theirs.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/window/messages.h"
#include "platform/win/types.h"

class CProgressWindow;

// Control ids of the window.
inline constexpr UINT kAudioCdSeekBar = 4420;
inline constexpr UINT kAudioCdPlayPause = 4421;
inline constexpr UINT kAudioCdStop = 4422;
inline constexpr UINT kAudioCdPrevious = 4423;
inline constexpr UINT kAudioCdNext = 4424;
inline constexpr UINT kAudioCdRip = 4425;
inline constexpr UINT kAudioCdUnused = 4426;
inline constexpr UINT kAudioCdEject = 4427;
inline constexpr UINT kAudioCdMute = 4428;
inline constexpr UINT kAudioCdVolumeBar = 4429;
inline constexpr UINT kAudioCdList = 4430;
inline constexpr UINT kAudioCdShowLeft = 4431;
// The right pane's ShowLeft command.
inline constexpr UINT kAudioCdPaneShowLeft = 9830;

// Texts.
inline constexpr UINT kAudioCdTitleColumnText = 13000;
inline constexpr UINT kAudioCdTrackColumnText = 13001;
inline constexpr UINT kAudioCdArtistColumnText = 13002;
inline constexpr UINT kAudioCdDurationColumnText = 13003;
inline constexpr UINT kAudioCdNotReadyText = 15420;
inline constexpr UINT kAudioCdNoDriveText = 24492;
inline constexpr UINT kAudioCdNoSpaceText = 17000;
inline constexpr UINT kAudioCdPauseTip = 24416;
inline constexpr UINT kAudioCdPlayTip = 12308;
inline constexpr UINT kAudioCdShowLeftTip = 12735;
inline constexpr UINT kAudioCdFolderTitleText = 12433;
inline constexpr UINT kAudioCdOpticalFolderText = 24417;
// The device tree's category of audio CD drives.
inline constexpr UINT kAudioCdCategoryText = 12340;
inline constexpr std::uint32_t kAudioCdCategoryCode = 0xF4000000;

// Rip formats.
inline constexpr int kRipFormatMp3 = 0;
inline constexpr int kRipFormatWma = 1;
inline constexpr int kRipFormatWav = 2;

// The settings the window uses (General: ReadFromCDDB; Path:
// CaptureAudioPath, ShowRipUI) and the rip format, kept in memory.
struct AudioCdSettings {
  int readFromCddb = 1;
  std::string captureAudioPath;
  int showRipUI = 1;
  int ripFormat = kRipFormatMp3;
};

struct AudioCdDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

class IAudioCdHost {
 public:
  virtual ~IAudioCdHost() = default;
  virtual AudioCdSettings ReadSettings() = 0;
  virtual void WriteSettings(const AudioCdSettings& settings) = 0;
  // Adds a finished file to the media library (inserted now); false when
  // it was not added.
  virtual bool AddMedia(const std::string& path) = 0;
  // The main window: the owner of message boxes and the rip's progress.
  virtual HWND GetMainWindow() { return nullptr; }
  // The main frame shows the left pane of the current module; false when
  // the host leaves it to the window's parent (the window then sends its
  // parent, the right pane, the pane's own ShowLeft command 9830).
  virtual bool ShowLeftPane() { return false; }
  // The eject's WM_DEVICECHANGE to the program's own frame (the program
  // hands it to its system events); nothing by default.
  virtual void BroadcastDeviceChange(WPARAM /*event*/, const DEV_BROADCAST_VOLUME& /*volume*/) {}
  // Whether volume and mute act on the master (the newer systems' path).
  virtual bool UsesMasterVolume() { return false; }
  virtual AudioCdDate LocalDate();
  // Free kilobytes for the caller on the file system of `folder`;
  // -1 when unknown.
  virtual std::int64_t FreeKilobytes(const std::string& folder);
  // The drive kind of a path (DRIVE_CDROM 5 for an optical drive).
  virtual unsigned DriveType(const std::string& path);
  // The progress window of a rip, owned by `owner`.
  virtual std::unique_ptr<CProgressWindow> MakeProgressWindow(HWND owner);
  // The folder chooser of the rip dialog: true with the folder when the
  // user accepted.
  virtual bool ChooseFolder(HWND owner, const std::string& title, const std::string& start, std::string* folder);
};
