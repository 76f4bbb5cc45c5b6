// The split of a copy over two discs and the warning clips: with a disc
// capacity that the fixture disc's megabytes exceed, a folder copy makes
// DISC1 and DISC2, each a complete DVD-Video folder, with the clip of the
// other disc in the place of the cells it lacks; deselected cells show the
// content clip. The clip files are made here: the source's first NAV pack
// and nine marker packs, so the copy shows which clip stands where.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "dvdformat/packs/dvd_packs.h"
#include "libs/copyengine/dvdvideo/tests/dvdvideo_fixture.h"
#include "libs/copyengine/dvdvideo/warning_clip.h"
#include "dvdformat/ifo/ifo_bytes.h"
#include "dvdformat/ifo/tests/dvdread_view.h"
#include "dvdformat/ifo/tests/ifo_test_disc.h"
#include "dvdformat/streams/ps_fields.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::FileText;
using corvala::testing::IfoMenuDisc;
using corvala::testing::NoticeLog;
using Codes = std::vector<std::uint32_t>;

// The marker letters of the clip kinds (NTSC in lower case).
const std::map<int, char> kMarkers = {{0, 'c'}, {1, 'n'}, {2, 'p'}, {4, 'C'}, {5, 'N'}, {6, 'P'}};

// How many marker packs of each letter a VOB file holds.
std::map<char, int> Markers(const fs::path& vob) {
  const std::string data = FileText(vob);
  std::map<char, int> found;
  for (std::size_t at = 0; at + kDvdSector <= data.size(); at += kDvdSector) {
    if (data.compare(at + 20, 8, "MARKER==") == 0) ++found[data[at + 28]];
  }
  return found;
}

class DvdSplitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvala::testing::LoadDeviceServers();
    if (!IfoMenuDisc().Made()) GTEST_SKIP() << IfoMenuDisc().why;
    dir = corvala::testing::MakeTempDir("dvd-split");
    source = dir / "MOVIE";
    fs::create_directories(source);
    fs::copy(IfoMenuDisc().videoTs, source / "VIDEO_TS", fs::copy_options::recursive);
    // The clips: a NAV pack of the source, then nine padding packs with a
    // marker in their payload.
    const std::string vob = FileText(source / "VIDEO_TS" / "VTS_01_1.VOB");
    ASSERT_GE(vob.size(), kDvdSector);
    fs::create_directories(dir / "clips");
    for (const auto& [kind, letter] : kMarkers) {
      std::string clip = vob.substr(0, kDvdSector);
      for (int k = 0; k < 9; ++k) {
        std::string pack(kDvdSector, '\0');
        FillPaddingPack(reinterpret_cast<std::uint8_t*>(pack.data()));
        pack.replace(20, 9, std::string("MARKER==") + letter);
        clip += pack;
      }
      std::ofstream(dir / "clips" / WarningClipName(kind), std::ios::binary) << clip;
    }
    SetWarningClipFolder((dir / "clips").string());
    engine = corvala::testing::MakeEngine(log);
    ASSERT_EQ(engine->SetSource(CComBSTR(source.string())), S_OK);
  }
  void TearDown() override {
    SetWarningClipFolder("");
    engine.reset();
    if (!dir.empty()) fs::remove_all(dir);
  }

  fs::path dir, source;
  NoticeLog log;
  std::unique_ptr<CDVDVideoCopyEngine> engine;
};

