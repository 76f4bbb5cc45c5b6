// Adding media: results and codes, thumbnails small and large, batches,
// removals, refreshing records, the lock and the parallel list add.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "imaging/core/stream.h"
#include "imaging/model/base_image.h"
#include "library/default_field_table.h"
#include "library/items/media_item.h"
#include "library/items/media_item_factory.h"
#include "library/recognition/face_index.h"
#include "library/scenes/scene_manager.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_record.h"
#include "library/storage/thumbnail_cache.h"
#include "library/tests/add_test_support.h"
#include "library/tests/quadrant_probe.h"
#include "library/tree/media_tree.h"
#include "imaging/model/image_buffer.h"
#include "library/items/image_holder.h"
#include "platform/win/profile.h"
#include "platform/win/sync.h"

namespace fs = std::filesystem;
using corvala::testing::AddArgs;
using corvala::testing::CExifJpegSpec;
using corvala::testing::CLibraryFolder;
using corvala::testing::CTableLockHolder;
using corvala::testing::ValueName;

namespace {

// Counts the media listed under node 0 of the tree. The tests compare it with the number of
// records to see whether the tree has caught up with the adds.
int CountTreeMedia(CMediaLibrary& library) {
  return static_cast<int>(library.GetMediaTree()->GetNodeMedia(0).size());
}

// GoogleTest makes a new fixture object for each test, so each test starts with a library folder
// of its own. The folder object is a member and outlives the library the test body makes in it.
class AddMediaTest : public ::testing::Test {
 protected:
  CLibraryFolder m_folder;
};

// Follows one plain add through its results: the callback, the record, the field values, the tree
// and the stored small thumbnail. The default 320 x 240 picture is used, with its Exif values.
TEST_F(AddMediaTest, APictureGetsItsRecordThumbnailAndTags) {
  auto library = m_folder.Make();
  ASSERT_TRUE(library);
  const std::string path = m_folder.Jpeg("2004-07-15 Holiday/beach.jpg");
  std::vector<std::string> added;
  library->SetMediaAddedCallback([&](int index, int count, int, CBaseImage* thumbnail, const std::string& p, int faces) {
    EXPECT_EQ(index, 0);
    EXPECT_EQ(count, 1);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->GetWidth(), 96);
    // No analysis flags were set on this add, and the callback then reports -1 faces rather than
    // 0. An add with the analysis reports 0 or more.
    EXPECT_EQ(faces, -1);
    added.push_back(p);
  });
  const int index = library->AddMedia(AddArgs(path));
  ASSERT_EQ(index, 0);
  EXPECT_EQ(added, std::vector<std::string>{path});
  EXPECT_TRUE(library->IsModified());
  EXPECT_EQ(library->GetMediaKind(index), kMediaKindPicture);
  EXPECT_EQ(library->GetFileInfo(index)->m_width, 320);
  EXPECT_EQ(ValueName(*library, index, kSlotFileType), "JPEG");
  EXPECT_EQ(ValueName(*library, index, kSlotCameraModel), "ACME X1");
  EXPECT_EQ(ValueName(*library, index, kSlotYear), "2004");
  // The folder is named "2004-07-15 Holiday"; the film roll value keeps only the part after the
  // date, while the folder value below keeps the whole path.
  EXPECT_EQ(ValueName(*library, index, kSlotFilmRoll), "Holiday");
  EXPECT_EQ(ValueName(*library, index, kSlotFolder), fs::path(path).parent_path().string());
  EXPECT_EQ(library->GetFieldText(index, 268, 0).value_or(""), "beach");
  EXPECT_EQ(library->GetLinkState(index), kLinkNormal);
  EXPECT_EQ(CountTreeMedia(*library), 1);
  std::unique_ptr<CBaseImage> thumbnail = library->GetThumbnailImage(index);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->GetWidth(), 96);
  // The 320 x 240 picture is fitted into 96 x 96 with its proportions kept: 240 * 96 / 320 = 72.
  EXPECT_EQ(thumbnail->GetHeight(), 72);
  EXPECT_EQ(library->GetLargeThumbnail(index), nullptr);
}

// Tells apart the two ways an add is refused: a file whose type is not taken as media, and a media
// file that is too small or cannot be read. None of them may leave a record.
TEST_F(AddMediaTest, ResultCodesOfFilesThatAreNotAdded) {
  auto library = m_folder.Make();
  ASSERT_TRUE(library);
  // The default test picture is 320 x 240, below these limits. They apply only to adds that set
  // useMinimums, which is why the same picture can be added at the end.
  library->SetImportMinimums(640, 480, 0, 0, 0);
  const std::string small = m_folder.Jpeg("small.jpg");
  const std::string vob = m_folder.Media("disc.vob");
  std::ofstream(vob) << "not read";
  const std::string unknown = m_folder.Media("notes.xyz");
  std::ofstream(unknown) << "x";
  const std::string broken = m_folder.Media("broken.jpg");
  std::ofstream(broken) << "not a picture";
  struct {
    std::string path;
    bool minimums;
    int result;
  } const cases[] = {
      {vob, false, CMediaLibrary::kAddNotMedia},
      {unknown, false, CMediaLibrary::kAddNotMedia},
      {small, true, CMediaLibrary::kAddFailed},
      {broken, false, CMediaLibrary::kAddFailed},
  };
  for (const auto& c : cases) {
    auto args = AddArgs(c.path);
    args.useMinimums = c.minimums;
    EXPECT_EQ(library->AddMedia(args), c.result) << c.path;
  }
  EXPECT_EQ(library->GetMediaTable()->GetCount(), 0);
  // Without the minimums the small picture is added.
  EXPECT_EQ(library->AddMedia(AddArgs(small)), 0);
}

