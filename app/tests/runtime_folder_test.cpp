// The user's runtime folder and the hand-over file in it: $XDG_RUNTIME_DIR
// when it is the user's own folder, else a private folder of the user in
// the temporary folder; symbolic links and folders of other users refused.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/runtime_folder.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

// Sets (or, with nothing, clears) an environment variable for a scope.
class ScopedRuntimeEnv {
 public:
  // The old value is copied before setenv runs, since that call may invalidate the pointer from
  // getenv. The name is kept only as a pointer and must outlive the object; the callers pass
  // literals.
  ScopedRuntimeEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // An empty m_old means that the variable did not exist, which differs from an empty value, so it
  // is removed again.
  ~ScopedRuntimeEnv() {
    if (m_old) {
      ::setenv(m_name, m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }
  ScopedRuntimeEnv(const ScopedRuntimeEnv&) = delete;
  ScopedRuntimeEnv& operator=(const ScopedRuntimeEnv&) = delete;

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

// lstat looks at a link itself and not at its target. The mask keeps only the permission bits, and
// a path that can't be examined gives 0.
unsigned ModeOf(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

TEST(RuntimeFolderTest, TheHandOverFileLiesInTheUsersOwnFolder) {
  const std::string user = std::to_string(::getuid());
  enum class Runtime { kOwnFolder, kUnset, kSymlink, kFile };
  enum class TempFolder { kAbsent, kOpenToOthers, kSymlink };
  const struct Case {
    const char* name;
    Runtime runtime;
    TempFolder temp;
    const char* expected;  // "runtime", "temp" or "" (no folder)
  } cases[] = {
      {"the runtime folder", Runtime::kOwnFolder, TempFolder::kAbsent, "runtime"},
      {"no runtime folder: one made in the temporary folder", Runtime::kUnset, TempFolder::kAbsent, "temp"},
      {"a runtime folder that is a link", Runtime::kSymlink, TempFolder::kAbsent, "temp"},
      {"a runtime path that is a file", Runtime::kFile, TempFolder::kAbsent, "temp"},
      {"the user's temporary folder open to others is closed", Runtime::kUnset, TempFolder::kOpenToOthers, "temp"},
      {"a link planted in the temporary folder", Runtime::kUnset, TempFolder::kSymlink, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pass needs an empty root, because creating a symbolic link over an existing entry
    // throws.
    const fs::path root = corvala::testing::MakeTempDir("runtime_case");
    const fs::path runtime = root / "run";
    const fs::path tmp = root / "tmp";
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(tmp);
    fs::create_directories(elsewhere);
    // This value stays as it is for the own-folder and link cases; the unset case clears it, and
    // the file case points it at a file outside root.
    std::optional<std::string> runtimeValue = runtime.string();
    switch (c.runtime) {
      case Runtime::kOwnFolder:
        fs::create_directories(runtime);
        // Replacing the permissions gives exactly 0700, whatever the umask left on the new folder.
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        break;
      case Runtime::kUnset: runtimeValue.reset(); break;
      case Runtime::kSymlink: fs::create_directory_symlink(elsewhere, runtime); break;
      case Runtime::kFile: runtimeValue = corvala::testing::WriteTempFile("runtime_case_file", "x").string(); break;
    }
    // The name is the fixed prefix and the numeric user id, and it must match the folder that
    // GetHandOverFilePath makes or reuses.
    const fs::path userTemp = tmp / ("corvala-" + user);
    switch (c.temp) {
      case TempFolder::kAbsent: break;
      case TempFolder::kOpenToOthers:
        fs::create_directories(userTemp);
        // The folder starts at 0777, so the later check for 0700 proves that it was tightened and
        // not merely accepted.
        fs::permissions(userTemp, fs::perms::all, fs::perm_options::replace);
        break;
      case TempFolder::kSymlink: fs::create_directory_symlink(elsewhere, userTemp); break;
    }
    // Both variables are restored at the end of each pass, before the next temporary folder is
    // made.
    ScopedRuntimeEnv runtimeEnv("XDG_RUNTIME_DIR", runtimeValue);
    ScopedRuntimeEnv tmpEnv("TMPDIR", tmp.string());

    const std::string path = GetHandOverFilePath();
    // The std::string wrapping makes these comparisons go by content; two character pointers would
    // be compared by address.
    const std::string expected = c.expected == std::string("runtime") ? (runtime / kHandOverFileName).string()
                                 : c.expected == std::string("temp")  ? (userTemp / kHandOverFileName).string()
                                                                      : std::string();
    EXPECT_EQ(path, expected);
    if (c.expected == std::string("temp")) {
      EXPECT_EQ(ModeOf(userTemp), 0700u);
    }
    // What the second instance writes, the running one reads; nothing is
    // written through a refused folder.
    EXPECT_EQ(WriteHandOverFile(path, std::string("\"/a/story.mws\"")), !expected.empty());
    // The path is asked for again here, as a reader in another process would have to do. With no
    // folder the path is empty and the read gives no line.
    EXPECT_EQ(ReadHandOverFile(GetHandOverFilePath()).line,
              expected.empty() ? std::nullopt : std::optional<std::string>("\"/a/story.mws\""));
    // This folder is the target of the planted links, so any entry in it would mean that a link
    // had been followed.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_FALSE(fs::exists(tmp / kHandOverFileName));
  }
}

// The rows change one thing at a time: the same folder with another owner id, then a link to that
// very folder, which is refused although its target passes. A missing path and an empty one are
// refused as well.
TEST(RuntimeFolderTest, OnlyAFolderOfTheOwnerItselfIsTheirs) {
  const fs::path root = corvala::testing::MakeTempDir("runtime_owner");
  const fs::path folder = root / "own";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directory_symlink(folder, root / "link");
  const uid_t user = ::getuid();
  const struct Case {
    fs::path path;
    uid_t owner;
    bool own;
  } cases[] = {
      {folder, user, true},
      {folder, user + 1, false},
      {root / "link", user, false},
      {root / "missing", user, false},
      {fs::path(), user, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsUsersOwnFolder(c.path.string(), c.owner, true), c.own) << c.path << " " << c.owner;
  }
}

}  // namespace
