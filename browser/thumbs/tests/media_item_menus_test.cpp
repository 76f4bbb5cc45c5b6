// The item list's menus and operations: the context menu rows and their
// rules as a table, the scene menu and scene combining, the tag submenus
// and their commands over a real library, and the selection's CF_HDROP
// block byte by byte.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/media_item_menus.h"
#include "browser/thumbs/thumbnail_layout.h"
#include "browser/tree/tests/browser_tree_test_support.h"
#include "library/scenes/scene_id.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/tree/media_tree.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drop_files.h"

namespace {

using browser_test::FakeHost;

// Reduces the rows to their command ids. Rows with id 0 stay in the result, so comparing the ids
// also checks where the gaps between the menu's blocks fall.
std::vector<UINT> Ids(const std::vector<ItemMenuRow>& rows) {
  std::vector<UINT> ids;
  for (const ItemMenuRow& row : rows) ids.push_back(row.id);
  return ids;
}

// Returns the first row with the id, as a reference into the caller's vector. When no row matches
// it returns a default row, whose id of 0 lets a test check that a command is absent.
const ItemMenuRow& RowOf(const std::vector<ItemMenuRow>& rows, UINT id) {
  for (const ItemMenuRow& row : rows) {
    if (row.id == id) return row;
  }
  // Static, because the returned reference has to outlive the call.
  static ItemMenuRow none;
  return none;
}

TEST(ItemMenuTest, PictureAndOtherMediaRowsInOrderWithTextsPicturesAndAccelerators) {
  // A default state describes one selected picture that has a thumbnail, so the cases here and
  // below set just the fields they vary.
  ItemMenuState picture;
  const std::vector<ItemMenuRow> rows = BuildItemMenuRows(picture);
  EXPECT_EQ(Ids(rows), (std::vector<UINT>{2028, 2029, 2031, 0, 2032, 2033, 2036, 2037, 0, 2050, 2025, 2046, 2039, 0,
                                          3024, 4024, 0, 2041}));
  EXPECT_EQ(RowOf(rows, 2028).textId, 12128u);
  EXPECT_EQ(RowOf(rows, 2028).picture, "fullScreen");
  EXPECT_EQ(RowOf(rows, 2028).accelerator, "F2");
  EXPECT_EQ(RowOf(rows, 2029).picture, "LocateDisc");
  EXPECT_EQ(RowOf(rows, 2031).textId, 12140u);
  EXPECT_EQ(RowOf(rows, 2031).accelerator, "Ctrl+I");
  EXPECT_EQ(RowOf(rows, 2032).picture, "rotateRight");
  EXPECT_EQ(RowOf(rows, 2032).accelerator, "Ctrl+R");
  EXPECT_EQ(RowOf(rows, 2033).accelerator, "Ctrl+L");
  EXPECT_EQ(RowOf(rows, 2041).textId, 12139u);

  ItemMenuState other;
  other.menuKind = 1;
  other.mediaKind = 1;
  const std::vector<ItemMenuRow> media = BuildItemMenuRows(other);
  // Compared with the picture menu, 2030 takes the place of 2031, the rows 2032, 2033 and 2037 are
  // gone, and 2040 gets a block of its own. 3024 and 4024 are also the first ids of the two tag
  // submenus' command ranges.
  EXPECT_EQ(Ids(media), (std::vector<UINT>{2028, 2029, 2030, 0, 2036, 2050, 2025, 2046, 2039, 0, 2040, 0, 3024, 4024,
                                           0, 2041}));
  EXPECT_EQ(RowOf(media, 2030).textId, 12130u);
  EXPECT_EQ(RowOf(media, 2040).textId, 12136u);

  // A hidden first media offers Show.
  picture.hidden = true;
  const std::vector<ItemMenuRow> hidden = BuildItemMenuRows(picture);
  // An id of 0 here means that RowOf found no row: 2047 replaces 2046, and the two are not shown
  // together.
  EXPECT_EQ(RowOf(hidden, 2046).id, 0u);
  EXPECT_EQ(RowOf(hidden, 2047).textId, 12144u);
}

// Each case builds the whole menu from one state and checks the enabled flag of a single row, so a
// rule can be read off as state, id and result.
TEST(ItemMenuTest, EnableRules) {
  struct Case {
    const char* what;
    ItemMenuState state;
    UINT id;
    bool enabled;
  };
  // Applies a change to a default state and returns the result, which keeps each case down to the
  // fields that matter for it.
  auto state = [](auto change) {
    ItemMenuState s;
    change(s);
    return s;
  };
  // Rotation is refused for a single GIF or TIFF, but a selection of two is allowed even when the
  // state's image type is GIF. Full screen needs a made item, and for videos and scenes a
  // thumbnail state of at least 1: the cases with 0 and -1 are off.
  const Case cases[] = {
      {"one GIF: rotate right off", state([](ItemMenuState& s) { s.imageType = 16; }), 2032, false},
      {"one GIF: rotate left off", state([](ItemMenuState& s) { s.imageType = 16; }), 2033, false},
      {"one TIFF", state([](ItemMenuState& s) { s.imageType = 18; }), 2032, false},
      {"two with a GIF", state([](ItemMenuState& s) { s.imageType = 16; s.selectedCount = 2; }), 2032, true},
      {"one JPEG", state([](ItemMenuState&) {}), 2033, true},
      {"no item: rotate", state([](ItemMenuState& s) { s.itemMade = false; }), 2032, false},
      {"no item: full screen", state([](ItemMenuState& s) { s.itemMade = false; }), 2028, false},
      {"audio: full screen", state([](ItemMenuState& s) { s.menuKind = 1; s.mediaKind = 2; }), 2028, false},
      {"document: full screen", state([](ItemMenuState& s) { s.menuKind = 1; s.mediaKind = 4; }), 2028, false},
      {"video without thumbnail", state([](ItemMenuState& s) { s.menuKind = 1; s.mediaKind = 1; s.thumbnailState = 0; }), 2028, false},
      {"video with thumbnail", state([](ItemMenuState& s) { s.menuKind = 1; s.mediaKind = 1; }), 2028, true},
      {"scene below 1", state([](ItemMenuState& s) { s.menuKind = 1; s.mediaKind = 3; s.thumbnailState = -1; }), 2028, false},
      {"picture: update", state([](ItemMenuState&) {}), 2039, true},
      {"scan running: update", state([](ItemMenuState& s) { s.scanRunning = true; }), 2039, false},
      {"other media: audio update", state([](ItemMenuState& s) { s.menuKind = 1; s.mediaKind = 2; }), 2039, false},
      {"other media: video update", state([](ItemMenuState& s) { s.menuKind = 1; s.mediaKind = 1; }), 2039, true},
      {"scene manager for a video", state([](ItemMenuState& s) { s.menuKind = 1; s.mediaKind = 1; s.canOpenSceneManager = true; }), 2040, true},
      {"scene manager not in the tree", state([](ItemMenuState& s) { s.menuKind = 1; s.mediaKind = 1; }), 2040, false},
      {"scene manager for audio", state([](ItemMenuState& s) { s.menuKind = 1; s.mediaKind = 2; s.canOpenSceneManager = true; }), 2040, false},
      {"move to a new album off", state([](ItemMenuState&) {}), 2050, false},
      {"move to a new album on", state([](ItemMenuState& s) { s.canMoveToNewAlbum = true; }), 2050, true},
  };
  for (const Case& c : cases) {
    // The rows are a temporary that lives until the end of the full expression, so the reference
    // from RowOf is still valid while the flag is compared. Don't split this into a stored
    // reference.
    EXPECT_EQ(RowOf(BuildItemMenuRows(c.state), c.id).enabled, c.enabled) << c.what;
  }
}

TEST(ItemMenuTest, SceneMenuModesAndCombining) {
  // The three modes give the same rows; they differ in row 2027, which is enabled in mode 2 alone.
  for (int mode : {2, 3, 4}) {
    const std::vector<ItemMenuRow> rows = BuildSceneMenuRows(mode);
    EXPECT_EQ(Ids(rows), (std::vector<UINT>{2025, 2027, 2079}));
    EXPECT_EQ(rows[1].enabled, mode == 2) << mode;
    EXPECT_TRUE(rows[0].enabled);
  }
  // Scenes combine when there are at least two, in ascending order and without a gap: 3 4 5
  // passes, while 3 5 and 5 7 skip a number and 4 3 runs backwards. The plain 7 is not built by
  // MakeSceneId and spoils the selection in either position.
  const std::int32_t s3 = MakeSceneId(5, 3), s4 = MakeSceneId(5, 4), s5 = MakeSceneId(5, 5), s7 = MakeSceneId(5, 7);
  EXPECT_TRUE(CanCombineScenes({s3, s4, s5}));
  EXPECT_FALSE(CanCombineScenes({s3}));
  EXPECT_FALSE(CanCombineScenes({s3, s5}));
  EXPECT_FALSE(CanCombineScenes({s4, s3}));
  EXPECT_FALSE(CanCombineScenes({s3, 7}));
  EXPECT_FALSE(CanCombineScenes({7, s3}));
  EXPECT_FALSE(CanCombineScenes({s5, s7}));
}

TEST(ItemMenuTest, DropFilesBlockIsExactAndALongPathNeverRunsOver) {
  const std::vector<std::string> paths{"/a/b.jpg", "/c.jpg"};
  const std::vector<BYTE> block = BuildSelectionDropFiles(paths, POINT{7, 9});
  // 20 bytes of header, 260 bytes for each of the two paths and one final NUL make 541.
  ASSERT_EQ(block.size(), 260u * 2 + 21);
  // The DROPFILES fields in little-endian order: the offset 20 at which the paths start, the drop
  // point 7 and 9, then two zero flags, the second of which marks the paths as single-byte text.
  const BYTE header[20] = {20, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(block.data(), header, 20), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 20)), "/a/b.jpg");
  // The first path has 8 characters in the bytes 20 to 27, so its NUL is at 28 and the next path
  // follows directly at 29. The paths are packed; the 260 bytes per path add room at the end and
  // are not fixed slots.
  EXPECT_EQ(block[28], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 29)), "/c.jpg");
  // The second path fills the bytes 29 to 34. Its NUL and the unused room behind it must be zero,
  // or a reader would take leftover bytes for another path.
  for (std::size_t i = 35; i < block.size(); ++i) ASSERT_EQ(block[i], 0) << i;
  // Reading the block back shows that the zero padding does not turn into extra empty paths.
  const auto parsed = ParseDropFiles(block);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, paths);

  // Paths of 400 bytes (UTF-8 names grow fast): the block grows with them.
  std::string longName = "/";
  while (longName.size() < 400) longName += "\xC3\xA9";
  const std::vector<std::string> longPaths{longName, longName + "x"};
  const std::vector<BYTE> big = BuildSelectionDropFiles(longPaths, POINT{});
  // The name starts with one byte and grows by two, so it stops at 401 bytes. The block is then 20
  // + 402 + 403 + 1 = 826 bytes, more than the 541 that two short paths get.
  EXPECT_EQ(big.size(), 20 + (longName.size() + 1) + (longName.size() + 2) + 1);
  const auto parsedLong = ParseDropFiles(big);
  ASSERT_TRUE(parsedLong.has_value());
  EXPECT_EQ(*parsedLong, longPaths);
  EXPECT_EQ(big.back(), 0);
  // The list ends with two NULs, the last path's own and the one that closes the list. With paths
  // this long there is no padding that could supply the second.
  EXPECT_EQ(big[big.size() - 2], 0);
  // No paths: the header and the final NUL.
  EXPECT_EQ(BuildSelectionDropFiles({}, POINT{}).size(), 21u);
}

