/*
 * Checks the path helpers and the special folder lookups by comparing their results with literal
 * expectations, mostly from tables of cases. The path tests work on strings or on temporary
 * folders, while the folder tests first point HOME and the XDG variables at a temporary home,
 * because the lookups read the process environment. Within a folder test the order of steps
 * matters: a later lookup sees the variables, the user-dirs.dirs file and the folders that earlier
 * steps left behind.
 */
#include "imaging/settings/path_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "imaging/core/my_error.h"
#include "imaging/core/windows_version.h"
#include "imaging/settings/special_folders.h"
#include "platform/win/module_path.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"
#include "testing/user_dirs.h"

namespace fs = std::filesystem;

namespace {

using corvala::testing::CScopedEnv;

// Joining resolves dots as well as separators. For /home/u/prog and ..\UI\skin the ".." cancels
// prog and leaves /home/u/UI/skin. A relative folder has no root to stop at, so in rel plus
// ../../x the first ".." cancels rel and the second stays, giving ../x. A trailing slash on the
// file part survives.
TEST(PathHelpers, CombinePathJoinsAndCanonicalises) {
  const struct {
    const char* folder;
    const char* file;
    const char* expected;
  } cases[] = {
      {"/home/u", "a.jpg", "/home/u/a.jpg"},
      {"/home/u/", "a.jpg", "/home/u/a.jpg"},
      {"/home/u", "sub\\b.jpg", "/home/u/sub/b.jpg"},      // stored separators read back
      {"C:\\Photos", "Summer\\a.jpg", "C:/Photos/Summer/a.jpg"},
      {"/home/u", "/abs/x", "/abs/x"},                      // an absolute file wins
      {"/home/u", "D:\\x", "D:/x"},
      {"/home/u/prog", "..\\UI\\skin", "/home/u/UI/skin"},
      {"/home/u", "./a/./b", "/home/u/a/b"},
      {"/", "../../x", "/x"},                               // never above the root
      {"rel", "../../x", "../x"},
      {"/home/u", "", "/home/u"},
      {"", "file", "file"},
      {"", "", ""},
      {"/home/u", "folder/", "/home/u/folder/"},
      {"/a//b", "c", "/a/b/c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CombinePath(c.folder, c.file), c.expected) << c.folder << " + " << c.file;
  }
  // The suffix is attached straight to the name without a separator, so it has to bring its own
  // dot.
  EXPECT_EQ(CombinePathWithSuffix("/skins", "Main", ".UI"), "/skins/Main.UI");
  // Nothing limits a joined path in memory.
  const std::string deep(1000, 'd');
  // Two slashes and twice 1000 characters make 2002, far beyond the 259 bytes that a stored path
  // may have.
  EXPECT_EQ(CombinePath("/" + deep, deep).size(), 2002u);
}

TEST(PathHelpers, FolderAndNameParts) {
  const struct {
    const char* path;
    const char* fileSpecRemoved;
    const char* parent;
    const char* lastFolderAndName;
  } cases[] = {
      {"/home/u/a.jpg", "/home/u", "/home/u", "u/a.jpg"},
      {"C:\\Photos\\2004\\a.jpg", "C:\\Photos\\2004", "C:\\Photos\\2004", "2004\\a.jpg"},
      {"C:\\a.jpg", "C:\\", "C:\\", "C:\\a.jpg"},
      {"/a", "/", "/", "/a"},
      {"/a/b/", "/a/b", "/a", "b/"},
      {"/", "/", "/", "/"},
      {"name", "", "", "name"},
      {"dir/name", "dir", "dir", "dir/name"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RemoveFileSpec(c.path), c.fileSpecRemoved) << c.path;
    EXPECT_EQ(GetParentFolder(c.path), c.parent) << c.path;
    EXPECT_EQ(GetLastFolderAndName(c.path), c.lastFolderAndName) << c.path;
  }
}

// The extension starts at the last dot of the last path part. The dot in the folder p.d therefore
// does not count, a.tar.gz loses only .gz, and .hidden is all extension, so removing it leaves
// just /p/.
TEST(PathHelpers, Extensions) {
  const struct {
    const char* path;
    const char* extension;
    const char* changed;  // to ".png"
    const char* removed;
  } cases[] = {
      {"/p/a.jpg", ".jpg", "/p/a.png", "/p/a"},
      {"C:\\p.d\\name", "", "C:\\p.d\\name.png", "C:\\p.d\\name"},
      {"a.tar.gz", ".gz", "a.tar.png", "a.tar"},
      {"/p/.hidden", ".hidden", "/p/.png", "/p/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileExtension(c.path), c.extension) << c.path;
    EXPECT_EQ(ChangeFileExtension(c.path, ".png"), c.changed) << c.path;
    EXPECT_EQ(RemoveFileExtension(c.path), c.removed) << c.path;
  }
  EXPECT_EQ(GetFileNamePart("C:\\x\\y.bmp"), "y.bmp");
}

TEST(PathHelpers, StoredPathFieldsRefuseWhatDoesNotFit) {
  char field[kStoredPathBytes];
  // The filler makes any byte that a store leaves untouched visible as a q instead of a chance
  // zero.
  std::memset(field, 'q', sizeof field);
  // 259 bytes is the longest path that fits, since byte 259 of the field is needed for the NUL.
  const std::string fits(259, 'a');
  StorePathField(field, sizeof field, fits);
  EXPECT_EQ(ReadPathField(field, sizeof field), fits);
  EXPECT_EQ(field[259], '\0');

  StorePathField(field, sizeof field, "/short");
  EXPECT_EQ(ReadPathField(field, sizeof field), "/short");
  // Byte 100 held an 'a' from the previous, longer path, so a zero here shows that the tail was
  // cleared.
  EXPECT_EQ(field[100], '\0');  // the rest is zero-filled, no stale bytes stored

  // The slash and 259 letters make 260 bytes, one more than fits.
  const std::string tooLong = "/" + std::string(259, 'b');
  try {
    StorePathField(field, sizeof field, tooLong);
    // Reached only when nothing was thrown; without it a store that silently accepts the path
    // would pass the test.
    FAIL() << "no error for a path of 260 bytes";
  } catch (const EMyError& error) {
    ASSERT_NE(error.GetMessage(), nullptr);
    EXPECT_NE(std::strstr(error.GetMessage(), "Path too long to store (260 bytes, at most 259)"), nullptr)
        << error.GetMessage();
  }
  // The length is refused before the field is touched, so a failed store keeps the old path.
  EXPECT_EQ(ReadPathField(field, sizeof field), "/short");  // unchanged
  EXPECT_TRUE(FitsStoredPath(fits));
  EXPECT_FALSE(FitsStoredPath(tooLong));

  // A field without its NUL is read only up to its end.
  char full[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(ReadPathField(full, sizeof full), "abcd");
}

TEST(PathHelpers, CreateFolderTreeAndPathExists) {
  const fs::path base = corvala::testing::MakeTempDir("tree");
  // Both kinds of separator are mixed on purpose: each must start a new folder level, giving one,
  // two and three below base.
  const std::string nested = base.string() + "\\one\\two/three";
  EXPECT_FALSE(PathExists(nested));
  EXPECT_TRUE(CreateFolderTree(nested));
  EXPECT_TRUE(fs::is_directory(base / "one" / "two" / "three"));
  EXPECT_TRUE(PathExists(nested));
  EXPECT_TRUE(CreateFolderTree(nested));  // existing: still success

  const fs::path file = corvala::testing::WriteTempFile("tree-file", "x");
  // A plain file blocks the tree: nothing can be created below it, and the file itself does not
  // count as an existing folder.
  EXPECT_FALSE(CreateFolderTree((file / "below").string()));
  EXPECT_FALSE(CreateFolderTree(file.string()));
  // Paths with a drive letter are refused rather than created as a folder with an odd name, and
  // PathExists denies them as well.
  EXPECT_FALSE(CreateFolderTree("C:\\Program Files\\X"));
  EXPECT_FALSE(CreateFolderTree(""));
  EXPECT_FALSE(PathExists("C:\\"));
  EXPECT_FALSE(PathExists(""));
}

TEST(PathHelpers, ModuleFilePathIsBesideTheProgram) {
  std::string out;
  ASSERT_TRUE(GetModuleFilePath(nullptr, out, "UI\\Skin.UI"));
  EXPECT_EQ(out, GetProgramFolder() + "/UI/Skin.UI");
  // An empty name yields the folder itself with no trailing slash, as CombinePath does for an
  // empty file.
  ASSERT_TRUE(GetModuleFilePath(nullptr, out, ""));
  EXPECT_EQ(out, GetProgramFolder());
}

TEST(SpecialFolders, FollowTheXdgFolders) {
  const fs::path home = corvala::testing::MakeTempDir("home");
  CScopedEnv homeEnv("HOME", home.c_str());
  CScopedEnv config("XDG_CONFIG_HOME", (home / "cfg").c_str());
  CScopedEnv data("XDG_DATA_HOME", (home / "data").c_str());
  // The first lookups expect the built-in defaults, so values inherited from the desktop session
  // must not reach them.
  CScopedEnv docs("XDG_DOCUMENTS_DIR", nullptr);
  CScopedEnv music("XDG_MUSIC_DIR", nullptr);
  CScopedEnv pictures("XDG_PICTURES_DIR", nullptr);
  CScopedEnv videos("XDG_VIDEOS_DIR", nullptr);

  std::string out;
  ASSERT_EQ(GetShellFolderPath(kShellFolderMyDocuments, &out, false), 1);
  EXPECT_EQ(out, home.string() + "/Documents");
  // Without the create flag the lookup only computes the path; the same call with true makes the
  // folder.
  EXPECT_FALSE(fs::exists(out));
  ASSERT_EQ(GetShellFolderPath(kShellFolderMyDocuments, &out, true), 1);
  EXPECT_TRUE(fs::is_directory(out));

  // user-dirs.dirs names the folders; the environment wins over it.
  fs::create_directories(home / "cfg");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the next lookup reads it.
  std::ofstream(home / "cfg" / "user-dirs.dirs")
      << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_MUSIC_DIR=\"/srv/music/\"\n"
         "XDG_PICTURES_DIR=\"$HOMEless\"\n";
  ASSERT_EQ(GetShellFolderPath(kShellFolderMyDocuments, &out, false), 1);
  EXPECT_EQ(out, home.string() + "/Papers");
  ASSERT_EQ(GetShellFolderPath(kShellFolderCommonMusic, &out, false), 1);
  // The common music folder resolves to the user's own entry, and its trailing slash is dropped.
  EXPECT_EQ(out, "/srv/music");
  ASSERT_EQ(GetShellFolderPath(kShellFolderMyPictures, &out, false), 1);
  // $HOMEless is not $HOME followed by a path, so the entry is ignored and the default name is
  // used.
  EXPECT_EQ(out, home.string() + "/Pictures");
  {
    CScopedEnv env("XDG_DOCUMENTS_DIR", "/elsewhere/docs");
    ASSERT_EQ(GetShellFolderPath(kShellFolderMyDocuments, &out, false), 1);
    EXPECT_EQ(out, "/elsewhere/docs");
  }
  ASSERT_EQ(GetShellFolderPath(kShellFolderMyVideos, &out, false), 1);
  EXPECT_EQ(out, home.string() + "/Videos");

  // Application data is the data home; the program's folder lies below it.
  ASSERT_EQ(GetShellFolderPath(kShellFolderAppData, &out, false), 1);
  EXPECT_EQ(out, (home / "data").string());
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(GetUserDataFolder().rfind(out + "/", 0), 0u);
  ASSERT_EQ(GetShellFolderPath(kShellFolderCdBurnArea, &out, true), 1);
  EXPECT_EQ(out, GetUserDataFolder() + "/CD Burning");
  EXPECT_TRUE(fs::is_directory(out));

  // Unknown folder numbers and a null output both give 0, the failure result.
  EXPECT_EQ(GetShellFolderPath(11, &out, false), 0);
  EXPECT_EQ(GetShellFolderPath(-1, &out, false), 0);
  EXPECT_EQ(GetShellFolderPath(kShellFolderMyDocuments, nullptr, false), 0);

  // A folder that cannot be made is a failure when creating.
  const fs::path blocker = home / "blocker";
  std::ofstream(blocker) << "file";
  CScopedEnv blocked("XDG_VIDEOS_DIR", (blocker / "Videos").c_str());
  out = "kept";
  EXPECT_EQ(GetShellFolderPath(kShellFolderMyVideos, &out, true), 0);
  // A failed lookup leaves the caller's string as it was.
  EXPECT_EQ(out, "kept");
}

// The folders a desktop's xdg-user-dirs names, from its user-dirs.dirs, and
// the program's output folder among them.
TEST(SpecialFolders, UserDirsNameTheFoldersAndTheOutputFolder) {
  // The object is named, not a temporary, so it lasts past every lookup in this test.
  const corvala::testing::CUserDirs dirs =
      corvala::testing::CUserDirs::FromFile(corvala::testing::FixturePath("user-dirs.dirs"));
  const fs::path home = corvala::testing::CUserDirs::Home();
  std::string out;
  ASSERT_EQ(GetShellFolderPath(kShellFolderMyDocuments, &out, false), 1);
  EXPECT_EQ(out, (home / "Dokumente").string());
  ASSERT_EQ(GetShellFolderPath(kShellFolderMyVideos, &out, false), 1);
  EXPECT_EQ(out, (home / "Filme").string());
  // The second argument is the fallback name; it is not used here because the file has an entry
  // for the desktop.
  EXPECT_EQ(GetXdgUserFolder("XDG_DESKTOP_DIR", "Desktop"), (home / "Schreibtisch").string());

  // The output folder is the documents folder, made when missing.
  fs::remove_all(home / "Dokumente");
  EXPECT_EQ(GetDefaultOutputFolder(), (home / "Dokumente").string());
  EXPECT_TRUE(fs::is_directory(home / "Dokumente"));

  // When it cannot be made, the home folder; never a drive letter.
  {
    const fs::path blocker = corvala::testing::MakeTempDir("blocked") / "file";
    std::ofstream(blocker) << "in the way";
    // The variable wins over the file's Dokumente entry and points below a plain file, so creating
    // the folder has to fail.
    CScopedEnv blocked("XDG_DOCUMENTS_DIR", (blocker / "Documents").c_str());
    EXPECT_EQ(GetDefaultOutputFolder(), home.string());
  }
}

// The version is passed in, so old systems can be tested anywhere. Music and video folders become
// fixed names below the documents folder, for the common variants too. Folders that a version does
// not offer give 0, and an unknown version gives 0 even for the documents.
TEST(SpecialFolders, OlderSystemsBuildFoldersBelowTheDocuments) {
  const fs::path home = corvala::testing::MakeTempDir("oldhome");
  CScopedEnv homeEnv("HOME", home.c_str());
  CScopedEnv docs("XDG_DOCUMENTS_DIR", "/docs");
  std::string out;
  EXPECT_EQ(GetShellFolderPathForVersion(kShellFolderMyMusic, kWindows95, &out, false), 1);
  EXPECT_EQ(out, "/docs/My Music");
  EXPECT_EQ(GetShellFolderPathForVersion(kShellFolderCommonVideo, kWindows98, &out, false), 1);
  EXPECT_EQ(out, "/docs/My Videos");
  EXPECT_EQ(GetShellFolderPathForVersion(kShellFolderCommonAppData, kWindows98, &out, false), 0);
  EXPECT_EQ(GetShellFolderPathForVersion(kShellFolderAppData, kWindows98, &out, false), 0);
  EXPECT_EQ(GetShellFolderPathForVersion(kShellFolderCdBurnArea, kWindows2000, &out, false), 0);
  EXPECT_EQ(GetShellFolderPathForVersion(kShellFolderMyDocuments, kWindowsUnknown, &out, false), 0);
  EXPECT_EQ(GetShellFolderPathForVersion(kShellFolderMyMusic, kWindowsUnknown, &out, false), 0);
}

}  // namespace
