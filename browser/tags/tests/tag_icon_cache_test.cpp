// The tag icon cache over a real library and the packed default skin: the
// most-recently-used slots, icon numbers, composed icons with their colour
// discs (pixel probes), a media's icons normal and dimmed, link badges and
// the drag cursor's picture; and icon set packages, hand-made ones with
// reordered and damaged records, and the packer's "FieldIcon".

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <QCursor>
#include <QImage>
#include <QPixmap>

#include "browser/tags/icon_set.h"
#include "browser/tags/tag_drag_cursor.h"
#include "browser/tags/tag_icon_cache.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/settings/ini_settings.h"
#include "library/media_id.h"
#include "platform/ui/gdi/icon.h"
#include "library/media_library.h"
#include "library/storage/storage_io.h"
#include "library/storage/tag_table.h"
#include "library/storage/thumbnail_cache.h"
#include "library/tests/add_test_support.h"
#include "testing/test_support.h"

namespace {

const std::string kProgramDir = CORVALA_PROGRAM_DIR;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

Rgb PixelOf(CBaseImage& image, int x, int y) {
  CImageLock lock(image);
  const BYTE* p = lock.Bits() + y * image.GetPitch() + x * image.GetBytesPerPixel();
  return Rgb{p[2], p[1], p[0]};
}

std::unique_ptr<CImageBuffer> Solid(int w, int h, int r, int g, int b) {
  const RgbChannels colour{r, g, b};
  return CImageBufferFilled(w, h, 24, &colour);
}

class TagIconCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library = folder.Make();
    ASSERT_NE(library, nullptr);
    tags = library->GetTagTable();
  }

  // A cache over the library; without a program folder there is no icon
  // set and every icon is composed.
  std::unique_ptr<CTagIconCache> MakeCache(bool withIconSet, int show = 0) {
    TagIconCacheServices services;
    services.library = [this] { return library.get(); };
    services.showTagIcons = [show] { return show; };
    services.redrawMediaPane = [this] { ++redraws; };
    services.programFolder = withIconSet ? kProgramDir : (folder.Folder() / "none").string();
    services.skinFolder = kProgramDir + "/UI";
    return std::make_unique<CTagIconCache>(services);
  }

  int Field(int slot) const { return tags->GetFieldIndexBySlot(slot); }

  corvala::testing::CLibraryFolder folder;
  std::unique_ptr<CMediaLibrary> library;
  CTagTable* tags = nullptr;
  int redraws = 0;
};

TEST_F(TagIconCacheTest, SlotsKeepTheMostRecentFieldFirstAndCloseHolesAtTheNextInsert) {
  auto cache = MakeCache(false);
  for (int slot = 0; slot < kTagIconSlots; ++slot) EXPECT_EQ(cache->GetSlotField(slot), -1);
  cache->ShowField(3, 2, false);
  cache->ShowField(5, -4, false);  // a negative value shows as 0
  cache->ShowField(6, 1, true);
  cache->ShowField(3, 7, false);   // moves to the front with its new value
  EXPECT_EQ(redraws, 1);
  const int expected[][2] = {{3, 7}, {6, 1}, {5, 0}};
  for (int slot = 0; slot < 3; ++slot) {
    EXPECT_EQ(cache->GetSlotField(slot), expected[slot][0]);
    EXPECT_EQ(cache->GetSlotValue(slot), expected[slot][1]);
  }
  cache->HideField(6);
  EXPECT_EQ(cache->GetSlotField(1), -1);  // a hole until the next insert
  EXPECT_EQ(cache->FindSlot(5), 2);
  cache->ShowField(9, 0, false);
  EXPECT_EQ(cache->GetSlotField(0), 9);
  EXPECT_EQ(cache->GetSlotField(1), 3);
  EXPECT_EQ(cache->GetSlotField(2), 5);
  EXPECT_EQ(cache->GetSlotField(3), -1);
  // Film Roll and Artist never show.
  cache->ShowField(Field(kSlotFilmRoll), 0, false);
  cache->ShowField(Field(kSlotArtist), 0, false);
  EXPECT_EQ(cache->FindSlot(Field(kSlotFilmRoll)), -1);
  EXPECT_EQ(cache->FindSlot(Field(kSlotArtist)), -1);
  // More than 16 fields: the oldest gives way.
  for (int field = 20; field < 40; ++field) cache->ShowField(field, 0, false);
  EXPECT_EQ(cache->GetSlotField(0), 39);
  EXPECT_EQ(cache->GetSlotField(15), 24);
  cache->ClearAll();
  EXPECT_EQ(cache->GetSlotField(0), -1);
  EXPECT_FALSE(cache->IsEnabled());
}

