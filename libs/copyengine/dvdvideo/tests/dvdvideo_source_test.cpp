// The DVD-Video engine's source model on each kind of source the fixture
// discs give (a folder holding VIDEO_TS, VIDEO_TS itself, a folder of loose
// title-set files, an ISO image in an image: drive), damaged IFO files,
// scrambled VOBs, and the queries, marks and sizes a client reads.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "libs/copyengine/dvdvideo/tests/dvdvideo_fixture.h"
#include "dvdformat/ifo/tests/ifo_test_disc.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::IfoMenuDisc;
using corvala::testing::MakeTempDir;
using corvala::testing::NoticeLog;
using corvala::testing::RunShell;

std::string Lower(std::string text) {
  // tolower is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class DvdVideoSourceTest : public ::testing::Test {
 protected:
  // A skip returns before dir and engine are set, so TearDown and derived fixtures must cope with
  // an empty path and a null engine.
  void SetUp() override {
    corvala::testing::LoadDeviceServers();
    if (!IfoMenuDisc().Made()) GTEST_SKIP() << IfoMenuDisc().why;
    dir = MakeTempDir("dvdvideo-source");
    engine = corvala::testing::MakeEngine(log);
  }
  void TearDown() override {
    // The engine goes before its folder, so that nothing of it still works on the files being
    // removed.
    engine.reset();
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
    if (!dir.empty()) fs::remove_all(dir);
  }

  // A copy of the fixture's VIDEO_TS under dir/<name>/VIDEO_TS.
  fs::path CopyDisc(const std::string& name) {
    const fs::path root = dir / name;
    fs::create_directories(root);
    fs::copy(IfoMenuDisc().videoTs, root / "VIDEO_TS", fs::copy_options::recursive);
    return root;
  }

  // Titles are numbered from 1. An ASSERT that fails in here leaves this helper only; the calling
  // test runs on.
  void ExpectMenuDiscTitles() {
    ULONG titles = 0;
    ASSERT_EQ(engine->GetTitleCount(&titles), S_OK);
    ASSERT_EQ(titles, 3u);
    const ULONG chapters[3] = {3, 2, 2};
    const ULONGLONG seconds[3] = {6, 4, 3};
    for (ULONG t = 1; t <= 3; ++t) {
      ULONG count = 0;
      ASSERT_EQ(engine->GetChapterCount(t, &count), S_OK);
      EXPECT_EQ(count, chapters[t - 1]) << "title " << t;
      ULONGLONG ms = 0;
      ASSERT_EQ(engine->GetTitleDuration(t, &ms), S_OK);
      // The 600 ms tolerance takes 2400 to 3600 ms for the three-second title.
      EXPECT_NEAR(static_cast<double>(ms), seconds[t - 1] * 1000.0, 600.0) << "title " << t;
    }
    ULONG count = 0;
    EXPECT_EQ(engine->GetChapterCount(4, &count), E_FAIL);
    // Every chapter is kept after the analysis, in title and chapter order.
    const std::vector<std::uint32_t> expected = {0x10001, 0x10002, 0x10003, 0x20001, 0x20002, 0x30001, 0x30002};
    // A key holds the title above bit 16 and the chapter below it: 0x10003 is title 1, chapter 3.
    // The 3 + 2 + 2 chapters make seven keys.
    EXPECT_EQ(engine->KeptChapters().Keys(), expected);
  }

  fs::path dir;
  // Declared before engine, so that even without TearDown's reset the log would be destroyed after
  // the engine that posts to it.
  NoticeLog log;
  std::unique_ptr<CDVDVideoCopyEngine> engine;
};

