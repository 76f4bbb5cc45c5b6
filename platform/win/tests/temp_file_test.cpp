/*
 * Checks where temporary files go and how they are named, using real folders and files. The folder
 * test steers GetTempPath through TMPDIR and XDG_RUNTIME_DIR, which belong to the whole process,
 * and puts both back. For GetTempFileName the number decides: zero makes a new empty file under a
 * free name, any other number only forms the name.
 */
#include "platform/win/temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// The temporary folder is the user's alone: made 0700 under $TMPDIR,
// tightened when the user's own is open to others, and passed over when
// another user (here: a link, or a file) holds its name first.
TEST(WinTempPath, IsAFolderOfTheUsersOwn) {
  // Both environment variables must be set when the test starts, since a std::string cannot be
  // built from a null pointer.
  const std::string saved = std::getenv("TMPDIR");
  const fs::path shared = MakeTempDir("shared-tmp");
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
  // The two extra slashes must not show in the result, which is expected with single ones.
  setenv("TMPDIR", (shared.string() + "//").c_str(), 1);
  const std::string own = (shared / ("corvala-" + std::to_string(::geteuid()))).string() + "/";
  // A folder owned by this user with no rights for group and others. The mask 077 keeps just those
  // bits: mode 0700 gives 0, while 0755 gives 055.
  const auto isPrivate = [](const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
  };
  EXPECT_EQ(GetTempPath(), own);
  EXPECT_TRUE(isPrivate(own));
  // Opened to everyone: closed again.
  fs::permissions(own, fs::perms::all, fs::perm_options::replace);
  EXPECT_EQ(GetTempPath(), own);
  EXPECT_TRUE(isPrivate(own));

  // The name taken first by a link to a folder others can write, then by
  // a file: the runtime folder, and without one a fresh private folder.
  const fs::path open = MakeTempDir("open-folder");
  fs::permissions(open, fs::perms::all, fs::perm_options::replace);
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  for (const bool link : {true, false}) {
    fs::remove_all(own);
    if (link) {
      // own ends with a slash; parent_path strips it, giving the bare name at which a link or a
      // file can be made.
      fs::create_directory_symlink(open, fs::path(own).parent_path());
    } else {
      std::ofstream(fs::path(own).parent_path()) << "taken";
    }
    EXPECT_EQ(GetTempPath(), runtime.back() == '/' ? runtime : runtime + "/");
    unsetenv("XDG_RUNTIME_DIR");
    const std::string fresh = GetTempPath();
    // For user 1000 the fresh folder's name starts with "corvala-1000-", beside the name that is
    // taken.
    EXPECT_TRUE(fresh.rfind(own.substr(0, own.size() - 1) + "-", 0) == 0) << fresh;
    EXPECT_TRUE(isPrivate(fresh)) << fresh;
    EXPECT_EQ(GetTempPath(), fresh);  // the same one while it lasts
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // Removes the link or file itself, not what a link points to, so the next round finds the name
    // free.
    fs::remove(fs::path(own).parent_path());
  }
  // Nothing may have been written through the link into the folder others can write.
  EXPECT_TRUE(fs::is_empty(open));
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
    // Seven characters are fixed, three of the prefix and four of ".tmp". "qui1A.tmp" has nine, so
    // two digits are taken from position 3. The size check keeps the unsigned subtraction from
    // wrapping.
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
        // Called outside the lock so that the threads really compete for names; the lock only
        // guards the set and the failure count.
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
    // The number comes back in full even when the name uses part of it: 0x12345 is returned,
    // though the file name has 2345.
    EXPECT_EQ(GetTempFileName(dir.string(), c.prefix, c.unique, name), c.unique);
    EXPECT_EQ(name, (dir / c.file).string());
    EXPECT_FALSE(fs::exists(name));
  }
}

TEST(WinTempFileName, MissingFolderFails) {
  fs::path dir = MakeTempDir("tempmissing") / "not there";
  // Filled beforehand, so the empty name below shows that a failure clears it.
  std::string name = "left over";
  SetLastError(0);
  EXPECT_EQ(GetTempFileName(dir.string(), "x", 0, name), 0u);
  EXPECT_TRUE(name.empty());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