// Gives each test a library of three pictures, a list that shows them in the order they were
// added, and a host that logs the calls the list makes. The tests use m_indexes for the library's
// ids, while the positions in the list are 0 to 2.
class ItemListOperationsTest : public ::testing::Test {
 protected:
  // The library is filled before the list gets its ids, and the layout is made before the list,
  // which takes it by reference. The null group list leaves the ids ungrouped.
  void SetUp() override {
    browser_test::UseDefaultSkin();
    m_host.library = m_library.Get();
    m_indexes = m_library.Add({{"pics", "a.jpg", false, browser_test::DateTime(2020, 1, 1)},
                               {"pics", "b.jpg", false, browser_test::DateTime(2020, 1, 2)},
                               {"pics", "c.jpg", false, browser_test::DateTime(2020, 1, 3)}});
    m_layoutPath = (m_library.Folder().Folder() / "layout.cfg").string();
    m_layout = std::make_unique<CThumbnailLayout>(m_layoutPath, "thumbnail", 0);
    m_list = std::make_unique<CMediaItemList>(*m_layout, m_library.Get());
    m_list->SetIds(std::vector<std::int32_t>(m_indexes.begin(), m_indexes.end()), nullptr);
    m_tags = m_library.Get()->GetTagTable();
  }

  // Writes each call as a line of text into the log inherited from FakeHost, so a test can compare
  // calls, arguments and order at once. The overrides change nothing in the library; a change a
  // test sees there was made by the list itself.
  class RecordingHost : public FakeHost {
   public:
    bool DeleteMediaItems(const std::vector<std::int32_t>& ids, bool deleteFiles) override {
      deleted = ids;
      log.push_back(deleteFiles ? "delete files" : "delete");
      return answer;
    }
    void SetMediaFieldValue(std::int32_t media, int field, int value) override {
      log.push_back("set " + std::to_string(media) + " " + std::to_string(field) + " " + std::to_string(value));
    }
    void ToggleFieldValueForNode(int field, int value) override {
      log.push_back("toggle " + std::to_string(field) + " " + std::to_string(value));
    }
    // An empty albumName plays the part of a cancelled question: the method then returns false.
    bool AskNewAlbumName(int field, std::string* name) override {
      log.push_back("ask " + std::to_string(field));
      *name = albumName;
      return !albumName.empty();
    }
    void InsertTagTreeValue(int field, int value) override {
      log.push_back("insert " + std::to_string(field) + " " + std::to_string(value));
    }
    void UpdateToolbarForSelection(int count, std::int32_t first) override {
      log.push_back("selection " + std::to_string(count) + " " + std::to_string(first));
    }
    std::vector<std::int32_t> deleted;
    bool answer = true;
    std::string albumName;
  };