TEST_F(DvdVideoSourceTest, EachSourceKindLoadsTheSameTitles) {
  const fs::path holder = CopyDisc("Holder.Disc");
  // Loose title-set files in lower case, as the authoring tools leave them.
  const fs::path loose = dir / "loose";
  fs::create_directories(loose);
  for (const auto& entry : fs::directory_iterator(IfoMenuDisc().videoTs)) {
    const std::string name = entry.path().filename().string();
    // rfind from position 0 matches at the start only. The VIDEO_TS.* files therefore stay behind,
    // and the engine has to find the titles from the title sets alone.
    if (name.rfind("VTS_", 0) == 0) fs::copy_file(entry.path(), loose / Lower(name));
  }
  // An ISO image of the disc in an image: drive.
  const fs::path iso = dir / "disc.iso";
  // The image is made from the holder, not from its VIDEO_TS, so VIDEO_TS lies at the image's top
  // level. The -V label is the volume name that the Z: case expects.
  ASSERT_TRUE(RunShell("genisoimage -quiet -dvd-video -V MOVIEDISC -o '" + iso.string() + "' '" + holder.string() +
                       "' 2>/dev/null"));
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD-R=image:" + iso.string()).c_str(), 1);

  struct Case {
    std::string path;
    std::string videoTs;  // the VIDEO_TS folder inside the source
    std::string volume;   // the name the client reads
    bool synthesised;
  };
  const Case cases[] = {
      {holder.string(), "VIDEO_TS/", "Holder.Disc", false},
      {(holder / "VIDEO_TS").string(), "", "VIDEO_TS", false},
      {loose.string(), "", "loose", true},
      {"Z:\\", "VIDEO_TS/", "MOVIEDISC", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Each case needs a new engine, because one that has a source refuses another, as checked
    // below. The new engine is built before the assignment destroys the old one.
    engine = corvala::testing::MakeEngine(log);
    ASSERT_EQ(engine->SetSource(CComBSTR(c.path)), S_OK);
    EXPECT_EQ(engine->SourceVideoTsPath(), c.videoTs);
    CComBSTR volume;
    ASSERT_EQ(engine->GetDiscVolumeName(&volume), S_OK);
    EXPECT_EQ(volume.ToUtf8(), c.volume);
    // Starting at 9 shows that the engine really wrote the 0.
    ULONG type = 9;
    EXPECT_EQ(engine->GetDiscType(&type), S_OK);
    EXPECT_EQ(type, 0u);
    ExpectMenuDiscTitles();
    // A second source on the same engine is refused; the first stays.
    EXPECT_EQ(engine->SetSource(CComBSTR(holder.string())), E_FAIL);
    ULONG titles = 0;
    EXPECT_EQ(engine->GetTitleCount(&titles), S_OK);
    EXPECT_EQ(titles, 3u);
    // Authoring folders carry title names; a disc does not.
    CComBSTR name;
    // The loose folder gives the same answer, since only title-set files were copied there and no
    // tt.ifo.
    EXPECT_EQ(engine->GetTitleName(1, &name), E_COPY_BAD_INDEX);
    (void)c.synthesised;
  }
}

TEST_F(DvdVideoSourceTest, DamagedIfoFilesFallBackToTheBackupOrRefuseTheSource) {
  struct Case {
    bool damageIfo;
    bool damageBackup;
    HRESULT result;
  };
  // Only title set 2 is damaged. With a broken IFO the backup stands in and the titles come out
  // unchanged; with both broken the whole source is refused, although title set 1 is intact; a
  // broken backup beside a good IFO does no harm.
  const Case cases[] = {{true, false, S_OK}, {true, true, E_FAIL}, {false, true, S_OK}};
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index);
    const fs::path root = CopyDisc("damaged" + std::to_string(index++));
    const auto damage = [](const fs::path& file) {
      // Opening for reading and writing keeps the file's length and the bytes after the
      // identifier; opening for output alone would empty it.
      std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
      out.write("NOT-AN-IFO!!", 12);  // the identifier
    };
    if (c.damageIfo) damage(root / "VIDEO_TS" / "VTS_02_0.IFO");
    if (c.damageBackup) damage(root / "VIDEO_TS" / "VTS_02_0.BUP");
    engine = corvala::testing::MakeEngine(log);
    const HRESULT hr = engine->SetSource(CComBSTR(root.string()));
    // Only success or failure is compared, so another failure code than E_FAIL would pass as well.
    EXPECT_EQ(SUCCEEDED(hr), SUCCEEDED(c.result));
    if (SUCCEEDED(c.result)) {
      ExpectMenuDiscTitles();
    } else {
      // Nothing of a refused source stays loaded.
      ULONG titles = 0;
      EXPECT_EQ(engine->GetTitleCount(&titles), E_FAIL);
      // Starting at 1 makes the zero below the engine's own answer.
      ULONGLONG total = 1;
      EXPECT_EQ(engine->GetTotalSize(&total), S_OK);
      EXPECT_EQ(total, 0u);
    }
  }
}

