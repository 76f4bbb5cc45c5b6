// The shrinking copy to a folder (StartEx when the copy does not fit):
// every VOB passes through the transcoder (here a stand-in registered in
// this process that keeps each VOBU's NAV pack and the first half of its
// other packs), the IFO model learns where each VOBU was written, and the
// IFO files and NAV packs are rewritten to the new addresses. libdvdread
// must find every cell of the copy starting at a NAV pack that names its
// own sector.

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "dvdformat/packs/dvd_packs.h"
#include "libs/copyengine/dvdvideo/tests/dvdvideo_fixture.h"
#include "dvdformat/ifo/ifo_bytes.h"
#include "dvdformat/ifo/tests/dvdread_view.h"
#include "dvdformat/ifo/tests/ifo_test_disc.h"
#include "platform/com/com_runtime.h"
#include "platform/com/server.h"
#include "testing/class_registration.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::FileText;
using corvala::testing::IfoMenuDisc;
using corvala::testing::NoticeLog;
using Codes = std::vector<std::uint32_t>;

class CHalfVobuTranscoder final : public CComObjectBase<CHalfVobuTranscoder, IWistaneTranscoder> {
 public:
  static HRESULT Make(REFIID riid, void** out) { return Create(riid, out); }
  // Each VOBU of the buffer (a NAV pack and the packs up to the next)
  // keeps its first half, moved down behind the VOBU before.
  HRESULT Transcode(BYTE* buffer, ULONG* bytes, BOOL) override {
    const ULONG sectors = *bytes / 2048;
    if (sectors < 4 || !IsNavPack(buffer)) return E_FAIL;  // left as it came
    ULONG written = 0;
    for (ULONG first = 0; first < sectors;) {
      ULONG end = first + 1;
      while (end < sectors && !IsNavPack(buffer + std::size_t{end} * 2048)) ++end;
      const ULONG kept = 1 + (end - first - 1) / 2;
      std::memmove(buffer + std::size_t{written} * 2048, buffer + std::size_t{first} * 2048, std::size_t{kept} * 2048);
      IfoPut32(buffer + std::size_t{written} * 2048 + kDsiVobuEnd, kept - 1);
      written += kept;
      first = end;
    }
    *bytes = written * 2048;
    return S_OK;
  }
  HRESULT SetSizes(ULONG, ULONG, ULONGLONG, ULONGLONG) override { return S_OK; }
  HRESULT ResetStreams() override { return S_OK; }
  HRESULT Reset() override { return S_OK; }
  HRESULT DropStream(BYTE, BYTE) override { return S_OK; }
};

void RegisterStandInTranscoder() {
  static const CTestClassRegistration registration(
      CLSID_WistaneCtrl, CComPtr<IClassFactory>(new CComMakerClassFactory(&CHalfVobuTranscoder::Make)).p);
  ASSERT_TRUE(registration.Registered());
}

// The title set's title VOB parts as one byte string.
std::string TitleVob(const fs::path& videoTs, int set) {
  std::string data;
  for (int part = 1; part <= 9; ++part) {
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", set, part);
    if (!fs::exists(videoTs / name)) break;
    data += FileText(videoTs / name);
  }
  return data;
}

class DvdShrinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvala::testing::LoadDeviceServers();
    if (!IfoMenuDisc().Made()) GTEST_SKIP() << IfoMenuDisc().why;
    RegisterStandInTranscoder();
    dir = corvala::testing::MakeTempDir("dvd-shrink");
    source = dir / "MOVIE";
    fs::create_directories(source);
    fs::copy(IfoMenuDisc().videoTs, source / "VIDEO_TS", fs::copy_options::recursive);
    fs::create_directories(dir / "staging");
    engine = corvala::testing::MakeEngine(log);
    ASSERT_EQ(engine->SetSource(CComBSTR(source.string())), S_OK);
    ASSERT_EQ(engine->SetStagingDirectory(CComBSTR((dir / "staging").string())), S_OK);
    ASSERT_EQ(engine->GetTotalSize(&total), S_OK);
    // A disc one sector short of the copy, with a reserve that leaves the
    // VOBs three quarters of their size.
    std::uint64_t vobSectors = 0;
    for (const auto& entry : fs::directory_iterator(source / "VIDEO_TS")) {
      if (entry.path().extension() == ".VOB") vobSectors += fs::file_size(entry.path()) / 2048;
    }
    const std::uint32_t capacity = static_cast<std::uint32_t>(total / 2048) - 1;
    engine->OverrideCapacity(capacity, capacity - static_cast<std::uint32_t>(vobSectors * 3 / 4));
    ASSERT_EQ(engine->ResetTitleQuality(), S_OK);
    ULONG level = 0;
    ASSERT_EQ(engine->GetTitleQuality(1, &level), S_OK);
    EXPECT_EQ(level, 4u);  // three quarters of the source
  }
  void TearDown() override {
    engine.reset();
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
    if (!dir.empty()) fs::remove_all(dir);
  }

  // Every cell of the copy's title sets starts at a NAV pack naming its
  // sector; `vob(set)` gives a title set's title VOB bytes.
  void ExpectCellsAtNavPacks(const fs::path& disc, const std::function<std::string(int)>& vob) {
    dvd_reader_t* dvd = DVDOpen(disc.c_str());
    ASSERT_NE(dvd, nullptr);
    for (int set = 1; set <= 2; ++set) {
      SCOPED_TRACE(set);
      ifo_handle_t* ifo = ifoOpen(dvd, set);
      ASSERT_NE(ifo, nullptr);
      ASSERT_NE(ifo->vts_c_adt, nullptr);
      const std::string data = vob(set);
      EXPECT_LT(data.size(), TitleVob(source / "VIDEO_TS", set).size());
      const int cells = (ifo->vts_c_adt->last_byte + 1 - C_ADT_SIZE) / sizeof(cell_adr_t);
      for (int i = 0; i < cells; ++i) {
        const std::uint32_t first = ifo->vts_c_adt->cell_adr_table[i].start_sector;
        const std::uint32_t last = ifo->vts_c_adt->cell_adr_table[i].last_sector;
        ASSERT_LE((std::uint64_t{last} + 1) * 2048, data.size()) << "cell " << i;
        const auto* pack = reinterpret_cast<const std::uint8_t*>(data.data() + std::uint64_t{first} * 2048);
        EXPECT_TRUE(IsNavPack(pack)) << "cell " << i;
        EXPECT_EQ(IfoGet32(pack + kDsiNavPackLbn), first) << "cell " << i;
      }
      ifoClose(ifo);
    }
    DVDClose(dvd);
  }

  fs::path dir, source;
  NoticeLog log;
  std::unique_ptr<CDVDVideoCopyEngine> engine;
  ULONGLONG total = 0;
};

TEST_F(DvdShrinkTest, AShrunkFolderCopyFitsAndEveryCellStartsAtItsNavPack) {
  ASSERT_EQ(engine->SetTarget(CComBSTR((dir / "out").string())), S_OK);
  ASSERT_EQ(engine->StartEx(), S_OK);
  ASSERT_FALSE(log.WaitFinal().empty());
  EXPECT_EQ(log.Phases(), (Codes{0, 24, 2, 21, 12, 14, 19}));
  const fs::path copy = dir / "out" / "MOVIE" / "VIDEO_TS";
  std::uint64_t written = 0;
  for (const auto& entry : fs::directory_iterator(copy)) written += fs::file_size(entry.path());
  EXPECT_LT(written + 1024 * 2048, total);
  EXPECT_FALSE(corvala::testing::DvdReadView(copy, 2).empty());
  ExpectCellsAtNavPacks(copy, [&](int set) { return TitleVob(copy, set); });
}

TEST_F(DvdShrinkTest, AShrunkDiscCopyIsStagedThenWrittenAcrossTheLayerBreak) {
  const fs::path image = dir / "dl.img";
  std::ofstream(image).flush();
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD+R DL=" + image.string()).c_str(), 1);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:")), S_OK);
  ASSERT_EQ(engine->StartEx(), S_OK);
  ASSERT_FALSE(log.WaitFinal().empty());
  EXPECT_EQ(log.Phases(), (Codes{0, 24, 26, 0, 12, 14, 19}));
  const Codes codes = log.Codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), 31u), codes.end());
  EXPECT_LT(fs::file_size(image), total);
  EXPECT_FALSE(corvala::testing::DvdReadView(image, 2).empty());
  ExpectCellsAtNavPacks(image, [&](int set) {
    dvd_reader_t* dvd = DVDOpen(image.c_str());
    std::string data;
    if (dvd_file_t* file = DVDOpenFile(dvd, set, DVD_READ_TITLE_VOBS)) {
      data.resize(static_cast<std::size_t>(DVDFileSize(file)) * 2048);
      DVDReadBlocks(file, 0, data.size() / 2048, reinterpret_cast<unsigned char*>(data.data()));
      DVDCloseFile(file);
    }
    DVDClose(dvd);
    return data;
  });
  // The staging files are gone.
  EXPECT_FALSE(fs::exists(dir / "staging" / "VIDEO_TS" / "VTS_01_1.VOB"));
}

