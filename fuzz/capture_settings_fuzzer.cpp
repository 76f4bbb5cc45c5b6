// CaptureAV.cfg: the input as the text of the capture settings file. Its
// [CaptureOption] section is read into a settings record: every text fits
// its field, both folder keys name an existing folder, a saved record reads
// back with the same numbers, and a second save and read changes nothing
// more. The [TVCaptureOption] channel list keeps at
// most its limit of channels and reads back the same once written.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/base/capture_settings.h"

namespace {

std::string CaptureSettingsFuzzFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/capture_settings_" +
         std::to_string(::getpid());
}

std::vector<int> CaptureSettingsNumbers(const CCaptureSettings& s) {
  return {s.DeviceUnitID, s.AudioDevice,    s.VideoSource,      s.InputType,      s.AudioSource,      s.AudioFormat,
          s.CountryCode,  s.TVSystem,       s.TVStandard,       s.VideoStandard,  s.PlayVolume,       s.PlayMute,
          s.RecordVolume, s.ProfileId,      s.ProfileCombIndex, s.VideoFormat,    s.CaptureTo,        s.BDAVTo,
          s.ImageFormatIndex, s.ImageSizeIndex, s.ImageTimeIndex, s.ImageCaptureTime, s.AddtoMedialibrary,
          s.ImageBMPType, s.ImageJPGQuality};
}

bool CaptureSettingsSame(const CCaptureSettings& a, const CCaptureSettings& b) {
  return CaptureSettingsNumbers(a) == CaptureSettingsNumbers(b) && a.OutputPath == b.OutputPath &&
         a.BDAVToHDDPath == b.BDAVToHDDPath && a.BDDevicePathName == b.BDDevicePathName &&
         a.ImageFileName == b.ImageFileName;
}

void CheckCaptureSettingsRecord(const CCaptureSettings& s) {
  for (const std::string* text : {&s.OutputPath, &s.BDAVToHDDPath, &s.BDDevicePathName, &s.ImageFileName}) {
    if (text->size() > kCaptureTextMax) std::abort();
  }
  std::error_code ec;
  for (const std::string* folder : {&s.OutputPath, &s.BDAVToHDDPath}) {
    if (!std::filesystem::is_directory(*folder, ec)) std::abort();
  }
  if ((s.PlayMute != 0 && s.PlayMute != 1) || (s.AddtoMedialibrary != 0 && s.AddtoMedialibrary != 1)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string folder = CaptureSettingsFuzzFolder();
  ::mkdir(folder.c_str(), 0700);
  const std::string file = folder + "/CaptureAV.cfg";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  // The channel list is read before the record is saved over the file.
  const std::vector<int> channels = ReadValidChannels(file);
  if (channels.size() > kMaxValidChannels) std::abort();
  ReadCurrentChannel(file);

  CCaptureSettings first(kCaptureDeviceTuner, 0);
  first.Load(file);
  CheckCaptureSettingsRecord(first);
  if (first.Save(file)) {
    CCaptureSettings second(kCaptureDeviceTuner, 0);
    second.Load(file);
    CheckCaptureSettingsRecord(second);
    if (CaptureSettingsNumbers(first) != CaptureSettingsNumbers(second)) std::abort();
    if (!second.Save(file)) std::abort();
    CCaptureSettings third(kCaptureDeviceTuner, 0);
    third.Load(file);
    if (!CaptureSettingsSame(second, third)) std::abort();
  }
  if (WriteValidChannels(file, channels) && ReadValidChannels(file) != channels) std::abort();

  ::unlink(file.c_str());
  ::rmdir(folder.c_str());
  return 0;
}
