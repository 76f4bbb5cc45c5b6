// A capture encoding profile file (".prf") as a user or another program may
// leave it in the profiles folder. A text that parses must give a profile
// inside the documented ranges; a bad one is refused with a reason.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "components/capture/capture_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CaptureProfileData profile;
  std::string error;
  if (!ParseCaptureProfile(text, &profile, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (profile.name.empty() || profile.name.size() > 259) std::abort();
  if (profile.kind != kProfileKindAvi && profile.kind != kProfileKindMpeg) std::abort();
  if (profile.rate == 0 || profile.rate > 4000000000u) std::abort();
  if ((profile.width == 0) != (profile.height == 0)) std::abort();
  if (profile.width != 0 && (profile.width < 16 || profile.width > 4096 || profile.height < 16 ||
                             profile.height > 4096)) {
    std::abort();
  }
  return 0;
}
