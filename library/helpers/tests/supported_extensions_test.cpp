// The supported-extension table, the restricted checks by type masks, media
// categories, file name characters and the media file dialog.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "library/helpers/supported_extensions.h"
#include "library/items/media_item.h"
#include "library/items/media_item_factory.h"
#include "library/storage/media_kind.h"

namespace {

// Checks how an extension decides what the library accepts, which category or media kind a file
// falls into and what the file dialog offers. One table holds the names and a second array,
// indexed by the same row, the type bits that a restricted check compares with a mask for pictures
// or one for videos. The mask provider and the dialog handler stay installed between calls, so the
// tests that set one keep the previous value and put it back for the tests that follow.
TEST(SupportedExtensions, TableRowsBitsAndEndRow) {
  const auto& table = GetSupportedExtensionTable();
  const char* names[] = {"JPG", "JPEG", "BMP", "TIFF", "TIF", "GIF", "PNG", "TGA", "PCX",
                         "MPG", "MPEG", "DAT", "AVI", "WMV", "ASF", "MOV", "QT",  "DVR-MS"};
  // Rows 0 to 8 are pictures and 9 to 17 videos. The bits start again in the second group: 0x1 is
  // BMP in one and MPG in the other, so a bit has a meaning only together with its group's mask.
  const int bits[] = {0x2, 0x2, 0x1, 0x8, 0x8, 0x4, 0x10, 0x20, 0x40,
                      0x1, 0x1, 0x1, 0x2, 0x10, 0x4, 0x8, 0x8, 0x20};
  for (int row = 0; row < kSupportedExtensionRows; ++row) {
    SCOPED_TRACE(row);
    EXPECT_STREQ(table[row].data(), names[row]);
    // NUL-padded to 32 bytes.
    for (std::size_t i = std::strlen(names[row]); i < kSupportedExtensionBytes; ++i)
      EXPECT_EQ(table[row][i], 0);
    EXPECT_EQ(GetSupportedExtensionTypeBits()[row], bits[row]);
  }
  // One row past the last extension is all zeros and marks the end of the table.
  for (char c : table[kSupportedExtensionRows]) EXPECT_EQ(c, 0);
}

struct SupportCase {
  const char* path;
  int restrict;
  // Pictures first, videos second; -1 has all bits set and so allows the whole group. With {0x2,
  // -1}, JPG passes since 0x2 & 0x2 is not 0, and BMP is refused since 0x1 & 0x2 is 0.
  MediaTypeMasks masks;
  int expected;
};

TEST(SupportedExtensions, IsSupportedMediaFileCases) {
  const MediaTypeMasks all;
  const SupportCase cases[] = {
      {"/p/photo.jpeg", 0, all, 1},
      {"/p/PHOTO.JPG", 0, all, 1},
      {"/p/clip.dat", 0, all, 1},
      {"/p/clip.dat", 1, all, 0},          // restricted: .DAT refused
      {"/p/clip.DaT", 1, all, 0},
      {"/p/a.bmp", 1, {0x2, -1}, 0},       // BMP bit 0x1 not enabled
      {"/p/a.jpg", 1, {0x2, -1}, 1},
      {"/p/a.bmp", 0, {0x2, -1}, 1},       // masks count only when restricted
      {"/p/b.avi", 1, {-1, 0x1}, 0},       // video band uses its own mask
      {"/p/b.mpg", 1, {-1, 0x1}, 1},
      {"/p/b.jpg", 1, {0, 0x2}, 0},        // JPG bit 0x2 lies in the video mask only
      {"/p/rec.dvr-ms", 0, all, 1},
      {"/p/rec.ms", 0, all, 0},            // extension from the last dot
      {"/p/song.mp3", 0, all, 0},
      {"/p/noext", 0, all, 0},
      {"/p/trailing.", 0, all, 0},
      {"/p.jpg/file", 0, all, 0},          // a dot in a folder is no extension
      {"C:\\old\\IMG.TIF", 0, all, 1},
      {"", 0, all, 0},
  };
  for (const SupportCase& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " restrict " + std::to_string(c.restrict));
    EXPECT_EQ(IsSupportedMediaFile(c.path, c.restrict, c.masks), c.expected);
  }
}

TEST(SupportedExtensions, RestrictedCheckReadsTheInstalledMasks) {
  EXPECT_EQ(IsSupportedMediaFile("a.bmp", 1), 1);  // no provider: every type
  auto previous = SetMediaTypeMaskProvider([] { return MediaTypeMasks{0x2, -1}; });
  EXPECT_EQ(IsSupportedMediaFile("a.bmp", 1), 0);
  EXPECT_EQ(IsSupportedMediaFile("a.jpg", 1), 1);
  EXPECT_EQ(IsSupportedMediaFile("a.bmp", 0), 1);
  SetMediaTypeMaskProvider(previous);
  EXPECT_EQ(IsSupportedMediaFile("a.bmp", 1), 1);
}

