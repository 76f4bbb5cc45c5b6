#pragma once
// Each registry test gets its own configuration folder, so its hives start
// empty. Child processes inherit the folder through the environment.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "testing/test_support.h"

namespace corvala::registry::testing {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = getenv("XDG_CONFIG_HOME")) saved_ = old;
    config_ = corvala::testing::MakeTempDir("config");
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override { setenv("XDG_CONFIG_HOME", saved_.c_str(), 1); }

  std::filesystem::path Folder() const { return config_ / "Brannock" / "registry"; }
  std::filesystem::path HiveFile(const std::string& hive = "HKEY_CURRENT_USER") const {
    return Folder() / (hive + ".reg");
  }

  // Makes the registry of this process drop what it holds and read the hive
  // files again, as a freshly started process would: the same folder is
  // reached through another path.
  void ReadAgainFromDisk() {
    auto alias = config_.parent_path() / (config_.filename().string() + "-alias" + std::to_string(aliases_++));
    std::filesystem::create_directory_symlink(config_, alias);
    setenv("XDG_CONFIG_HOME", alias.c_str(), 1);
  }

  std::filesystem::path config_;
  std::string saved_;
  int aliases_ = 0;
};

inline std::vector<BYTE> Bytes(std::string_view text) { return std::vector<BYTE>(text.begin(), text.end()); }

inline LONG SetBytes(HKEY key, const char* name, DWORD type, const std::vector<BYTE>& data) {
  return RegSetValueEx(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

// The whole value, through a size query first.
inline LONG QueryBytes(HKEY key, const char* name, DWORD& type, std::vector<BYTE>& data) {
  DWORD size = 0;
  LONG rc = RegQueryValueEx(key, name, nullptr, &type, nullptr, &size);
  if (rc != ERROR_SUCCESS) return rc;
  data.assign(size, 0);
  rc = RegQueryValueEx(key, name, nullptr, &type, data.data(), &size);
  data.resize(size);
  return rc;
}

inline HKEY CreateKey(HKEY root, const char* path) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyEx(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS)
      << path;
  return key;
}

inline std::vector<std::string> SubkeyNames(HKEY key) {
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD cch = sizeof name;
    LONG rc = RegEnumKeyEx(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(rc, ERROR_SUCCESS);
    if (rc != ERROR_SUCCESS) break;
    names.emplace_back(name, cch);
  }
  return names;
}

inline std::vector<std::string> ValueNames(HKEY key) {
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[16384];
    DWORD cch = sizeof name;
    LONG rc = RegEnumValue(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(rc, ERROR_SUCCESS);
    if (rc != ERROR_SUCCESS) break;
    names.emplace_back(name, cch);
  }
  return names;
}

}  // namespace corvala::registry::testing