// This is a plain TEST without the fixture, so it runs even where the test disc cannot be made.
TEST(DvdVideoEngineAnswers, WhatTheEngineAnswersWithoutAndWithASource) {
  corvala::testing::LoadDeviceServers();
  NoticeLog log;
  auto engine = corvala::testing::MakeEngine(log);
  ULONG value = 0;
  ULONGLONG big = 0;
  CComBSTR name;
  // The operations this engine leaves to the base.
  EXPECT_EQ(engine->ResetBitrate(), E_NOTIMPL);
  EXPECT_EQ(engine->SetBitrate(1, 1, 1), E_NOTIMPL);
  EXPECT_EQ(engine->GetBitrate(1, 1, &value), E_NOTIMPL);
  EXPECT_EQ(engine->SetPartitionSize(1), E_NOTIMPL);
  EXPECT_EQ(engine->GetPartitionSize(&big), E_NOTIMPL);
  EXPECT_EQ(engine->StartDiscLookup(0, 0, 0, 0, 0), E_NOTIMPL);
  EXPECT_EQ(engine->SetFileSystem(768), E_NOTIMPL);
  EXPECT_EQ(engine->GetChapterName(1, 1, &name), E_COPY_BAD_INDEX);
  EXPECT_EQ(engine->EnablePreview(TRUE, nullptr), S_OK);
  // Without a source.
  EXPECT_EQ(engine->GetTitleCount(&value), E_FAIL);
  EXPECT_EQ(engine->GetDiscVersion(&value), E_FAIL);
  // Without a source the total size is a successful 0 and the disc type a successful 0, while the
  // title count and disc version fail. A client cannot tell from S_OK alone that something is
  // loaded.
  EXPECT_EQ(engine->GetTotalSize(&big), S_OK);
  EXPECT_EQ(big, 0u);
  EXPECT_EQ(engine->GetDiscType(&value), S_OK);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(engine->MarkTitle(1, TRUE), E_FAIL);
  EXPECT_EQ(engine->Reset(FALSE), E_FAIL);
  EXPECT_EQ(engine->GetMenuSize(&big, &big), E_FAIL);
  EXPECT_EQ(engine->Start(), E_FAIL);
  EXPECT_EQ(engine->StartEx(), E_FAIL);
  EXPECT_EQ(engine->Resume(), E_FAIL);
  // Stopping with nothing running counts as success, unlike Start, StartEx and Resume.
  EXPECT_EQ(engine->Stop(), S_OK);
  EXPECT_EQ(engine->Parse(), E_COPY_BAD_INDEX);
  EXPECT_EQ(engine->DeleteTitle(1), E_COPY_BAD_INDEX);
  EXPECT_EQ(engine->SetTitleName(1, CComBSTR("x")), E_FAIL);
  EXPECT_EQ(engine->SetTarget(CComBSTR("")), E_FAIL);
  EXPECT_EQ(engine->SetStagingDirectory(CComBSTR("")), E_FAIL);
  // A source that is no DVD-Video is refused and leaves nothing loaded.
  const fs::path empty = corvala::testing::MakeTempDir("not-a-dvd");
  EXPECT_TRUE(FAILED(engine->SetSource(CComBSTR(empty.string()))));
  EXPECT_EQ(engine->GetTitleCount(&value), E_FAIL);
  fs::remove_all(empty);
}