TEST_F(DvdSplitTest, ACopyLargerThanTheDiscIsSplitOverTwoFolders) {
  ULONGLONG total = 0;
  ASSERT_EQ(engine->GetTotalSize(&total), S_OK);
  const std::uint32_t sectors = static_cast<std::uint32_t>(total / 2048);
  const std::uint32_t title3 = static_cast<std::uint32_t>(fs::file_size(source / "VIDEO_TS" / "VTS_02_1.VOB") / 2048);
  // Everything but the last title's second chapter fits the first disc.
  engine->OverrideCapacity(sectors - title3 / 4);
  ASSERT_EQ(engine->SetTarget(CComBSTR((dir / "out").string())), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_FALSE(log.WaitFinal().empty());
  EXPECT_EQ(log.Phases(), (Codes{0, 2, 12, 14, 2, 12, 14, 19}));
  EXPECT_EQ(engine->DiscCount(), 2u);
  EXPECT_EQ(engine->SplitChapter(), 0x30002u);

  const fs::path one = dir / "out" / "MOVIE" / "DISC1" / "VIDEO_TS";
  const fs::path two = dir / "out" / "MOVIE" / "DISC2" / "VIDEO_TS";
  for (const fs::path& disc : {one, two}) {
    SCOPED_TRACE(disc.string());
    EXPECT_FALSE(corvala::testing::DvdReadView(disc, 2).empty());
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(disc)) bytes += fs::file_size(entry.path());
    EXPECT_LE(bytes / 2048 + 1024, sectors - title3 / 4);
  }
  // Disc one: the first two titles whole, the split chapter's cell the
  // next-disc clip (PAL). Disc two: the earlier cells the previous-disc
  // clip, the split chapter whole.
  EXPECT_TRUE(FileText(one / "VTS_01_1.VOB") == FileText(source / "VIDEO_TS" / "VTS_01_1.VOB"));
  EXPECT_EQ(Markers(one / "VTS_02_1.VOB"), (std::map<char, int>{{'N', 9}}));
  EXPECT_EQ(Markers(two / "VTS_02_1.VOB"), (std::map<char, int>{{'P', 9}}));
  const std::map<char, int> earlier = Markers(two / "VTS_01_1.VOB");
  ASSERT_EQ(earlier.size(), 1u);
  EXPECT_EQ(earlier.begin()->first, 'P');
  // Each clip is one VOBU of ten sectors.
  const std::string clipped = FileText(one / "VTS_02_1.VOB");
  std::size_t clips = 0;
  for (std::size_t at = 0; at + kDvdSector <= clipped.size(); at += kDvdSector) {
    const auto* pack = reinterpret_cast<const std::uint8_t*>(clipped.data() + at);
    if (IsNavPack(pack) && clipped.compare(at + 2 * kDvdSector + 20, 8, "MARKER==") == 0) {
      EXPECT_EQ(IfoGet32(pack + kDsiVobuEnd), 9u);
      ++clips;
    }
  }
  EXPECT_EQ(clips, 1u);
}

TEST_F(DvdSplitTest, ADeselectedChapterShowsTheContentClipAndACopyTooLargeForTwoDiscsIsRefused) {
  ASSERT_EQ(engine->MarkChapter(1, 2, TRUE), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR((dir / "out").string())), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_FALSE(log.WaitFinal().empty());
  EXPECT_EQ(log.Phases(), (Codes{0, 2, 12, 14, 19}));
  EXPECT_EQ(Markers(dir / "out" / "MOVIE" / "VIDEO_TS" / "VTS_01_1.VOB"), (std::map<char, int>{{'C', 9}}));
  // The selection stays the client's after the copy.
  ULONGLONG before = 0, after = 0;
  ASSERT_EQ(engine->GetTotalSize(&before), S_OK);
  ASSERT_EQ(engine->MarkChapter(1, 2, FALSE), S_OK);
  ASSERT_EQ(engine->GetTotalSize(&after), S_OK);
  EXPECT_LT(before, after);

  ULONGLONG total = 0;
  ASSERT_EQ(engine->GetTotalSize(&total), S_OK);
  engine->OverrideCapacity(static_cast<std::uint32_t>(total / 2048 / 3));
  ASSERT_EQ(engine->SetTarget(CComBSTR((dir / "three").string())), S_OK);
  EXPECT_EQ(engine->Start(), E_FAIL);
  EXPECT_FALSE(fs::exists(dir / "three"));
}

TEST_F(DvdSplitTest, ADiscCopyReadsTheClipInThePlaceOfADroppedCell) {
  const fs::path image = dir / "rw.img";
  std::ofstream(image).flush();
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD+RW=" + image.string()).c_str(), 1);
  ASSERT_EQ(engine->MarkChapter(1, 2, TRUE), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:")), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  const Codes codes = log.WaitFinal();
  ::unsetenv("CORVALA_EXTRA_RECORDERS");
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), 19u);
  EXPECT_FALSE(corvala::testing::DvdReadView(image, 2).empty());
  // The disc's sectors, read as a player reads the title set's VOB.
  const std::string disc = FileText(image);
  std::map<char, int> found;
  for (std::size_t at = 0; at + kDvdSector <= disc.size(); at += kDvdSector) {
    if (disc.compare(at + 20, 8, "MARKER==") == 0) ++found[disc[at + 28]];
  }
  EXPECT_EQ(found, (std::map<char, int>{{'C', 9}}));
}

