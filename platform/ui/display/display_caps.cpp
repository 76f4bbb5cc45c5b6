/*
 * Reports the display runtime version: nothing while display creation is set to fail, otherwise
 * the version a test has forced, or 9.0 when there is none.
 */
#include "platform/ui/display/display_caps.h"

#include <optional>

#include "platform/ui/display/display_screen.h"

namespace {

constexpr DisplayRuntimeVersion kOfferedVersion{9, 0, ' '};

std::optional<DisplayRuntimeVersion>& ForcedVersion() {
  static std::optional<DisplayRuntimeVersion> version;
  return version;
}

}  // namespace

bool IsDisplayAvailable() { return !GetDisplayFaults().failCreate; }

HRESULT GetDisplayRuntimeVersion(DWORD* major, DWORD* minor, char* letter) {
  if (!IsDisplayAvailable()) return E_FAIL;
  const DisplayRuntimeVersion version = ForcedVersion().value_or(kOfferedVersion);
  if (major) *major = version.major;
  if (minor) *minor = version.minor;
  if (letter) *letter = version.letter;
  return S_OK;
}

void SetDisplayRuntimeVersionForTesting(const DisplayRuntimeVersion* version) {
  if (version) {
    // The pointed-to version is copied, so the caller's struct need not outlive this call.
    ForcedVersion() = *version;
  } else {
    ForcedVersion().reset();
  }
}