  // Members are destroyed in reverse order, so the list goes before the layout it refers to, and
  // both go before the library. Keep this order when adding members.
  browser_test::TreeLibrary m_library;
  RecordingHost m_host;
  std::vector<int> m_indexes;
  std::string m_layoutPath;
  std::unique_ptr<CThumbnailLayout> m_layout;
  std::unique_ptr<CMediaItemList> m_list;
  // Borrowed from the library, which owns the table.
  CTagTable* m_tags = nullptr;
};

TEST_F(ItemListOperationsTest, AttachTagOffersValuesBelowFiftyAndNeverFilmRoll) {
  const int people = m_tags->GetFieldIndexBySlot(kSlotPeople);
  const int filmRoll = m_tags->GetFieldIndexBySlot(kSlotFilmRoll);
  ASSERT_GE(people, 0);
  ASSERT_TRUE(m_tags->TestFieldFlag(people, kTagFieldFlag));
  // Values at the indexes 0, 1 and 60 (the ones between are made and
  // removed again).
  m_tags->RemoveValues(people);
  std::vector<int> made;
  // The field was emptied first, so the 61 values should get the indexes 0 to 60. The assertion
  // after the loop checks this, because the command ids below are computed from the indexes.
  for (int i = 0; i <= 60; ++i) made.push_back(m_library.Get()->AddTagValue(people, -1, -1, "P" + std::to_string(i)));
  ASSERT_EQ(made[60], 60);
  for (int i = 2; i < 60; ++i) m_tags->DeleteTagValue(people, i, nullptr);
  // Gives the film roll field a value, so that its absence from the menu cannot be explained by
  // its being empty.
  if (filmRoll >= 0) m_library.Get()->AddTagValue(filmRoll, -1, -1, "Roll");

  const std::vector<AttachTagField> fields = BuildAttachTagFields(*m_tags);
  const AttachTagField* entry = nullptr;
  std::size_t slot = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_NE(fields[i].field, filmRoll);
    EXPECT_FALSE(fields[i].values.empty());
    if (fields[i].field == people) {
      entry = &fields[i];
      slot = i;
    }
  }
  // 20 fields of 50 ids each fill 3024 to 4023 and end just below 4024, where the ids for removing
  // tags begin.
  EXPECT_LE(fields.size(), 20u);
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->values.size(), 2u);
  // The id counts from the field's place in the menu, not from its field index: 50 ids per place,
  // plus the value's index. That is why a value at 60 gets no entry; its id would fall into the
  // next field's range.
  EXPECT_EQ(entry->values[0].id, 3024u + slot * 50);
  EXPECT_EQ(entry->values[0].text, "P0");
  EXPECT_EQ(entry->values[1].id, 3024u + slot * 50 + 1);

  // The command sets that value on the selection.
  for (const AttachTagField& f : fields) m_list->AttachTagFields().push_back(f.field);
  m_list->OnTagCommand(m_host, entry->values[1].id);
  EXPECT_TRUE(m_host.log.empty());  // nothing selected
  m_list->SetMark(m_indexes[0], true);
  m_list->OnTagCommand(m_host, entry->values[1].id);
  ASSERT_EQ(m_host.log.size(), 2u);
  // The media argument is -1 and not the marked id; the value 1 is the remainder of the id within
  // its 50.
  EXPECT_EQ(m_host.log[0], "set -1 " + std::to_string(people) + " 1");
  EXPECT_EQ(m_host.log[1], "selection 1 " + std::to_string(m_indexes[0]));
  // A slot past the list is ignored.
  m_host.log.clear();
  // The first id behind the last field, where there is no entry left to look up.
  m_list->OnTagCommand(m_host, 3024 + 50 * static_cast<UINT>(fields.size()));
  EXPECT_TRUE(m_host.log.empty());
}