TEST_F(DvdSplitTest, TheBuiltClipsStandInDroppedCellsAndTheCopyDecodes) {
  // The six clips written at build time: one VOBU of at most ten sectors,
  // its NAV pack first.
  const fs::path built = CORVALA_WARNING_CLIPS;
  for (int kind : {0, 1, 2, 4, 5, 6}) {
    SCOPED_TRACE(WarningClipName(kind));
    const std::string clip = FileText(built / WarningClipName(kind));
    ASSERT_GE(clip.size(), kDvdSector);
    EXPECT_LE(clip.size(), kWarningClipBytes);
    EXPECT_TRUE(IsFullNavPack(reinterpret_cast<const std::uint8_t*>(clip.data())));
  }
  SetWarningClipFolder(built.string());
  ASSERT_EQ(engine->MarkChapter(1, 2, TRUE), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR((dir / "out").string())), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_FALSE(log.WaitFinal().empty());
  EXPECT_EQ(log.Phases(), (Codes{0, 2, 12, 14, 19}));
  // The PAL content clip's video is in the copy, and the title VOB decodes
  // from end to end across it.
  const fs::path vob = dir / "out" / "MOVIE" / "VIDEO_TS" / "VTS_01_1.VOB";
  const std::string clip = FileText(built / WarningClipName(kClipPalContent));
  EXPECT_NE(FileText(vob).find(clip.substr(3 * kDvdSector, 512)), std::string::npos);
  EXPECT_TRUE(corvala::testing::RunShell("ffprobe -v error -count_frames -show_entries stream=nb_read_frames '" +
                                         vob.string() + "' >/dev/null 2>&1"));
}

TEST(DvdWarningClip, FittingRetimesTheClipToTheReplacedVobu) {
  std::vector<std::uint8_t> clip(3 * kDvdSector + 100, 0);
  FillNavPackImage(clip.data());
  IfoPut32(clip.data() + 57, 1000);   // vobu_s_ptm
  IfoPut32(clip.data() + 61, 4600);   // vobu_e_ptm
  IfoPut32(clip.data() + 1039, 77);   // VOBU_EA as the file has it
  PsWriteScr(clip.data() + 4, 500, 0);
  // A video packet after the NAV pack's headers would be retimed too; the
  // NAV pack's own packets are private stream 2 and keep their bytes.
  ReplacedVobuTimes replaced;
  replaced.vobuStart = 90000;
  replaced.vobVideoStart = 1234;
  replaced.vobVideoEnd = 5678;
  replaced.scrBase = 0x1'0000'2000ull;
  std::vector<std::uint8_t> out(kWarningClipBytes, 0xAA);
  EXPECT_EQ(FitWarningClip(clip.data(), clip.size(), &replaced, kWarningClipBytes, out.data()), kWarningClipBytes);
  EXPECT_EQ(IfoGet32(out.data() + 1039), 9u);
  EXPECT_EQ(IfoGet32(out.data() + 57), 90000u);
  EXPECT_EQ(IfoGet32(out.data() + 61), 93600u);
  EXPECT_EQ(IfoGet32(out.data() + 1075), 1234u);
  EXPECT_EQ(IfoGet32(out.data() + 1079), 5678u);
  EXPECT_EQ(IfoGet32(out.data() + 1031), 0x2000u);
  std::uint64_t scr = 0;
  PsReadScr(out.data() + 4, &scr, nullptr);
  EXPECT_EQ(scr, 0x2000u);
  // Past the file: padding packs to the limit.
  for (std::size_t at = 4 * kDvdSector; at < kWarningClipBytes; at += kDvdSector) {
    EXPECT_EQ(out[at + 17], 0xBE) << at;
  }
  // A missing clip is ten padding packs.
  std::vector<std::uint8_t> none(kWarningClipBytes, 0);
  EXPECT_EQ(FitWarningClip(nullptr, 0, &replaced, kWarningClipBytes, none.data()), kWarningClipBytes);
  for (std::size_t at = 0; at < kWarningClipBytes; at += kDvdSector) EXPECT_EQ(none[at + 17], 0xBE);
}

}  // namespace
