#include "platform/win/temp_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/last_error.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::MakeTempDir;

TEST(WinTempPath, IsTmpdirWithTrailingSlash) {
  std::string tmpdir = std::getenv("TMPDIR");
  std::string path = GetTempPath();
  EXPECT_EQ(path, tmpdir.back() == '/' ? tmpdir : tmpdir + "/");
  std::string saved = tmpdir;
  unsetenv("TMPDIR");
  EXPECT_EQ(GetTempPath(), "/tmp/");
  setenv("TMPDIR", saved.c_str(), 1);
}

TEST(WinTempFileName, CreatesNewFilesWithUniqueNames) {
  fs::path dir = MakeTempDir("tempnames");
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) {
    std::string name;
    UINT number = GetTempFileName(dir.string(), "quillon", 0, name);
    ASSERT_NE(number, 0u);
    ASSERT_TRUE(fs::is_regular_file(name)) << name;
    EXPECT_EQ(fs::file_size(name), 0u);
    EXPECT_EQ(fs::path(name).parent_path(), dir);
    // qui<1 to 4 upper-case hexadecimal digits>.tmp
    const std::string file = fs::path(name).filename().string();
    const std::string digits = file.size() > 7 ? file.substr(3, file.size() - 7) : std::string();
    ASSERT_TRUE(file.starts_with("qui") && file.ends_with(".tmp") && !digits.empty() && digits.size() <= 4 &&
                digits.find_first_not_of("0123456789ABCDEF") == std::string::npos)
        << file;
    EXPECT_EQ(std::stoul(digits, nullptr, 16), number);
    EXPECT_TRUE(names.insert(name).second) << "name given twice: " << name;
  }
}

TEST(WinTempFileName, ThreadsNeverGetTheSameFile) {
  fs::path dir = MakeTempDir("tempthreads");
  std::mutex m;
  std::set<std::string> names;
  int failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        std::string name;
        UINT number = GetTempFileName(dir.string() + "/", "T", 0, name);
        std::lock_guard lock(m);
        if (number == 0 || !names.insert(name).second) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(names.size(), 400u);
}

TEST(WinTempFileName, GivenNumberOnlyFormsTheName) {
  fs::path dir = MakeTempDir("tempgiven");
  const struct {
    std::string prefix;
    UINT unique;
    std::string file;
  } cases[] = {
      {"abcdef", 0x1A2B, "abc1A2B.tmp"},
      {"ab", 0x5, "ab5.tmp"},
      {"", 0xFFFF, "FFFF.tmp"},
      {"pre", 0x12345, "pre2345.tmp"},                          // low 16 bits only
      {"\xC3\xA4\xC3\xB6\xC3\xBCx", 0x10, "\xC3\xA4\xC3\xB6\xC3\xBC" "10.tmp"},  // three characters, not bytes
  };
  for (const auto& c : cases) {
    std::string name;
    EXPECT_EQ(GetTempFileName(dir.string(), c.prefix, c.unique, name), c.unique);
    EXPECT_EQ(name, (dir / c.file).string());
    EXPECT_FALSE(fs::exists(name));
  }
}

TEST(WinTempFileName, MissingFolderFails) {
  fs::path dir = MakeTempDir("tempmissing") / "not there";
  std::string name = "left over";
  SetLastError(0);
  EXPECT_EQ(GetTempFileName(dir.string(), "x", 0, name), 0u);
  EXPECT_TRUE(name.empty());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