// Adding a path that is already in the library returns the existing index and makes no record.
// Inside a batch it also puts the batch's mark on that record; outside one the mark stays as it
// was.
TEST_F(AddMediaTest, AnExistingPathGivesItsRecordAndIsMarkedInABatch) {
  auto library = m_folder.Make();
  const std::string path = m_folder.Jpeg("a.jpg");
  ASSERT_EQ(library->AddMedia(AddArgs(path)), 0);
  EXPECT_EQ(library->GetMediaTable()->GetMark(0), 0);
  EXPECT_EQ(library->AddMedia(AddArgs(path)), 0);
  EXPECT_EQ(library->GetMediaTable()->GetMark(0), 0);
  // The last argument is the mark the batch gives its media; it is 1 here, so that it differs from
  // the mark of 0 the record has so far.
  library->BeginAddBatch(nullptr, nullptr, nullptr, 1);
  EXPECT_EQ(library->AddMedia(AddArgs(path)), 0);
  EXPECT_EQ(library->GetMediaTable()->GetMark(0), 1);
  library->EndAddBatch();
  auto forced = AddArgs(path);
  // With force the path is not matched against existing records, so the same file gets a second
  // record, at index 1.
  forced.force = true;
  EXPECT_EQ(library->AddMedia(forced), 1);
  EXPECT_EQ(library->GetMediaTable()->GetCount(), 2);
}

// Setting largeSize together with a CD label gives an offline record with a large thumbnail of
// that size: 1280 x 960 fitted to 640 gives 640 x 480. The small thumbnail keeps its usual width.
TEST_F(AddMediaTest, ALargeSizeKeepsALargeThumbnailAndMarksTheMediaOffline) {
  auto library = m_folder.Make();
  CExifJpegSpec spec;
  spec.width = 1280;
  spec.height = 960;
  const std::string first = m_folder.Jpeg("disc/one.jpg", spec);
  const std::string second = m_folder.Jpeg("disc/two.jpg", spec);
  auto args = AddArgs(first);
  args.largeSize = 640;
  args.cdLabel = "Disc1";
  const int a = library->AddMedia(args);
  args.path = second;
  // The label differs from the first only in case. Both records must get the same value index, and
  // the text stays as first written, "Disc1".
  args.cdLabel = "disc1";
  const int b = library->AddMedia(args);
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 1);
  EXPECT_EQ(library->GetLinkState(a), kLinkOffline);
  std::unique_ptr<CBaseImage> large = library->GetLargeThumbnail(a);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->GetWidth(), 640);
  EXPECT_EQ(large->GetHeight(), 480);
  std::unique_ptr<CBaseImage> small = library->GetThumbnailImage(a);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->GetWidth(), 96);
  // Both discs share one CD Label value.
  std::int32_t va = -1, vb = -1;
  const int label = library->GetTagTable()->GetFieldIndexBySlot(kSlotCdLabel);
  EXPECT_EQ(library->GetFieldText(a, label, 0, &va).value_or(""), "Disc1");
  library->GetFieldText(b, label, 0, &vb);
  EXPECT_EQ(va, vb);
  // A refresh leaves an offline record alone.
  const std::int32_t largeId = library->GetMediaTable()->GetRecord(a)->m_largeThumbId;
  // For a record that is not offline the same call drops the large thumbnail, as
  // MakingAMissingSmallThumbnailKeepsTheLargeOne shows. Here the id must survive.
  library->UpdateFromItem(nullptr, a);
  EXPECT_EQ(library->GetMediaTable()->GetRecord(a)->m_largeThumbId, largeId);
}

// The import history text has minute precision, so two quick adds normally share one value. The
// test compares value indexes, not only texts, because two separate values could have equal texts.
TEST_F(AddMediaTest, AddsOfOneMinuteShareAnImportHistoryValue) {
  auto library = m_folder.Make();
  const int a = library->AddMedia(AddArgs(m_folder.Jpeg("a.jpg")));
  const int b = library->AddMedia(AddArgs(m_folder.Jpeg("b.jpg")));
  const int field = library->GetTagTable()->GetFieldIndexBySlot(kSlotImportHistory);
  std::int32_t va = -1, vb = -1;
  const std::string text = library->GetFieldText(a, field, 0, &va).value_or("");
  library->GetFieldText(b, field, 0, &vb);
  // Two adds can straddle a minute: then the texts tell.
  if (va != vb) {
    EXPECT_NE(text, library->GetFieldText(b, field, 0).value_or(""));
  }
  // The text has a fixed layout, so its length and two separator positions are enough to check it
  // whatever the time of the run.
  EXPECT_EQ(text.size(), 16u) << text;  // "2026-12-12 12:40"
  EXPECT_EQ(text[4], '-');
  EXPECT_EQ(text[13], ':');
}

// While a batch is open the records are stored but the tree is not updated; ending the batch
// brings it up to date in one go. The values named at the start go to every picture added in it.
TEST_F(AddMediaTest, ABatchDefersTheTreeAndSharesItsValues) {
  auto library = m_folder.Make();
  // The three texts become film roll, location and people, and the number becomes the mark; the
  // loop below checks all four on both records.
  library->BeginAddBatch("Summer", "Europe", "Family", 1);
  const int first = library->AddMedia(AddArgs(m_folder.Jpeg("x/a.jpg")));
  const int second = library->AddMedia(AddArgs(m_folder.Jpeg("y/b.jpg")));
  // Both records exist by now, yet the tree lists none of them until EndAddBatch has run.
  EXPECT_EQ(CountTreeMedia(*library), 0);
  EXPECT_TRUE(library->IsBatchOpen());
  EXPECT_TRUE(library->EndAddBatch());
  EXPECT_FALSE(library->IsBatchOpen());
  EXPECT_EQ(CountTreeMedia(*library), 2);
  for (int media : {first, second}) {
    EXPECT_EQ(ValueName(*library, media, kSlotFilmRoll), "Summer");
    EXPECT_EQ(ValueName(*library, media, kSlotLocation), "Europe");
    EXPECT_EQ(ValueName(*library, media, kSlotPeople), "Family");
    EXPECT_EQ(library->GetMediaTable()->GetMark(media), 1);
  }
  std::int32_t v1 = -1, v2 = -1;
  const int history = library->GetTagTable()->GetFieldIndexBySlot(kSlotImportHistory);
  library->GetFieldText(first, history, 0, &v1);
  library->GetFieldText(second, history, 0, &v2);
  // Within one batch the history value is shared without the allowance for a change of minute that
  // the test of single adds has to make.
  EXPECT_EQ(v1, v2);
  // A second batch of the same film roll name gets a value of its own.
  library->BeginAddBatch("Summer", nullptr, nullptr, 0);
  const int third = library->AddMedia(AddArgs(m_folder.Jpeg("z/c.jpg")));
  library->EndAddBatch();
  std::int32_t r1 = -1, r3 = -1;
  const int roll = library->GetTagTable()->GetFieldIndexBySlot(kSlotFilmRoll);
  library->GetFieldText(first, roll, 0, &r1);
  library->GetFieldText(third, roll, 0, &r3);
  // The value indexes differ although both texts are "Summer", so a film roll value belongs to its
  // batch and is not looked up by name in a later one.
  EXPECT_NE(r1, r3);
  EXPECT_EQ(ValueName(*library, third, kSlotFilmRoll), "Summer");
}

