// Watching looks where a scan looks: no skipped folder (the cache with its
// thumbnails, ~/.local with the trash), no trash folder of a drive, no
// other file system below a watched folder; a move to where a scan never
// looks is a removal; hidden files and folders are taken as a scan takes
// them. And the classification of a watched addition for the import: skip,
// take, or take as a hidden media.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "import/detect/directory_watcher.h"
#include "import/detect/folder_change_poster.h"
#include "import/detect/scannable_entry.h"
#include "import/detect/tests/detect_test_support.h"
#include "import/detect/tests/watch_test_support.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

namespace fs = std::filesystem;
using watch_test::FolderChangeWindow;
using watch_test::WriteSampleFile;

constexpr DWORD kRulesFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;

// A home folder as a user has it: pictures, the cache with its thumbnails,
// ~/.local with the trash, a drive's trash and a hidden folder.
fs::path MakeHome() {
  const fs::path home = corvala::testing::MakeTempDir("home");
  for (const char* folder : {"pics", ".cache/thumbnails/x-large", ".local/share/Trash/files", ".Trash-1000/files",
                             ".hidden"}) {
    fs::create_directories(home / folder);
  }
  return home;
}

std::vector<std::string> SkippedOf(const fs::path& home) {
  return {(home / ".local").string(), (home / ".cache").string()};
}

// A tmpfs mounted for the time of a test (root only), unmounted at the end.
class ScopedTmpfs {
 public:
  explicit ScopedTmpfs(const fs::path& at) : m_at(at) {
    fs::create_directories(at);
    m_mounted = ::geteuid() == 0 && ::mount("none", at.c_str(), "tmpfs", 0, nullptr) == 0;
  }
  ~ScopedTmpfs() {
    if (m_mounted) ::umount2(m_at.c_str(), MNT_DETACH);
  }
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
  bool Mounted() const { return m_mounted; }

 private:
  fs::path m_at;
  bool m_mounted = false;
};

class WatchRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
    m_hwnd = m_window.GetSafeHwnd();
  }
  void TearDown() override { m_window.DestroyWindow(); }

  // Pumps until `count` notices came, then a little more so that a notice
  // that should not come shows.
  void Settle(std::size_t count) {
    PumpUntil([&] { return m_window.notices.size() >= count; });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    PumpUntil([&] { return std::chrono::steady_clock::now() >= until; });
  }
  // The notices sorted, with `home` cut from their paths.
  std::vector<std::string> Notices(const fs::path& home) const {
    std::vector<std::string> notices;
    for (std::string notice : m_window.notices) {
      const std::string prefix = home.string() + "/";
      for (std::size_t at; (at = notice.find(prefix)) != std::string::npos;) notice.erase(at, prefix.size());
      notices.push_back(notice);
    }
    std::sort(notices.begin(), notices.end());
    return notices;
  }

  FolderChangeWindow m_window;
  HWND m_hwnd = nullptr;
  CFolderChangePoster m_poster{[this] { return m_hwnd; }};
};

