// The shared main of every test binary. Before any test runs it points HOME,
// the XDG folders and TMPDIR at a fresh private folder, so no test ever sees
// or touches the real user's files; the folder is removed at exit.
//
// A test binary started as a child by a test inherits the parent's folder
// (CORVALA_TEST_ROOT is set) so that parent and child share one "user".

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace corvala::testing {
namespace {
fs::path g_root;
bool g_owns_root = false;

void SetupPrivateHome() {
  if (const char* inherited = std::getenv("CORVALA_TEST_ROOT"); inherited && *inherited) {
    g_root = inherited;
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvala-test-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      perror("mkdtemp");
      std::exit(2);
    }
    g_root = pattern;
    g_owns_root = true;
    setenv("CORVALA_TEST_ROOT", g_root.c_str(), 1);
  }
  const std::pair<const char*, const char*> folders[] = {
      {"HOME", "home"},          {"XDG_DATA_HOME", "home/.local/share"},
      {"XDG_CONFIG_HOME", "home/.config"}, {"XDG_CACHE_HOME", "home/.cache"},
      {"XDG_RUNTIME_DIR", "run"}, {"TMPDIR", "tmp"},
  };
  for (const auto& [var, sub] : folders) {
    fs::path dir = g_root / sub;
    fs::create_directories(dir);
    setenv(var, dir.c_str(), 1);
  }
  fs::permissions(g_root / "run", fs::perms::owner_all, fs::perm_options::replace);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

void RemovePrivateHome() {
  if (!g_owns_root) return;
  std::error_code ec;
  fs::remove_all(g_root, ec);
}
}  // namespace

const fs::path& TestRoot() { return g_root; }

}  // namespace corvala::testing

int main(int argc, char** argv) {
  corvala::testing::SetupPrivateHome();
  std::atexit(corvala::testing::RemovePrivateHome);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