// EndAddBatch gives up and returns false when it cannot get the table lock. The batch is then
// unfinished, not lost: the next add completes it before doing its own work.
TEST_F(AddMediaTest, ABatchWhoseEndTimedOutIsFinishedByTheNextAdd) {
  auto library = m_folder.Make();
  library->BeginAddBatch(nullptr, nullptr, nullptr, 0);
  library->AddMedia(AddArgs(m_folder.Jpeg("a.jpg")));
  library->AddMedia(AddArgs(m_folder.Jpeg("b.jpg")));
  {
    // The holder's constructor returns once its thread has the lock or has failed to get it, hence
    // the check. Leaving the block releases the lock, and the adds after it need that.
    CTableLockHolder holder;
    ASSERT_TRUE(holder.Holds());
    EXPECT_FALSE(library->EndAddBatch());
  }
  EXPECT_EQ(CountTreeMedia(*library), 0);
  // The next add outside a batch finishes the old batch first.
  const int third = library->AddMedia(AddArgs(m_folder.Jpeg("c.jpg")));
  // Index 2 shows that the two records of the unfinished batch are still there. The tree then goes
  // from 0 to 3: two from the old batch and one from this add.
  EXPECT_EQ(third, 2);
  EXPECT_EQ(CountTreeMedia(*library), 3);
  EXPECT_FALSE(library->IsBatchOpen());
}

// The same unfinished batch as in the test before, but picked up by BeginAddBatch instead of an
// add.
TEST_F(AddMediaTest, ABatchLeftOpenIsFinishedByTheNextBatch) {
  auto library = m_folder.Make();
  library->BeginAddBatch(nullptr, nullptr, nullptr, 0);
  library->AddMedia(AddArgs(m_folder.Jpeg("a.jpg")));
  {
    CTableLockHolder holder;
    EXPECT_FALSE(library->EndAddBatch());
  }
  library->BeginAddBatch(nullptr, nullptr, nullptr, 0);
  // This is checked before anything is added to the new batch, so the one entry can only come from
  // the old batch being finished at the start of the new one.
  EXPECT_EQ(CountTreeMedia(*library), 1);
  library->AddMedia(AddArgs(m_folder.Jpeg("b.jpg")));
  library->EndAddBatch();
  EXPECT_EQ(CountTreeMedia(*library), 2);
}

// An add waits its turn for the table lock, however long another thread
// holds it: adds on several threads (lists read ahead on workers, single
// adds looking their path up first) all land once the lock is free, also
// when it was held longer than an operation's usual wait.
TEST_F(AddMediaTest, AddsWaitTheirTurnWhileTheTableIsLocked) {
  auto library = m_folder.Make();
  std::atomic<int> itemsMade{0};
  // Replaces the way the library makes its items, in order to count them. The list adds call this
  // from several threads at once, so the counter has to be atomic.
  library->SetItemMaker([&](const std::string& path) {
    ++itemsMade;
    return CreateMediaItem(path, 0, 0, 0);
  });
  constexpr int kListed = 12;
  std::vector<CMediaLibrary::CAddMediaArgs> forced;
  std::vector<CMediaLibrary::CAddMediaArgs> lookedUp;
  for (int i = 0; i < kListed; ++i) {
    CExifJpegSpec spec;
    spec.seed = static_cast<std::uint32_t>(i + 1);
    forced.push_back(AddArgs(m_folder.Jpeg("forced/f" + std::to_string(i) + ".jpg", spec)));
    // A forced add does not look its path up, so it can read its file while the lock is held
    // elsewhere. The other list leaves force off and has to wait for the lock first.
    forced.back().force = true;
    forced.back().makeLargeThumbnail = true;
    lookedUp.push_back(AddArgs(m_folder.Jpeg("looked/l" + std::to_string(i) + ".jpg", spec)));
  }
  const std::string single = m_folder.Jpeg("single.jpg");

  std::vector<int> forcedResults, lookedUpResults;
  int singleResult = -9;
  {
    CTableLockHolder holder;
    ASSERT_TRUE(holder.Holds());
    // Each thread writes to a result variable of its own, and those are read only after the joins,
    // so they need no lock.
    std::thread first([&] { forcedResults = library->AddMediaList(forced, 4); });
    std::thread second([&] { lookedUpResults = library->AddMediaList(lookedUp, 3); });
    std::thread third([&] { singleResult = library->AddMedia(AddArgs(single)); });
    // The forced adds read their files without the lock; once all are read
    // their records wait for it. It stays held beyond the usual wait.
    while (itemsMade.load() < kListed) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(kMediaTableWaitMs + 500));
    // The lock has to be released before the joins: the three threads cannot finish without it,
    // and joining them first would wait for ever.
    holder.Release();
    first.join();
    second.join();
    third.join();
  }
  ASSERT_EQ(forcedResults.size(), static_cast<std::size_t>(kListed));
  ASSERT_EQ(lookedUpResults.size(), static_cast<std::size_t>(kListed));
  for (int i = 0; i < kListed; ++i) {
    EXPECT_GE(forcedResults[i], 0) << forced[i].path;
    EXPECT_GE(lookedUpResults[i], 0) << lookedUp[i].path;
    // The lookup by path must lead to the very index the add returned, so results were not mixed
    // up between the threads.
    EXPECT_EQ(library->FindMedia(lookedUp[i].path), lookedUpResults[i]);
    // Each record got the thumbnails put for it.
    const CMediaRecord* record = library->GetMediaTable()->GetRecord(forcedResults[i]);
    ASSERT_NE(record, nullptr);
    EXPECT_GE(record->m_smallThumbId, 0);
    EXPECT_GE(record->m_largeThumbId, 0);
  }
  EXPECT_GE(singleResult, 0);
  // Twelve forced, twelve looked up and one single: 25 records, none lost and none made twice.
  EXPECT_EQ(library->GetMediaTable()->GetCount(), 2 * kListed + 1);
  EXPECT_TRUE(library->Flush());
}

