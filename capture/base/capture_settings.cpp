/*
 * Reads and writes the capture settings record and the TV channel data in a profile file, and
 * works out values that depend on the record, such as the audio format, the free space and the
 * profile rate. Load falls back to a default for each missing key; Save builds the whole section
 * in memory and writes it with one call. Save and the channel writers make the file's folder first
 * and answer false, after a trace line, when the folder or the file fails.
 */
#include "capture/base/capture_settings.h"

#include <sys/statvfs.h>

#include <cstdlib>
#include <filesystem>

#include "capture/base/capture_profiles.h"
#include "components/capture/capture_profile.h"
#include "platform/win/drive_model.h"
#include "imaging/settings/special_folders.h"
#include "platform/win/trace_file.h"
#include "platform/win/last_error.h"
#include "platform/win/module_path.h"
#include "platform/win/profile.h"
#include "platform/win/text.h"

namespace {

bool IsCaptureFolder(const std::string& path) {
  std::error_code ec;
  // The error_code form keeps an unreadable path from throwing; it simply counts as no folder.
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

// The folder of the settings file is made when it is not there yet (a
// fresh per-user data folder); false, with a trace line naming the reason,
// when it cannot be made.
bool EnsureCaptureConfigFolder(const std::string& file) {
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  // A bare file name has no parent folder, so there is nothing to make.
  if (folder.empty()) return true;
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  std::filesystem::create_directories(folder, ec);
  if (!ec && std::filesystem::is_directory(folder)) return true;
  WriteTrace(0, "capture settings not saved: folder %s cannot be made: %s\n", folder.string().c_str(),
             ec ? ec.message().c_str() : "not a folder");
  return false;
}

// Hands the write's result through, so that callers can return it directly.
bool ReportCaptureWrite(bool written, const std::string& file) {
  if (!written) WriteTrace(0, "capture settings not saved: %s cannot be written\n", file.c_str());
  return written;
}

std::string ReadCaptureText(const char* key, const char* defaultValue, const std::string& file) {
  // The extra byte is for the terminating null; a longer value is cut to kCaptureTextMax
  // characters.
  char buffer[kCaptureTextMax + 1] = {};
  GetPrivateProfileString(kCaptureOptionSection, key, defaultValue, buffer, sizeof buffer, file.c_str());
  return buffer;
}

// A stored folder that is gone, for example on a drive no longer mounted, is replaced by the
// default one. The record then holds the default, and the next Save writes it over the stored
// path.
std::string ReadCaptureFolder(const char* key, const std::string& file) {
  std::string path = ReadCaptureText(key, "", file);
  return IsCaptureFolder(path) ? path : CaptureDefaultFolder();
}

// The field's present value serves as the default, so a missing key leaves the field as it was.
int ReadCaptureInt(const char* key, int current, const std::string& file) {
  return static_cast<int>(GetPrivateProfileInt(kCaptureOptionSection, key, current, file.c_str()));
}

// The whole value of a key, however long (the profile file itself is
// bounded); "" when it is missing.
std::string ReadWholeProfileValue(const char* section, const char* key, const std::string& file) {
  std::vector<char> buffer(4096);
  while (true) {
    // Cleared first, so that an ERROR_MORE_DATA left by an earlier call is not taken for this
    // one's and the loop can end.
    SetLastError(0);
    DWORD length = GetPrivateProfileString(section, key, "", buffer.data(), static_cast<DWORD>(buffer.size()),
                                           file.c_str());
    // The buffer doubles from 4096 to 8192, 16384 and so on until the value fits. The size test
    // ends the loop in any case once the buffer is larger than a profile file may be.
    if (GetLastError() != static_cast<DWORD>(ERROR_MORE_DATA) || buffer.size() > kMaxProfileFileBytes) {
      return std::string(buffer.data(), length);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string GetCaptureConfigPath() { return GetUserDataFolder() + "/CaptureAV.cfg"; }

std::string CaptureDefaultFolder() { return GetDefaultOutputFolder(); }

// CountryCode takes the caller's default before Load runs, so the default survives when the file
// has no such key.
CCaptureSettings::CCaptureSettings(int deviceType, int load, int defaultCountry)
    : DeviceType(deviceType), CountryCode(defaultCountry) {
  if (load) Load();
}

bool CCaptureSettings::AddAudioDeviceName(std::string_view name) {
  // The count is also the next free slot, so it is checked at both ends before it is used as an
  // index; a full table refuses the name.
  if (AudioDeviceCount < 0 || AudioDeviceCount >= kMaxAudioDeviceNames) return false;
  AudioDeviceNames[static_cast<std::size_t>(AudioDeviceCount++)] = CutUtf8(std::string(name), kCaptureTextMax);
  return true;
}

void CCaptureSettings::Load() { Load(GetCaptureConfigPath()); }

void CCaptureSettings::Load(const std::string& file) {
  OutputPath = ReadCaptureFolder("OutputPath", file);
  BDAVToHDDPath = ReadCaptureFolder("BDAVToHDDPath", file);
  BDDevicePathName = ReadCaptureText("BDDevicePathName", "", file);
  DeviceUnitID = ReadCaptureInt("DeviceUnitID", DeviceUnitID, file);
  AudioDevice = ReadCaptureInt("AudioDevice", AudioDevice, file);
  VideoSource = ReadCaptureInt("VideoSource", VideoSource, file);
  InputType = ReadCaptureInt("InputType", InputType, file);
  AudioSource = ReadCaptureInt("AudioSource", AudioSource, file);
  AudioFormat = ReadCaptureInt("AudioFormat", AudioFormat, file);
  CountryCode = ReadCaptureInt("CountryCode", CountryCode, file);
  TVSystem = ReadCaptureInt("TVSystem", TVSystem, file);
  TVStandard = ReadCaptureInt("TVStandard", TVStandard, file);
  VideoStandard = ReadCaptureInt("VideoStandard", VideoStandard, file);
  PlayVolume = ReadCaptureInt("PlayVolume", PlayVolume, file);
  // The default here is 0, not the present value, so a missing key clears the flag. Any stored
  // number but 0 becomes 1. AddtoMedialibrary below works the same way.
  PlayMute = ReadCaptureInt("PlayMute", 0, file) != 0 ? 1 : 0;
  RecordVolume = ReadCaptureInt("RecordVolume", RecordVolume, file);
  ProfileId = ReadCaptureInt("ProfileId", ProfileId, file);
  // Taken as stored; SelectCaptureQuality later brings it into the range of the rows it is given.
  ProfileCombIndex = ReadCaptureInt("ProfileCombIndex", ProfileCombIndex, file);
  VideoFormat = ReadCaptureInt("VideoFormat", VideoFormat, file);
  CaptureTo = ReadCaptureInt("CaptureTo", CaptureTo, file);
  BDAVTo = ReadCaptureInt("BDAVTo", BDAVTo, file);
  ImageFormatIndex = ReadCaptureInt("ImageFormatIndex", ImageFormatIndex, file);
  ImageSizeIndex = ReadCaptureInt("ImageSizeIndex", ImageSizeIndex, file);
  ImageTimeIndex = ReadCaptureInt("ImageTimeIndex", ImageTimeIndex, file);
  ImageCaptureTime = ReadCaptureInt("ImageCaptureTime", ImageCaptureTime, file);
  ImageFileName = ReadCaptureText("ImageFileName", "Frame", file);
  AddtoMedialibrary = ReadCaptureInt("AddtoMedialibrary", 0, file) != 0 ? 1 : 0;
  ImageBMPType = ReadCaptureInt("ImageBMPType", ImageBMPType, file);
  ImageJPGQuality = ReadCaptureInt("ImageJPGQuality", ImageJPGQuality, file);
}

bool CCaptureSettings::Save() const { return Save(GetCaptureConfigPath()); }

bool CCaptureSettings::Save(const std::string& file) const {
  std::string lines;
  auto add = [&lines](const char* key, const std::string& value) {
    lines += key;
    lines += '=';
    lines += value;
    // Each pair ends with a null and one more null closes the block, as WritePrivateProfileSection
    // expects: "A=1", null, "B=2", null, null.
    lines += '\0';
  };
  auto addInt = [&add](const char* key, int value) { add(key, std::to_string(value)); };
  add("OutputPath", OutputPath);
  add("BDAVToHDDPath", BDAVToHDDPath);
  add("BDDevicePathName", BDDevicePathName);
  addInt("DeviceUnitID", DeviceUnitID);
  addInt("AudioDevice", AudioDevice);
  addInt("VideoSource", VideoSource);
  addInt("InputType", InputType);
  addInt("AudioSource", AudioSource);
  addInt("AudioFormat", AudioFormat);
  addInt("CountryCode", CountryCode);
  addInt("TVSystem", TVSystem);
  addInt("TVStandard", TVStandard);
  addInt("VideoStandard", VideoStandard);
  addInt("PlayVolume", PlayVolume);
  // Written as 1 or 0 whatever non-zero value the field holds, matching what Load makes of it.
  add("PlayMute", PlayMute ? "1" : "0");
  addInt("RecordVolume", RecordVolume);
  addInt("ProfileId", ProfileId);
  addInt("ProfileCombIndex", ProfileCombIndex);
  addInt("VideoFormat", VideoFormat);
  addInt("CaptureTo", CaptureTo);
  addInt("BDAVTo", BDAVTo);
  addInt("ImageFormatIndex", ImageFormatIndex);
  addInt("ImageSizeIndex", ImageSizeIndex);
  addInt("ImageTimeIndex", ImageTimeIndex);
  addInt("ImageCaptureTime", ImageCaptureTime);
  add("ImageFileName", ImageFileName);
  add("AddtoMedialibrary", AddtoMedialibrary ? "1" : "0");
  addInt("ImageBMPType", ImageBMPType);
  addInt("ImageJPGQuality", ImageJPGQuality);
  lines += '\0';
  if (!EnsureCaptureConfigFolder(file)) return false;
  // The section is written as a whole, so a field added to Load needs its line above as well or
  // its key is lost on the next save.
  return ReportCaptureWrite(WritePrivateProfileSection(kCaptureOptionSection, lines.c_str(), file.c_str()) != FALSE,
                            file);
}

// Sets ProfileId to the position of CurrentProfile, found by address, and leaves it alone when
// there is no list or no match. AudioFormat then follows the current profile, which is why a
// change of profile can change the audio choice too.
void CCaptureSettings::FindProfileIndex() {
  if (Profiles) {
    for (int i = 0; i < Profiles->GetCount(); ++i) {
      if (Profiles->GetAt(i) == CurrentProfile) ProfileId = i;
    }
  }
  if (!CurrentProfile) return;
  int yes = 0;
  // AC3 is asked first, so a profile with both AC3 and LPCM gets 2. One with neither, or whose
  // queries fail, gets 0, the MPEG audio value.
  if (SUCCEEDED(CurrentProfile->HasAC3Audio(&yes)) && yes) {
    AudioFormat = 2;
  } else if (yes = 0; SUCCEEDED(CurrentProfile->HasLPCMAudio(&yes)) && yes) {
    AudioFormat = 1;
  } else {
    AudioFormat = 0;
  }
}

// Measures the folder that the recording will go to: BDAVToHDDPath when CaptureTo is 1 and BDAVTo
// is 0, else the folder passed in.
void CCaptureSettings::UpdateFreeSpace(const std::string& captureVideoFolder, const CDriveModel& drives) {
  const std::string& folder = (CaptureTo == 1 && BDAVTo == 0) ? BDAVToHDDPath : captureVideoFolder;
  // Keeps the text up to and including the colon, and the next line adds the backslash: "D:\Video"
  // gives "D:", then "D:\". A path without a colon, such as "/home/me/Videos", is kept whole.
  std::string drive = folder.substr(0, folder.find(':') == std::string::npos ? folder.size() : folder.find(':') + 1);
  if (!drive.empty() && drive.back() == ':') drive += '\\';
  // Zeroed before the checks, so each early return below leaves 0 rather than the figure of an
  // earlier folder.
  FreeBytes = 0;
  if (drive.empty()) return;
  const std::string native = drives.MapDrivePath(drive);
  struct statvfs info {};
  if (native.empty() || statvfs(native.c_str(), &info) != 0) return;
  // f_bavail counts blocks of f_frsize bytes open to ordinary users. The cast comes before the
  // product so that it is done in 64 bits: 2000000 blocks of 4096 bytes are 8192000000 bytes, more
  // than 32 bits hold.
  FreeBytes = static_cast<ULONGLONG>(info.f_bavail) * info.f_frsize;
}

UINT CCaptureSettings::GetProfileRate() const {
  UINT rate = 0;
  // With no profile or a failed query the rate is 0, so callers must be ready for 0 before
  // dividing by it.
  if (CurrentProfile && FAILED(CurrentProfile->GetRate(&rate))) rate = 0;
  return rate;
}

// Splits at commas and stops at kMaxValidChannels numbers. "2,4,7," gives 2, 4, 7, because nothing
// is left after the last comma; an empty element between commas gives 0, as atoi does for text
// without digits, so "2,,4" gives 2, 0, 4.
std::vector<int> ParseValidChannels(std::string_view text) {
  std::vector<int> channels;
  while (!text.empty() && channels.size() < kMaxValidChannels) {
    std::size_t comma = text.find(',');
    std::string element(text.substr(0, comma));
    channels.push_back(std::atoi(element.c_str()));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return channels;
}

// Puts a comma after every number, the last included: 2, 4, 7 become "2,4,7,", which
// ParseValidChannels reads back unchanged. Numbers past kMaxValidChannels are dropped, the same
// limit the parser keeps.
std::string FormatValidChannels(const std::vector<int>& channels) {
  std::string text;
  for (std::size_t i = 0; i < channels.size() && i < kMaxValidChannels; ++i) {
    text += std::to_string(channels[i]);
    text += ',';
  }
  return text;
}

// A channel list can outgrow the fixed buffer of ReadCaptureText, so the growing reader is used. A
// missing key gives an empty list.
std::vector<int> ReadValidChannels(const std::string& file) {
  return ParseValidChannels(ReadWholeProfileValue(kTVCaptureOptionSection, "ValidChannels", file));
}

bool WriteValidChannels(const std::string& file, const std::vector<int>& channels) {
  if (!EnsureCaptureConfigFolder(file)) return false;
  return ReportCaptureWrite(WritePrivateProfileString(kTVCaptureOptionSection, "ValidChannels",
                                                      FormatValidChannels(channels).c_str(), file.c_str()) != FALSE,
                            file);
}

// A missing key gives 0, which callers cannot tell from a stored 0.
int ReadCurrentChannel(const std::string& file) {
  return static_cast<int>(GetPrivateProfileInt(kTVCaptureOptionSection, "CurrentChannel", 0, file.c_str()));
}

// Stores the number as given, without looking it up in the ValidChannels list.
bool WriteCurrentChannel(const std::string& file, int channel) {
  if (!EnsureCaptureConfigFolder(file)) return false;
  return ReportCaptureWrite(WritePrivateProfileString(kTVCaptureOptionSection, "CurrentChannel",
                                                      std::to_string(channel).c_str(), file.c_str()) != FALSE,
                            file);
}