TEST_F(TagIconCacheTest, ShowAllTagFieldsListsTheTagFieldsAndReloadFollowsTheSetting) {
  auto cache = MakeCache(false, 1);
  EXPECT_TRUE(cache->IsEnabled());
  cache->Reload();
  // Location, Rating, Subject and People carry the tag flag; the last in
  // table order stands first.
  std::vector<int> shown;
  for (int slot = 0; slot < kTagIconSlots && cache->GetSlotField(slot) >= 0; ++slot) {
    shown.push_back(cache->GetSlotField(slot));
  }
  std::vector<int> tagFields;
  for (int field = 0; field < kMaxTagFields; ++field) {
    if (tags->GetField(field) != nullptr && tags->TestFieldFlag(field, 0x20)) tagFields.insert(tagFields.begin(), field);
  }
  EXPECT_EQ(shown, tagFields);
  for (int slot : {kSlotLocation, kSlotRating, kSlotSubject, kSlotPeople}) EXPECT_GE(cache->FindSlot(Field(slot)), 0);
  auto off = MakeCache(false, 0);
  off->ShowField(Field(kSlotLocation), 0, false);
  off->ReloadSettings();
  EXPECT_EQ(off->GetSlotField(0), -1);
}

TEST_F(TagIconCacheTest, IconNumbersAndComposedDiscColours) {
  auto cache = MakeCache(false);
  const int rating = Field(kSlotRating);
  const int subject = Field(kSlotSubject);
  struct Case {
    int field, value;
    bool dimmed;
    int number;
  };
  const Case numbers[] = {{rating, 0, false, 17}, {rating, 1, true, 18}, {rating, 2, false, 19},
                          {rating, 3, false, 2 * rating}, {subject, 0, false, 25}, {subject, 1, false, 20},
                          {subject, 5, true, 24}, {subject, 6, true, 2 * subject + 1}, {40, 0, false, 80},
                          {40, 3, true, 81}};
  for (const Case& c : numbers) EXPECT_EQ(cache->GetIconNumber(c.field, c.value, c.dimmed), c.number) << c.field;

  // Without the icon set every icon is the back tag icon with the field's
  // disc of 8 pixels, its middle at (8, 12) of the 18 x 22 picture.
  struct Disc {
    int field;
    Rgb colour;
  };
  const Disc discs[] = {{40, {64, 0, 64}}, {24, {0, 255, 0}}, {30, {0, 0, 0}}, {23, {255, 0, 0}},
                        {29, {255, 255, 255}}, {63, {0, 128, 128}}};
  for (const Disc& d : discs) {
    SCOPED_TRACE(d.field);
    TagIcon icon = cache->GetFieldValueIcon(d.field, 0, false);
    ASSERT_NE(icon.image, nullptr);
    ASSERT_TRUE(icon.owned);
    std::unique_ptr<CBaseImage> owned(icon.image);
    ASSERT_EQ(icon.image->GetWidth(), 18);
    ASSERT_EQ(icon.image->GetHeight(), 22);
    EXPECT_EQ(PixelOf(*icon.image, 8, 12), d.colour);
    // Outside the disc the back shows.
    const Rgb back = PixelOf(*cache->GetBackTagIcon(), 8, 19);
    EXPECT_EQ(PixelOf(*icon.image, 8, 19), back);
  }

  // A field with its own picture gets it at (1, 5), grey when dimmed.
  const int people = Field(kSlotPeople);
  tags->GetField(people)->m_icon = Solid(32, 32, 200, 40, 40);
  for (bool dimmed : {false, true}) {
    TagIcon icon = cache->GetFieldValueIcon(people, 9, dimmed);
    ASSERT_NE(icon.image, nullptr);
    std::unique_ptr<CBaseImage> owned(icon.image);
    const Rgb inside = PixelOf(*icon.image, 1, 5);
    const Rgb corner = PixelOf(*icon.image, 16, 20);
    if (dimmed) {
      EXPECT_EQ(inside.r, inside.g);
      EXPECT_EQ(inside.g, inside.b);
    } else {
      EXPECT_EQ(inside, (Rgb{200, 40, 40}));
    }
    EXPECT_EQ(corner, dimmed ? corner : (Rgb{200, 40, 40}));
    EXPECT_NE(PixelOf(*icon.image, 17, 12), (Rgb{200, 40, 40}));
  }
}