// The large thumbnail stored is the picture fitted into the box the views
// draw, never enlarged, whichever way it comes: made by an import from the
// same decoding as the small one, rendered for the views, or handed in.
TEST_F(AddMediaTest, TheLargeThumbnailIsStoredAtTheSizeTheViewsDraw) {
  // Each case is checked on three routes to the stored picture: the import, MakeLargeThumbnail,
  // and a rendered image given to StoreLargeThumbnail. The expected box is 400 x 300. For 2592 x
  // 1728 the width limits: 1728 * 400 / 2592 is 266.7, rounded to 267. For 1200 x 1600 the height
  // limits: 1200 * 300 / 1600 = 225. The 320 x 200 picture already fits and keeps its size.
  auto library = m_folder.Make();
  struct Case {
    const char* name;
    int width, height;
    int largeWidth, largeHeight;
    int smallWidth, smallHeight;
  } const cases[] = {
      {"landscape", 1600, 1200, 400, 300, 96, 72},
      {"camera", 2592, 1728, 400, 267, 96, 64},
      {"portrait", 1200, 1600, 225, 300, 72, 96},
      {"panorama", 2400, 400, 400, 67, 96, 16},
      {"small", 320, 200, 320, 200, 96, 60},
  };
  for (const Case& c : cases) {
    CExifJpegSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    const std::string path = m_folder.Jpeg(std::string("sizes/") + c.name + ".jpg", spec);
    auto args = AddArgs(path);
    // Unlike largeSize with a CD label in the earlier test, this request leaves the link state
    // normal.
    args.makeLargeThumbnail = true;
    const int index = library->AddMedia(args);
    ASSERT_GE(index, 0) << c.name;
    // Not an offline record: the file stays the picture.
    EXPECT_EQ(library->GetLinkState(index), kLinkNormal) << c.name;
    EXPECT_EQ(library->GetFileInfo(index)->m_width, c.width) << c.name;
    std::unique_ptr<CBaseImage> large = library->GetLargeThumbnail(index);
    ASSERT_TRUE(large) << c.name;
    EXPECT_EQ(large->GetWidth(), c.largeWidth) << c.name;
    EXPECT_EQ(large->GetHeight(), c.largeHeight) << c.name;
    std::unique_ptr<CBaseImage> small = library->GetThumbnailImage(index);
    ASSERT_TRUE(small) << c.name;
    EXPECT_EQ(small->GetWidth(), c.smallWidth) << c.name;
    EXPECT_EQ(small->GetHeight(), c.smallHeight) << c.name;

    // The views' renderer: the decoder's reduced picture is fitted too.
    std::unique_ptr<CMediaItem> item = library->CreateItem(index);
    ASSERT_TRUE(item);
    std::unique_ptr<CBaseImage> made = library->MakeLargeThumbnail(*item, 32);
    ASSERT_TRUE(made) << c.name;
    EXPECT_EQ(made->GetWidth(), c.largeWidth) << c.name;
    EXPECT_EQ(made->GetHeight(), c.largeHeight) << c.name;
    std::unique_ptr<CBaseImage> rendered = item->GetImage(400, 300, 32, nullptr);
    ASSERT_TRUE(rendered);
    // The third route: the stored picture must have the expected size again after an image handed
    // in from outside has been stored.
    library->StoreLargeThumbnail(*item, rendered.get());
    large = library->GetLargeThumbnail(index);
    ASSERT_TRUE(large) << c.name;
    EXPECT_EQ(large->GetWidth(), c.largeWidth) << c.name;
    EXPECT_EQ(large->GetHeight(), c.largeHeight) << c.name;
  }
  // Without the request an add stores no large thumbnail.
  const int plain = library->AddMedia(AddArgs(m_folder.Jpeg("plain.jpg")));
  ASSERT_GE(plain, 0);
  // A negative id means that the record has no large thumbnail.
  EXPECT_LT(library->GetMediaTable()->GetRecord(plain)->m_largeThumbId, 0);
  EXPECT_TRUE(library->Flush());
}

// The path of the file being added is written to the journal as FileName in section AddMedia. The
// test reads it after the add has returned, so the entry also has to stay there afterwards.
TEST_F(AddMediaTest, TheJournalNamesTheFileAboutToBeRead) {
  auto library = m_folder.Make();
  const std::string journal = (m_folder.Folder() / "journal.ini").string();
  library->SetJournalPath(journal);
  const std::string path = m_folder.Jpeg("a.jpg");
  library->AddMedia(AddArgs(path));
  char text[512] = {};
  GetPrivateProfileString("AddMedia", "FileName", "", text, sizeof text, journal.c_str());
  EXPECT_EQ(std::string(text), path);
}