TEST_F(DvdShrinkTest, ADiscSmallerThanTheShrunkLayoutFailsBeforeAnythingIsWritten) {
  // A blank DVD+R of 600 sectors: the staged copy does not fit on it.
  const fs::path image = dir / "small.img";
  std::ofstream(image).flush();
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD+R:600=" + image.string()).c_str(), 1);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:")), S_OK);
  ASSERT_EQ(engine->StartEx(), S_OK);
  const Codes codes = log.WaitFinal();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), 3u);
  EXPECT_EQ(fs::file_size(image), 0u);
  EXPECT_FALSE(fs::exists(dir / "staging" / "VIDEO_TS" / "VTS_01_1.VOB"));
}

TEST_F(DvdShrinkTest, ASameDriveShrinkStagesThenAsksForTheBlankDisc) {
  // The source disc in the rewritable drive that is also the target.
  const fs::path image = dir / "drive.img";
  ASSERT_TRUE(corvala::testing::RunShell("genisoimage -quiet -dvd-video -V MOVIE -o '" + image.string() + "' '" +
                                         source.string() + "' 2>/dev/null"));
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD+RW=" + image.string()).c_str(), 1);
  NoticeLog driveLog;
  auto drive = corvala::testing::MakeEngine(driveLog);
  ASSERT_EQ(drive->SetTarget(CComBSTR("Z:")), S_OK);
  ASSERT_EQ(drive->SetSource(CComBSTR("Z:")), S_OK);
  ASSERT_EQ(drive->SetStagingDirectory(CComBSTR((dir / "staging").string())), S_OK);
  ULONGLONG size = 0;
  ASSERT_EQ(drive->GetTotalSize(&size), S_OK);
  const std::uint32_t capacity = static_cast<std::uint32_t>(size / 2048) - 1;
  drive->OverrideCapacity(capacity, capacity - static_cast<std::uint32_t>((size / 2048 - 1024) / 2));
  ASSERT_EQ(drive->ResetTitleQuality(), S_OK);
  ASSERT_EQ(drive->StartEx(), S_OK);
  ASSERT_TRUE(driveLog.WaitFor(COPY_NOTIFY_INSERT_DISC));
  fs::resize_file(image, 0);  // the blank disc put in
  ASSERT_EQ(drive->Resume(), S_OK);
  ASSERT_FALSE(driveLog.WaitFinal().empty());
  EXPECT_EQ(driveLog.Phases(), (Codes{0, 24, 26, 6, 9, 11, 0, 12, 14, 19}));
  EXPECT_FALSE(corvala::testing::DvdReadView(image, 2).empty());
  EXPECT_LT(fs::file_size(image), size);
}

TEST_F(DvdShrinkTest, QualityLevelsOutsideOneToSixAreRefused) {
  for (ULONG level : {0u, 7u}) EXPECT_EQ(engine->SetTitleQuality(1, level), E_INVALIDARG) << level;
  // A level the others can make room for: the title gets its factor.
  ASSERT_EQ(engine->SetTitleQuality(1, 5), S_OK);
  ULONG level = 0;
  ASSERT_EQ(engine->GetTitleQuality(1, &level), S_OK);
  EXPECT_EQ(level, 5u);
}

TEST_F(DvdShrinkTest, AWrittenDvdRIsRefusedAndNothingStaysOpen) {
  const fs::path image = dir / "r.img";
  std::ofstream(image) << "data";
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD-R=" + image.string()).c_str(), 1);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:")), S_OK);
  EXPECT_EQ(engine->StartEx(), E_FAIL);
  EXPECT_EQ(engine->Start(), E_FAIL);
  // The source was released: a folder target now shrinks.
  ASSERT_EQ(engine->SetTarget(CComBSTR((dir / "out").string())), S_OK);
  ASSERT_EQ(engine->StartEx(), S_OK);
  ASSERT_FALSE(log.WaitFinal().empty());
  EXPECT_EQ(log.Phases().back(), 19u);
}

}  // namespace
