// The title collection folder: runs from two fixture discs appended to
// "MDVD/VIDEO_TS" of the target (codes, files, title records), a run
// stopped midway, a full collection refused, and the collection read back
// as a source and, copied, by libdvdread.

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "libs/copyengine/dvdvideo/tests/dvdvideo_fixture.h"
#include "dvdformat/ifo/tests/dvdread_view.h"
#include "dvdformat/ifo/tests/ifo_test_disc.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::FileText;
using corvala::testing::IfoMenuDisc;
using corvala::testing::IfoPlainNtscDisc;
using corvala::testing::MakeTempDir;
using corvala::testing::NoticeLog;

using Codes = std::vector<std::uint32_t>;

// One decoded title record. The defaults stand for "no record": ReadRecord returns them when the
// side file is missing or too short, so a test sees used == 0.
struct Record {
  std::uint8_t used = 0;
  std::uint8_t type = 0;
  std::uint32_t milliseconds = 0;
  std::uint8_t angles = 0;
  std::string name;
};

// Record t (1-based) of the collection's side file.
Record ReadRecord(const fs::path& videoTs, int t) {
  const std::string side = FileText(videoTs / "tt.ifo");
  Record r;
  // The records follow a 12-byte header, so record 4 starts at 12 + 3 * kRecordSize.
  const std::size_t at = 12 + std::size_t(t - 1) * CTitleSetFolder::kRecordSize;
  if (side.size() < 12 + CTitleSetFolder::kTitleInfoSize) return r;
  const auto* p = reinterpret_cast<const std::uint8_t*>(side.data() + at);
  r.used = p[0];
  r.type = p[1];
  // Stored low byte first: 70 17 00 00 (hex) is 0x1770, or 6000 ms. The top byte is widened to
  // unsigned before the shift so that it can't run into an int's sign bit.
  r.milliseconds = p[2] | (p[3] << 8) | (p[4] << 16) | (std::uint32_t{p[5]} << 24);
  r.angles = p[6];
  r.name.assign(reinterpret_cast<const char*>(p + 7), strnlen(reinterpret_cast<const char*>(p + 7), 128));
  return r;
}

// The codes without progress, sector and layer counts.
Codes Phases(NoticeLog& log) {
  Codes phases;
  for (std::uint32_t code : log.Phases()) {
    // The number of progress notices depends on how a run goes, so they are dropped to let the
    // tests compare whole lists exactly.
    if (code != COPY_NOTIFY_COLLECTION_PROGRESS) phases.push_back(code);
  }
  return phases;
}

// Each test gets its own copies of two discs, MOVIE and PLAIN, and one target folder. Load
// replaces the engine for every run while the target stays, which is how successive runs build up
// a single collection.
class CollectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvala::testing::LoadDeviceServers();
    if (!IfoMenuDisc().Made()) GTEST_SKIP() << IfoMenuDisc().why;
    if (!IfoPlainNtscDisc().Made()) GTEST_SKIP() << IfoPlainNtscDisc().why;
    dir = MakeTempDir("dvdvideo-collection");
    for (const auto& [name, disc] : {std::pair<const char*, const fs::path*>{"MOVIE", &IfoMenuDisc().videoTs},
                                     {"PLAIN", &IfoPlainNtscDisc().videoTs}}) {
      fs::create_directories(dir / name);
      fs::copy(*disc, dir / name / "VIDEO_TS", fs::copy_options::recursive);
    }
    collection = dir / "target" / "MDVD" / "VIDEO_TS";
  }
  void TearDown() override {
    // The engine goes before the folders it works on. TearDown also runs after a skipped SetUp,
    // when dir may still be empty.
    engine.reset();
    if (!dir.empty()) fs::remove_all(dir);
  }

  // An engine on dir/<disc> set for a collection run into dir/target.
  void Load(const std::string& disc, CopyNotifyPoster poster = nullptr) {
    // The old engine is destroyed before the log is cleared, so that it is gone when the next
    // run's notices are gathered.
    engine.reset();
    log.Clear();
    if (poster) {
      engine = std::make_unique<CDVDVideoCopyEngine>(poster);
      // No window exists behind this handle; it is a made-up value that the poster merely
      // receives.
      engine->SetNotifyWindow(reinterpret_cast<HWND>(std::uintptr_t{1}));
    } else {
      engine = corvala::testing::MakeEngine(log);
    }
    ASSERT_EQ(engine->SetSource(CComBSTR((dir / disc).string())), S_OK);
    ASSERT_EQ(engine->SetTarget(CComBSTR((dir / "target").string())), S_OK);
    ASSERT_EQ(engine->SetStagingDirectory(CComBSTR((dir / "staging").string())), S_OK);
    // The same bit makes BuildTitleListMenu refuse, so a collection run gets no generated menu.
    ASSERT_EQ(engine->SetOption(0x08, TRUE), S_OK);
  }

  Codes Collect(const std::string& disc) {
    Load(disc);
    // A failed ASSERT in Load returns only from Load, so it has to be checked here. Each failure
    // path answers an empty list, which can't match the codes a test expects.
    if (::testing::Test::HasFatalFailure()) return {};
    if (engine->Start() != S_OK) return {};
    if (log.WaitFinal().empty()) return {};
    return Phases(log);
  }

  fs::path dir;
  fs::path collection;
  NoticeLog log;
  std::unique_ptr<CDVDVideoCopyEngine> engine;
};