TEST_F(TagIconCacheTest, AMediaShowsItsValuesIconsDimmedWhereTheyDifferFromTheSlot) {
  const int index = library->AddMedia(corvala::testing::AddArgs(folder.Jpeg("a.jpg")));
  ASSERT_GE(index, 0);
  const std::int32_t media = index;
  const int location = Field(kSlotLocation);
  const int rating = Field(kSlotRating);
  auto cache = MakeCache(true, 0);
  const IconSet& set = cache->GetFieldIconSet();
  ASSERT_GE(set.size(), 26u);

  library->SetFieldValue(index, location, 3, nullptr);
  library->SetFieldValue(index, rating, 1, nullptr);
  cache->ShowField(rating, 1, false);
  cache->ShowField(location, 3, false);
  // ShowTagIcons off: only slot 0 (Location) draws.
  std::vector<TagIcon> icons = cache->GetMediaTagIcons(media);
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].image, set[static_cast<std::size_t>(2 * location)]->m_image.get());
  EXPECT_FALSE(icons[0].owned);
  library->SetFieldValue(index, location, 1, nullptr);
  icons = cache->GetMediaTagIcons(media);
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].image, set[static_cast<std::size_t>(2 * location + 1)]->m_image.get());

  // Enabled: every slot; Rating's value 1 is icon 18 of the set.
  auto all = MakeCache(true, 1);
  all->ShowField(rating, 1, false);
  all->ShowField(location, 1, false);
  icons = all->GetMediaTagIcons(media);
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0].image, all->GetFieldIconSet()[static_cast<std::size_t>(2 * location)]->m_image.get());
  EXPECT_EQ(icons[1].image, all->GetFieldIconSet()[18]->m_image.get());

  // Link badges: "Miss" for a missing file, "CD" for one on a disc.
  int state = 99;
  EXPECT_EQ(all->GetLinkBadge(media, &state), nullptr);
  EXPECT_EQ(state, kLinkNormal);
  library->SetLinkState(index, kLinkMissing);
  EXPECT_EQ(all->GetLinkBadge(media, &state), all->GetMissingBadge());
  EXPECT_NE(all->GetMissingBadge(), nullptr);
  library->SetLinkState(index, kLinkOffline);
  CBaseImage* disc = all->GetLinkBadge(media, &state);
  EXPECT_EQ(state, kLinkOffline);
  ASSERT_NE(disc, nullptr);
  EXPECT_EQ(disc->GetWidth(), 16);
  EXPECT_NE(all->GetMediaKindIcon(1), nullptr);
  EXPECT_NE(all->GetMediaKindIcon(3), nullptr);
  EXPECT_EQ(all->GetMediaKindIcon(0), nullptr);
  EXPECT_NE(all->GetBirthdayIcon(), nullptr);
  ASSERT_NE(all->GetMusicThumbnail(), nullptr);
  EXPECT_EQ(all->GetMusicThumbnail()->GetBitsPerPixel(), 32);
}

TEST_F(TagIconCacheTest, BadgesAndIconsOverAPictureLeaveOutIconsThatDoNotFit) {
  const int index = library->AddMedia(corvala::testing::AddArgs(folder.Jpeg("c.jpg")));
  ASSERT_GE(index, 0);
  const int location = Field(kSlotLocation);
  const int people = Field(kSlotPeople);
  library->SetFieldValue(index, location, 0, nullptr);
  library->SetFieldValue(index, people, 0, nullptr);
  auto cache = MakeCache(true, 1);
  cache->ShowField(location, 0, false);
  cache->ShowField(people, 0, false);
  // A 40 x 40 white picture: one 18-pixel icon fits at x 2, the second
  // (x 21 to 39) would cross the margin and is left out whole.
  std::unique_ptr<CImageBuffer> target = Solid(40, 40, 255, 255, 255);
  cache->DrawMediaBadges(*target, RECT{0, 0, 40, 40}, index, 0);
  const Rgb white{255, 255, 255};
  EXPECT_NE(PixelOf(*target, 2 + 9, 40 - 2 - 3), white);
  EXPECT_EQ(PixelOf(*target, 21 + 9, 40 - 2 - 3), white);
  EXPECT_EQ(PixelOf(*target, 2, 2), white);  // keyed corner
  // "Miss" in the middle of a missing file's picture; the video mark at
  // the bottom right.
  library->SetLinkState(index, kLinkMissing);
  std::unique_ptr<CImageBuffer> missing = Solid(80, 80, 255, 255, 255);
  cache->DrawMediaBadges(*missing, RECT{0, 0, 80, 80}, index, 1);
  CBaseImage* miss = cache->GetMissingBadge();
  ASSERT_NE(miss, nullptr);
  EXPECT_EQ(PixelOf(*missing, 40, 40), PixelOf(*miss, miss->GetWidth() / 2, miss->GetHeight() / 2));
  EXPECT_EQ(PixelOf(*missing, 80 - 2 - 5, 80 - 2 - 5), PixelOf(*cache->GetMediaKindIcon(1), 5, 5));
}

