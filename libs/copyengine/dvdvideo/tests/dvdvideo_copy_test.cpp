// Whole DVD-Video copies through the engine: to a folder on the fixed disk
// and through the device servers to stdio: pseudo-drives, each read back
// with libdvdread (titles, chapters, cells and VOB bytes), with the notices
// each copy posts in order; refusals and Stop.

#include <dvdread/dvd_reader.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "libs/copyengine/dvdvideo/tests/dvdvideo_fixture.h"
#include "dvdformat/ifo/tests/dvdread_view.h"
#include "dvdformat/ifo/tests/ifo_test_disc.h"
#include "testing/file_size_limit.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::DvdReadView;
using corvala::testing::FileText;
using corvala::testing::IfoMenuDisc;
using corvala::testing::MakeTempDir;
using corvala::testing::NoticeLog;

using Codes = std::vector<std::uint32_t>;

// A VOB domain of a disc or folder as libdvdread reads it.
std::string ReadVobs(const fs::path& disc, int titleSet, dvd_read_domain_t domain) {
  dvd_reader_t* dvd = DVDOpen(disc.c_str());
  if (!dvd) return "";
  std::string data;
  if (dvd_file_t* file = DVDOpenFile(dvd, titleSet, domain)) {
    const ssize_t blocks = DVDFileSize(file);
    data.resize(static_cast<std::size_t>(std::max<ssize_t>(blocks, 0)) * 2048);
    if (blocks > 0 &&
        DVDReadBlocks(file, 0, static_cast<size_t>(blocks), reinterpret_cast<unsigned char*>(data.data())) != blocks) {
      data = "short read";
    }
    DVDCloseFile(file);
  }
  DVDClose(dvd);
  return data;
}

class DvdVideoCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvala::testing::LoadDeviceServers();
    if (!IfoMenuDisc().Made()) GTEST_SKIP() << IfoMenuDisc().why;
    dir = MakeTempDir("dvdvideo-copy");
    source = dir / "MOVIE";
    fs::create_directories(source);
    fs::copy(IfoMenuDisc().videoTs, source / "VIDEO_TS", fs::copy_options::recursive);
    fs::create_directories(dir / "staging");
    engine = corvala::testing::MakeEngine(log);
    ASSERT_EQ(engine->SetSource(CComBSTR(source.string())), S_OK);
    ASSERT_EQ(engine->SetStagingDirectory(CComBSTR((dir / "staging").string())), S_OK);
  }
  void TearDown() override {
    engine.reset();
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
    if (!dir.empty()) fs::remove_all(dir);
  }

  // The copy reads as the source does: the same navigation and the same
  // VOB bytes in every domain.
  void ExpectSameDisc(const fs::path& copy) {
    const std::string expected = DvdReadView(source / "VIDEO_TS", 2);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(DvdReadView(copy, 2), expected);
    for (int set = 0; set <= 2; ++set) {
      for (dvd_read_domain_t domain : {DVD_READ_MENU_VOBS, DVD_READ_TITLE_VOBS}) {
        if (set == 0 && domain == DVD_READ_TITLE_VOBS) continue;
        SCOPED_TRACE(testing::Message() << "set " << set << " domain " << domain);
        const std::string want = ReadVobs(source / "VIDEO_TS", set, domain);
        const std::string got = ReadVobs(copy, set, domain);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
      }
    }
  }

  void UseRecorders(const std::string& recorders) { ::setenv("CORVALA_EXTRA_RECORDERS", recorders.c_str(), 1); }

  fs::path dir;
  fs::path source;
  NoticeLog log;
  std::unique_ptr<CDVDVideoCopyEngine> engine;
};

