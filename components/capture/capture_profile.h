#pragma once
// Encoding profiles of the capture side and the manager that loads them
// from a folder of profile files (".prf").
//
// A profile file is UTF-8 text, one "Key=Value" line each (spaces around
// both trimmed); blank lines and lines starting with '#' are skipped. Keys:
//   Name       the display name (required, at most 259 bytes)
//   Kind       3 AVI, 2 MPEG (required)
//   Rate       the data rate (required, 1 ... 4,000,000,000): bytes per
//              second for AVI profiles, kbit/s for MPEG profiles
//   Codec      "mjpeg", "dvvideo", "mpeg1video" or "mpeg2video"
//   Width, Height  the picture size, 16 ... 4096 each (both or neither)
//   Audio      "pcm", "mpeg", "lpcm" or "ac3"
//   TVSystems  "NTSC", "PAL" or both, comma-separated
// A line without '=', an unknown key, a key given twice or a value out of
// its range makes the whole file bad: the manager skips that file and
// writes a trace line naming it.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

inline constexpr int kProfileKindMpeg = 2;
inline constexpr int kProfileKindAvi = 3;
// A profile file larger than this is refused.
inline constexpr std::size_t kMaxCaptureProfileFileBytes = 64 * 1024;

enum class ProfileAudio { kPcm, kMpeg, kLpcm, kAc3 };

struct CaptureProfileData {
  std::string name;
  int kind = 0;
  UINT rate = 0;
  std::string codec;
  int width = 0;
  int height = 0;
  ProfileAudio audio = ProfileAudio::kPcm;
  bool ntsc = false;
  bool pal = false;
};

// Parses the text of one profile file. False with a reason in `error`
// ("line 3: unknown key Foo") when the text is not a valid profile.
bool ParseCaptureProfile(std::string_view text, CaptureProfileData* out, std::string* error);

// One profile: the queries the capture side relies on. Each answers S_OK,
// or E_POINTER for a null out-pointer.
class CCaptureProfile {
 public:
  explicit CCaptureProfile(CaptureProfileData data) : m_data(std::move(data)) {}

  const CaptureProfileData& Data() const { return m_data; }
  const std::string& GetName() const { return m_data.name; }
  HRESULT GetRate(UINT* rate) const;
  HRESULT HasAC3Audio(int* yes) const;
  HRESULT HasLPCMAudio(int* yes) const;
  HRESULT HasMpegAudio(int* yes) const;
  HRESULT SupportsNTSC(int* yes) const;
  HRESULT SupportsPAL(int* yes) const;

 private:
  CaptureProfileData m_data;
};

// Loads the profile files of a folder, in file name order.
class CProfileManager {
 public:
  // Reads every "*.prf" file of the folder (bad files are skipped). S_OK
  // with the number of profiles loaded in `count`; E_POINTER for a null
  // count, E_FAIL when the folder cannot be read. A second call replaces
  // the profiles of the first.
  HRESULT LoadProfiles(const std::string& folder, int* count);

  // The profiles of one kind (kProfileKindAvi, kProfileKindMpeg) in load
  // order; E_INVALIDARG for another kind, E_POINTER for a null out.
  HRESULT GetProfiles(int kind, std::vector<std::shared_ptr<CCaptureProfile>>* out) const;

 private:
  std::vector<std::shared_ptr<CCaptureProfile>> m_profiles;
};
