/*
 * Checks how the Favorites folder is found and read into a tree of folders and shortcuts. The
 * tests write real files into temporary folders, let ReadFavorites walk them and compare the tree
 * as indented text. The path test works on environment variables and a registry value, so its two
 * lookups depend on the order of the steps between them.
 */
#include "internet/panes/favorites_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/registry/registry.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::MakeTempDir;

// Creates missing parent folders first; binary mode keeps the \r\n and \n line ends as given.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// "name=address" for shortcuts, "name/" for folders, children indented.
void Describe(const FavoriteItem& item, int depth, std::string* out) {
  *out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + item.name + (item.folder ? "/" : "=" + item.address) + "\n";
  for (const FavoriteItem& child : item.children) Describe(child, depth + 1, out);
}

std::string Describe(const FavoriteItem& root) {
  std::string out;
  Describe(root, 0, &out);
  return out;
}

TEST(FavoritesFolderTest, FoldersAndShortcutsAreListedAndOtherFilesLeftOut) {
  const fs::path folder = MakeTempDir("fav") / "My Links";
  Write(folder / "News.URL", "[InternetShortcut]\r\nURL=http://news.example/\r\n");
  Write(folder / "notes.txt", "not a shortcut");
  Write(folder / "empty.url", "[InternetShortcut]\r\n");
  Write(folder / "Work/Deep/tool.url", "[other]\nURL=http://wrong/\n[InternetShortcut]\nURL=http://tool/\n");
  Write(folder / "apps.url", "[InternetShortcut]\nURL=http://apps/\n");
  // Names sort without regard to case, so "News" follows "empty". A shortcut without an address
  // stays listed, and tool.url takes the address of its own section, not the one under [other].
  const std::string expected =
      "My Links/\n"
      "  apps=http://apps/\n"
      "  empty=\n"
      "  News=http://news.example/\n"
      "  Work/\n"
      "    Deep/\n"
      "      tool=http://tool/\n";
  EXPECT_EQ(Describe(ReadFavorites(folder.string())), expected);
  // A trailing slash must not leave the root without a name.
  EXPECT_EQ(Describe(ReadFavorites(folder.string() + "/")), expected);
}

TEST(FavoritesFolderTest, DeepFoldersStopAtTheBound) {
  fs::path folder = MakeTempDir("fav-deep") / "Favorites";
  fs::path deep = folder;
  for (int level = 0; level < 20; ++level) deep /= "d";
  Write(deep / "x.url", "[InternetShortcut]\nURL=http://x/\n");
  // Makes the tree endless for a walk that follows links, so a depth limit has to end it.
  fs::create_directory_symlink(folder, folder / "d" / "back");  // leads back to the root
  int depth = 0;
  const FavoriteItem root = ReadFavorites(folder.string());
  const FavoriteItem* item = &root;
  while (!item->children.empty()) {
    item = &item->children.back();
    ++depth;
  }
  EXPECT_LT(depth, kFavoritesMaxDepth);
}

TEST(FavoritesFolderTest, TheFolderComesFromTheRegistryElseTheDataFolder) {
  const fs::path config = MakeTempDir("fav-config");
  // An empty configuration folder keeps the user's own settings out, so the first lookup falls
  // back to the data folder.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  EXPECT_EQ(FavoritesFolderPath("/data"), "/data/Favorites");
  setenv("CORVALA_TEST_FAV", "/elsewhere", 1);
  // The variable between the percent signs is replaced on reading, which gives "/elsewhere/Links".
  ASSERT_EQ(corvala::registry::WriteString(HKEY_CURRENT_USER, key, "Favorites", "%CORVALA_TEST_FAV%/Links"),
            ERROR_SUCCESS);
  EXPECT_EQ(FavoritesFolderPath("/data"), "/elsewhere/Links");
}

}  // namespace