TEST_F(WatchRulesTest, WatchingLooksWhereAScanLooks) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& home)> setup;
    std::function<void(const fs::path& home)> act;
    std::vector<std::string> notices;   // paths relative to home, sorted
    std::vector<std::string> alsoWatched = {};  // folders watched on their own
  };
  const std::vector<Case> cases = {
      {"a cache thumbnail", nullptr,
       [](const fs::path& home) { WriteSampleFile(home / ".cache/thumbnails/x-large/thumb.png"); }, {}},
      {"a new folder of the cache", nullptr,
       [](const fs::path& home) {
         fs::create_directories(home / ".cache/app");
         WriteSampleFile(home / ".cache/app/pic.jpg");
       },
       {}},
      {"a file thrown into a drive's trash", nullptr,
       [](const fs::path& home) { WriteSampleFile(home / ".Trash-1000/files/old.jpg"); }, {}},
      {"a trash folder made below a watched folder", nullptr,
       [](const fs::path& home) {
         fs::create_directories(home / "pics/.Trash/1000/files");
         WriteSampleFile(home / "pics/.Trash/1000/files/gone.jpg");
       },
       {}},
      {"a picture moved to the user's trash",
       [](const fs::path& home) { WriteSampleFile(home / "pics/a.jpg"); },
       [](const fs::path& home) { fs::rename(home / "pics/a.jpg", home / ".local/share/Trash/files/a.jpg"); },
       {"removed pics/a.jpg"}},
      {"a picture moved to a drive's trash",
       [](const fs::path& home) { WriteSampleFile(home / "pics/b.jpg"); },
       [](const fs::path& home) { fs::rename(home / "pics/b.jpg", home / ".Trash-1000/files/b.jpg"); },
       {"removed pics/b.jpg"}},
      {"a folder moved to the user's trash",
       [](const fs::path& home) {
         fs::create_directories(home / "pics/album");
         WriteSampleFile(home / "pics/album/c.jpg");
       },
       [](const fs::path& home) { fs::rename(home / "pics/album", home / ".local/share/Trash/files/album"); },
       {"removed pics/album"}},
      {"a picture moved into a skipped folder that is watched on its own",
       [](const fs::path& home) { WriteSampleFile(home / "pics/d.jpg"); },
       [](const fs::path& home) { fs::rename(home / "pics/d.jpg", home / ".local/share/d.jpg"); },
       {"removed pics/d.jpg"},
       {".local/share"}},
      {"hidden files and folders are taken, as a scan takes them", nullptr,
       [](const fs::path& home) {
         WriteSampleFile(home / ".hidden/h.jpg");
         WriteSampleFile(home / "pics/.secret.jpg");
       },
       {"added .hidden/h.jpg", "added pics/.secret.jpg"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const fs::path home = MakeHome();
    if (test.setup) test.setup(home);
    CDirectoryWatcher watcher(m_poster);
    watcher.SetSkippedFolders(SkippedOf(home));
    ASSERT_EQ(watcher.WatchDirectory(home.string(), kRulesFilter, TRUE), 0u);
    for (const std::string& own : test.alsoWatched) {
      ASSERT_EQ(watcher.WatchDirectory((home / own).string(), kRulesFilter, TRUE), 0u);
    }
    m_window.notices.clear();
    test.act(home);
    Settle(test.notices.size());
    EXPECT_EQ(Notices(home), test.notices);
    EXPECT_TRUE(watcher.UnwatchAll());
  }
}

TEST_F(WatchRulesTest, AnotherFileSystemBelowAWatchedFolderIsNotWatched) {
  const fs::path home = MakeHome();
  ScopedTmpfs other(home / "mnt");
  if (!other.Mounted()) GTEST_SKIP() << "mounting a file system needs root here";
  fs::create_directories(home / "mnt" / "inside");
  CDirectoryWatcher watcher(m_poster);
  watcher.SetSkippedFolders(SkippedOf(home));
  ASSERT_EQ(watcher.WatchDirectory(home.string(), kRulesFilter, TRUE), 0u);
  WriteSampleFile(home / "mnt" / "m.jpg");
  WriteSampleFile(home / "mnt" / "inside" / "n.jpg");
  WriteSampleFile(home / "pics" / "p.jpg");
  Settle(1);
  EXPECT_EQ(Notices(home), std::vector<std::string>{"added pics/p.jpg"});
  EXPECT_TRUE(watcher.UnwatchAll());
}

// ---- the import's side: one classification per watched addition ----

TEST(WatchRules, WatchedAdditionsAreClassifiedAsAScanWouldTakeThem) {
  detect_test::DetectFixture f;
  CMediaDetectManager& manager = f.Make();
  // The environment skips home/.local and home/.cache.
  const fs::path home = f.root / "home";
  const fs::path outside = f.root / "outside";
  for (const char* folder : {"home/.cache", "home/.local/share/Trash/files", "home/sub/.Trash-1000/files",
                             "home/.hidden", "home/part/on", "home/part/off", "once", "elsewhere", "outside"}) {
    fs::create_directories(f.root / folder);
  }
  fs::create_directory_symlink(outside, home / "linked");
  manager.SetFolderEntry(kScanWatch, home.string());
  manager.SetFolderEntry(kPartialOffset + kScanWatch, (home / "part").string());
  manager.SetFolderEntry(kScanNone, (home / "part" / "off").string());
  manager.SetFolderEntry(kScanOnce, (f.root / "once").string());
  ASSERT_EQ(::mkfifo((home / "pipe.jpg").c_str(), 0600), 0);
  const std::string longPath = std::string(140, 'n') + "/" + std::string(140, 'm') + ".jpg";

  using Kind = ScanFileKind;
  const struct {
    std::string relative;
    Kind kind;
  } cases[] = {
      {"home/a.jpg", Kind::kImport},
      {"home/.h.jpg", Kind::kImportHidden},
      {"home/.hidden/x.jpg", Kind::kImport},  // a hidden folder's file is not hidden itself
      {"home/.cache/t.jpg", Kind::kSkip},
      {"home/.local/share/Trash/files/t.jpg", Kind::kSkip},
      {"home/sub/.Trash-1000/files/t.jpg", Kind::kSkip},
      {"home/linked/x.jpg", Kind::kSkip},  // a link to a folder is never followed
      {"home/part/p.jpg", Kind::kImport},   // a partial folder's own file
      {"home/part/on/q.jpg", Kind::kImport},  // its unlisted sub-folder
      {"home/part/off/r.jpg", Kind::kSkip},   // a sub-folder not scanned
      {"once/o.jpg", Kind::kSkip},            // scanned once, not watched
      {"elsewhere/e.jpg", Kind::kSkip},       // not listed
      {"home/" + longPath, Kind::kSkip},      // longer than a stored path
  };
  for (const auto& test : cases) {
    detect_test::WriteFile(f.root / test.relative);
    EXPECT_EQ(manager.ClassifyWatchedFile((f.root / test.relative).string()), test.kind) << test.relative;
  }
  EXPECT_EQ(manager.ClassifyWatchedFile((home / "pipe.jpg").string()), Kind::kSkip);  // no file
  EXPECT_EQ(manager.ClassifyWatchedFile((home / "gone.jpg").string()), Kind::kSkip);
  EXPECT_EQ(manager.ClassifyWatchedFile(home.string()), Kind::kSkip);

  // A file on another file system below the watched folder.
  ScopedTmpfs other(home / "mnt");
  if (other.Mounted()) {
    detect_test::WriteFile(home / "mnt" / "m.jpg");
    EXPECT_EQ(manager.ClassifyWatchedFile((home / "mnt" / "m.jpg").string()), Kind::kSkip);
  }
}

}  // namespace
