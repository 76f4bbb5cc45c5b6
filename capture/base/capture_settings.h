#pragma once
// CCaptureSettings: every choice of the capture side for one device (video
// input, audio device, tuner country and standard, encoding profile,
// recording folder, still pictures) and the run-time facts of the open
// device. The persistent part is section [CaptureOption] of CaptureAV.cfg
// in the per-user data folder; the same file's [TVCaptureOption] holds the
// TV tuner's channel list (ReadValidChannels and friends below).
//
// The record owns nothing: Profiles and CurrentProfile point into the
// owner's CCaptureProfiles, so a copy is a plain copy.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

class CCaptureProfile;
class CCaptureProfiles;
class CDriveModel;

// Device kinds and capability bits of DeviceType.
inline constexpr int kCaptureDeviceTuner = 0x1;
inline constexpr int kCaptureDeviceDV = 0x10;
inline constexpr int kCaptureDeviceWebCamera = 0x100;

inline constexpr int kMaxAudioDeviceNames = 20;
// The longest text a path or name field holds (bytes, without the NUL).
inline constexpr std::size_t kCaptureTextMax = 259;
// The most channels the TV tuner's channel list holds.
inline constexpr std::size_t kMaxValidChannels = 1024;

inline constexpr const char kCaptureOptionSection[] = "CaptureOption";
inline constexpr const char kTVCaptureOptionSection[] = "TVCaptureOption";

// The per-user data folder joined with "CaptureAV.cfg".
std::string GetCaptureConfigPath();

struct CCaptureSettings {
  // `defaultCountry` is the tuner's current country when the device has a
  // tuner (0 otherwise): the value CountryCode keeps when the file has none.
  CCaptureSettings(int deviceType, int load, int defaultCountry = 0);

  const CCaptureProfiles* Profiles = nullptr;
  int DeviceType = 0;
  std::array<std::string, kMaxAudioDeviceNames> AudioDeviceNames;
  int AudioDeviceCount = 0;
  int AudioDevice = -1;
  int VideoSource = 0;
  int InputType = 0;
  int AudioSource = 0;
  int PlayVolume = 100;
  int PlayMute = 0;
  int RecordVolume = 100;
  int CountryCode = 0;
  int TVStandard = 0;
  int VideoStandard = 0;
  int TVSystem = 1;
  int AudioFormat = 0;
  int ProfileId = 16;
  const CCaptureProfile* CurrentProfile = nullptr;
  int ProfileCombIndex = 4;
  int VideoFormat = 1;
  int CaptureTo = 0;
  int BDAVTo = 0;
  std::string BDDevicePathName;
  std::string OutputPath;
  std::string BDAVToHDDPath;
  ULONGLONG FreeBytes = 0;
  int MpegDevice = 0;
  int DeviceUnitID = 0;
  int ImageFormatIndex = 0;
  int ImageSizeIndex = 0;
  int ImageTimeIndex = 0;
  int ImageCaptureTime = 10;
  std::string ImageFileName = "Frame";
  int AddtoMedialibrary = 0;
  int ImageBMPType = 0;
  int ImageJPGQuality = 100;

  // Appends an audio capture device name (cut to kCaptureTextMax bytes on a
  // character boundary); false once kMaxAudioDeviceNames are held.
  bool AddAudioDeviceName(std::string_view name);

  // Reads [CaptureOption]; a missing key keeps the current value (the two
  // booleans read as 0 when missing). OutputPath and BDAVToHDDPath always
  // end up naming an existing folder: one that does not exist is replaced by
  // the program's default output folder (GetDefaultOutputFolder: the
  // documents folder, made when missing, else the home folder).
  void Load();
  void Load(const std::string& file);
  // Writes every key of [CaptureOption] in the fixed order (the section's
  // other lines are replaced). The file's folder is made when missing (a
  // fresh per-user data folder). False, with a trace line, when the folder
  // cannot be made or the file cannot be written; the file is then left as
  // it was.
  bool Save() const;
  bool Save(const std::string& file) const;

  // ProfileId becomes the last index of Profiles holding CurrentProfile;
  // AudioFormat 2 for AC3, 1 for LPCM, else 0. Nothing changes without a
  // CurrentProfile.
  void FindProfileIndex();

  // FreeBytes for the drive that receives the recording: BDAVToHDDPath with
  // CaptureTo 1 and BDAVTo 0, else `captureVideoFolder` (the application's
  // capture video folder). A drive path ("D:\Video") is asked through its
  // root ("D:\"), a native path as it stands; 0 when it cannot be asked.
  void UpdateFreeSpace(const std::string& captureVideoFolder, const CDriveModel& drives);

  // The rate of CurrentProfile, 0 without one.
  UINT GetProfileRate() const;
};

// The folder the two path keys fall back to.
std::string CaptureDefaultFolder();

// ---- [TVCaptureOption] ---------------------------------------------------------
// ValidChannels: each channel in decimal followed by a comma ("2,3,5,").
// Parsing converts each comma-separated element as a decimal number (a
// non-numeric element is 0), stops at the end or after the last comma, and
// keeps at most kMaxValidChannels channels.
std::vector<int> ParseValidChannels(std::string_view text);
std::string FormatValidChannels(const std::vector<int>& channels);
// The whole ValidChannels value of the file (no length cut), parsed.
std::vector<int> ReadValidChannels(const std::string& file);
bool WriteValidChannels(const std::string& file, const std::vector<int>& channels);
int ReadCurrentChannel(const std::string& file);
bool WriteCurrentChannel(const std::string& file, int channel);