TEST_F(DvdVideoSourceTest, StreamCountsFromTheFileAreClampedToTheCallersRecords) {
  const fs::path root = CopyDisc("counts");
  // The title attributes' audio and subpicture counts set to 0xFFFF.
  for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.BUP"}) {
    // The IFO and its backup get the same counts, so the engine meets them whichever of the two it
    // reads.
    std::fstream file(root / "VIDEO_TS" / name, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(0x202);
    file.write("\xFF\xFF", 2);
    file.seekp(0x254);
    file.write("\xFF\xFF", 2);
  }
  ASSERT_EQ(engine->SetSource(CComBSTR(root.string())), S_OK);
  // The guard lies behind the subpicture records, so a write past the last of them changes it.
  struct Guarded {
    CopyAudioStream audio[kMaxAudioRecords];
    CopySubPictureStream subPictures[kMaxSubPictureRecords];
    std::uint32_t guard = 0x5A5A5A5A;
  };
  Guarded records{};
  records.guard = 0x5A5A5A5A;
  ULONG count = 0;
  ASSERT_EQ(engine->GetAudioStreams(1, &count, records.audio), S_OK);
  // The file claims 65535 streams of each kind; the engine reports 8 audio and 32 subpicture
  // streams.
  EXPECT_EQ(count, 8u);
  ASSERT_EQ(engine->GetSubPictureStreams(1, &count, records.subPictures), S_OK);
  EXPECT_EQ(count, 32u);
  EXPECT_EQ(records.guard, 0x5A5A5A5Au);
}

TEST_F(DvdVideoSourceTest, AScrambledTitleIsRefused) {
  const fs::path root = CopyDisc("scrambled");
  // The scrambling bits of the first video packet of the second title set.
  const fs::path vob = root / "VIDEO_TS" / "VTS_02_1.VOB";
  std::string data = corvala::testing::FileText(vob);
  bool marked = false;
  // Looks through sectors 1 to 15 of the VOB, leaving out sector 0, and stops at the first video
  // packet.
  for (std::size_t at = 2048; at + 2048 <= data.size() && at < 16 * 2048 && !marked; at += 2048) {
    // A pack header is 14 bytes plus the stuffing counted in the low three bits of its last byte.
    // With no stuffing the packet in sector 1 starts at 2048 + 14 = 2062, its stream id (0xE0 for
    // video) is at 2065 and its flag byte at 2068.
    const std::size_t packet = at + 14 + (static_cast<unsigned char>(data[at + 13]) & 7);
    if (static_cast<unsigned char>(data[packet + 3]) == 0xE0) {
      // Bits 4 and 5 of this byte are the packet's scrambling control; any value but zero marks
      // the payload as scrambled. The payload itself is not changed.
      data[packet + 6] = static_cast<char>(static_cast<unsigned char>(data[packet + 6]) | 0x10);
      marked = true;
    }
  }
  ASSERT_TRUE(marked);
  // The temporary stream closes at the end of this statement, so the whole file is written before
  // the engine opens it.
  std::ofstream(vob, std::ios::binary) << data;
  EXPECT_EQ(engine->SetSource(CComBSTR(root.string())), E_FAIL);
  ULONG titles = 0;
  EXPECT_EQ(engine->GetTitleCount(&titles), E_FAIL);
}