TEST_F(ItemListOperationsTest, RemoveTagListsTheSelectionsValuesOnceAndTheCaptionClearsThem) {
  const int people = m_tags->GetFieldIndexBySlot(kSlotPeople);
  const int ann = m_library.Get()->AddTagValue(people, -1, -1, "Ann");
  const int bob = m_library.Get()->AddTagValue(people, -1, -1, "Bob");
  std::vector<std::int32_t> none{m_indexes[2]};
  EXPECT_TRUE(BuildRemoveTagItems(*m_tags, *m_library.Get()->GetMediaTable(), none).empty());
  // Two media share Ann and none has Bob, so the list must hold Ann once and leave Bob out
  // although the value exists in the table.
  m_library.Get()->SetFieldValue(m_indexes[0], people, ann, nullptr);
  m_library.Get()->SetFieldValue(m_indexes[1], people, ann, nullptr);
  const std::vector<RemoveTagItem> items = BuildRemoveTagItems(
      *m_tags, *m_library.Get()->GetMediaTable(), {m_indexes[0], m_indexes[1], m_indexes[2]});
  int found = 0;
  for (const RemoveTagItem& item : items) {
    // Unlike the attach ids, these simply count the items; the pointer difference is the item's
    // position.
    EXPECT_EQ(item.id, 4024u + static_cast<UINT>(&item - items.data()));
    // A key packs the field into the bits from 16 up and the value into the low 16 bits.
    if (item.key == ((people << 16) | ann)) {
      ++found;
      EXPECT_EQ(item.text, "Ann");
    }
    EXPECT_NE(item.key, (people << 16) | bob);
  }
  EXPECT_EQ(found, 1);

  for (const RemoveTagItem& item : items) m_list->RemoveTagKeys().push_back(item.key);
  m_list->SetMark(m_indexes[0], true);
  // Other fields may contribute items too, so Ann's position is searched for instead of assumed.
  const std::size_t annAt = static_cast<std::size_t>(
      std::find_if(items.begin(), items.end(), [&](const RemoveTagItem& i) { return i.key == ((people << 16) | ann); }) -
      items.begin());
  m_list->OnTagCommand(m_host, 4024 + static_cast<UINT>(annAt));
  ASSERT_FALSE(m_host.log.empty());
  // The host just logs the toggle, so the first media still has Ann here and the check after
  // RemoveAllTags below is a real one.
  EXPECT_EQ(m_host.log[0], "toggle " + std::to_string(people) + " " + std::to_string(ann));
  m_host.log.clear();
  m_list->OnTagCommand(m_host, 4024 + static_cast<UINT>(items.size()));
  EXPECT_TRUE(m_host.log.empty());

  // Works on the marked media alone: the first loses Ann, the unmarked second keeps her.
  m_list->RemoveAllTags();
  EXPECT_NE(m_library.Get()->GetMediaTable()->GetFieldValue(m_indexes[0], people), ann);
  EXPECT_EQ(m_library.Get()->GetMediaTable()->GetFieldValue(m_indexes[1], people), ann);
}