// Audio counts as other here, though it is a media kind of its own further down. An empty name is
// also other, while a null name gives none.
TEST(SupportedExtensions, MediaCategory) {
  EXPECT_EQ(GetMediaCategory("song.mp3"), kMediaCategoryOther);
  EXPECT_EQ(GetMediaCategory("a.tif"), kMediaCategoryPicture);
  EXPECT_EQ(GetMediaCategory("b.qt"), kMediaCategoryVideo);
  EXPECT_EQ(GetMediaCategory("x.PCX"), kMediaCategoryPicture);
  EXPECT_EQ(GetMediaCategory("x.mpg"), kMediaCategoryVideo);
  EXPECT_EQ(GetMediaCategory("x"), kMediaCategoryOther);
  EXPECT_EQ(GetMediaCategory(""), kMediaCategoryOther);
  EXPECT_EQ(GetMediaCategory(nullptr), kMediaCategoryNone);
}

TEST(SupportedExtensions, FileNameCharacters) {
  // Looping over a std::string leaves out the closing NUL that the bare literal would add as a
  // character to test.
  for (char c : std::string("\"*./:<>?\\|")) EXPECT_EQ(IsValidFileNameChar(c), 0) << c;
  for (char c : std::string("aZ09 _-()'#,;")) EXPECT_EQ(IsValidFileNameChar(c), 1) << c;
}

TEST(SupportedExtensions, MediaFileDialogListsEveryExtension) {
  OpenFileDialogRequest seen;
  auto previous = SetOpenFileDialogHandler([&](const OpenFileDialogRequest& request, std::string& result) {
    seen = request;
    // The path ends with a NUL and a further NUL closes the list. The two are appended one by one,
    // as a literal would be cut at its first NUL.
    result = std::string("/pics/a.jpg") + '\0' + '\0';
    return true;
  });
  MediaFileDialogArgs args;
  args.initialFolder = "/pics";
  args.maxFiles = 8;
  auto paths = ChooseMediaFile(args);
  // Put back before the test ends, as the handler refers to the local variable seen.
  SetOpenFileDialogHandler(previous);

  ASSERT_TRUE(paths);
  ASSERT_EQ(paths->GetCount(), 1);
  EXPECT_EQ(*paths->GetAt(0), "/pics/a.jpg");
  EXPECT_EQ(seen.initialFolder, "/pics");
  EXPECT_EQ(seen.maxFiles, 8);
  ASSERT_FALSE(seen.filters.empty());
  EXPECT_EQ(seen.filters[0].description, kAllSupportedFilesTitle);
  ASSERT_EQ(seen.filters[0].patterns.size(), static_cast<std::size_t>(kSupportedExtensionRows));
  EXPECT_EQ(seen.filters[0].patterns.front(), "*.jpg");
  EXPECT_EQ(seen.filters[0].patterns.back(), "*.dvr-ms");
}

TEST(SupportedExtensions, EveryKindListsTheExtensionsItsItemsAreMadeOf) {
  const struct {
    int kind;
    std::size_t count;
    const char* first;
    const char* last;
  } cases[] = {
      {kMediaKindPicture, 9, "jpg", "pcx"},
      {kMediaKindVideo, 9, "mpg", "dvr-ms"},
      {kMediaKindAudio, 3, "mp3", "wav"},
      {kMediaKindDocument, 8, "doc", "pdf"},
  };
  std::size_t total = 0;
  for (const auto& c : cases) {
    const std::vector<std::string> list = GetMediaKindExtensions(c.kind);
    ASSERT_EQ(list.size(), c.count) << c.kind;
    EXPECT_EQ(list.front(), c.first) << c.kind;
    EXPECT_EQ(list.back(), c.last) << c.kind;
    total += list.size();
    // Each one makes a media item of its kind (the factory does not open
    // the file).
    for (const std::string& extension : list) {
      const std::unique_ptr<CMediaItem> item = CreateMediaItem("/none/file." + extension, 0, 0, 0);
      ASSERT_NE(item, nullptr) << extension;
      EXPECT_EQ(item->GetKind(), c.kind) << extension;
    }
  }
  const std::vector<std::string> all = GetMediaKindExtensions(-1);
  // 9 + 9 + 3 + 8 gives 29, so the list for -1 is the four kinds together, pictures first and
  // documents last.
  EXPECT_EQ(all.size(), total);
  EXPECT_EQ(all.front(), "jpg");
  EXPECT_EQ(all.back(), "pdf");
  EXPECT_TRUE(GetMediaKindExtensions(kMediaKindScene).empty());
}

TEST(SupportedExtensions, MediaFileDialogCancelled) {
  auto previous = SetOpenFileDialogHandler([](const OpenFileDialogRequest&, std::string&) { return false; });
  // A handler that returns false stands for a cancelled dialog and leaves no path list.
  EXPECT_FALSE(ChooseMediaFile({}));
  SetOpenFileDialogHandler(previous);
}

}  // namespace