TEST_F(DvdVideoSourceTest, StreamsAttributesAndPlaybackTypeOfTheFirstTitle) {
  ASSERT_EQ(engine->SetSource(CComBSTR(CopyDisc("streams").string())), S_OK);
  CopyVideoAttributes video{};
  ASSERT_EQ(engine->GetVideoAttributes(1, &video), S_OK);
  EXPECT_EQ(video.words[0], 1u);  // MPEG-2
  EXPECT_EQ(video.words[3], 1u);  // PAL
  EXPECT_EQ(engine->GetVideoAttributes(1, nullptr), E_FAIL);

  ULONG count = 0;
  CopyAudioStream audio[kMaxAudioRecords] = {};
  ASSERT_EQ(engine->GetAudioStreams(1, &count, audio), S_OK);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(audio[0].words[0], 1u);
  EXPECT_EQ(audio[0].words[1], 0u);  // AC-3
  // The low ten bits are a Windows primary language id, 0x09 for English and 0x07 for German; the
  // mask drops the sublanguage above them.
  EXPECT_EQ(audio[0].words[2] & 0x3FFu, 0x09u);  // "en"
  EXPECT_EQ(audio[1].words[2] & 0x3FFu, 0x07u);  // "de"
  EXPECT_EQ(engine->GetAudioStreams(1, &count, nullptr), E_FAIL);

  CopySubPictureStream subPictures[kMaxSubPictureRecords] = {};
  ASSERT_EQ(engine->GetSubPictureStreams(1, &count, subPictures), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(subPictures[0].words[0], 1u);
  ASSERT_EQ(engine->GetSubPictureStreams(3, &count, subPictures), S_OK);

  CopyPlaybackType type{};
  ASSERT_EQ(engine->GetTitlePlaybackType(1, &type), S_OK);
  EXPECT_EQ(type.words[1], 0u);  // no VIDEO_RM folder
  // A null record is accepted here, whereas GetVideoAttributes and GetAudioStreams fail on one.
  EXPECT_EQ(engine->GetTitlePlaybackType(1, nullptr), S_OK);
  EXPECT_EQ(engine->GetTitlePlaybackType(9, &type), E_FAIL);

  ULONGLONG size = 0, chapters = 0;
  ASSERT_EQ(engine->GetTitleSize(1, &size), S_OK);
  for (ULONG c = 1; c <= 3; ++c) {
    ULONGLONG bytes = 0;
    ASSERT_EQ(engine->GetChapterSize(1, c, &bytes), S_OK);
    chapters += bytes;
  }
  EXPECT_GT(size, 0u);
  // The chapters split the title without gap or overlap, so their sizes must add up to exactly the
  // title's.
  EXPECT_EQ(chapters, size);
}

TEST_F(DvdVideoSourceTest, TotalSizeCountsTheLayoutAndFollowsTheMarksAndOptions) {
  const fs::path root = CopyDisc("sizes");
  ASSERT_EQ(engine->SetSource(CComBSTR(root.string())), S_OK);
  const fs::path videoTs = root / "VIDEO_TS";
  // A file that cannot be sized counts as 0 sectors, so a disc without one of the menu VOBs still
  // gives a valid sum.
  const auto sectors = [&](const char* name) {
    std::error_code error;
    const auto bytes = fs::file_size(videoTs / name, error);
    return error ? 0u : static_cast<std::uint64_t>(bytes / 2048);
  };
  const std::uint64_t menus = sectors("VIDEO_TS.VOB") + sectors("VTS_01_0.VOB") + sectors("VTS_02_0.VOB");
  // The layout is a fixed 1024 sectors, each IFO twice because its backup is as large, the menu
  // VOBs and the title VOBs.
  const std::uint64_t expected = 1024 + 2 * sectors("VIDEO_TS.IFO") + 2 * sectors("VTS_01_0.IFO") +
                                 2 * sectors("VTS_02_0.IFO") + menus + sectors("VTS_01_1.VOB") + sectors("VTS_02_1.VOB");
  ULONGLONG total = 0;
  ASSERT_EQ(engine->GetTotalSize(&total), S_OK);
  EXPECT_EQ(total, expected * 2048);

  ULONGLONG first = 0, menuBytes = 0;
  ASSERT_EQ(engine->GetMenuSize(&first, &menuBytes), S_OK);
  EXPECT_EQ(first, 5000u);
  EXPECT_EQ(menuBytes, menus * 2048);

  // Option 0x04 takes just the menu VOBs out of the total. Each option is switched off again
  // before the next check, so that their effects do not mix.
  engine->SetOption(0x04, TRUE);
  ASSERT_EQ(engine->GetTotalSize(&total), S_OK);
  EXPECT_EQ(total, (expected - menus) * 2048);
  engine->SetOption(0x04, FALSE);
  engine->SetOption(0x08, TRUE);
  ASSERT_EQ(engine->GetTotalSize(&total), S_OK);
  // Option 0x08 leaves the title VOBs alone in the total: no IFOs, no menus and no fixed 1024
  // sectors.
  EXPECT_EQ(total, (sectors("VTS_01_1.VOB") + sectors("VTS_02_1.VOB")) * 2048);
  engine->SetOption(0x08, FALSE);

  // Dropping a title keeps the list of kept chapters; keeping it again
  // adds nothing new.
  const std::vector<std::uint32_t> kept = engine->KeptChapters().Keys();
  // TRUE means drop and FALSE means keep. Title 3 is the only title in title set 2, so dropping it
  // removes the whole of VTS_02_1.VOB and adds 2 * 10 = 20 sectors.
  EXPECT_EQ(engine->MarkTitle(3, TRUE), S_OK);
  EXPECT_EQ(engine->KeptChapters().Keys(), kept);
  ASSERT_EQ(engine->GetTotalSize(&total), S_OK);
  // Each of the title's two cells keeps a ten-sector placeholder.
  EXPECT_EQ(total, (expected - sectors("VTS_02_1.VOB") + 20) * 2048);
  EXPECT_EQ(engine->MarkTitle(3, FALSE), S_OK);
  EXPECT_EQ(engine->KeptChapters().Keys(), kept);

  for (ULONG t = 1; t <= 3; ++t) EXPECT_EQ(engine->MarkTitle(t, TRUE), S_OK);
  ASSERT_EQ(engine->GetTotalSize(&total), S_OK);
  // With no title left the total is 0: the fixed sectors, IFOs, menus and placeholders all go too.
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(engine->MarkTitle(4, TRUE), E_FAIL);
  // Reset brings back all three dropped titles, so the first total returns.
  EXPECT_EQ(engine->Reset(FALSE), S_OK);
  ASSERT_EQ(engine->GetTotalSize(&total), S_OK);
  EXPECT_EQ(total, expected * 2048);
}

// A folder of loose title-set files with the side file of title names, as
// the authoring tools leave it.
class DvdAuthoringFolderTest : public DvdVideoSourceTest {
 protected:
  void SetUp() override {
    DvdVideoSourceTest::SetUp();
    // A skip in the base SetUp returns from that function only. Without this test the code below
    // would go on with an empty dir.
    if (IsSkipped()) return;
    folder = dir / "authoring";
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(IfoMenuDisc().videoTs)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("VTS_", 0) == 0) fs::copy_file(entry.path(), folder / Lower(name));
    }
    // 13365 bytes are 99 records of 135. In a record byte 0 is set to 1 and the name starts at
    // byte 7, which leaves 128 bytes: 127 for the name and a closing null. The second name, for
    // example, starts at 135 + 7 = 142.
    std::string info(13365, '\0');
    const char* names[3] = {"Opening", "Middle", "Ending"};
    for (int t = 0; t < 3; ++t) {
      info[static_cast<std::size_t>(t) * 135] = 1;
      // The buffer is already zeroed, so the name is terminated without copying its null.
      std::memcpy(&info[static_cast<std::size_t>(t) * 135 + 7], names[t], std::strlen(names[t]));
    }
    // The literal goes out without its null, so the records start at byte 12. The string is
    // written by its length, zero bytes included.
    std::ofstream(folder / "tt.ifo", std::ios::binary) << "TEMP_TT_INFO" << info;
  }

  // A failed query becomes "(none)", so tests can compare names and failures alike as strings.
  std::string Name(ULONG title) {
    CComBSTR name;
    return engine->GetTitleName(title, &name) == S_OK ? name.ToUtf8() : std::string("(none)");
  }

  fs::path folder;
};

