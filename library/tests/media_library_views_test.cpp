// The library's views: view sources, searches, titles, sorting, marks and
// scene lists; the tree's file beside the others and its recovery.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "imaging/core/my_error.h"
#include "library/default_field_table.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "library/scenes/scene_manager.h"
#include "library/storage/default_fields.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/tests/add_test_support.h"
#include "library/tree/media_tree.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

// Each value goes out as four bytes, low byte first, whatever the byte order of the machine. The
// step through an unsigned type keeps the shifts well defined for negatives: -1 becomes FF FF FF
// FF, and 95,000 (0x17318) becomes 18 73 01 00. An existing file is replaced, but a missing folder
// is not created, so the folder must be there before the call.
void WriteInt32s(const fs::path& path, const std::vector<std::int32_t>& values) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::int32_t v : values) {
    const auto u = static_cast<std::uint32_t>(v);
    const char bytes[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                           static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
    out.write(bytes, 4);
  }
}

// Libraries made within one test share a folder and a name. That is how a second object can read
// back what the first one flushed.
class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = corvala::testing::MakeTempDir("views");
    // The counter is static because gtest builds a new fixture object for each test; an ordinary
    // member would start again at 0 and give every test the same name.
    m_name = "Views " + std::to_string(++s_counter);
  }

  // The library comes back unopened, so a test can change files on disk before it calls Open()
  // itself. The unit names set here turn up in the scene duration texts, such as "Duration:  95
  // Sec".
  std::unique_ptr<CMediaLibrary> Make() {
    auto library = corvala::testing::NewTestLibrary(m_folder.string(), m_name);
    library->SetTimeUnitNames("Duration", "Min", "Sec");
    return library;
  }

  // An opened library holding the files (name, kind, size), all under the
  // tree's root.
  std::unique_ptr<CMediaLibrary> MakeWith(const std::vector<std::tuple<std::string, int, int>>& files) {
    auto library = Make();
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and so cannot
    // stand in a function that returns one.
    EXPECT_EQ(library->Open(), 1);
    // The records go straight into the table and no media file is written, so tests can name files
    // that do not exist. Ids follow the order of the list from 0, and the tests rely on this when
    // they write ids as plain numbers.
    for (const auto& [name, kind, size] : files) {
      CMediaFileInfo info((m_folder / "media" / name).string());
      info.m_size = size;
      library->GetMediaTable()->AddRecord(kind, info, nullptr);
    }
    // The records were added behind the tree's back, so it has to be rebuilt before node 0 lists
    // them. The modified flag is likewise set by hand.
    library->GetMediaTree()->Rebuild();
    library->SetModified();
    return library;
  }

  // Checks on the way that the search has switched the view; otherwise the ids of a tree node
  // could pass for a result.
  std::vector<std::int32_t> ResultIds(CMediaLibrary& library) {
    EXPECT_EQ(library.GetViewSource(), kViewSearchResult);
    return library.GetViewIds(true);
  }

  fs::path m_folder;
  std::string m_name;
  static inline int s_counter = 0;
};

using Ids = std::vector<std::int32_t>;

TEST_F(ViewTest, ViewSources) {
  auto library = MakeWith({{"a.jpg", 0, 1}, {"b.jpg", 0, 1}});
  EXPECT_EQ(library->SetViewSource(-1), kViewSearchResult);
  EXPECT_EQ(library->GetGroupField(), -1);
  // Scene lists are reached by more than one negative number: -5 here and -2 in the scene test,
  // while -1 stands for the search result.
  EXPECT_EQ(library->SetViewSource(-5), kViewSceneList);
  EXPECT_EQ(library->GetMediaTree()->GetCurrentNode(), 0);
  EXPECT_EQ(library->GetGroupField(), -1);
  EXPECT_EQ(library->SetViewSource(0), kViewTreeNode);
  EXPECT_EQ(library->GetViewIds(false), (Ids{0, 1}));
  std::int32_t first = -1, count = -1;
  // The list is handed out as a first element and a count. Elements are not media ids:
  // ViewElementId() translates one and ViewNext() steps to the following one.
  ASSERT_TRUE(library->GetViewList(&first, &count, false));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(library->ViewElementId(first), 0);
  EXPECT_EQ(library->ViewElementId(library->ViewNext(first)), 1);
}