// A start after a session: the library closed and opened again, a new
// cache over it as the next run makes one.
TEST_F(TagIconCacheTest, TheVisibleFieldsOfASessionAreDrawnAgainAfterTheLibraryIsReopened) {
  const int index = library->AddMedia(corvala::testing::AddArgs(folder.Jpeg("k.jpg")));
  ASSERT_GE(index, 0);
  const int people = Field(kSlotPeople);
  const int location = Field(kSlotLocation);
  const int zebra = library->AddTagValue(people, -1, -1, "Zebra");
  ASSERT_GE(zebra, 0);
  library->SetFieldValue(index, people, zebra, nullptr);
  const auto reopen = [this] {
    library->Flush();
    library.reset();
    library = folder.Make();
    ASSERT_NE(library, nullptr);
    tags = library->GetTagTable();
  };
  // The icon where it belongs on an 80 x 80 white picture: at the bottom
  // left, 2 pixels in.
  const auto drawn = [&](CTagIconCache& cache) {
    std::unique_ptr<CImageBuffer> picture = Solid(80, 80, 255, 255, 255);
    cache.DrawMediaBadges(*picture, RECT{0, 0, 80, 80}, index, 0);
    TagIcon icon = cache.GetFieldValueIcon(people, zebra, false);
    if (icon.image == nullptr) return false;
    std::unique_ptr<CBaseImage> owned(icon.owned ? icon.image : nullptr);
    const int w = icon.image->GetWidth();
    const int h = icon.image->GetHeight();
    return PixelOf(*picture, 2 + w / 2, 80 - 2 - h + h / 2) == PixelOf(*icon.image, w / 2, h / 2) &&
           PixelOf(*picture, 2 + w / 2, 80 - 2 - h + h / 2) != Rgb{255, 255, 255};
  };
  {
    // The session, ShowTagIcons off: the tag is attached and its field
    // shows; Location was shown before it.
    auto session = MakeCache(true, 0);
    session->ShowField(location, 2, false);
    session->ShowField(people, zebra, true);
    EXPECT_TRUE(drawn(*session));
  }
  ASSERT_NO_FATAL_FAILURE(reopen());
  auto next = MakeCache(true, 0);
  EXPECT_FALSE(drawn(*next));  // nothing before the start's reload
  next->Reload();
  EXPECT_EQ(next->GetSlotField(0), people);
  EXPECT_EQ(next->GetSlotValue(0), zebra);
  EXPECT_EQ(next->GetSlotField(1), location);
  EXPECT_EQ(next->GetSlotValue(1), 2);
  EXPECT_EQ(next->GetSlotField(2), -1);
  EXPECT_FALSE(next->IsEnabled());
  EXPECT_TRUE(drawn(*next));

  // "Hide All Tag Icons" (the setting off, re-read) hides them for the
  // starts after it too.
  next->ReloadSettings();
  EXPECT_FALSE(drawn(*next));
  next.reset();
  ASSERT_NO_FATAL_FAILURE(reopen());
  auto hidden = MakeCache(true, 0);
  hidden->Reload();
  EXPECT_EQ(hidden->GetSlotField(0), -1);
  EXPECT_FALSE(drawn(*hidden));
  // With the setting on, every tag field shows at the start.
  auto all = MakeCache(true, 1);
  all->Reload();
  EXPECT_GE(all->FindSlot(people), 0);
  EXPECT_TRUE(all->IsEnabled());
  // The dimmed icon of People (slot value 0, the media's Zebra): drawn, so
  // the picture is no longer white there.
  std::unique_ptr<CImageBuffer> picture = Solid(80, 80, 255, 255, 255);
  all->DrawMediaBadges(*picture, RECT{0, 0, 80, 80}, index, 0);
  EXPECT_NE(PixelOf(*picture, 2 + 9, 80 - 2 - 11), (Rgb{255, 255, 255}));

  // What is kept is input: unknown, repeated, hidden and damaged entries
  // are passed over, the rest keep their order.
  const std::string option = (std::filesystem::path(library->GetSettingsFolder()) / "option.cfg").string();
  const std::string kept = "x:1," + std::to_string(people) + ":-3,200:0," + std::to_string(Field(kSlotFilmRoll)) +
                           ":0," + std::to_string(location) + ":4," + std::to_string(location) + ":5,268:0," +
                           std::to_string(people) + ":1:2," + std::to_string(people) + ":" + std::to_string(zebra);
  ASSERT_NE(IniWriteString(option, "TagIcons", "Fields", kept.c_str()), 0);
  auto damaged = MakeCache(true, 0);
  damaged->Reload();
  const std::vector<std::pair<int, int>> expected{{location, 4}, {268, 0}, {people, zebra}};
  for (int slot = 0; slot < kTagIconSlots; ++slot) {
    const std::pair<int, int> got{damaged->GetSlotField(slot), damaged->GetSlotValue(slot)};
    const std::pair<int, int> want = slot < 3 ? expected[static_cast<std::size_t>(slot)] : std::make_pair(-1, -1);
    EXPECT_EQ(got, want) << slot;
  }
}

