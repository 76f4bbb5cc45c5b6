// The generator's set-up before a run: classes and layouts by Type, items,
// thumbnails, the background and the picture box; the escaping of texts
// for the pages.

#include <gtest/gtest.h>

#include "export/webalbum/film_album_generator.h"
#include "export/webalbum/html_text.h"
#include "export/webalbum/tests/web_album_test_support.h"
#include "export/webalbum/thumb_album_generator.h"
#include "testing/test_support.h"

using namespace webalbum_test;

namespace {

// Exercises the generator's set-up calls directly, with no window and no progress object, and
// without calling Start, so results can be read as soon as a call returns. Where files are
// involved, the order is output folder, title, PrepareOutputFolder, and only then background and
// thumbnails. Items and the text helpers are tested on their own.
TEST(WebAlbumSetupTest, TypeChoosesClassAndLayout) {
  struct Case {
    int type;
    int style;
    int layout;
  };
  // Out-of-range types fall to the nearest end: -3 gives the same result as 0, and 7 the same as
  // 2.
  const Case cases[] = {{-3, 1, 4}, {0, 1, 4}, {1, 1, 3}, {2, 0, 0}, {7, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    CWebTemplate webTemplate;
    webTemplate.name = "My Own Style";
    webTemplate.type = c.type;
    auto generator = CreateWebAlbumGenerator(webTemplate, nullptr, nullptr);
    EXPECT_EQ(generator->GetStyle(), c.style);
    EXPECT_EQ(generator->GetLayout(), c.layout);
    EXPECT_EQ(generator->GetQuality(), 75);
    // Spaces in the template's name become hyphens.
    EXPECT_EQ(generator->GetStyleName(), "My-Own-Style");
    EXPECT_EQ(generator->GetTitleRect(), (RECT{0, 0, 200, 50}));
  }
}

TEST(WebAlbumSetupTest, AddItemInsertsOrRefuses) {
  CThumbAlbumGenerator generator(nullptr, nullptr);
  auto item = [](int page) {
    auto made = std::make_unique<CWebAlbumItem>();
    made->pageIndex = page;
    return made;
  };
  EXPECT_EQ(generator.AddItem(item(1), 0), 0);
  EXPECT_EQ(generator.AddItem(item(3), 1), 1);
  // Inserting at 1 moves page 3 up to index 2, so the pages end in the order 1, 2, 3.
  EXPECT_EQ(generator.AddItem(item(2), 1), 1);
  // A refused item returns 0, the same value as an insert at the front, so only the item count
  // below tells the two apart. An index equal to the count appends, but 4 is past the three items
  // held.
  EXPECT_EQ(generator.AddItem(item(9), -1), 0);
  EXPECT_EQ(generator.AddItem(item(9), 4), 0);
  EXPECT_EQ(generator.AddItem(nullptr, 0), 0);
  ASSERT_EQ(generator.GetItemCount(), 3);
  EXPECT_EQ(generator.GetItem(0).pageIndex, 1);
  EXPECT_EQ(generator.GetItem(1).pageIndex, 2);
  EXPECT_EQ(generator.GetItem(2).pageIndex, 3);
  const CWebAlbumItem fresh;
  EXPECT_EQ(fresh.mediaId, -1);
  EXPECT_EQ(fresh.emptyPage, 0);
}

TEST(WebAlbumSetupTest, CaptionsAreLimited) {
  CWebAlbumItem item;
  // An overlong text is cut to 259 bytes and still accepted; only a seventh caption is refused.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(item.AddCaption(RECT{}, std::string(300, 'x')));
  EXPECT_FALSE(item.AddCaption(RECT{}, "seventh"));
  EXPECT_EQ(item.captionCount, 6);
  EXPECT_EQ(item.captions[0].text.size(), 259u);
}

TEST(WebAlbumSetupTest, ThumbnailsAndBackgroundAreSaved) {
  struct Case {
    int type;
    CBaseImage* background;
    SIZE back, box;
  };
  CImageBuffer given(400, 300, 24);
  FillImageRect(given, 0, 0, 400, 300, 0x00FF00);
  // Type 0 takes three quarters of the background as its picture box: 400 x 300 gives 300 x 225,
  // and the default 800 x 640 gives 600 x 480. The other types use the whole background.
  const Case cases[] = {
      {0, nullptr, {800, 640}, {600, 480}},
      {0, &given, {400, 300}, {300, 225}},
      {1, &given, {400, 300}, {400, 300}},
      {2, nullptr, {800, 640}, {800, 640}},
  };
  for (const Case& c : cases) {
    const fs::path folder = corvala::testing::MakeTempDir("websetup");
    CWebTemplate webTemplate;
    webTemplate.type = c.type;
    auto generator = CreateWebAlbumGenerator(webTemplate, nullptr, nullptr);
    generator->SetOutputFolder(folder.string());
    generator->SetTitle("T", LOGFONT{}, 0);
    ASSERT_TRUE(generator->PrepareOutputFolder());
    const fs::path album = folder / "T";
    for (const char* sub : {"thumbnails", "Images", "Resources"}) EXPECT_TRUE(fs::is_directory(album / sub));

    EXPECT_TRUE(generator->SetBackground(c.background));
    EXPECT_EQ(generator->GetBackSize(), c.back);
    EXPECT_EQ(generator->GetBoxSize(), c.box);
    int width = 0, height = 0;
    const double level = MeanLevel(album / "Resources/Back.jpg", &width, &height);
    EXPECT_EQ(width, c.back.cx);
    EXPECT_EQ(height, c.back.cy);
    // Only the default background is white; the limit stays below 255 because JPEG is lossy.
    if (!c.background) {
      EXPECT_GT(level, 250.0);
    }

    // The first thumbnail's size is kept.
    CImageBuffer first(90, 60, 32), second(50, 70, 32);
    first.Clear();
    second.Clear();
    EXPECT_TRUE(generator->SaveThumbnail(first, "Thumb0.jpg"));
    EXPECT_TRUE(generator->SaveThumbnail(second, "Thumb1.jpg"));
    // The reported size stays 90 x 60 after the 50 x 70 save, yet the second file keeps its own
    // width.
    EXPECT_EQ(generator->GetThumbSize(), (SIZE{90, 60}));
    MeanLevel(album / "thumbnails/Thumb1.jpg", &width, &height);
    EXPECT_EQ(width, 50);
  }
}

TEST(WebAlbumSetupTest, TextsAreEscapedForThePages) {
  // Input counts as plain text, so an existing "&amp;" is escaped again and shows on the page
  // exactly as typed. Non-ASCII letters pass through unchanged.
  const std::pair<const char*, const char*> html[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\"><img src=x onerror='y'>", "&quot;&gt;&lt;img src=x onerror=&#39;y&#39;&gt;"},
      {"a & b &amp;", "a &amp; b &amp;amp;"},
      {"Frühling 東京", "Frühling 東京"},
  };
  for (const auto& [text, expected] : html) EXPECT_EQ(EscapeHtml(text), expected) << text;
  // Captions: escaped first, then the line and space rules.
  EXPECT_EQ(EscapeCaption("a <b>\n& c"), "a&nbsp;&lt;b&gt;<br>&amp;&nbsp;c");
  EXPECT_EQ(EscapeUrlPiece("Thumb0.jpg"), "Thumb0.jpg");
  // The slash is encoded too, since the piece is a single path segment, and "é" becomes its two
  // UTF-8 bytes, C3 and A9.
  EXPECT_EQ(EscapeUrlPiece("a b/#?%'\"<é"), "a%20b%2F%23%3F%25%27%22%3C%C3%A9");
  const std::pair<const char*, bool> names[] = {{"Trip", true}, {"..x", true}, {"é", true}, {"", false},
                                                {".", false},   {"..", false}, {"a/b", false}, {"a\\b", false}};
  for (const auto& [name, single] : names) EXPECT_EQ(IsSingleFolderName(name), single) << name;
  // The explicit length of 3 keeps the embedded null in the name; a plain C string would end there
  // and be read as "a".
  EXPECT_FALSE(IsSingleFolderName(std::string_view("a\0b", 3)));
}

}  // namespace
