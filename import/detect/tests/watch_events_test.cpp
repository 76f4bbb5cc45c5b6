// From inotify records to notices, over hand-made byte buffers: pairing of
// moves by cookie (also across reads), overflows, lone moves, creations
// reported at their close, filters, the end of a watched folder, and
// records that do not fit the bytes read.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "import/detect/file_notify_reader.h"
#include "import/detect/tests/watch_test_support.h"
#include "import/detect/watch_monitor.h"
#include "testing/test_support.h"

namespace {

using watch_test::AppendEvent;
using Clock = CWatchMonitor::Clock;

// Feeds hand-built inotify records to a CWatchMonitor and compares the notices its sink recorded,
// text and order included. A record is first added, which makes the fake backend hand out watch
// descriptors; events naming those descriptors are then packed into bytes, given to Dispatch, and
// followed where needed by OnDrained and OnTime. The table tests use paths such as /w as plain
// text, while the tree tests create real temporary folders because listings and late closes depend
// on what is on disk. CFileNotifyReader, which steps through such bytes, is also tested alone on
// cut and false lengths.
struct Event {
  std::uint32_t mask;
  std::uint32_t cookie;
  std::string name;
  // Defaults to the descriptor the fake backend gives the first watch, so most events can leave it
  // out. The overflow case uses -1, which belongs to no watch, and 77 stands for a watch that was
  // never added.
  int wd = 1;
};
using Read = std::vector<Event>;

struct Case {
  const char* what;
  // Each inner Read becomes one buffer and one Dispatch call, so splitting events over two reads
  // checks that open files and waiting moves are remembered between buffers.
  std::vector<Read> reads;
  bool waitAfter;  // let waiting moves time out after the reads
  std::vector<std::string> notices;
};

// Packs the records of one read back to back, in order, as a single read of an inotify descriptor
// returns them.
std::vector<std::uint8_t> Bytes(const Read& read) {
  std::vector<std::uint8_t> bytes;
  for (const Event& event : read) AppendEvent(bytes, event.wd, event.mask, event.cookie, event.name);
  return bytes;
}

// Asks for both file and folder notices; with only one of the two flags, half of the expected
// notices below would not come.
constexpr DWORD kNameChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;

TEST(WatchEvents, RecordsBecomeTheRightNotices) {
  // Two examples of the order expected: with cookies 1 and 2 the move in is reported at once and
  // the move out only after its wait, so "added" comes before "removed". With cookie 4 in both
  // reads, the move out is held over the end of the first buffer and the pair gives one "renamed".
  // A close without a creation before it adds nothing here, because /w/old.jpg is not on disk.
  const std::vector<Case> cases = {
      {"created then closed: added once at the close",
       {{{IN_CREATE, 0, "a.jpg"}, {IN_CLOSE_WRITE, 0, "a.jpg"}, {IN_CLOSE_WRITE, 0, "a.jpg"}}},
       false,
       {"added /w/a.jpg"}},
      {"created and still open: nothing yet", {{{IN_CREATE, 0, "a.jpg"}}}, true, {}},
      {"created in one read, closed in the next",
       {{{IN_CREATE, 0, "a.jpg"}}, {{IN_CLOSE_WRITE, 0, "a.jpg"}}},
       false,
       {"added /w/a.jpg"}},
      {"a file written over and gone before its close is handled: nothing",
       {{{IN_CLOSE_WRITE, 0, "old.jpg"}}},
       false,
       {}},
      {"unsupported files are not added",
       {{{IN_CREATE, 0, "a.txt"}, {IN_CLOSE_WRITE, 0, "a.txt"}, {IN_MOVED_TO, 9, "b.dat"}}},
       true,
       {}},
      {"a lone move in is added at once", {{{IN_MOVED_TO, 5, "x.png"}}}, false, {"added /w/x.png"}},
      {"a folder moved in is never added itself", {{{IN_MOVED_TO | IN_ISDIR, 5, "sub"}}}, true, {}},
      {"a move out and in with one cookie is a rename",
       {{{IN_MOVED_FROM, 3, "a.jpg"}, {IN_MOVED_TO, 3, "b.jpg"}}},
       true,
       {"renamed /w/a.jpg -> /w/b.jpg"}},
      {"a move out last in a read pairs with the next read",
       {{{IN_CREATE, 0, "z.gif"}, {IN_CLOSE_WRITE, 0, "z.gif"}, {IN_MOVED_FROM, 4, "a.jpg"}},
        {{IN_MOVED_TO, 4, "b.jpg"}}},
       true,
       {"added /w/z.gif", "renamed /w/a.jpg -> /w/b.jpg"}},
      {"a move out last in a read without partner is a removal",
       {{{IN_MOVED_FROM, 4, "a.jpg"}}},
       true,
       {"removed /w/a.jpg"}},
      {"moves pair by cookie, not by order",
       {{{IN_MOVED_FROM, 1, "a.jpg"}, {IN_MOVED_TO, 2, "b.jpg"}}},
       true,
       {"added /w/b.jpg", "removed /w/a.jpg"}},
      {"deletes of files and folders are removals, whatever their kind",
       {{{IN_DELETE, 0, "a.txt"}, {IN_DELETE | IN_ISDIR, 0, "sub"}}},
       false,
       {"removed /w/a.txt", "removed /w/sub"}},
      {"a folder rename is reported",
       {{{IN_MOVED_FROM | IN_ISDIR, 8, "d1"}, {IN_MOVED_TO | IN_ISDIR, 8, "d2"}}},
       false,
       {"renamed /w/d1 -> /w/d2"}},
      {"an overflow resolves waiting moves and says changes were lost",
       {{{IN_MOVED_FROM, 6, "a.jpg"}, {IN_Q_OVERFLOW, 0, "", -1}}},
       false,
       {"removed /w/a.jpg", "lost"}},
      {"modifications and attribute changes are ignored",
       {{{IN_MODIFY, 0, "a.jpg"}, {IN_ATTRIB, 0, "a.jpg"}, {IN_ACCESS, 0, "a.jpg"}}},
       true,
       {}},
      {"records of unknown watches are ignored", {{{IN_MOVED_TO, 0, "a.jpg", 77}}}, false, {}},
      {"a file created, renamed while open, then closed",
       {{{IN_CREATE, 0, "a.jpg"}, {IN_MOVED_FROM, 2, "a.jpg"}, {IN_MOVED_TO, 2, "b.jpg"}, {IN_CLOSE_WRITE, 0, "b.jpg"}}},
       false,
       {"added /w/b.jpg"}},
      {"a finished file renamed to a media name is added",
       {{{IN_CREATE, 0, "a.part"}, {IN_CLOSE_WRITE, 0, "a.part"}, {IN_MOVED_FROM, 2, "a.part"}, {IN_MOVED_TO, 2, "a.jpg"}}},
       false,
       {"added /w/a.jpg"}},
      {"a media file renamed to another name is a rename",
       {{{IN_MOVED_FROM, 2, "a.jpg"}, {IN_MOVED_TO, 2, "a.txt"}}},
       false,
       {"renamed /w/a.jpg -> /w/a.txt"}},
      {"a deleted open file is never added",
       {{{IN_CREATE, 0, "a.jpg"}, {IN_DELETE, 0, "a.jpg"}, {IN_CLOSE_WRITE, 0, "a.jpg"}}},
       false,
       {"removed /w/a.jpg"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    watch_test::RecordingSink sink;
    // A new backend for each case starts its descriptors at 1 again, which the default of
    // Event::wd relies on.
    watch_test::FakeBackend backend;
    CWatchMonitor monitor(backend, sink);
    CWatchRecord record("/w", kNameChanges, FALSE);
    ASSERT_EQ(monitor.AddRecord(record), 0u);
    ASSERT_EQ(backend.watches.at("/w"), 1);
    // The test carries its own time and passes it in, so a wait can run out without any sleeping.
    Clock::time_point now = Clock::now();
    for (const Read& read : test.reads) {
      const std::vector<std::uint8_t> bytes = Bytes(read);
      monitor.Dispatch(bytes.data(), bytes.size(), now);
      monitor.OnDrained();
      // Uses the same time as the Dispatch before it, so a move out just read is still waiting and
      // can pair with the next read.
      monitor.OnTime(now);
      // Moves time on between reads, but by less than the pairing wait, or the move with cookie 4
      // would be reported removed before its partner is read.
      now += std::chrono::milliseconds(1);
    }
    // By now the time is already 1 ms past the last read, so adding the full wait passes the
    // deadline of any move still held.
    if (test.waitAfter) monitor.OnTime(now + CWatchMonitor::kMovePairWait);
    EXPECT_EQ(sink.notices, test.notices);
    // A deadline left over would mean a move out is still held. Cases ending with a lone move out
    // therefore need waitAfter or an overflow to resolve it. A file created and still open sets no
    // deadline.
    EXPECT_FALSE(monitor.NextDeadline().has_value());
  }
}

TEST(WatchEvents, FiltersChooseFileAndFolderNotices) {
  // One file event of each kind and one folder event: the file filter must give two notices, the
  // folder filter one, and the last-write filter none.
  const Read read = {{IN_DELETE, 0, "a.jpg"}, {IN_DELETE | IN_ISDIR, 0, "d"}, {IN_MOVED_TO, 1, "n.jpg"}};
  const std::vector<std::pair<DWORD, std::vector<std::string>>> cases = {
      {FILE_NOTIFY_CHANGE_FILE_NAME, {"removed /w/a.jpg", "added /w/n.jpg"}},
      {FILE_NOTIFY_CHANGE_DIR_NAME, {"removed /w/d"}},
      {FILE_NOTIFY_CHANGE_LAST_WRITE, {}},
  };
  for (const auto& [filter, expected] : cases) {
    watch_test::RecordingSink sink;
    watch_test::FakeBackend backend;
    CWatchMonitor monitor(backend, sink);
    // The trailing separator is deliberate: notices must still read "/w/a.jpg", not "/w//a.jpg".
    CWatchRecord record("/w/", filter, FALSE);
    ASSERT_EQ(monitor.AddRecord(record), 0u);
    const auto bytes = Bytes(read);
    // Deletes and lone moves in are reported by Dispatch itself, so this test needs neither
    // OnDrained nor OnTime.
    monitor.Dispatch(bytes.data(), bytes.size(), Clock::now());
    EXPECT_EQ(sink.notices, expected) << "filter " << filter;
  }
}

TEST(WatchEvents, TheEndOfTheWatchedFolderEndsItsRecordOnly) {
  watch_test::RecordingSink sink;
  watch_test::FakeBackend backend;
  CWatchMonitor monitor(backend, sink);
  CWatchRecord first("/w", kNameChanges, FALSE);
  CWatchRecord second("/v", kNameChanges, FALSE);
  ASSERT_EQ(monitor.AddRecord(first), 0u);
  ASSERT_EQ(monitor.AddRecord(second), 0u);
  std::vector<std::uint8_t> bytes;
  // Descriptors follow the order of AddRecord: 1 is /w and 2 is /v.
  AppendEvent(bytes, 1, IN_DELETE_SELF, 0, "");
  AppendEvent(bytes, 1, IN_IGNORED, 0, "");
  // Comes after IN_IGNORED, when descriptor 1 no longer belongs to a watch, so it must give no
  // notice although its name is a supported picture.
  AppendEvent(bytes, 1, IN_MOVED_TO, 0, "late.jpg");
  AppendEvent(bytes, 2, IN_MOVED_TO, 0, "x.jpg");
  monitor.Dispatch(bytes.data(), bytes.size(), Clock::now());
  EXPECT_TRUE(first.failed);
  EXPECT_FALSE(second.failed);
  EXPECT_EQ(sink.notices, std::vector<std::string>{"added /v/x.jpg"});
  // Only /v is still watched; the watch of /w went with its folder, before its record is removed
  // below.
  EXPECT_EQ(monitor.GetWatchCount(), 1u);
  // Closing a failed record is harmless.
  monitor.RemoveRecord(first);
  monitor.RemoveRecord(second);
  EXPECT_EQ(monitor.GetWatchCount(), 0u);
  // The backend must have let go of both paths too, not just the monitor's own count.
  EXPECT_TRUE(backend.watches.empty());
}

// A watched tree w/d1/dd (descriptor 1 for w) with its record added.
class WatchedTree : public ::testing::Test {
 protected:
  // Static because it supplies the initial value of w, before the other members exist.
  static std::string MakeTree() {
    const std::filesystem::path root = corvala::testing::MakeTempDir("tree");
    std::filesystem::create_directories(root / "d1" / "dd");
    return root.string();
  }

  // Adding the record with TRUE watches the whole tree: w, w/d1 and w/d1/dd make the three
  // watches. The sub-folders' descriptors are looked up by path, so the tests do not depend on the
  // order in which the tree is walked.
  void SetUp() override {
    ASSERT_EQ(monitor.AddRecord(record), 0u);
    ASSERT_EQ(monitor.GetWatchCount(), 3u);
    d1 = backend.watches.at(w + "/d1");
    dd = backend.watches.at(w + "/d1/dd");
  }

  // Members are built in the order declared: w must come before the record that takes its path,
  // and the sink and backend before the monitor that is given both.
  const std::string w = MakeTree();
  watch_test::RecordingSink sink;
  watch_test::FakeBackend backend;
  CWatchMonitor monitor{backend, sink};
  CWatchRecord record{w, kNameChanges, TRUE};
  int d1 = 0;
  int dd = 0;
};

TEST_F(WatchedTree, RenamedFoldersKeepTheirWatchesUnderTheNewPath) {
  std::vector<std::uint8_t> bytes;
  AppendEvent(bytes, 1, IN_MOVED_FROM | IN_ISDIR, 9, "d1");
  AppendEvent(bytes, 1, IN_MOVED_TO | IN_ISDIR, 9, "d2");
  // No event named dd itself, yet its path must follow its parent: the file is reported under
  // w/d2/dd, not under the old w/d1/dd.
  AppendEvent(bytes, dd, IN_MOVED_TO, 0, "p.jpg");
  AppendEvent(bytes, d1, IN_DELETE, 0, "q.jpg");
  monitor.Dispatch(bytes.data(), bytes.size(), Clock::now());
  const std::vector<std::string> expected = {"renamed " + w + "/d1 -> " + w + "/d2", "added " + w + "/d2/dd/p.jpg",
                                             "removed " + w + "/d2/q.jpg"};
  EXPECT_EQ(sink.notices, expected);
  EXPECT_EQ(monitor.GetWatchPath(dd), w + "/d2/dd");
  // A folder moved out of the tree takes its watches with it.
  sink.notices.clear();
  bytes.clear();
  // Cookie 10 never gets a partner, so the monitor first holds the move and takes it for a removal
  // once the wait is over.
  AppendEvent(bytes, 1, IN_MOVED_FROM | IN_ISDIR, 10, "d2");
  monitor.Dispatch(bytes.data(), bytes.size(), Clock::now());
  monitor.OnTime(Clock::now() + CWatchMonitor::kMovePairWait);
  // One notice stands for the whole subtree; dd gets none of its own.
  EXPECT_EQ(sink.notices, std::vector<std::string>{"removed " + w + "/d2"});
  // Of the three watches, those of d2 and dd are gone and only w is left. The record has not
  // failed, since the folder it was made for is still there.
  EXPECT_EQ(monitor.GetWatchCount(), 1u);
  EXPECT_FALSE(record.failed);
}

TEST_F(WatchedTree, AFolderRenamedTwiceEndsUnderItsLastName) {
  std::vector<std::uint8_t> bytes;
  AppendEvent(bytes, 1, IN_MOVED_FROM | IN_ISDIR, 9, "d1");
  AppendEvent(bytes, 1, IN_MOVED_TO | IN_ISDIR, 9, "d2");
  // The second rename starts from the name the first one gave, all within one buffer, so the first
  // must already have been applied to the paths when this record is handled.
  AppendEvent(bytes, 1, IN_MOVED_FROM | IN_ISDIR, 10, "d2");
  AppendEvent(bytes, 1, IN_MOVED_TO | IN_ISDIR, 10, "d3");
  AppendEvent(bytes, dd, IN_DELETE, 0, "q.jpg");
  monitor.Dispatch(bytes.data(), bytes.size(), Clock::now());
  const std::vector<std::string> expected = {"renamed " + w + "/d1 -> " + w + "/d2",
                                             "renamed " + w + "/d2 -> " + w + "/d3",
                                             "removed " + w + "/d3/dd/q.jpg"};
  EXPECT_EQ(sink.notices, expected);
  EXPECT_EQ(monitor.GetWatchPath(d1), w + "/d3");
  EXPECT_EQ(monitor.GetWatchPath(dd), w + "/d3/dd");
}

// A file that was there already and is written over (a copy over it) is
// added again, so that the library reads its media again; only a file
// that is still there, and only a media file.
TEST_F(WatchedTree, AFileWrittenOverIsAddedAgain) {
  // Writes real files, because a close without a creation seen before it is only reported for a
  // file found on disk. "gone.jpg" is left out on purpose.
  for (const char* name : {"old.jpg", "old.txt"}) watch_test::WriteSampleFile(std::filesystem::path(w) / "d1" / name);
  std::vector<std::uint8_t> bytes;
  AppendEvent(bytes, d1, IN_CLOSE_WRITE, 0, "old.jpg");
  AppendEvent(bytes, d1, IN_CLOSE_WRITE, 0, "old.txt");
  AppendEvent(bytes, d1, IN_CLOSE_WRITE, 0, "gone.jpg");
  monitor.Dispatch(bytes.data(), bytes.size(), Clock::now());
  monitor.OnDrained();
  EXPECT_EQ(sink.notices, std::vector<std::string>{"added " + w + "/d1/old.jpg"});
}

// A new folder is listed: a file found with content is added by the
// listing, and its writer's close that follows adds it again only when it
// changed since; a file found empty is added at its writer's close.
TEST_F(WatchedTree, ACloseAfterTheListingOfANewFolderAddsOnlyWhatChanged) {
  const std::filesystem::path folder = std::filesystem::path(w) / "new";
  // The folder and its files exist before the event is dispatched, as they do when files are put
  // into a new folder before it can be watched. No events for these files ever come, so only the
  // listing can find them.
  std::filesystem::create_directories(folder);
  watch_test::WriteSampleFile(folder / "full.jpg");
  watch_test::WriteSampleFile(folder / "empty.jpg", 0);
  std::vector<std::uint8_t> bytes;
  AppendEvent(bytes, 1, IN_CREATE | IN_ISDIR, 0, "new");
  monitor.Dispatch(bytes.data(), bytes.size(), Clock::now());
  monitor.OnDrained();
  EXPECT_EQ(sink.notices, std::vector<std::string>{"added " + w + "/new/full.jpg"});
  // The monitor added this watch itself while handling the creation, so its descriptor has to be
  // asked from the backend.
  const int wd = backend.watches.at(w + "/new");

  sink.notices.clear();
  bytes.clear();
  AppendEvent(bytes, wd, IN_CLOSE_WRITE, 0, "full.jpg");
  // The file must have its content before Dispatch and OnDrained run. full.jpg is closed too but
  // left untouched since the listing, so it gives no second notice.
  watch_test::WriteSampleFile(folder / "empty.jpg", 50);
  AppendEvent(bytes, wd, IN_CLOSE_WRITE, 0, "empty.jpg");
  monitor.Dispatch(bytes.data(), bytes.size(), Clock::now());
  monitor.OnDrained();
  EXPECT_EQ(sink.notices, std::vector<std::string>{"added " + w + "/new/empty.jpg"});

  // Written over later: added again.
  sink.notices.clear();
  watch_test::WriteSampleFile(folder / "full.jpg", 300);
  bytes.clear();
  AppendEvent(bytes, wd, IN_CLOSE_WRITE, 0, "full.jpg");
  monitor.Dispatch(bytes.data(), bytes.size(), Clock::now());
  monitor.OnDrained();
  EXPECT_EQ(sink.notices, std::vector<std::string>{"added " + w + "/new/full.jpg"});
}

// While a scan walks, a renamed folder is listed: its files (which the
// library may hold) are added, and a file of it renamed before the listing
// was reported is still reported renamed, so that its media follows.
TEST_F(WatchedTree, WhileAScanWalksARenamedFolderIsListedAndItsRenamesReported) {
  // The monitor is given a pointer, not a value: setting the flag to false further down changes
  // its behaviour without another call of SetListMovedFolders.
  std::atomic<bool> listMoved{true};
  monitor.SetListMovedFolders(&listMoved);
  watch_test::WriteSampleFile(std::filesystem::path(w) / "d1" / "x.jpg");
  watch_test::WriteSampleFile(std::filesystem::path(w) / "d1" / "dd" / "z.jpg");
  // The folder is renamed on disk as well, since the listing reads the real w/d2; the events alone
  // would leave it nothing to find.
  std::filesystem::rename(std::filesystem::path(w) / "d1", std::filesystem::path(w) / "d2");
  std::vector<std::uint8_t> bytes;
  AppendEvent(bytes, 1, IN_MOVED_FROM | IN_ISDIR, 9, "d1");
  AppendEvent(bytes, 1, IN_MOVED_TO | IN_ISDIR, 9, "d2");
  // Still carries the descriptor d1, which by now stands for w/d2, so the rename is reported with
  // both paths under d2.
  AppendEvent(bytes, d1, IN_MOVED_FROM, 10, "x.jpg");
  AppendEvent(bytes, d1, IN_MOVED_TO, 10, "y.jpg");
  monitor.Dispatch(bytes.data(), bytes.size(), Clock::now());
  monitor.OnDrained();
  // y.jpg is not on disk (the test renamed only the folder): the listing's
  // report of it finds nothing.
  const std::vector<std::string> expected = {"renamed " + w + "/d1 -> " + w + "/d2",
                                             "renamed " + w + "/d2/x.jpg -> " + w + "/d2/y.jpg",
                                             "added " + w + "/d2/dd/z.jpg"};
  // The listing's additions come after the renames of the same buffer. x.jpg is not added,
  // although it still lies on disk under that name, because the events have already renamed it to
  // y.jpg.
  EXPECT_EQ(sink.notices, expected);
  // Without a scan walking, a renamed folder is not listed.
  listMoved = false;
  sink.notices.clear();
  // Renamed on disk again, so a listing made by mistake would find x.jpg and z.jpg and show up as
  // "added" notices.
  std::filesystem::rename(std::filesystem::path(w) / "d2", std::filesystem::path(w) / "d3");
  bytes.clear();
  AppendEvent(bytes, 1, IN_MOVED_FROM | IN_ISDIR, 11, "d2");
  AppendEvent(bytes, 1, IN_MOVED_TO | IN_ISDIR, 11, "d3");
  monitor.Dispatch(bytes.data(), bytes.size(), Clock::now());
  monitor.OnDrained();
  EXPECT_EQ(sink.notices, std::vector<std::string>{"renamed " + w + "/d2 -> " + w + "/d3"});
}

TEST_F(WatchedTree, AFolderMovedIntoItselfIsDamageAndIgnored) {
  // The kernel never reports such a move; followed, each record would nest
  // the folder's paths inside themselves again and double their length.
  std::vector<std::uint8_t> bytes;
  // Forty rounds make a failure unmistakable: a path doubled each time would grow by a factor of 2
  // to the power of 40.
  for (std::uint32_t cookie = 1; cookie <= 40; ++cookie) {
    AppendEvent(bytes, 1, IN_MOVED_FROM | IN_ISDIR, cookie, "d1");
    // The descriptor is that of d1 itself, so the target would be w/d1/x, a place inside the
    // folder being moved.
    AppendEvent(bytes, d1, IN_MOVED_TO | IN_ISDIR, cookie, "x");
  }
  monitor.Dispatch(bytes.data(), bytes.size(), Clock::now());
  EXPECT_EQ(monitor.GetWatchPath(d1), w + "/d1");
  EXPECT_EQ(monitor.GetWatchPath(dd), w + "/d1/dd");
  // The pairs are dropped whole: neither a rename nor a removal is reported.
  EXPECT_TRUE(sink.notices.empty());
}

TEST(FileNotifyReader, RecordsThatDoNotFitAreNotRead) {
  std::vector<std::uint8_t> bytes;
  AppendEvent(bytes, 1, IN_CREATE, 0, "a.jpg");
  AppendEvent(bytes, 1, IN_CREATE, 0, "b.jpg");
  {
    CFileNotifyReader reader(bytes.data(), bytes.size());
    ASSERT_TRUE(reader.IsValid());
    EXPECT_EQ(reader.GetFileName(), "a.jpg");
    EXPECT_EQ(reader.GetFullPath("/w"), "/w/a.jpg");
    EXPECT_EQ(reader.GetFullPath("/w/"), "/w/a.jpg");
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(reader.GetFileName(), "b.jpg");
    EXPECT_FALSE(reader.Next());
    // Once Next has run off the end, the reader answers with no action instead of the last
    // record's.
    EXPECT_EQ(reader.GetAction(), 0u);
  }
  // Cut inside the second record's name, inside its header, and inside the
  // first header.
  for (std::size_t cut : {bytes.size() - 1, std::size_t{16 + 8 + 4}, std::size_t{15}, std::size_t{0}}) {
    CFileNotifyReader reader(bytes.data(), cut);
    int records = 0;
    // Next is called only on a valid record; stepping onto one that does not fit makes the reader
    // invalid and ends the loop.
    for (; reader.IsValid(); reader.Next()) ++records;
    // A record here takes 24 bytes: a header of 16 and a name field of 8. Cuts at 47 and 28 leave
    // the first record whole and count 1, while 15 and 0 count none.
    EXPECT_EQ(records, cut >= 24 ? 1 : 0) << cut;
  }
  // A name length past the end of the bytes.
  std::vector<std::uint8_t> lying;
  AppendEvent(lying, 1, IN_CREATE, 0, "a.jpg", 4096);
  // With 64 bytes the header fits easily, so the refusal can only come from the name length: 16 +
  // 4096 is far past the end.
  lying.resize(64);
  CFileNotifyReader reader(lying.data(), lying.size());
  EXPECT_FALSE(reader.IsValid());
}

TEST(FileNotifyReader, NamesAreReadAtTheirFullLength) {
  // At 604 characters this is longer than a Linux file name can be, so a reader with a fixed name
  // buffer would show itself here.
  const std::string longName = std::string(600, 'n') + ".jpg";
  std::vector<std::uint8_t> bytes;
  AppendEvent(bytes, 1, IN_CREATE, 0, longName);
  // A name that fills its field without a terminator.
  AppendEvent(bytes, 1, IN_CREATE, 0, "abcd", 4);
  CFileNotifyReader reader(bytes.data(), bytes.size());
  EXPECT_EQ(reader.GetFileName(), longName);
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.GetFileName(), "abcd");
}

}  // namespace

namespace {

TEST(WatchEvents, WatchErrorsLeaveNothingOfTheFolderWatched) {
  // The folders are real because the monitor has to walk the tree to find what to watch; only the
  // watches themselves are faked.
  const std::filesystem::path root = corvala::testing::MakeTempDir("limit");
  std::filesystem::create_directories(root / "a" / "b");
  std::filesystem::create_directories(root / "c");
  const std::string w = root.string();
  struct ErrorCase {
    std::string failing;
    int err;
    // What AddRecord must return for the errno above: ENOSPC gives 1816, EACCES 5 and ENOENT 2,
    // where success is 0.
    DWORD expected;
  };
  const std::vector<ErrorCase> cases = {
      {w + "/a/b", ENOSPC, 1816},  // the watch limit, deep in the tree
      {w, ENOSPC, 1816},
      {w, EACCES, 5},
      {w, ENOENT, 2},
  };
  for (const ErrorCase& test : cases) {
    watch_test::RecordingSink sink;
    watch_test::FakeBackend backend;
    backend.failures[test.failing] = test.err;
    CWatchMonitor monitor(backend, sink);
    CWatchRecord record(w, kNameChanges, TRUE);
    EXPECT_EQ(monitor.AddRecord(record), test.expected) << test.failing;
    // When w/a/b fails, its parents have already been watched, and those watches must be taken
    // back as well.
    EXPECT_EQ(monitor.GetWatchCount(), 0u);
    EXPECT_TRUE(backend.watches.empty());
  }
  // A sub-folder that cannot be watched for another reason is left out.
  watch_test::RecordingSink sink;
  watch_test::FakeBackend backend;
  // The same EACCES that fails the record on w itself is tolerated on a sub-folder.
  backend.failures[w + "/c"] = EACCES;
  CWatchMonitor monitor(backend, sink);
  CWatchRecord record(w, kNameChanges, TRUE);
  EXPECT_EQ(monitor.AddRecord(record), 0u);
  // Of the four folders, w, a and a/b are watched and c is not.
  EXPECT_EQ(monitor.GetWatchCount(), 3u);
}

}  // namespace
