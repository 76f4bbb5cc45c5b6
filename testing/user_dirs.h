#pragma once
// CUserDirs: the user's XDG folders as xdg-user-dirs names them, for the
// life of the object. It writes $XDG_CONFIG_HOME/user-dirs.dirs (the test
// main points XDG_CONFIG_HOME into the private test folder) from the given
// lines or from a fixture file, and clears the XDG_*_DIR variables that
// would take precedence over the file; on destruction the file is removed
// and the variables come back.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "testing/scoped_env.h"

namespace corvala::testing {

class CUserDirs {
 public:
  // `text`: the file's content, e.g. "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n".
  explicit CUserDirs(const std::string& text) {
    for (const char* name : {"XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR", "XDG_DOWNLOAD_DIR", "XDG_MUSIC_DIR",
                             "XDG_PICTURES_DIR", "XDG_VIDEOS_DIR"}) {
      m_cleared.push_back(std::make_unique<CScopedEnv>(name, nullptr));
    }
    const char* config = std::getenv("XDG_CONFIG_HOME");
    m_file = std::filesystem::path(config != nullptr && *config == '/' ? config : "") / "user-dirs.dirs";
    std::filesystem::create_directories(m_file.parent_path());
    std::ofstream(m_file, std::ios::binary | std::ios::trunc) << text;
  }
  // The content of a fixture file.
  static CUserDirs FromFile(const std::filesystem::path& fixture) {
    std::ifstream in(fixture, std::ios::binary);
    return CUserDirs(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  ~CUserDirs() {
    if (m_file.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(m_file, ignored);
  }
  CUserDirs(const CUserDirs&) = delete;
  CUserDirs& operator=(const CUserDirs&) = delete;

  // The home folder the "$HOME/..." entries resolve against.
  static std::filesystem::path Home() { return std::getenv("HOME"); }

 private:
  std::vector<std::unique_ptr<CScopedEnv>> m_cleared;
  std::filesystem::path m_file;
};

}  // namespace corvala::testing