// MOVIE brings two title sets with three titles and PLAIN one set with one title, so the
// collection ends with sets 1 to 3 and records 1 to 4.
TEST_F(CollectionTest, TwoRunsAppendTitleSetsAndRecordsThatReadBackAndCopy) {
  ASSERT_EQ(Collect("MOVIE"), (Codes{28, 30, 19}));
  const Codes all = log.Codes();
  // Codes 29 and 27 are not part of the phase list compared above, so they are looked up in the
  // full log.
  EXPECT_NE(std::find(all.begin(), all.end(), 29u), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), 27u), all.end());
  EXPECT_FALSE(fs::exists(collection / "VIDEO_TS.IFO"));
  for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.BUP", "VTS_01_1.VOB", "VTS_02_0.IFO", "VTS_02_0.BUP", "VTS_02_1.VOB"}) {
    EXPECT_TRUE(fs::exists(collection / name)) << name;
  }
  EXPECT_FALSE(fs::exists(collection / "VTS_01_0.VOB"));  // menus are not collected
  EXPECT_EQ(FileText(collection / "VTS_02_0.IFO"), FileText(collection / "VTS_02_0.BUP"));
  // Nothing dropped: the title VOBs are the source's bytes.
  EXPECT_TRUE(FileText(collection / "VTS_01_1.VOB") == FileText(dir / "MOVIE" / "VIDEO_TS" / "VTS_01_1.VOB"));

  ASSERT_EQ(Collect("PLAIN"), (Codes{28, 30, 19}));
  // PLAIN's own set 1 is renumbered to 3, as MOVIE already holds 1 and 2.
  EXPECT_TRUE(FileText(collection / "VTS_03_1.VOB") == FileText(dir / "PLAIN" / "VIDEO_TS" / "VTS_01_1.VOB"));
  EXPECT_FALSE(fs::exists(collection / "VTS_04_0.IFO"));

  const struct {
    const char* name;
    double seconds;
  } want[] = {{"MOVIE T01", 6}, {"MOVIE T02", 4}, {"MOVIE T03", 3}, {"PLAIN T01", 4}};
  for (int t = 1; t <= 4; ++t) {
    SCOPED_TRACE(t);
    const Record r = ReadRecord(collection, t);
    EXPECT_EQ(r.used, 1);
    EXPECT_EQ(r.name, want[t - 1].name);
    EXPECT_NEAR(r.milliseconds, want[t - 1].seconds * 1000, 600);
    EXPECT_EQ(r.angles, 1);
    EXPECT_NE(r.type, 0);
  }
  // The record after the last title must be unused, which shows that the two runs added four
  // records and no more.
  EXPECT_EQ(ReadRecord(collection, 5).used, 0);

  // The collection as a source: four titles with the recorded names.
  NoticeLog copyLog;
  // A second engine with its own log keeps this copy's codes apart from those of the collection
  // runs.
  auto reader = corvala::testing::MakeEngine(copyLog);
  ASSERT_EQ(reader->SetSource(CComBSTR((dir / "target" / "MDVD").string())), S_OK);
  ULONG titles = 0;
  ASSERT_EQ(reader->GetTitleCount(&titles), S_OK);
  ASSERT_EQ(titles, 4u);
  for (ULONG t = 1; t <= 4; ++t) {
    CComBSTR name;
    ASSERT_EQ(reader->GetTitleName(t, &name), S_OK);
    EXPECT_EQ(name.ToUtf8(), want[t - 1].name);
    ULONGLONG ms = 0;
    ASSERT_EQ(reader->GetTitleDuration(t, &ms), S_OK);
    EXPECT_NEAR(static_cast<double>(ms), want[t - 1].seconds * 1000, 600);
  }
  // Copied, it is a DVD-Video folder libdvdread reads: three title sets,
  // four titles.
  ASSERT_EQ(reader->SetTarget(CComBSTR((dir / "copy").string())), S_OK);
  ASSERT_EQ(reader->SetStagingDirectory(CComBSTR((dir / "staging").string())), S_OK);
  ASSERT_EQ(reader->Start(), S_OK);
  const Codes codes = copyLog.WaitFinal();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), 19u);
  const fs::path copy = dir / "copy" / "MDVD" / "VIDEO_TS";
  EXPECT_FALSE(corvala::testing::DvdReadView(copy, 3, false).empty());
  dvd_reader_t* dvd = DVDOpen(copy.c_str());
  ASSERT_NE(dvd, nullptr);
  ifo_handle_t* vmg = ifoOpen(dvd, 0);
  ASSERT_NE(vmg, nullptr);
  EXPECT_EQ(vmg->tt_srpt->nr_of_srpts, 4);
  EXPECT_EQ(vmg->vmgi_mat->vmg_nr_of_title_sets, 3);
  // The title table is indexed from 0, so entry 3 is the fourth title, PLAIN T01, in title set 3.
  EXPECT_EQ(vmg->tt_srpt->title[3].title_set_nr, 3);
  ifoClose(vmg);
  DVDClose(dvd);
}

