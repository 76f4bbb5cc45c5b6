// Whole-file loads tell a missing file from one that cannot be read, and the
// library file loaders act on the difference: a missing file is an empty or
// new part, an unreadable one is refused with its name.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "imaging/core/my_error.h"
#include "library/storage/album_list.h"
#include "library/storage/default_fields.h"
#include "library/storage/media_table.h"
#include "library/storage/storage_io.h"
#include "library/storage/tag_table.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

// How a path is made unreadable; false when it cannot be done for this
// user (file modes do not stop root).
struct UnreadableWay {
  const char* name;
  std::function<bool(const fs::path&)> make;
  int error;
};

std::vector<UnreadableWay> UnreadableWays() {
  return {
      {"a folder in the file's place",
       [](const fs::path& path) {
         fs::create_directories(path / "in the way");
         return true;
       },
       EISDIR},
      {"a file without read permission",
       [](const fs::path& path) {
         if (::geteuid() == 0) return false;
         std::ofstream(path) << "bytes";
         fs::permissions(path, fs::perms::none, fs::perm_options::replace);
         return true;
       },
       EACCES},
  };
}

TEST(StorageLoadFileBytes, TellsMissingFromUnreadable) {
  const fs::path folder = corvala::testing::MakeTempDir("load-bytes");
  std::vector<std::uint8_t> bytes{1, 2, 3};
  int error = 0;
  EXPECT_EQ(LoadFileBytes((folder / "none").string(), bytes, &error), FileLoad::kMissing);
  EXPECT_EQ(error, ENOENT);
  EXPECT_TRUE(bytes.empty());

  std::ofstream(folder / "some", std::ios::binary) << "library bytes";
  EXPECT_EQ(LoadFileBytes((folder / "some").string(), bytes, &error), FileLoad::kRead);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "library bytes");
  std::ofstream(folder / "empty", std::ios::binary).flush();
  EXPECT_EQ(LoadFileBytes((folder / "empty").string(), bytes, &error), FileLoad::kRead);
  EXPECT_TRUE(bytes.empty());

  for (const UnreadableWay& way : UnreadableWays()) {
    SCOPED_TRACE(way.name);
    const fs::path path = folder / way.name;
    if (!way.make(path)) continue;
    bytes = {1};
    EXPECT_EQ(LoadFileBytes(path.string(), bytes, &error), FileLoad::kUnreadable);
    EXPECT_EQ(error, way.error);
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(LoadWholeFile(path.string(), bytes));
  }
}

// Every library file loader of this folder: a missing file loads as
// nothing, an unreadable one raises the refusal naming it.
TEST(StorageLoadFileBytes, LoadersRefuseAnUnreadableFileAndTakeAMissingOneAsNew) {
  struct Loader {
    const char* file;
    // The load's result for a missing file.
    std::function<int(const std::string& path)> load;
    int missingResult;
  };
  const Loader loaders[] = {
      {"Media.hmd", [](const std::string& path) { return CMediaTable(path, nullptr).Load(); }, 0},
      {"Tag.tab",
       [](const std::string& path) {
         CTagTable tags(path);
         tags.SetDefaultHook([](CTagTable& table) { return CreateDefaultFields(table); });
         return tags.Load();
       },
       1},
      {"Active.abm", [](const std::string& path) { return CAlbumList(path).Load() ? 1 : 0; }, 0},
  };
  for (const Loader& loader : loaders) {
    SCOPED_TRACE(loader.file);
    const fs::path folder = corvala::testing::MakeTempDir("loaders");
    const fs::path path = folder / loader.file;
    EXPECT_EQ(loader.load(path.string()), loader.missingResult);
    for (const UnreadableWay& way : UnreadableWays()) {
      SCOPED_TRACE(way.name);
      fs::remove_all(path);
      if (!way.make(path)) continue;
      std::optional<std::int32_t> code;
      std::string message;
      try {
        loader.load(path.string());
      } catch (const EMyUserDataError& error) {
        code = error.GetCode();
        message = error.what();
      }
      EXPECT_EQ(code, kUnreadableLibraryFileCode);
      EXPECT_NE(message.find(path.string()), std::string::npos) << message;
      fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
    }
  }
}

}  // namespace