TEST_F(ViewTest, FileNameSearchFindsTheExtensionAnywhere) {
  auto library = MakeWith({{"a.jpg", 0, 1}, {"b.jpg.bak", 4, 1}, {"c.png", 0, 1}, {"D.JPG", 0, 1}});
  ASSERT_TRUE(library->SearchText("*.jpg"));
  // The pattern is matched without regard to case and need not end the name, so "b.jpg.bak" (1)
  // and "D.JPG" (3) are found and only "c.png" stays out.
  EXPECT_EQ(ResultIds(*library), (Ids{0, 1, 3}));
  EXPECT_FALSE(library->SearchText(""));
  EXPECT_FALSE(library->SearchField(0xFFFF, "x"));
  EXPECT_FALSE(library->SearchField(256, ""));
}

TEST_F(ViewTest, TextSearchLooksAtTagValuesAndBuiltInTexts) {
  auto library = MakeWith({{"a.jpg", 0, 1}, {"b.jpg", 0, 1}, {"c.jpg", 0, 1}, {"d.jpg", 0, 1}});
  const int people = DefaultFieldIndex(kSlotPeople);
  // A tag field takes the number that AddTagValue() returned and no text. The next call does the
  // reverse: field 268 takes its content from the text, with 0 as the number.
  library->SetFieldValue(1, people, library->AddTagValue(people, -1, -1, "Anna Berg"), nullptr);
  library->SetFieldValue(3, 268, 0, "with ANNA at the lake");
  ASSERT_TRUE(library->SearchText("anna"));
  // Media 1 matches through its tag value and media 3 through its own text, both regardless of
  // case.
  EXPECT_EQ(ResultIds(*library), (Ids{1, 3}));
  ASSERT_TRUE(library->SearchField(268, "Lake"));
  EXPECT_EQ(ResultIds(*library), (Ids{3}));
}

TEST_F(ViewTest, PairSearchOfTheCurrentNode) {
  auto library = MakeWith({{"a.jpg", 0, 1}, {"b.avi", 1, 1}, {"c.mp3", 2, 1}});
  const int fileType = DefaultFieldIndex(kSlotFileType);
  const int rating = DefaultFieldIndex(kSlotRating);
  library->SetFieldValue(0, fileType, 0, nullptr);
  library->SetFieldValue(1, fileType, 1, nullptr);
  library->SetFieldValue(2, rating, 0, nullptr);
  const int fields[] = {fileType, rating};
  // The arrays are read in pairs, and one matching pair is enough: media 1 has file type 1, media
  // 2 has rating 0. Media 0 has file type 0 and no rating, so it matches neither.
  const std::uint16_t values[] = {1, 0};
  ASSERT_TRUE(library->Search(2, fields, values));
  EXPECT_EQ(ResultIds(*library), (Ids{1, 2}));
  // A count of -1 is accepted and gives an empty result, whereas a count of 0 or a missing array
  // is refused.
  ASSERT_TRUE(library->Search(-1, fields, values));
  EXPECT_EQ(ResultIds(*library), Ids{});
  EXPECT_FALSE(library->Search(0, fields, values));
  EXPECT_FALSE(library->Search(1, nullptr, values));
}