// Adds the same paths one by one to one library and as a list on four workers to another, then
// compares results, callback order and field values. The worker threads must not change which file
// gets which index.
TEST_F(AddMediaTest, AListAddedOnWorkersMatchesAddsOneByOne) {
  std::vector<std::string> paths;
  for (int i = 0; i < 24; ++i) {
    CExifJpegSpec spec;
    spec.seed = static_cast<std::uint32_t>(i + 1);
    paths.push_back(m_folder.Jpeg("set" + std::to_string(i % 3) + "/p" + std::to_string(i) + ".jpg", spec));
  }
  const std::string vob = m_folder.Media("set0/x.vob");
  std::ofstream(vob) << "x";
  // Two special entries go into the middle of the list. Position 5 gets a file that is not media
  // and uses up no index; position 9 repeats the path at position 2, so its expected result is 2
  // again. The 26 entries leave 24 records.
  paths.insert(paths.begin() + 5, vob);
  paths.insert(paths.begin() + 9, paths[2]);  // the same path twice

  // The second library needs a folder of its own so that both start empty. Both add the same media
  // files, which lie in the fixture's folder, so their paths can be compared directly.
  CLibraryFolder other;
  auto one = other.Make();
  auto many = m_folder.Make();
  std::vector<int> expected;
  std::vector<CMediaLibrary::CAddMediaArgs> list;
  for (const std::string& path : paths) {
    expected.push_back(one->AddMedia(AddArgs(path)));
    list.push_back(AddArgs(path));
  }
  std::vector<int> order;
  // Records the index given with each callback. The comparison below shows that it comes once per
  // new record, in list order, and neither for the repeated path nor for the refused file.
  many->SetMediaAddedCallback([&](int index, int, int, CBaseImage*, const std::string&, int) { order.push_back(index); });
  EXPECT_EQ(many->AddMediaList(list, 4), expected);
  std::vector<int> stored;
  // Reduces the expected results to the new records: codes below 0 are dropped, and so is the
  // second 2 from the repeated path.
  for (int r : expected) {
    if (r >= 0 && std::find(stored.begin(), stored.end(), r) == stored.end()) stored.push_back(r);
  }
  EXPECT_EQ(order, stored);
  for (int media : stored) {
    for (int slot : {kSlotFolder, kSlotFilmRoll, kSlotYear, kSlotCameraModel, kSlotFileType}) {
      EXPECT_EQ(ValueName(*many, media, slot), ValueName(*one, media, slot)) << media << " " << slot;
    }
    EXPECT_EQ(*many->GetMediaPath(media), *one->GetMediaPath(media));
  }
}

// A slot's bytes as they are.
class CRawPayload : public CThumbnailPayload {
 public:
  // The stream ends where the slot's data ends, so its size is the length of the payload. Only a
  // complete read counts as success; Save always fails, as this type is used for reading.
  int Load(CStream& stream) override {
    bytes.resize(static_cast<std::size_t>(stream.GetSize()));
    return stream.Read(bytes.data(), stream.GetSize()) == stream.GetSize() ? 1 : 0;
  }
  std::int64_t Save(CStream&) override { return -1; }
  std::vector<std::uint8_t> bytes;
};

// The small thumbnail an add stores (written while the file is read, away
// from the table lock) is the item's own payload byte for byte: the
// picture and its colour features. One at a time and on worker threads.
TEST_F(AddMediaTest, TheStoredSmallThumbnailIsTheItemsPayload) {
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) {
    CExifJpegSpec spec;
    spec.seed = static_cast<std::uint32_t>(40 + i);
    paths.push_back(m_folder.Jpeg("raw/p" + std::to_string(i) + ".jpg", spec));
  }
  // Makes the reference bytes without a library: a new item builds its 96 x 96 thumbnail and saves
  // it to memory. The block belongs to the stream, so the bytes are copied into a vector before
  // the stream goes out of scope.
  auto expected = [](const std::string& path) {
    std::unique_ptr<CMediaItem> item = CreateMediaItem(path, 0, 0, 0);
    EXPECT_EQ(item->MakeThumbnail(96, 96, 0, 0, 0, 0), 1);
    CMemoryStream stream(nullptr, 0);
    const std::int64_t size = item->SaveThumbnail(stream);
    void* block = nullptr;
    stream.GetBuffer(&block);
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    return std::vector<std::uint8_t>(bytes, bytes + size);
  };
  // Reads the slot through the small cache by the id in the record, so nothing is decoded and
  // encoded again before the comparison.
  auto stored = [](CMediaLibrary& library, int media) {
    CRawPayload raw;
    EXPECT_EQ(library.GetSmallCache()->Get(library.GetMediaTable()->GetRecord(media)->m_smallThumbId, raw), 1);
    return raw.bytes;
  };
  auto one = m_folder.Make();
  CLibraryFolder other;
  auto many = other.Make();
  std::vector<CMediaLibrary::CAddMediaArgs> list;
  for (const std::string& path : paths) list.push_back(AddArgs(path));
  const std::vector<int> listed = many->AddMediaList(list, 4);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    const std::vector<std::uint8_t> bytes = expected(paths[i]);
    // 96 * 72 * 3 = 20,736 is the size of the bare 24-bit pixels. A payload must be larger than
    // that, which rules out two empty or cut-off results comparing equal.
    ASSERT_GT(bytes.size(), 96u * 72u * 3u);
    EXPECT_EQ(stored(*one, one->AddMedia(AddArgs(paths[i]))), bytes);
    EXPECT_EQ(stored(*many, listed[i]), bytes);
  }
}