TEST_F(DvdAuthoringFolderTest, TitleNamesAreReadAndWrittenInTheSideFile) {
  ASSERT_EQ(engine->SetSource(CComBSTR(folder.string())), S_OK);
  EXPECT_EQ(Name(1), "Opening");
  EXPECT_EQ(Name(3), "Ending");
  EXPECT_EQ(Name(0), "(none)");
  EXPECT_EQ(Name(4), "(none)");
  EXPECT_EQ(engine->SetTitleName(2, CComBSTR("A new middle")), S_OK);
  EXPECT_EQ(engine->SetTitleName(4, CComBSTR("nothing")), E_FAIL);
  // A name longer than the record holds is cut to its 127 bytes.
  EXPECT_EQ(engine->SetTitleName(3, CComBSTR(std::string(300, 'x'))), S_OK);
  EXPECT_EQ(Name(3), std::string(127, 'x'));
  // A new engine on the same folder has to read the name from disk, which shows that SetTitleName
  // wrote it there and did not just remember it.
  engine = corvala::testing::MakeEngine(log);
  ASSERT_EQ(engine->SetSource(CComBSTR(folder.string())), S_OK);
  EXPECT_EQ(Name(2), "A new middle");
}

TEST_F(DvdAuthoringFolderTest, DeletingTheLastTitleRemovesItsFilesAndReloads) {
  ASSERT_EQ(engine->SetSource(CComBSTR(folder.string())), S_OK);
  // Titles 0 and 4 lie just outside the range 1 to 3; refusing them must leave title 3 there to be
  // deleted next.
  EXPECT_EQ(engine->DeleteTitle(0), E_COPY_BAD_INDEX);
  EXPECT_EQ(engine->DeleteTitle(4), E_COPY_BAD_INDEX);
  ASSERT_EQ(engine->DeleteTitle(3), S_OK);
  // Title 3 has title set 2 to itself, so that set's files go, while titles 1 and 2 keep title set
  // 1.
  EXPECT_FALSE(fs::exists(folder / "vts_02_0.ifo"));
  EXPECT_FALSE(fs::exists(folder / "vts_02_1.vob"));
  EXPECT_TRUE(fs::exists(folder / "vts_01_1.vob"));
  ULONG titles = 0;
  // No second SetSource is made: the same engine already answers with the shorter list.
  ASSERT_EQ(engine->GetTitleCount(&titles), S_OK);
  EXPECT_EQ(titles, 2u);
  EXPECT_EQ(Name(1), "Opening");
  EXPECT_EQ(Name(3), "(none)");
}

