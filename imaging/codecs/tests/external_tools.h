#pragma once
// Independent readers the codec tests check our files with (ImageMagick's
// identify, compare and convert). A test that needs one skips when it is
// absent.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testing/test_support.h"

namespace image_tools {

// The full path of a program on PATH, or empty.
inline std::filesystem::path FindTool(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string_view rest(path);
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      std::filesystem::path candidate = std::filesystem::path(dir) / std::string(name);
      std::error_code ec;
      if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

// Runs the tool with arguments; its exit status, or -1 when it is absent.
inline int RunTool(std::string_view name, const std::vector<std::string>& args) {
  const std::filesystem::path tool = FindTool(name);
  if (tool.empty()) return -1;
  return corvala::testing::RunProcess(tool, args);
}

}  // namespace image_tools