TEST_F(DvdVideoCopyTest, FolderCopyKeepsEveryVobByteAndTheNavigation) {
  ASSERT_EQ(engine->SetTarget(CComBSTR((dir / "out").string())), S_OK);
  // One copy at a time: a second start while the first surely runs.
  log.HoldAt(0);
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_TRUE(log.WaitHeld());
  EXPECT_EQ(engine->Start(), E_FAIL);
  log.Release();
  ASSERT_FALSE(log.WaitFinal().empty());
  EXPECT_EQ(log.Phases(), (Codes{0, 2, 12, 14, 19}));
  const fs::path copy = dir / "out" / "MOVIE" / "VIDEO_TS";
  for (const char* name : {"VIDEO_TS.VOB", "VTS_01_0.VOB", "VTS_01_1.VOB", "VTS_02_1.VOB"}) {
    SCOPED_TRACE(name);
    const std::string want = FileText(source / "VIDEO_TS" / name);
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(FileText(copy / name) == want);
  }
  EXPECT_EQ(FileText(copy / "VIDEO_TS.IFO"), FileText(copy / "VIDEO_TS.BUP"));
  EXPECT_EQ(FileText(copy / "VTS_02_0.IFO"), FileText(copy / "VTS_02_0.BUP"));
  ExpectSameDisc(copy);
  // The engine takes a new start once the copy has ended.
  log.Clear();
  EXPECT_EQ(engine->SetDiscVolumeName(CComBSTR("SECOND")), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_FALSE(log.WaitFinal().empty());
  EXPECT_EQ(log.Phases(), (Codes{0, 2, 12, 14, 19}));
  EXPECT_TRUE(FileText(dir / "out" / "SECOND" / "VIDEO_TS" / "VTS_01_1.VOB") ==
              FileText(source / "VIDEO_TS" / "VTS_01_1.VOB"));
}

TEST_F(DvdVideoCopyTest, DroppedChapterAndTitleLeaveAPlayableSmallerCopy) {
  ULONGLONG before = 0, after = 0;
  ASSERT_EQ(engine->GetTotalSize(&before), S_OK);
  ASSERT_EQ(engine->MarkChapter(1, 2, TRUE), S_OK);
  ASSERT_EQ(engine->MarkTitle(3, TRUE), S_OK);
  ASSERT_EQ(engine->GetTotalSize(&after), S_OK);
  EXPECT_LT(after, before);
  ASSERT_EQ(engine->SetTarget(CComBSTR((dir / "out").string())), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_FALSE(log.WaitFinal().empty());
  EXPECT_EQ(log.Phases(), (Codes{0, 2, 12, 14, 19}));
  const fs::path copy = dir / "out" / "MOVIE";
  EXPECT_FALSE(DvdReadView(copy / "VIDEO_TS", 2).empty());
  // The copy as a new source: the navigation stays whole, the dropped
  // cells are ten-sector stand-ins (the dropped title's two cells).
  NoticeLog other;
  auto reader = corvala::testing::MakeEngine(other);
  ASSERT_EQ(reader->SetSource(CComBSTR(copy.string())), S_OK);
  ULONG titles = 0, chapters = 0;
  ASSERT_EQ(reader->GetTitleCount(&titles), S_OK);
  EXPECT_EQ(titles, 3u);
  ASSERT_EQ(reader->GetChapterCount(1, &chapters), S_OK);
  EXPECT_EQ(chapters, 3u);
  EXPECT_EQ(fs::file_size(copy / "VIDEO_TS" / "VTS_02_1.VOB"), 20u * 2048);
  EXPECT_LT(fs::file_size(copy / "VIDEO_TS" / "VTS_01_1.VOB"), fs::file_size(source / "VIDEO_TS" / "VTS_01_1.VOB"));
  // Every written file's size is what the layout promised.
  std::uint64_t written = 0;
  for (const auto& entry : fs::directory_iterator(copy / "VIDEO_TS")) written += fs::file_size(entry.path());
  EXPECT_EQ(written + 1024 * 2048, after);
  // The title VOB decodes from end to end, across the dropped cell.
  EXPECT_TRUE(corvala::testing::RunShell("ffprobe -v error -count_frames -show_entries stream=nb_read_frames '" +
                                         (copy / "VIDEO_TS" / "VTS_01_1.VOB").string() + "' >/dev/null 2>&1"));
}

TEST_F(DvdVideoCopyTest, DiscCopiesReadBackWithTheirNoticesInOrder) {
  struct Case {
    const char* medium;
    bool withData;
    Codes phases;
  };
  // Rewritable media are erased first (9, 11); write-once ones are not.
  const Case cases[] = {
      {"DVD+RW", false, {0, 9, 11, 0, 12, 14, 19}},
      {"DVD-RW", true, {0, 9, 11, 0, 12, 14, 19}},
      {"DVD-R", false, {0, 0, 12, 14, 19}},
      {"DVD+R DL", false, {0, 0, 12, 14, 19}},
      {"DVD-RAM", false, {0, 0, 12, 14, 19}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.medium);
    const fs::path image = dir / "disc.img";
    fs::remove(image);
    std::ofstream(image).write("data", c.withData ? 4 : 0);
    UseRecorders(std::string(c.medium) + "=" + image.string());
    log.Clear();
    engine = corvala::testing::MakeEngine(log);
    ASSERT_EQ(engine->SetSource(CComBSTR(source.string())), S_OK);
    ASSERT_EQ(engine->SetStagingDirectory(CComBSTR((dir / "staging").string())), S_OK);
    ASSERT_EQ(engine->SetTarget(CComBSTR("Z:\\")), S_OK);
    ASSERT_EQ(engine->Start(), S_OK);
    ASSERT_FALSE(log.WaitFinal().empty());
    EXPECT_EQ(log.Phases(), c.phases);
    ExpectSameDisc(image);
  }
}

TEST_F(DvdVideoCopyTest, SameDriveCopyStagesAnImageThenWritesTheBlankDiscPutIn) {
  // The source disc in a rewritable drive Z:, which is also the target.
  const fs::path image = dir / "drive.img";
  ASSERT_TRUE(corvala::testing::RunShell("genisoimage -quiet -dvd-video -V MOVIE -o '" + image.string() + "' '" +
                                         source.string() + "' 2>/dev/null"));
  UseRecorders("DVD+RW=" + image.string());
  engine = corvala::testing::MakeEngine(log);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->SetStagingDirectory(CComBSTR((dir / "staging").string())), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_TRUE(log.WaitFor(COPY_NOTIFY_INSERT_DISC));
  EXPECT_TRUE(fs::exists(dir / "staging" / "disc.img"));
  // The user puts in a blank disc.
  fs::resize_file(image, 0);
  ASSERT_EQ(engine->Resume(), S_OK);
  EXPECT_EQ(engine->Resume(), E_FAIL);  // no longer waiting
  ASSERT_FALSE(log.WaitFinal().empty());
  EXPECT_EQ(log.Phases(), (Codes{0, 4, 8, 6, 9, 11, 0, 2, 12, 14, 19}));
  ExpectSameDisc(image);
  // The staged image is gone with the copy.
  EXPECT_FALSE(fs::exists(dir / "staging" / "disc.img"));
}

TEST_F(DvdVideoCopyTest, StopWhileWaitingForADiscEndsTheCopy) {
  const fs::path image = dir / "drive.img";
  ASSERT_TRUE(corvala::testing::RunShell("genisoimage -quiet -dvd-video -V MOVIE -o '" + image.string() + "' '" +
                                         source.string() + "' 2>/dev/null"));
  // A DVD-R with data: the drive holds the source, and a written DVD-R is
  // no disc to write on.
  UseRecorders("DVD-R=" + image.string());
  engine = corvala::testing::MakeEngine(log);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:")), S_OK);
  ASSERT_EQ(engine->SetSource(CComBSTR("Z:")), S_OK);
  ASSERT_EQ(engine->SetStagingDirectory(CComBSTR((dir / "staging").string())), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_TRUE(log.WaitFor(COPY_NOTIFY_INSERT_DISC));
  EXPECT_EQ(engine->Resume(), E_FAIL);  // the written disc is refused; the copy waits on
  EXPECT_TRUE(log.Codes().back() == COPY_NOTIFY_INSERT_DISC);
  EXPECT_EQ(engine->Stop(), S_OK);
  EXPECT_EQ(log.WaitFinal().back(), 20u);
  EXPECT_FALSE(fs::exists(dir / "staging" / "disc.img"));
}

TEST_F(DvdVideoCopyTest, StartExCopiesPlainlyOnlyBelowTheCapacity) {
  ULONGLONG total = 0;
  ASSERT_EQ(engine->GetTotalSize(&total), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR((dir / "out").string())), S_OK);
  // Exactly the capacity takes the shrinking road, which this engine does
  // not have.
  engine->OverrideCapacity(static_cast<std::uint32_t>(total / 2048));
  EXPECT_EQ(engine->StartEx(), E_FAIL);
  EXPECT_TRUE(log.Codes().empty());
  // One sector more room: a plain copy.
  engine->OverrideCapacity(static_cast<std::uint32_t>(total / 2048) + 1);
  ASSERT_EQ(engine->StartEx(), S_OK);
  ASSERT_FALSE(log.WaitFinal().empty());
  EXPECT_EQ(log.Phases(), (Codes{0, 2, 12, 14, 19}));
}

TEST_F(DvdVideoCopyTest, RefusedStartsLeaveNothingOpen) {
  // No target, then a written DVD-R, then no disc at all.
  EXPECT_EQ(engine->Start(), E_FAIL);
  const fs::path image = dir / "r.img";
  std::ofstream(image).write("data", 4);
  UseRecorders("DVD-R=" + image.string());
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:")), S_OK);
  EXPECT_EQ(engine->Start(), E_FAIL);
  EXPECT_EQ(engine->StartEx(), E_FAIL);
  // The refused start released the source's readers: a good target now
  // copies.
  fs::remove(image);
  std::ofstream(image).flush();
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_FALSE(log.WaitFinal().empty());
  EXPECT_EQ(log.Phases().back(), 19u);
  // Parse is only for authoring folders that must be parsed.
  EXPECT_EQ(engine->Parse(), E_COPY_BAD_INDEX);
}

TEST_F(DvdVideoCopyTest, AWriteThatFailsEndsTheCopyAsFailed) {
  // A full disk (the process's file size limit): the folder copy's VOB
  // writes and the disc writer's sector writes fail part way.
  struct Case {
    std::string target;
    bool disc;
  };
  for (const Case& c : {Case{(dir / "out").string(), false}, Case{"Z:", true}}) {
    SCOPED_TRACE(c.target);
    const fs::path image = dir / "rw.img";
    std::ofstream(image).flush();
    UseRecorders("DVD+RW=" + image.string());
    log.Clear();
    engine = corvala::testing::MakeEngine(log);
    ASSERT_EQ(engine->SetSource(CComBSTR(source.string())), S_OK);
    ASSERT_EQ(engine->SetTarget(CComBSTR(c.target)), S_OK);
    Codes codes;
    {
      corvala::testing::FileSizeLimit limit(400 * 1024);
      ASSERT_TRUE(limit.IsSet());
      ASSERT_EQ(engine->Start(), S_OK);
      codes = log.WaitFinal();
    }
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), 3u);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 19u), 0);
    // A failed folder copy leaves no files behind.
    if (!c.disc) {
      EXPECT_FALSE(fs::exists(dir / "out" / "MOVIE" / "VIDEO_TS" / "VTS_01_1.VOB"));
    }
  }
}