// The caller decides before each record, on its own thread and in list
// order, whatever the number of workers: a file passed over is not stored,
// a stop ends the list there, and each stored file is told with its result.
TEST_F(AddMediaTest, AControlledListStoresWhatItsCallerTakesUpToItsStop) {
  std::vector<std::string> paths;
  for (int i = 0; i < 12; ++i) {
    CExifJpegSpec spec;
    spec.seed = static_cast<std::uint32_t>(i + 1);
    paths.push_back(m_folder.Jpeg("ctl/p" + std::to_string(i) + ".jpg", spec));
  }
  std::vector<CMediaLibrary::CAddMediaArgs> list;
  for (const std::string& path : paths) list.push_back(AddArgs(path));
  // Each pair gives the thread count and the position of the stop. A stop at 12 lies past the last
  // index and is never reached, and a stop at 0 must leave the library empty.
  const struct {
    int threads;
    std::size_t stopAt;  // list.size(): never
  } cases[] = {{1, 12}, {4, 12}, {1, 7}, {4, 7}, {4, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, stop at " << c.stopAt);
    CLibraryFolder other;
    auto library = other.Make();
    ASSERT_TRUE(library);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::string> calls;
    CMediaLibrary::CAddListControl control;
    control.before = [&](std::size_t k) {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      calls.push_back("before " + std::to_string(k));
      // The stop is tested before the skip, and this matters at 7: 7 % 3 is 1, so that entry would
      // otherwise be skipped and the list would run on.
      if (k == c.stopAt) return CMediaLibrary::CAddListStep::kStop;
      return k % 3 == 1 ? CMediaLibrary::CAddListStep::kSkip : CMediaLibrary::CAddListStep::kStore;
    };
    control.after = [&](std::size_t k, int result) {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      // Stored already: the record is there when the caller hears of it.
      EXPECT_EQ(library->FindMedia(paths[k]), result);
      calls.push_back("after " + std::to_string(k) + " " + std::to_string(result));
    };
    // The two callbacks compare against the thread id taken above, so both must run on the thread
    // that makes this call even when four workers read the files.
    const std::vector<int> results = library->AddMediaList(list, control, c.threads);

    std::vector<std::string> expectedCalls;
    std::vector<int> expectedResults;
    // Replays the rules to get the expected calls and results. A skipped entry has a result but no
    // "after" call and takes no index; the entry at the stop has neither. With a stop at 7,
    // entries 0, 2, 3, 5 and 6 are stored as 0 to 4, and there are seven results.
    int next = 0;
    for (std::size_t k = 0; k < list.size(); ++k) {
      expectedCalls.push_back("before " + std::to_string(k));
      if (k == c.stopAt) break;
      if (k % 3 == 1) {
        expectedResults.push_back(CMediaLibrary::kAddSkipped);
        continue;
      }
      expectedResults.push_back(next);
      expectedCalls.push_back("after " + std::to_string(k) + " " + std::to_string(next++));
    }
    EXPECT_EQ(calls, expectedCalls);
    EXPECT_EQ(results, expectedResults);
    EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), next);
    for (std::size_t k = 0; k < list.size(); ++k) {
      // A path must be found exactly when it lies before the stop and was not skipped, even if a
      // worker had already read a later file.
      EXPECT_EQ(library->FindMedia(paths[k]) >= 0, k < c.stopAt && k % 3 != 1) << k;
    }
  }
}

TEST_F(AddMediaTest, RemovingAListRemovesExactlyItsIds) {
  auto library = m_folder.Make();
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) library->AddMedia(AddArgs(m_folder.Jpeg(name)));
  library->Flush();
  // As many ids as records, but one named twice: only a and b go.
  const std::int32_t ids[] = {0, 1, 0};
  library->RemoveMediaList(ids, 3, false, false);
  EXPECT_EQ(library->GetMediaTable()->GetCount(), 1);
  // The remaining record keeps its id 2: removing 0 and 1 does not renumber it, so ids held
  // elsewhere stay usable.
  EXPECT_NE(library->GetMediaTable()->GetRecord(2), nullptr);
  EXPECT_EQ(CountTreeMedia(*library), 1);
  // The library was flushed before the removal and must be unmodified after it, so RemoveMediaList
  // writes its own changes out.
  EXPECT_FALSE(library->IsModified());  // flushed
  // Every record named: the library is cleared.
  const std::int32_t all[] = {2};
  library->RemoveMediaList(all, 1, false, false);
  EXPECT_EQ(library->GetMediaTable()->GetCount(), 0);
  EXPECT_FALSE(library->IsModified());
}

// Checks the exact sequence of progress calls while 51 of 53 records are removed. Two records
// stay, so the removal does not take the path that clears the whole library.
TEST_F(AddMediaTest, RemovingManyReportsProgress) {
  auto library = m_folder.Make();
  const std::string path = m_folder.Jpeg("a.jpg");
  auto args = AddArgs(path);
  // All the records are made from one file; without force the second add would return index 0
  // again and the check in the loop would fail.
  args.force = true;
  for (int i = 0; i < 53; ++i) ASSERT_EQ(library->AddMedia(args), i);
  std::vector<std::int32_t> ids;
  for (int i = 0; i < 51; ++i) ids.push_back(i);
  std::vector<std::array<int, 3>> calls;
  library->SetProgressCallback([&](int phase, int value, int total) {
    calls.push_back({phase, value, total});
    return 1;
  });
  library->RemoveMediaList(ids.data(), 51, false, true);
  // One call at the start, 51 for the records and two at the end make 54. This is an ASSERT
  // because the lines below index into the vector.
  ASSERT_EQ(calls.size(), 54u);
  EXPECT_EQ(calls.front(), (std::array<int, 3>{0, 0, 100}));
  // Phase 1 counts from 0 to 50, so a record is reported with the number already done before it,
  // and the total is the number of ids given.
  for (int n = 0; n < 51; ++n) EXPECT_EQ(calls[static_cast<std::size_t>(n + 1)], (std::array<int, 3>{1, n, 51}));
  EXPECT_EQ(calls[52], (std::array<int, 3>{4, 100, 100}));
  EXPECT_EQ(calls[53], (std::array<int, 3>{2, 100, 100}));
  EXPECT_EQ(library->GetMediaTable()->GetCount(), 2);
}