TEST_F(CollectionTest, AStoppedRunDeletesItsFilesAndKeepsTheCollection) {
  ASSERT_EQ(Collect("MOVIE"), (Codes{28, 30, 19}));
  const std::string sideBefore = FileText(collection / "tt.ifo");
  ASSERT_FALSE(sideBefore.empty());

  // The run is held at its first progress notice until Stop has asked it
  // to end, so the stop lands inside the title set being written.
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  CopyNotifyPoster poster = [&](HWND window, UINT message, WPARAM code, LPARAM value) {
    // Logged before the wait below, because the test thread waits for this very notice while the
    // run is held.
    log.Poster()(window, message, code, value);
    // exchange lets only the first progress notice wait; later ones pass straight through. The
    // deadline keeps a broken test from hanging for good.
    if (code == COPY_NOTIFY_COLLECTION_PROGRESS && !held.exchange(true)) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!release.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return TRUE;
  };
  Load("PLAIN", poster);
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_TRUE(log.WaitFor(COPY_NOTIFY_COLLECTION_PROGRESS));
  EXPECT_TRUE(fs::exists(collection / "VTS_03_1.VOB"));
  // Stop runs on its own thread: if it waits for the copy to end, calling it here would deadlock,
  // since only this thread can release the held notice.
  std::thread stopper([&] { engine->Stop(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Releasing earlier could let the run finish the title set before it learns of the stop.
  while (!engine->CopyStopRequested() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  release.store(true);
  stopper.join();
  const Codes codes = log.WaitFinal();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), 20u);
  // A completed run posts 30 before its final 19; a stopped one must not post it at all.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 30u), 0);
  for (const char* name : {"VTS_03_0.IFO", "VTS_03_0.BUP", "VTS_03_1.VOB"}) EXPECT_FALSE(fs::exists(collection / name)) << name;
  EXPECT_TRUE(fs::exists(collection / "VTS_02_1.VOB"));
  // The side file is compared byte for byte, so not even a partial record of the stopped title may
  // remain.
  EXPECT_EQ(FileText(collection / "tt.ifo"), sideBefore);

  // The next run takes up the numbers where the kept collection ends.
  ASSERT_EQ(Collect("PLAIN"), (Codes{28, 30, 19}));
  EXPECT_TRUE(fs::exists(collection / "VTS_03_1.VOB"));
  // Title set 3 and record 4 are used again, so the stopped run left no gap in either numbering.
  EXPECT_EQ(ReadRecord(collection, 4).name, "PLAIN T01");
}

TEST_F(CollectionTest, AFullCollectionIsRefusedBeforeAnythingIsWritten) {
  // The first run gives two sets with three titles. Set 1 holds two of them and set 2 one, so the
  // 96 copies of set 2 bring the totals to 98 sets and 99 titles.
  ASSERT_EQ(Collect("MOVIE"), (Codes{28, 30, 19}));
  // Title sets 3-98 as copies of set 2: 98 sets, 99 titles.
  for (int n = 3; n <= 98; ++n) {
    char name[32];
    for (const char* pattern : {"VTS_%02d_0.IFO", "VTS_%02d_0.BUP"}) {
      std::snprintf(name, sizeof name, pattern, n);
      std::string from = pattern;
      // Replaces the four characters "%02d" at index 4, turning "VTS_%02d_0.IFO" into
      // "VTS_02_0.IFO", the file to copy from.
      fs::copy_file(collection / (from.replace(4, 4, "02").c_str()), collection / name);
    }
    std::snprintf(name, sizeof name, "VTS_%02d_1.VOB", n);
    // A hard link gives each set its title VOB without writing the data 96 times.
    fs::create_hard_link(collection / "VTS_02_1.VOB", collection / name);
  }
  const std::string sideBefore = FileText(collection / "tt.ifo");
  // Two more title sets would need "VTS_100".
  EXPECT_EQ(Collect("MOVIE"), (Codes{28, 3}));
  EXPECT_FALSE(fs::exists(collection / "VTS_99_0.IFO"));
  EXPECT_EQ(FileText(collection / "tt.ifo"), sideBefore);
  // One more would make a hundredth title record.
  EXPECT_EQ(Collect("PLAIN"), (Codes{28, 3}));
  EXPECT_FALSE(fs::exists(collection / "VTS_99_0.IFO"));
}

}  // namespace