TEST_F(DvdVideoCopyTest, StopEndsAFolderCopyAndLeavesNoFiles) {
  ASSERT_EQ(engine->SetTarget(CComBSTR((dir / "out").string())), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  EXPECT_EQ(engine->Stop(), S_OK);
  const Codes codes = log.WaitFinal();
  ASSERT_FALSE(codes.empty());
  // Stop may come after the last sector: then the copy has succeeded.
  if (codes.back() == 20) {
    EXPECT_FALSE(fs::exists(dir / "out" / "MOVIE" / "VIDEO_TS" / "VTS_01_1.VOB"));
  } else {
    EXPECT_EQ(codes.back(), 19u);
  }
}

// Without menus the title sets' IFO files are rebuilt smaller than the
// source's; the title VOBs that follow them still come over whole.
TEST_F(DvdVideoCopyTest, AFolderCopyWithoutMenusKeepsEveryTitleVobByte) {
  ASSERT_EQ(engine->SetOption(0x04, TRUE), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR((dir / "out").string())), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  const Codes codes = log.WaitFinal();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), 19u);
  const fs::path copy = dir / "out" / "MOVIE" / "VIDEO_TS";
  EXPECT_FALSE(fs::exists(copy / "VTS_01_0.VOB"));
  for (const char* name : {"VTS_01_1.VOB", "VTS_02_1.VOB"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(FileText(copy / name) == FileText(source / "VIDEO_TS" / name));
  }
  EXPECT_FALSE(corvala::testing::DvdReadView(copy, 2, false).empty());
}

}  // namespace
