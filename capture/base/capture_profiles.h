#pragma once
// CCaptureProfiles: the encoding profiles of one capture owner in one list,
// the AVI profiles first, then the MPEG profiles. The capture settings
// record indexes the list with its ProfileId.

#include <memory>
#include <string>
#include <vector>

#include "components/capture/capture_profile.h"

// The profiles folder used when the program folder has none.
inline constexpr const char kCommonProfilesFolder[] = "/usr/share/Brannock/Common/Profiles";

// The text the Format page's quality list shows for an MPEG-case profile:
// "AVI" as "320X240", "DV-AVI" as "720X480", "DVD PAL WxH" and
// "DVD NTSC WxH" as "WxH" for the sizes 160X120, 176X144, 320X240, 352X288
// and 640X480; "" (not shown) for any other name. The NTSC names get their
// text too, so that the list is not empty for NTSC.
std::string ProfileDisplayName(const std::string& name);

class CCaptureProfiles {
 public:
  CCaptureProfiles();
  ~CCaptureProfiles();
  CCaptureProfiles(const CCaptureProfiles&) = delete;
  CCaptureProfiles& operator=(const CCaptureProfiles&) = delete;

  // Loads from the program folder's "Profiles" folder, else from
  // kCommonProfilesFolder. 1 when both kinds were found and appended, else
  // 0. The list is not emptied first: owners load once.
  int Load();
  // The same with the two folders given: `preferred` when it is a folder,
  // else `fallback`.
  int Load(const std::string& preferred, const std::string& fallback);

  // The profile at the index; null below 0 or at or past the count.
  const CCaptureProfile* GetAt(int index) const;
  int GetCount() const { return static_cast<int>(m_list.size()); }

 private:
  std::unique_ptr<CProfileManager> m_manager;
  std::vector<std::shared_ptr<CCaptureProfile>> m_list;
};