TEST_F(ViewTest, SearchTitlesListTheGroupsAndTheWholeResult) {
  auto library = MakeWith({{"a", 0, 1}, {"b", 0, 1}, {"c", 0, 1}, {"d", 0, 1}, {"e", 0, 1}, {"f", 0, 1}});
  auto groups = std::make_unique<CGroupList>(10);
  for (int count : {2, 3, 1}) {
    auto group = std::make_unique<CGroupRecord>();
    group->m_count = count;
    group->m_title = "Group of " + std::to_string(count);
    // GetUpper() serves as the next free position here, so each group is appended; the titles
    // below come in the same order 2, 3, 1.
    groups->SetAtGrow(group.release(), groups->GetUpper());
  }
  // The ids go in falling and are read back rising. The groups hold only counts, which cut the
  // rising list in turn: 0 and 1, then 2 to 4, then 5.
  library->SetSearchResult({5, 4, 3, 2, 1, 0}, std::move(groups), true);
  EXPECT_EQ(ResultIds(*library), (Ids{0, 1, 2, 3, 4, 5}));
  // The list begins with the number of ids that follow, so this hides media 4 alone and not media
  // 1.
  const std::int32_t list[] = {1, 4};
  library->SetMediaListHidden(list, true);

  auto titles = library->BuildViewTitle(nullptr, nullptr, false);
  ASSERT_EQ(titles->GetCount(), 4);
  // Each group starts where the counts before it end: 0, 0 + 2, 2 + 3.
  const std::int32_t firsts[] = {0, 2, 5};
  for (int g = 0; g < 3; ++g) {
    EXPECT_EQ(titles->GetAt(g)->m_node, -1);
    EXPECT_EQ(library->ViewElementId(titles->GetAt(g)->m_first), firsts[g]);
  }
  EXPECT_EQ(titles->GetAt(1)->m_title, "Group of 3");
  EXPECT_EQ(titles->GetAt(3)->m_title, "Search Result : ");
  // The title of the whole result comes after the groups. It leaves out the one hidden media, 6 -
  // 1 = 5, unless the last argument asks for hidden ones too, as in the next check.
  EXPECT_EQ(titles->GetAt(3)->m_count, 5);
  EXPECT_EQ(library->BuildViewTitle(nullptr, "Found", true)->GetAt(3)->m_count, 6);
  EXPECT_EQ(library->BuildViewTitle(nullptr, "Found", true)->GetAt(3)->m_title, "Found");

  library->ChooseSearchGroup(1);
  EXPECT_EQ(library->GetViewIds(false), (Ids{2, 3, 4}));
  auto chosen = library->BuildViewTitle(nullptr, nullptr, false);
  ASSERT_EQ(chosen->GetCount(), 1);
  // The chosen group still counts 3 although media 4 in it is hidden.
  EXPECT_EQ(chosen->GetAt(0)->m_count, 3);

  // Removing the first id of a group moves the group on.
  library->RemoveFromSearchResult(2);
  // Group 1 started at id 2 with three entries; it now starts at 3 with two.
  EXPECT_EQ(library->GetViewIds(false), (Ids{3, 4}));
  // Choosing -1 gives up the group and shows the whole result again, by now without id 2.
  library->ChooseSearchGroup(-1);
  EXPECT_EQ(library->GetViewIds(false), (Ids{0, 1, 3, 4, 5}));
  EXPECT_EQ(library->CountSearchResult(true), 5);
}

TEST_F(ViewTest, SortingKeepsEqualKeysInViewOrderGoingUp) {
  auto library = MakeWith({{"d.jpg", 0, 300}, {"b.jpg", 0, 100}, {"c.jpg", 0, 200}, {"a.jpg", 0, 100}});
  std::vector<std::int32_t> ids;
  ASSERT_TRUE(library->SortCurrent(kSortBySize, &ids, false, -1, false));
  // Media 1 and 3 are both of size 100. Going up they keep their view order 1, 3; going down is
  // the exact reverse of that list, so 3 comes before 1.
  EXPECT_EQ(ids, (Ids{0, 2, 3, 1}));
  // The state is the sort key plus one, and the direction is not part of it here.
  EXPECT_EQ(library->GetSortState(), kSortBySize + 1);
  ASSERT_TRUE(library->SortCurrent(kSortBySize, &ids, true, -1, false));
  EXPECT_EQ(ids, (Ids{1, 3, 2, 0}));
  ASSERT_TRUE(library->SortCurrent(kSortByName, &ids, true, -1, false));
  EXPECT_EQ(ids, (Ids{3, 1, 2, 0}));
  EXPECT_FALSE(library->SortCurrent(7, &ids, true, -1, false));

  // The sorted view walks its marks in sorted order; hidden media stay out
  // of the ids unless asked for.
  library->SetMediaMark(0, 1);
  library->SetMediaMark(1, 1);
  // These calls return entries of the view, not ids, so ViewEntryId() has to translate them. By
  // name the order is 3, 1, 2, 0, hence the marked media come as 1, then 0, then -1 for the end.
  const std::int32_t first = library->GetFirstViewMedia();
  EXPECT_EQ(library->ViewEntryId(first), 1);
  EXPECT_EQ(library->ViewEntryId(library->GetNextViewMedia(first)), 0);
  EXPECT_EQ(library->GetNextViewMedia(library->GetNextViewMedia(first)), -1);
  library->ClearViewMarks();
  EXPECT_FALSE(library->IsMediaMarked(0));
  // A count comes first again: one id follows, so only media 2 is hidden and media 1 stays in the
  // sorted ids.
  const std::int32_t hidden[] = {1, 2};
  library->SetMediaListHidden(hidden, true);
  ASSERT_TRUE(library->SortCurrent(kSortByName, &ids, true, -1, false));
  EXPECT_EQ(ids, (Ids{3, 1, 0}));
  ASSERT_TRUE(library->SortCurrent(kSortByName, &ids, true, -1, true));
  EXPECT_EQ(ids, (Ids{3, 1, 2, 0}));
}