TEST_F(AddMediaTest, RemovingOneMediaCanMoveItsFileToTheTrash) {
  auto library = m_folder.Make();
  const std::string path = m_folder.Jpeg("gone.jpg");
  const std::string kept = m_folder.Jpeg("kept.jpg");
  library->AddMedia(AddArgs(path));
  library->AddMedia(AddArgs(kept));
  // The third argument decides about the file: with true it is gone from its place afterwards,
  // with false only the record goes, as the second removal shows.
  EXPECT_TRUE(library->RemoveMedia(0, true, true));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(library->RemoveMedia(1, true, false));
  EXPECT_TRUE(fs::exists(kept));
  // The record with id 1 is already removed, so a second call returns false and changes nothing.
  EXPECT_FALSE(library->RemoveMedia(1, true, false));
  EXPECT_EQ(library->FindMedia(path), -1);
}

// Scenes have ids of their own, made from the media index and the scene number. Removing one takes
// only that scene out of the list, and the video file stays even though the call asks for the file
// to be deleted.
TEST_F(AddMediaTest, RemovingAScenesRemovesThatSceneOnlyAndKeepsTheVideo) {
  auto library = m_folder.Make();
  const std::string video = m_folder.Media("clip.mpg");
  std::ofstream(video) << "video bytes";
  CMediaFileInfo info(video);
  // The record is put straight into the table, because the file holds only a few words of text and
  // is not a video that could be added the normal way.
  const int index = library->GetMediaTable()->AddRecord(kMediaKindVideo, info, nullptr);
  ASSERT_EQ(index, 0);
  CSceneManager* scenes = library->GetSceneManager(0);
  ASSERT_EQ(scenes->OpenVideo(index), 1);
  // Makes four scenes that start at 0, 1000, 2000 and 3000, so that the start value tells later
  // which scenes are left.
  for (int i = 0; i < 4; ++i) {
    CImageHolder scene(i * 1000, 1000, std::make_unique<CImageBuffer>(8, 8, 24));
    ASSERT_EQ(scenes->InsertScene(-1, scene), i);
  }
  scenes->SaveIndex();
  library->BuildSceneList(index, -1);
  // An id that is not in the scene list removes nothing.
  EXPECT_FALSE(library->RemoveMedia(MakeSceneId(index, 7), true, true));
  EXPECT_EQ(scenes->GetSceneCount(-1), 4);
  EXPECT_TRUE(library->RemoveMedia(MakeSceneId(index, 2), true, true));
  EXPECT_TRUE(fs::exists(video));
  // The scene starting at 2000 is gone and the one after it moved up from number 2 to 3. The
  // remaining scenes are always numbered from 0 without gaps.
  ASSERT_EQ(scenes->GetSceneCount(-1), 3);
  EXPECT_EQ(scenes->GetScene(-1, 0, false)->m_start, 0);
  EXPECT_EQ(scenes->GetScene(-1, 1, false)->m_start, 1000);
  EXPECT_EQ(scenes->GetScene(-1, 2, false)->m_start, 3000);
  EXPECT_NE(library->GetMediaTable()->GetRecord(index), nullptr);
  // A list of scenes in any order removes those scenes.
  const std::int32_t list[] = {MakeSceneId(index, 0), MakeSceneId(index, 2)};
  library->RemoveMediaList(list, 2, true, false);
  ASSERT_EQ(scenes->GetSceneCount(-1), 1);
  EXPECT_EQ(scenes->GetScene(-1, 0, false)->m_start, 1000);
  EXPECT_TRUE(fs::exists(video));
}

// Covers a record that came into the table without going through an add: its small thumbnail is
// made on request, and its large one is then made in two sizes.
TEST_F(AddMediaTest, ThumbnailsAreMadeForARecordWithoutOneAndRebuilt) {
  auto library = m_folder.Make();
  CExifJpegSpec spec;
  spec.width = 800;
  spec.height = 600;
  const std::string path = m_folder.Jpeg("a.jpg", spec);
  CMediaFileInfo info(path);
  const int index = library->GetMediaTable()->AddRecord(kMediaKindPicture, info, nullptr);
  std::unique_ptr<CMediaItem> item = CreateMediaItem(path, 0, 0, 0);
  // The item was made from the path alone, so it has to be tied to the record by hand; the
  // thumbnail id checked below is looked up through this index.
  item->m_mediaId = index;
  EXPECT_EQ(library->GetItemThumbnail(*item, 0), 1);
  ASSERT_NE(item->GetThumbnail(), nullptr);
  EXPECT_GE(library->GetMediaTable()->GetRecord(index)->m_smallThumbId, 0);
  EXPECT_EQ(library->GetFileInfo(index)->m_width, 800);

  library->RebuildThumbnails(index);
  std::unique_ptr<CBaseImage> large = library->GetLargeThumbnail(index);
  ASSERT_TRUE(large);
  // RebuildThumbnails stores a larger picture than the views' route does: 800 x 600 becomes 512 x
  // 384 here and 400 wide through MakeLargeThumbnail below.
  EXPECT_EQ(large->GetWidth(), 512);
  EXPECT_EQ(large->GetHeight(), 384);
  std::unique_ptr<CMediaItem> again = library->CreateItem(index);
  std::unique_ptr<CBaseImage> made = library->MakeLargeThumbnail(*again, 32);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->GetWidth(), 400);
  // The picture from MakeLargeThumbnail has replaced the 512-wide one as the stored thumbnail of
  // the record.
  EXPECT_EQ(library->GetLargeThumbnail(index)->GetWidth(), 400);
}