TEST_F(ItemListOperationsTest, DeleteClickHideAndTheClipboard) {
  // Nothing selected: nothing happens.
  EXPECT_FALSE(m_list->DeleteSelection(m_host, false));
  EXPECT_TRUE(m_host.log.empty());
  m_list->SetMark(m_indexes[1], true);
  // The host answers true without deleting anything, so all three media are still there for the
  // steps below.
  EXPECT_TRUE(m_list->DeleteSelection(m_host, true));
  EXPECT_EQ(m_host.deleted, std::vector<std::int32_t>{m_indexes[1]});
  // The second entry comes from FakeHost, as no override here writes it. Its place shows that it
  // follows the delete.
  EXPECT_EQ(m_host.log, (std::vector<std::string>{"delete files", "tree 3"}));

  m_list->ClearMarks();
  m_host.log.clear();
  // Positions run from 0 to 2, so 3 is past the end and is refused.
  EXPECT_FALSE(m_list->ClickSelect(m_host, 3));
  EXPECT_TRUE(m_list->ClickSelect(m_host, 2));
  EXPECT_EQ(m_list->CountSelected(), 1);
  EXPECT_TRUE(m_list->IsSelectedAt(2));
  // Clicking the selected item again still succeeds. The mark is set by the list itself, since the
  // host's override just logs.
  EXPECT_TRUE(m_list->ClickSelect(m_host, 2));
  EXPECT_EQ(m_host.log, (std::vector<std::string>{"set " + std::to_string(m_indexes[2]) + " -1 -1", "set -1 -1 -1"}));

  // Acts on the selection left by the clicks, the third media, and writes to the media table
  // directly.
  m_list->SetSelectionHidden(true);
  EXPECT_TRUE(m_library.Get()->GetMediaTable()->IsHidden(m_indexes[2]));
  // The menu's state reads the first selected media: a hidden picture.
  const ItemMenuState state = m_list->MakeMenuState(m_host, 0);
  EXPECT_TRUE(state.itemMade);
  EXPECT_EQ(state.mediaKind, 0);
  EXPECT_TRUE(state.hidden);
  EXPECT_EQ(state.selectedCount, 1);
  // Feeds the state from the list into the row builder, which ties the two halves together: the
  // hidden flag read from the table brings up row 2047.
  EXPECT_EQ(RowOf(BuildItemMenuRows(state), 2047).textId, 12144u);
  m_list->SetSelectionHidden(false);
  EXPECT_FALSE(m_library.Get()->GetMediaTable()->IsHidden(m_indexes[2]));

  const std::vector<BYTE> block = m_list->CopySelectionToClipboard(std::make_unique<COleDataSource>(), POINT{3, 4});
  std::string path;
  m_library.Get()->GetMediaPathAndKind(m_indexes[2], &path, nullptr);
  // One short path: 20 + 260 + 1 bytes.
  ASSERT_EQ(block.size(), 281u);
  const auto parsed = ParseDropFiles(block);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, std::vector<std::string>{path});
}