TEST_F(DvdAuthoringFolderTest, AFolderWithShortVobsIsParsedBeforeItCopies) {
  // The title VOB holds less than its IFO says: the folder must be parsed.
  const fs::path vob = folder / "vts_01_1.vob";
  // Halves the size and rounds down to whole sectors: 1001 sectors become 500, not 500 and a half.
  fs::resize_file(vob, fs::file_size(vob) / 2 / 2048 * 2048);
  ASSERT_EQ(engine->SetSource(CComBSTR(folder.string())), S_OK);
  ULONG type = 0;
  ASSERT_EQ(engine->GetDiscType(&type), S_OK);
  // Type 5 stands for a folder that must be parsed first; after the parse it turns to 0.
  EXPECT_EQ(type, 5u);
  ASSERT_EQ(engine->SetTarget(CComBSTR((dir / "out").string())), S_OK);
  // The target is already set, so the missing parse is what makes Start fail.
  EXPECT_EQ(engine->Start(), E_FAIL);
  ASSERT_EQ(engine->Parse(), S_OK);
  // The parse reports its end by a notice, so the type and the log are read only after that has
  // come.
  ASSERT_TRUE(log.WaitFor(COPY_NOTIFY_PARSE_DONE));
  EXPECT_EQ(engine->Stop(), S_OK);
  const std::vector<std::uint32_t> codes = log.Codes();
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes.front(), 21u);
  EXPECT_EQ(codes.back(), 23u);
  // All codes between the first and the last must be 22: a log of 21, 22, 22, 23 has four entries
  // and two of them. The size check above ensures at least one.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 22u), static_cast<long>(codes.size()) - 2);
  ASSERT_EQ(engine->GetDiscType(&type), S_OK);
  EXPECT_EQ(type, 0u);
  // The folder no longer needs a parse, so a second one is refused, as it is without a source.
  EXPECT_EQ(engine->Parse(), E_COPY_BAD_INDEX);
}

}  // namespace