TEST_F(ViewTest, MarkedMediaOfTheViewAndFilteredCounts) {
  auto library = MakeWith({{"a.jpg", 0, 1}, {"b.avi", 1, 1}, {"c.jpg", 0, 1}});
  const int fileType = DefaultFieldIndex(kSlotFileType);
  library->SetFieldValue(0, fileType, 5, nullptr);
  library->SetFieldValue(1, fileType, 1, nullptr);
  library->SetFieldValue(2, fileType, 5, nullptr);
  library->GetFilterList().Add("Show All Media", -1, -1);
  // The filter names value 0, yet the pictures carry file type value 5 and still pass. It is
  // therefore not a plain comparison of the stored number.
  library->GetFilterList().Add("Show Photos", fileType, 0);
  library->SetFilter(1);
  std::vector<std::int32_t> ids;
  ASSERT_TRUE(library->CollectNodeMedia(ids, false));
  EXPECT_EQ(ids, (Ids{0, 2}));
  std::int32_t first = -1, count = 0;
  ASSERT_TRUE(library->GetViewList(&first, &count, false));
  EXPECT_EQ(library->CountFiltered(first, count, false), 2);
  EXPECT_EQ(library->FirstFiltered(first, count, false), 0);

  library->SetMediaMark(1, 1);
  library->SetMediaMark(2, 1);
  std::string path;
  std::int32_t kind = -1;
  // Marks are counted from 0 and the filter does not thin them out: the video, media 1, is mark 0
  // although the filter excludes it, so mark 1 is media 2.
  EXPECT_EQ(library->GetMarkedMediaAt(&path, &kind, 1), 2);
  EXPECT_EQ(path, (m_folder / "media" / "c.jpg").string());
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(library->GetMarkedMediaAt(nullptr, nullptr, 2), -1);
  EXPECT_EQ(library->GetMediaPathAndKind(9, &path, &kind), -1);
}