// Building the menu state has a side effect: for a media whose state is negative it makes the
// thumbnails before the state is filled in.
TEST_F(ItemListOperationsTest, TheMenuOfAMediaWhoseThumbnailStateIsNegativeMakesItsThumbnailsFirst) {
  CMediaTable* table = m_library.Get()->GetMediaTable();
  struct Case {
    int media;
    std::int32_t state;
    bool rebuilt;
  };
  // Each case uses its own picture, so thumbnails made for one cannot affect the other.
  for (const Case& c : {Case{0, 25000, false}, Case{1, -1, true}}) {
    const std::int32_t media = m_indexes[static_cast<std::size_t>(c.media)];
    table->GetRecord(media)->SetFrameRate(c.state);
    // Checks that there is no large thumbnail yet; otherwise an id of 0 or more below would not
    // prove that MakeMenuState made it.
    ASSERT_LT(table->GetRecord(media)->m_largeThumbId, 0);
    m_list->ClearMarks();
    m_list->SetMark(media, true);
    const ItemMenuState state = m_list->MakeMenuState(m_host, 0);
    EXPECT_TRUE(state.itemMade) << c.state;
    EXPECT_EQ(table->GetRecord(media)->m_largeThumbId >= 0, c.rebuilt) << c.state;
  }
}