// The loader thread may store the large thumbnail of a record before the UI
// thread makes its missing small one: making the small one keeps the large
// one, while a refresh from a changed file drops it.
TEST_F(AddMediaTest, MakingAMissingSmallThumbnailKeepsTheLargeOne) {
  auto library = m_folder.Make();
  CExifJpegSpec spec;
  spec.width = 640;
  spec.height = 480;
  const std::string path = m_folder.Jpeg("a.jpg", spec);
  CMediaFileInfo info(path);
  const int index = library->GetMediaTable()->AddRecord(kMediaKindPicture, info, nullptr);
  // The cell's item is made before the large thumbnail is stored.
  std::unique_ptr<CMediaItem> cellItem = library->CreateItem(index);
  ASSERT_TRUE(cellItem);
  std::unique_ptr<CMediaItem> loaderItem = library->CreateItem(index);
  std::unique_ptr<CBaseImage> made = library->MakeLargeThumbnail(*loaderItem, 32);
  ASSERT_TRUE(made);
  const std::int32_t largeId = library->GetMediaTable()->GetRecord(index)->m_largeThumbId;
  ASSERT_GE(largeId, 0);
  // Confirms the starting point: the large thumbnail is stored while the small one is still
  // missing. Without that the rest of the test would prove nothing.
  ASSERT_LT(library->GetMediaTable()->GetRecord(index)->m_smallThumbId, 0);

  EXPECT_EQ(library->GetItemThumbnail(*cellItem, 0), 1);
  EXPECT_NE(cellItem->GetThumbnail(), nullptr);
  EXPECT_GE(library->GetMediaTable()->GetRecord(index)->m_smallThumbId, 0);
  EXPECT_EQ(library->GetMediaTable()->GetRecord(index)->m_largeThumbId, largeId);
  std::unique_ptr<CBaseImage> large = library->GetLargeThumbnail(index);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->GetWidth(), made->GetWidth());

  // The same record, refreshed as after a change of its file: now the large thumbnail has to go,
  // since it may show the old picture.
  library->UpdateFromItem(nullptr, index);
  EXPECT_LT(library->GetMediaTable()->GetRecord(index)->m_largeThumbId, 0);
  EXPECT_EQ(library->GetLargeThumbnail(index), nullptr);
}

// With the analysis switched on, the thumbnail still has to arrive as a 24-bit image 96 wide, and
// the recorded width must be that of the file, 640.
TEST_F(AddMediaTest, TheFaceAnalysisPictureBecomesTheThumbnail) {
  auto library = m_folder.Make();
  CExifJpegSpec spec;
  spec.width = 640;
  spec.height = 480;
  auto args = AddArgs(m_folder.Jpeg("a.jpg", spec));
  args.analysisFlags = 1 | 2 | 4 | 8 | 16 | 32 | 64;
  // Starts at a value the callback is not expected to give, so the check for 0 or more also fails
  // when the callback is not called at all.
  int faces = -5;
  library->SetMediaAddedCallback([&](int, int, int, CBaseImage* thumbnail, const std::string&, int count) {
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->GetWidth(), 96);
    EXPECT_EQ(thumbnail->GetBitsPerPixel(), 24);
    faces = count;
  });
  const int index = library->AddMedia(args);
  ASSERT_EQ(index, 0);
  EXPECT_GE(faces, 0);
  EXPECT_EQ(library->GetFileInfo(index)->m_width, 640);
  EXPECT_EQ(library->GetFieldText(index, library->GetTagTable()->GetFieldIndexBySlot(kSlotFaceCount), 0, nullptr)
                .has_value(),
            true);
  // A picture without faces stores no face record, and the record says so.
  if (faces == 0) {
    EXPECT_EQ(library->GetMediaTable()->GetRecord(index)->m_faceId, kFaceIdNothingStored);
  }
}

// A picture taken with the camera turned (Orientation 6), added with the
// analysis: the thumbnail made from the analysis picture shows its colours
// (the planar picture converted, not its planes copied as pixels), and it
// and the recorded size are those of the upright picture, as without the
// analysis.
TEST_F(AddMediaTest, TheAnalysisOfATurnedPictureGivesAnUprightThumbnailAndSize) {
  // Uses flat quadrants so that the thumbnail's corners show both the turn and the colours. The
  // stored picture is 320 x 240, and Orientation 6 makes it 240 x 320 upright.
  auto library = m_folder.Make();
  CExifJpegSpec spec;
  spec.width = 320;
  spec.height = 240;
  spec.quadrants = true;
  spec.orientation = 6;
  auto args = AddArgs(m_folder.Jpeg("turned.jpg", spec));
  args.analysisFlags = 1 | 2 | 4 | 8 | 16 | 32 | 64;
  std::array<int, 4> seen{};
  SIZE shape{};
  library->SetMediaAddedCallback([&](int, int, int, CBaseImage* thumbnail, const std::string&, int) {
    ASSERT_NE(thumbnail, nullptr);
    shape = SIZE{thumbnail->GetWidth(), thumbnail->GetHeight()};
    // The quadrants are read inside the callback, and only plain numbers are kept from the image,
    // so nothing depends on how long the thumbnail lives.
    seen = corvala::testing::SeenQuadrants(*thumbnail, corvala::testing::WholeImage(*thumbnail));
  });
  const int index = library->AddMedia(args);
  ASSERT_EQ(index, 0);
  EXPECT_EQ(shape.cx, 72);  // 240 x 320 fitted into 96 x 96
  EXPECT_EQ(shape.cy, 96);
  // The order is top-left, top-right, bottom-left, bottom-right. After a clockwise quarter turn
  // the top-left corner shows the stored bottom-left quadrant (2) and the top-right one the stored
  // top-left (0).
  EXPECT_EQ(seen, (std::array<int, 4>{2, 0, 3, 1}));  // the stored quadrants turned a quarter clockwise
  EXPECT_EQ(library->GetFileInfo(index)->m_width, 240);
  EXPECT_EQ(library->GetFileInfo(index)->m_height, 320);
}

}  // namespace