TEST_F(TagIconCacheTest, TheDragCursorShowsTheIconAboveTheHand) {
  auto cache = MakeCache(false);
  std::unique_ptr<CImageBuffer> image = cache->MakeDragCursorImage(24, 0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), kDragCursorSide);
  EXPECT_EQ(image->GetHeight(), kDragCursorSide);
  // The 18 x 22 icon at x 7, y 1: its green disc's middle at (15, 13).
  EXPECT_EQ(PixelOf(*image, 15, 13), (Rgb{0, 255, 0}));
  // The hand (16 x 16) at the bottom, x 7; its magenta corners keyed out.
  CBaseImage* hand = cache->GetDragHand();
  ASSERT_NE(hand, nullptr);
  const Rgb background = PixelOf(*image, 0, 31);
  EXPECT_EQ(PixelOf(*image, 7 + 0, 16 + 0), background);
  EXPECT_EQ(PixelOf(*image, 7 + 8, 16 + 10), PixelOf(*hand, 8, 10));
  EXPECT_NE(cache->MakeDragCursor(24, 0), nullptr);
  // As a Qt cursor: 32 x 32, hot spot (16, 16), the background transparent.
  std::optional<QCursor> cursor = MakeTagDragCursor(*cache, 24, 0);
  ASSERT_TRUE(cursor.has_value());
  EXPECT_EQ(cursor->hotSpot(), QPoint(16, 16));
  const QImage shape = cursor->pixmap().toImage();
  ASSERT_EQ(shape.size(), QSize(32, 32));
  EXPECT_EQ(qAlpha(shape.pixel(0, 31)), 0);
  EXPECT_EQ(shape.pixel(15, 13), qRgb(0, 255, 0));
}

// A hand-made package of records.
struct RecordSpec {
  int order;
  std::string name;
  bool image = true;
};

std::string WritePackage(const std::filesystem::path& folder, const std::string& name,
                         const std::vector<RecordSpec>& records) {
  std::filesystem::create_directories(folder);
  std::vector<std::unique_ptr<CIconSetEntry>> entries;
  std::vector<CIconSetEntry*> pointers;
  for (const RecordSpec& spec : records) {
    auto entry = std::make_unique<CIconSetEntry>();
    entry->m_order = spec.order;
    entry->m_name = spec.name;
    entry->m_value1 = spec.order * 10;
    entry->m_value2 = -spec.order;
    if (spec.image) entry->m_image = Solid(4, 4, spec.order * 20, 0, 0);
    pointers.push_back(entry.get());
    entries.push_back(std::move(entry));
  }
  EXPECT_TRUE(WriteIconSetPackage(folder.string(), name, pointers));
  return folder.string();
}

