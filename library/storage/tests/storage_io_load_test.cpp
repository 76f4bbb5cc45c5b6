// Whole-file loads tell a missing file from one that cannot be read, and the
// library file loaders act on the difference: a missing file is an empty or
// new part, an unreadable one is refused with its name.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>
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

// The windowed file stream gives the file's bytes exactly, whatever the
// mix of small reads, reads across the window's edge, reads larger than the
// window and seeks; it stops at the end and refuses positions outside.
TEST(StorageFileReadStream, ReadsEveryByteAcrossItsWindow) {
  const fs::path folder = corvala::testing::MakeTempDir("window");
  const std::int64_t window = CFileReadStream::kWindowBytes;
  std::vector<std::uint8_t> expected(static_cast<std::size_t>(3 * window + 123));
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 9));
  const fs::path path = folder / "data";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(expected.data()), static_cast<std::streamsize>(expected.size()));
  }
  CFileReadStream stream;
  int error = -1;
  ASSERT_EQ(stream.Open(path.string(), &error), FileLoad::kRead);
  EXPECT_EQ(stream.GetSize(), static_cast<std::int64_t>(expected.size()));
  // (position to seek to or -1 to read on, bytes to read)
  const std::pair<std::int64_t, std::int64_t> steps[] = {
      {-1, 1},      {-1, 7},          {-1, 4096},     {window - 3, 10},  {-1, window + 5}, {-1, 2},
      {5, 3},       {2 * window, 1},  {-1, window},   {window - 1, 1},   {0, 3 * window},  {-1, 200},
      {-1, 200},    {10, 0},          {-1, 1},
  };
  for (const auto& [seek, count] : steps) {
    if (seek >= 0) {
      ASSERT_EQ(stream.Seek(seek, 0), seek);
    }
    const std::int64_t at = stream.Tell();
    const std::int64_t wanted = std::min<std::int64_t>(count, static_cast<std::int64_t>(expected.size()) - at);
    std::vector<std::uint8_t> got(static_cast<std::size_t>(count) + 1, 0xEE);
    ASSERT_EQ(stream.Read(got.data(), count), wanted) << "at " << at << " reading " << count;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + wanted, expected.begin() + at)) << "at " << at;
    EXPECT_EQ(stream.Tell(), at + wanted);
  }
  EXPECT_EQ(stream.Seek(0, 2), static_cast<std::int64_t>(expected.size()));
  std::uint8_t byte = 0;
  EXPECT_EQ(stream.Read(&byte, 1), 0);
  EXPECT_EQ(stream.Seek(-1, 0), -1);
  EXPECT_EQ(stream.Seek(1, 2), -1);
  EXPECT_EQ(stream.Tell(), static_cast<std::int64_t>(expected.size()));
  ASSERT_EQ(stream.Seek(window - 1, 0), window - 1);
  EXPECT_EQ(stream.ReadWord(), expected[window - 1] | (expected[window] << 8));
  EXPECT_FALSE(stream.Failed());
  EXPECT_EQ(stream.Write("x", 1), 0);

  EXPECT_EQ(stream.Open((folder / "none").string(), &error), FileLoad::kMissing);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(stream.Read(&byte, 1), 0);
  fs::create_directories(folder / "a folder");
  EXPECT_EQ(stream.Open((folder / "a folder").string(), &error), FileLoad::kUnreadable);
  EXPECT_EQ(error, EISDIR);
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