TEST_F(ItemListOperationsTest, UpdateThumbnailsRebuildsEachSelectedMedia) {
  std::vector<std::int32_t> rebuilt;
  // Passed in as the rebuild step, it collects the ids without touching any thumbnail.
  // UpdateThumbnails returns how many media it handled.
  const auto record = [&](std::int32_t index) { rebuilt.push_back(index); };
  EXPECT_EQ(m_list->UpdateThumbnails(nullptr, record), 0);
  m_list->SetMark(m_indexes[1], true);
  EXPECT_EQ(m_list->UpdateThumbnails(nullptr, record), 1);
  EXPECT_EQ(rebuilt, std::vector<std::int32_t>{m_indexes[1]});
  rebuilt.clear();
  m_list->SetMark(m_indexes[0], true);
  m_list->SetMark(m_indexes[2], true);
  EXPECT_EQ(m_list->UpdateThumbnails(nullptr, record), 3);
  // The second picture was marked first, yet the ids come in the list's order and not in the order
  // of marking.
  EXPECT_EQ(rebuilt, (std::vector<std::int32_t>{m_indexes[0], m_indexes[1], m_indexes[2]}));
  // The library's own rebuild runs without a recorder.
  EXPECT_EQ(m_list->UpdateThumbnails(nullptr), 3);
}

TEST_F(ItemListOperationsTest, MoveToNewAlbumFindsTheAlbumFieldUpTheTreeAndAddsTheNameOnce) {
  CMediaLibrary* library = m_library.Get();
  // Which default fields can hold albums decides; find one.
  int albumField = -1;
  // Takes the first of the 32 slots whose field exists and has flag 2; the loop condition ends the
  // search once one is found.
  for (int slot = 0; slot < 32 && albumField < 0; ++slot) {
    const int field = m_tags->GetFieldIndexBySlot(slot);
    if (field >= 0 && m_tags->TestFieldFlag(field, 2)) albumField = field;
  }
  ASSERT_GE(albumField, 0);
  // The root grouped by that field: its child nodes carry the field.
  const int value = library->AddTagValue(albumField, -1, -1, "Holiday");
  // The media get the value before the regrouping, so that the root has a child node for it to
  // select.
  for (int index : m_indexes) library->SetFieldValue(index, albumField, value, nullptr);
  library->RegroupTree(0, albumField);
  CMediaTree* tree = library->GetMediaTree();
  const CTreeNode* root = tree->GetNode(0);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->m_firstChild, kNoNode);
  // GetAlbumField starts from the selected node, so without this selection the tree would not lead
  // to the field.
  tree->SelectNode(root->m_firstChild);
  EXPECT_EQ(m_list->GetAlbumField(), albumField);
  EXPECT_FALSE(m_list->CanMoveToNewAlbum(m_host));  // nothing selected
  m_list->SetMark(m_indexes[0], true);
  EXPECT_TRUE(m_list->CanMoveToNewAlbum(m_host));

  m_host.albumName = "";
  // The empty name makes the host's question return false, and the move stops there.
  EXPECT_FALSE(m_list->MoveToNewAlbum(m_host));
  m_host.log.clear();
  m_host.albumName = "Trip";
  EXPECT_TRUE(m_list->MoveToNewAlbum(m_host));
  // The value's index is known only after the move has added it, so it is looked up before the
  // expected log is put together.
  const int trip = m_tags->FindTagValue(albumField, "Trip", -1);
  ASSERT_GE(trip, 0);
  const std::string f = std::to_string(albumField);
  // The order matters: the value has to exist in the tag tree before it can be set on the
  // selection.
  EXPECT_EQ(m_host.log, (std::vector<std::string>{"ask " + f, "insert " + f + " " + std::to_string(trip),
                                                  "set -1 " + f + " " + std::to_string(trip)}));
  // An existing name is not added again.
  m_host.log.clear();
  EXPECT_TRUE(m_list->MoveToNewAlbum(m_host));
  EXPECT_EQ(m_host.log, (std::vector<std::string>{"ask " + f, "set -1 " + f + " " + std::to_string(trip)}));
}

}  // namespace