TEST(IconSetTest, PackagesAreSortedOrPlacedByIndex) {
  const auto folder = corvala::testing::MakeTempDir("icons");
  WritePackage(folder, "Theme", {{2, "two"}, {0, "zero"}, {1, "one"}, {5, "five"}, {0, "zero again"}});
  IconSet sorted = LoadIconSet(folder.string(), "Theme", false);
  std::vector<std::string> names;
  for (const auto& entry : sorted) names.push_back(entry->m_name);
  // Ascending 0 .. count - 1, equal indexes in package order, 5 dropped.
  EXPECT_EQ(names, (std::vector<std::string>{"zero", "zero again", "one", "two"}));
  EXPECT_EQ(sorted[3]->m_value1, 20);
  EXPECT_EQ(sorted[3]->m_value2, -2);

  IconSet placed = LoadIconSet(folder.string(), "Theme", true);
  ASSERT_EQ(placed.size(), 6u);
  EXPECT_EQ(placed[0]->m_name, "zero again");  // a later equal index wins
  EXPECT_EQ(placed[2]->m_name, "two");
  EXPECT_EQ(placed[3], nullptr);
  EXPECT_EQ(placed[5]->m_name, "five");

  // An index from a damaged package past the slots of a package names no
  // icon: it is dropped, not placed at the end of a set of 2^31 entries.
  {
    std::vector<std::unique_ptr<CIconSetEntry>> entries;
    std::vector<CIconSetEntry*> pointers;
    for (const auto& [order, name] : std::vector<std::pair<int, std::string>>{
             {1, "one"}, {kIconSetMaxIndex, "past"}, {0x7FFFFFF0, "far past"}, {0, "zero"}}) {
      entries.push_back(std::make_unique<CIconSetEntry>());
      entries.back()->m_order = order;
      entries.back()->m_name = name;
      entries.back()->m_image = Solid(4, 4, 90, 0, 0);
      pointers.push_back(entries.back().get());
    }
    ASSERT_TRUE(WriteIconSetPackage(folder.string(), "Far", pointers));
  }
  IconSet far = LoadIconSet(folder.string(), "Far", true);
  ASSERT_EQ(far.size(), 2u);
  EXPECT_EQ(far[0]->m_name, "zero");
  EXPECT_EQ(far[1]->m_name, "one");

  // The first entry without an image ends the set; equal first orders keep
  // the package order.
  WritePackage(folder, "Edge", {{1, "a"}, {1, "b"}, {0, "c", false}, {0, "d"}});
  IconSet edge = LoadIconSet(folder.string(), "Edge", false);
  ASSERT_EQ(edge.size(), 2u);
  EXPECT_EQ(edge[1]->m_name, "b");
  EXPECT_TRUE(LoadIconSet(folder.string(), "Missing", true).empty());
  std::unique_ptr<CIconSetEntry> one = LoadIconSetEntry(folder.string(), "Edge", 2);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->m_name, "c");
  EXPECT_EQ(one->m_image, nullptr);
}

TEST(IconSetTest, NameLengthsAreCheckedAndLongNamesCutOnACharacterBoundary) {
  // Records written by hand: image record of an empty image (2 bytes),
  // then the name length, name and three int32.
  struct Case {
    std::string bytesAfterImage;
    int result;
    std::string name;
  };
  const auto le16 = [](int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
  const std::string tail(12, '\1');
  // 38 ASCII bytes then a 2-byte character that would straddle byte 39.
  const std::string straddling = std::string(38, 'x') + "\xC3\xA9" + "yz";
  const Case cases[] = {
      {le16(4) + "Edge" + tail, 1, "Edge"},
      {le16(0xFFFF) + "Edge" + tail, 0, ""},              // runs past the record
      {le16(20) + "short" + tail, 0, ""},                 // longer than what is left
      {le16(static_cast<int>(straddling.size())) + straddling + tail, 1, std::string(38, 'x')},
      {le16(45) + std::string(45, 'n') + tail, 1, std::string(39, 'n')},
      {le16(3), 0, ""},                                   // cut short
  };
  for (const Case& c : cases) {
    std::string bytes = std::string("\0\0", 2) + c.bytesAfterImage;
    CMemoryStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    CIconSetEntry entry;
    EXPECT_EQ(entry.Load(stream), c.result);
    EXPECT_EQ(entry.m_name, c.name);
  }
}

TEST(IconSetTest, ThePackersFieldIconSetHoldsTheDefaultFieldsIcons) {
  IconSet set = LoadIconSet(kProgramDir + "/Icons", kFieldIconSet, true);
  ASSERT_EQ(set.size(), 26u);
  for (std::size_t i = 0; i < set.size(); ++i) {
    ASSERT_NE(set[i], nullptr) << i;
    EXPECT_EQ(set[i]->m_order, static_cast<int>(i));
    ASSERT_NE(set[i]->m_image, nullptr);
    EXPECT_EQ(set[i]->m_image->GetWidth(), 18);
  }
  EXPECT_EQ(set[18]->m_name, "rating_icon_1");
  EXPECT_EQ(set[25]->m_name, "subject_icon_trip");
}

}  // namespace