TEST_F(ViewTest, SceneListsTitlesTextsAndMarks) {
  auto library = MakeWith({{"a.jpg", 0, 1}, {"holiday.mpg", 1, 1}});
  // Video 1 has scenes 0 + 95,000 ms and 95,000 + 3,930,000 ms.
  WriteInt32s(m_folder / "VideoScene" / "idx0001.cfg",
              {1, 2, 0, 95'000, 0, -1, 0, 95'000, 3'930'000, 100, -1, 0});
  library->BuildSceneList(1, -1);
  EXPECT_EQ(library->SetViewSource(-2), kViewSceneList);
  const Ids scenes = library->GetViewIds(false);
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes[1], MakeSceneId(1, 1));

  auto titles = library->BuildViewTitle(nullptr, nullptr, false);
  ASSERT_EQ(titles->GetCount(), 1);
  EXPECT_EQ(titles->GetAt(0)->m_node, -2);
  EXPECT_EQ(titles->GetAt(0)->m_count, 2);
  EXPECT_EQ(titles->GetAt(0)->m_title, "Scene Manager : holiday.mpg");

  // 95 seconds are not split into minutes, while 3,930,000 ms = 3,930 s = 65 * 60 + 30 is, and no
  // hours are formed. The time field shows the start instead: 95 s gives 00:01:35.
  EXPECT_EQ(library->GetFieldText(scenes[0], kSceneDurationField, 1), std::optional<std::string>("Duration:  95 Sec"));
  EXPECT_EQ(library->GetFieldText(scenes[1], kSceneDurationField, 1),
            std::optional<std::string>("Duration:  65 Min 30 Sec"));
  EXPECT_EQ(library->GetFieldText(scenes[1], kSceneTimeField, 0), std::optional<std::string>("00:01:35"));
  // A scene number the video does not have gives an empty text, not a missing value.
  EXPECT_EQ(library->GetFieldText(MakeSceneId(1, 7), kSceneTimeField, 0), std::optional<std::string>(""));

  // Unmarked scene entries are skipped.
  library->SetMediaMark(scenes[1], 1);
  EXPECT_TRUE(library->IsMediaMarked(scenes[1]));
  EXPECT_FALSE(library->IsMediaMarked(scenes[0]));
  const std::int32_t entry = library->GetFirstViewMedia();
  EXPECT_EQ(library->ViewEntryId(entry), scenes[1]);
  EXPECT_EQ(library->GetNextViewMedia(entry), -1);
  std::int32_t kind = -1;
  EXPECT_EQ(library->GetMarkedMediaAt(nullptr, &kind, 0), scenes[1]);
  EXPECT_EQ(kind, kMediaKindScene);

  auto item = library->CreateItem(scenes[1]);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->GetKind(), kMediaKindScene);
  EXPECT_EQ(item->m_info.m_start, 95'000);
  EXPECT_EQ(item->m_info.m_duration, 3'930'000);
  EXPECT_EQ(item->m_info.m_thumbnailOffset, 100);
  EXPECT_EQ(item->m_mediaId, scenes[1]);
  EXPECT_FALSE(library->CreateItem(MakeSceneId(1, 5)));
  EXPECT_FALSE(library->CreateItem(-1));

  // A split needs an offset inside the scene and a scene id.
  EXPECT_EQ(library->AddVideoScene(scenes[0], 0), -1);
  EXPECT_EQ(library->AddVideoScene(scenes[0], 95'000), -1);
  EXPECT_EQ(library->AddVideoScene(1, 10), -1);

  // Merging both scenes leaves one.
  EXPECT_EQ(library->UpdateVideoScene(scenes[0], 2), 1);
  EXPECT_EQ(library->GetViewIds(false).size(), 1u);
  library->AppendSceneToList(1, 4);
  // The entry is appended although the video has no scene 4, so the list does not check the number
  // against the stored scenes.
  EXPECT_EQ(library->GetViewIds(false).back(), MakeSceneId(1, 4));
}

TEST_F(ViewTest, TheTreeIsSavedAndRestoredWithTheOtherFiles) {
  {
    auto library = MakeWith({{"a.jpg", 0, 1}, {"b.jpg", 0, 1}, {"c.jpg", 0, 1}});
    ASSERT_TRUE(library->Flush());
    EXPECT_TRUE(fs::exists(m_folder / "Mediatree.tre"));
  }
  {
    auto library = Make();
    ASSERT_EQ(library->Open(), 1);
    EXPECT_EQ(library->GetMediaTree()->GetMediaCount(), 3);
  }
  // A damaged media table, and a backup whose tree cannot be read: the
  // tables come back and the tree is rebuilt from them.
  fs::path backup = fs::path(Make()->GetBackupFolder());
  {
    // Both streams are temporaries that close at the end of their statement, so the damage is on
    // disk before Open() reads it.
    std::ofstream(backup / "Mediatree.tre", std::ios::trunc) << "xx";
    std::ofstream(m_folder / "Media.hmd", std::ios::trunc) << "damaged";
  }
  auto library = Make();
  // Open() recovers and still throws, to report the damage. The object stays usable after the
  // catch, and the counts below are read from it.
  try {
    library->Open();
    FAIL() << "no error";
  } catch (const EMyUserDataError& error) {
    EXPECT_EQ(error.GetCode(), 1);
  }
  EXPECT_EQ(library->GetMediaTable()->GetCount(), 3);
  EXPECT_EQ(library->GetMediaTree()->GetMediaCount(), 3);
  EXPECT_TRUE(fs::exists(m_folder / "Media.hmd"));
}

TEST_F(ViewTest, ClearingTheLibraryEmptiesTheViews) {
  auto library = MakeWith({{"a.jpg", 0, 1}, {"b.jpg", 0, 1}});
  // The search moves the view away from the tree first, so that the check below shows clearing
  // brings it back.
  ASSERT_TRUE(library->SearchText("*.jpg"));
  library->ClearLibrary(false, true, true);
  EXPECT_EQ(library->GetViewSource(), kViewTreeNode);
  EXPECT_EQ(library->GetMediaTable()->GetCount(), 0);
  EXPECT_EQ(library->GetMediaTree()->GetMediaCount(), 0);
  EXPECT_FALSE(library->IsModified());
  auto again = Make();
  ASSERT_EQ(again->Open(), 1);
  EXPECT_EQ(again->GetMediaTable()->GetCount(), 0);
}

TEST_F(ViewTest, TreeGroupingCollectionsAndHiddenNodes) {
  // Collection 0 groups by File Type.
  const int fileType = 0;
  {
    // The block closes the stream, so the whole file is written before the library opens.
    std::ofstream cfg(m_folder / "Collection.cfg");
    cfg << "[Default]\nCollectionNumber=1\n[Collection0]\nLevels=1\nName=Types\nUserDefine=0\nField1=" << fileType
        << "\n";
  }
  auto library = MakeWith({{"a.jpg", 0, 1}, {"b.avi", 1, 1}, {"c.jpg", 0, 1}});
  // The number 0 was written into the file before this point; the check stops the test if the
  // default fields ever change their order.
  ASSERT_EQ(DefaultFieldIndex(kSlotFileType), fileType);
  library->SetFieldValue(0, fileType, 0, nullptr);
  library->SetFieldValue(1, fileType, 1, nullptr);
  library->SetFieldValue(2, fileType, 0, nullptr);
  library->SelectCollection(0);
  CMediaTree& tree = *library->GetMediaTree();
  EXPECT_EQ(tree.GetCurrentAlbum(), 0);
  // One child for each file type in use: media 0 and 2 share type 0, media 1 has type 1.
  ASSERT_EQ(tree.GetNode(0)->m_childCount, 2);
  const int images = tree.FindMediaNode(0);
  // Node 0 is the root, so a number above it shows that the media was found in a group.
  ASSERT_GT(images, 0);
  EXPECT_EQ(tree.FindMediaNode(2), images);

  library->SetCurrentNode(images);
  EXPECT_EQ(tree.GetCurrentNode(), images);
  EXPECT_EQ(library->GetGroupField(), fileType);
  EXPECT_EQ(library->GetViewIds(false), (Ids{0, 2}));
  auto titles = library->BuildViewTitle(nullptr, nullptr, false);
  ASSERT_GE(titles->GetCount(), 1);
  EXPECT_EQ(titles->GetAt(0)->m_node, images);

  library->SetNodeMediaHidden(images, true);
  EXPECT_TRUE(library->IsMediaHidden(0));
  EXPECT_TRUE(library->IsMediaHidden(2));
  EXPECT_FALSE(library->IsMediaHidden(1));
  // The node shows nothing any more: the root becomes current, and its
  // view leaves the hidden media out.
  EXPECT_EQ(tree.GetCurrentNode(), 0);
  std::vector<std::int32_t> ids;
  EXPECT_TRUE(library->CollectNodeMedia(ids, false));
  EXPECT_EQ(ids, (Ids{1}));
  // Naming a node gives its media even when they are hidden, unlike the call for the current node
  // just above.
  EXPECT_TRUE(library->CollectNodeMedia(ids, false, images));
  EXPECT_EQ(ids, (Ids{0, 2}));

  // Grouping the root by hand ends the collection.
  library->RegroupTree(0, DefaultFieldIndex(kSlotRating));
  EXPECT_EQ(tree.GetCurrentAlbum(), -1);
  EXPECT_EQ(tree.GetNode(0)->m_field, DefaultFieldIndex(kSlotRating));
}

TEST_F(ViewTest, AnotherLibraryFileOpensBesideItsMediaTable) {
  const fs::path other = corvala::testing::MakeTempDir("other");
  {
    // Built by hand because Make() is tied to the fixture's folder. The hook for the default
    // fields must be set before Open(), and the name differs from that of the test's main library.
    CMediaLibrary library(other.string());
    library.GetTagTable()->SetDefaultHook([](CTagTable& tags) { return CreateDefaultFields(tags); });
    library.SetLibraryName((m_name + " other").c_str());
    ASSERT_EQ(library.Open(), 1);
    for (const char* name : {"x.jpg", "y.jpg"}) library.GetMediaTable()->AddRecord(0, CMediaFileInfo(name), nullptr);
    library.GetMediaTree()->Rebuild();
    library.SetModified();
    ASSERT_TRUE(library.Flush());
  }
  auto library = MakeWith({{"a.jpg", 0, 1}});
  EXPECT_EQ(library->OpenLibraryFile(""), 0);
  // The return value is 0 for the empty path as well as for the file that opens, so only the
  // contents checked next tell the two apart.
  EXPECT_EQ(library->OpenLibraryFile((other / "Media.hmd").string()), 0);
  EXPECT_EQ(library->GetMediaTable()->GetCount(), 2);
  EXPECT_EQ(library->FindMedia("y.jpg"), 1);
  EXPECT_EQ(library->GetMediaTree()->GetMediaCount(), 2);
  // The library's own files were flushed first and stay as they were.
  auto own = Make();
  // MakeWith() never flushes, so the one record found here was written when the other file was
  // opened.
  ASSERT_EQ(own->Open(), 1);
  EXPECT_EQ(own->GetMediaTable()->GetCount(), 1);
}

}  // namespace
