#pragma once
// A SANE configuration of a test's own: SANE_CONFIG_DIR points at a private
// folder whose dll.conf names only the "test" backend, and whose test.conf
// sets that backend's devices (two "frontend-tester" devices by default,
// solid black Gray pages of 80 x 100 mm at 50 dpi). Options are the
// backend's configuration keys; a later Set replaces an earlier one. SANE
// reads the files at its next initialisation.

#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "testing/build_paths.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"

namespace corvala::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// SANE unloads its backends at sane_exit, and the test backend leaves the
// buffer of a reader thread it cancels (a page ended early): a leak that the
// leak check at exit could not name once the backend is gone. In the
// sanitizer builds the backend (in the "sane" folder beside libsane) is
// loaded once more, never to be unloaded, so that the report names it
// (cmake/lsan-suppressions.txt).
inline void KeepSaneTestBackendLoaded() {
  static const bool kept = [] {
    void* sane = dlopen("libsane.so.1", RTLD_LAZY);
    if (!sane) return false;
    char origin[PATH_MAX] = {};
    const bool found = dlinfo(sane, RTLD_DI_ORIGIN, origin) == 0;
    dlclose(sane);
    if (!found) return false;
    const std::string backend = std::string(origin) + "/sane/libsane-test.so.1";
    return dlopen(backend.c_str(), RTLD_LAZY | RTLD_NODELETE) != nullptr;
  }();
  (void)kept;
}
#else
inline void KeepSaneTestBackendLoaded() {}
#endif

class CPrivateSaneConfig {
 public:
  CPrivateSaneConfig()
      : m_folder(MakeTempDir("sane")), m_env("SANE_CONFIG_DIR", m_folder.string()) {
    KeepSaneTestBackendLoaded();
    std::ofstream(m_folder / "dll.conf") << "test\n";
    m_options = {{"number_of_devices", "2"}, {"mode", "Gray"},          {"depth", "8"},
                 {"hand-scanner", "false"},  {"three-pass", "false"},    {"resolution", "50.0"},
                 {"test-picture", "\"Solid black\""}, {"read-status-code", "\"Default\""},
                 {"br_x", "80.0"},           {"br_y", "100.0"}};
    Write();
  }

  void Set(const std::string& key, const std::string& value) {
    m_options[key] = value;
    Write();
  }

  const std::filesystem::path& Folder() const { return m_folder; }

 private:
  void Write() {
    std::ofstream out(m_folder / "test.conf");
    for (const auto& [key, value] : m_options) out << key << ' ' << value << '\n';
  }

  std::filesystem::path m_folder;
  CScopedEnv m_env;
  std::map<std::string, std::string> m_options;
};

// The shell command that has the scanner tool write a reference page to
// `out`: `options` as scanimage takes them. The tool runs with cancellation
// kept deferred (testing/devices/deferred_cancel.cpp), as the program's own
// scanner code does, so that it never hangs at its exit.
inline std::string ScanimageCommand(const std::string& options, const std::filesystem::path& out) {
  return "LD_PRELOAD='" + std::string(CORVALA_SANE_TOOL_PRELOAD) + "' scanimage " + options + " > '" +
         out.string() + "'";
}

}  // namespace corvala::testing
