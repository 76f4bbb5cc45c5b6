/*
 * Derives both paths from the module path and the environment as plain strings, without creating
 * folders or looking whether the files exist.
 */
#include "libs/overlay/contract/overlay_paths.h"

#include <cstdlib>
#include <filesystem>

namespace overlay {

std::string HelpFilePath(const std::string& modulePath) {
  return std::filesystem::path(modulePath).replace_extension(".HLP").string();
}

std::string ProfileFilePath() {
  std::filesystem::path base;
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data && std::filesystem::path(data).is_absolute()) {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    // Without HOME the base becomes /tmp/.local/share.
    base = std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "share";
  }
  return (base / "Brannock" / "Orlenth" / "orlenth.PRF").string();
}

}  // namespace overlay
