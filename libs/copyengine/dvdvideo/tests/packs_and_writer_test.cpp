// The pack tests and images, NAV pack renumbering, and the part writer's
// cutting of a title VOB into parts (with a small part limit, so that
// megabytes cross it), positional writes and reads, and its closing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <filesystem>
#include <vector>

#include "dvdformat/packs/dvd_packs.h"
#include "libs/copyengine/dvdvideo/tests/dvdvideo_fixture.h"
#include "libs/copyengine/dvdvideo/vob_part_writer.h"
#include "dvdformat/ifo/ifo_file.h"
#include "platform/com/server.h"
#include "dvdformat/ifo/ifo_bytes.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::FileText;

TEST(DvdPacks, PaddingAndNavImagesAndTheNavPackTests) {
  std::vector<std::uint8_t> pack(kDvdSector);
  FillPaddingPack(pack.data());
  const std::uint8_t head[20] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01,
                                 0x01, 0x89, 0xC3, 0xF8, 0x00, 0x00, 0x01, 0xBE, 0x07, 0xEC};
  EXPECT_EQ(std::memcmp(pack.data(), head, sizeof head), 0);
  EXPECT_EQ(std::count(pack.begin() + 20, pack.end(), 0xFF), 2028);
  EXPECT_TRUE(IsPackStart(pack.data()));
  EXPECT_FALSE(IsNavPack(pack.data()));
  EXPECT_FALSE(IsFullNavPack(pack.data()));

  FillNavPackImage(pack.data());
  EXPECT_TRUE(IsNavPack(pack.data()));
  EXPECT_TRUE(IsFullNavPack(pack.data()));

  // The private-stream-2 sub-ids: which make a NAV pack, and whether the
  // full test (the PCI and DSI packets at their places) takes it.
  struct Case {
    std::uint8_t subId;
    bool nav;
  };
  for (const Case c : {Case{0x00, true}, Case{0x02, true}, Case{0x04, true}, Case{0x08, true}, Case{0x50, true},
                       Case{0x01, false}, Case{0x51, false}}) {
    SCOPED_TRACE(static_cast<int>(c.subId));
    FillNavPackImage(pack.data());
    pack[44] = c.subId;
    EXPECT_EQ(IsNavPack(pack.data()), c.nav);
    // A private-stream-2 packet of another length is not a full NAV pack.
    pack[43] = 0x10;
    EXPECT_EQ(IsNavPack(pack.data()), c.nav);
    EXPECT_FALSE(IsFullNavPack(pack.data()));
  }
  // An MPEG-1 pack header is 12 bytes long.
  std::vector<std::uint8_t> mpeg1(kDvdSector, 0);
  const std::uint8_t mpeg1Head[12] = {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01};
  std::memcpy(mpeg1.data(), mpeg1Head, sizeof mpeg1Head);
  EXPECT_EQ(FirstPacketAfterHeaders(mpeg1.data(), false), mpeg1.data() + 12);
}

TEST(DvdPacks, RenumberingWritesThePlannedSectorOfEachNavPack) {
  std::vector<std::uint8_t> data(4 * kDvdSector);
  FillNavPackImage(data.data());
  FillPaddingPack(data.data() + kDvdSector);
  FillPaddingPack(data.data() + 2 * kDvdSector);
  FillNavPackImage(data.data() + 3 * kDvdSector);
  const std::vector<std::uint8_t> padding(data.begin() + kDvdSector, data.begin() + 3 * kDvdSector);
  RenumberNavPacks(500, 0x0102, 7, data.size(), data.data());
  for (std::size_t k : {0u, 3u}) {
    const std::uint8_t* pack = data.data() + k * kDvdSector;
    EXPECT_EQ(IfoGet32(pack + kPciNavPackLbn), 500 + k);
    EXPECT_EQ(IfoGet32(pack + kDsiNavPackLbn), 500 + k);
    EXPECT_EQ(IfoGet16(pack + kDsiVobId), 0x0102);
    EXPECT_EQ(pack[kDsiCellId], 7);
  }
  EXPECT_TRUE(std::equal(padding.begin(), padding.end(), data.begin() + kDvdSector));
  // A part pack at the end of the buffer is left alone.
  std::vector<std::uint8_t> part(kDvdSector + 100);
  FillNavPackImage(part.data() + 0);
  FillNavPackImage(part.data() + kDvdSector - kDvdSector);
  RenumberNavPacks(9, 1, 1, part.size(), part.data());
  EXPECT_EQ(IfoGet32(part.data() + kPciNavPackLbn), 9u);
}

class PartWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = corvala::testing::MakeTempDir("part-writer"); }
  void TearDown() override { fs::remove_all(dir); }

  static std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 13 + i / 4096);
    return data;
  }

  fs::path dir;
};

TEST_F(PartWriterTest, ATitleVobIsCutAtThePartLimitAndReadsBackWhole) {
  // The disc's limit scaled down: 1,500,000,000 bytes over 1,073,217,536
  // become 1,500,000 over a 1,073,217-byte limit here.
  constexpr std::uint64_t kLimit = 1073217;
  CVobPartWriter writer(kLimit);
  ASSERT_TRUE(writer.Open((dir / "DISC").string(), 3, false, CVobPartWriter::kVob));
  EXPECT_FALSE(writer.Open((dir / "DISC").string(), 3, false, CVobPartWriter::kVob));
  const std::vector<std::uint8_t> data = Pattern(1500000, 1);
  std::uint64_t at = 0;
  for (std::size_t chunk : {4096u, 1000000u, 495904u}) {
    ASSERT_EQ(writer.Write(at, static_cast<std::uint32_t>(chunk), data.data() + at), chunk);
    at += chunk;
  }
  EXPECT_EQ(writer.PartCount(), 2);
  const fs::path videoTs = dir / "DISC" / "VIDEO_TS";
  EXPECT_EQ(fs::file_size(videoTs / "VTS_03_1.VOB"), kLimit);
  EXPECT_EQ(fs::file_size(videoTs / "VTS_03_2.VOB"), 1500000 - kLimit);

  // A write inside part 1 after part 2 exists changes part 1 in place; one
  // across the boundary changes both.
  const std::vector<std::uint8_t> patch = Pattern(8192, 99);
  ASSERT_EQ(writer.Write(kLimit - 4096, 8192, patch.data()), 8192u);
  ASSERT_EQ(writer.Write(100, 50, patch.data()), 50u);
  std::vector<std::uint8_t> expected = data;
  std::copy(patch.begin(), patch.end(), expected.begin() + kLimit - 4096);
  std::copy(patch.begin(), patch.begin() + 50, expected.begin() + 100);
  std::vector<std::uint8_t> back(expected.size());
  EXPECT_EQ(writer.ReadBack(0, static_cast<std::uint32_t>(back.size()), back.data()), back.size());
  EXPECT_TRUE(back == expected);
  EXPECT_EQ(writer.ReadBack(1500000, 10, back.data()), 0u);
  ASSERT_TRUE(writer.Close(true));
  EXPECT_EQ(FileText(videoTs / "VTS_03_1.VOB") + FileText(videoTs / "VTS_03_2.VOB"),
            std::string(expected.begin(), expected.end()));
}

TEST_F(PartWriterTest, NinePartsAtMostAndClosingKeepsOnlyFilesWithData) {
  CVobPartWriter writer(4096);
  ASSERT_TRUE(writer.Open(dir.string(), 1, false, CVobPartWriter::kVob));
  const std::vector<std::uint8_t> data = Pattern(10 * 4096, 5);
  // A tenth part is never made: the write takes what nine parts hold.
  EXPECT_EQ(writer.Write(0, static_cast<std::uint32_t>(data.size()), data.data()), 9u * 4096);
  EXPECT_EQ(writer.PartCount(), 9);
  EXPECT_FALSE(fs::exists(dir / "VIDEO_TS" / "VTS_01_10.VOB"));
  ASSERT_TRUE(writer.Close(false));
  EXPECT_FALSE(fs::exists(dir / "VIDEO_TS" / "VTS_01_1.VOB"));

  struct Case {
    int set;
    bool menu;
    CVobPartWriter::Kind kind;
    const char* name;
  };
  const Case cases[] = {{0, false, CVobPartWriter::kIfo, "VIDEO_TS.IFO"},
                        {0, true, CVobPartWriter::kVob, "VIDEO_TS.VOB"},
                        {0, false, CVobPartWriter::kBackup, "VIDEO_TS.BUP"},
                        {2, false, CVobPartWriter::kIfo, "VTS_02_0.IFO"},
                        {2, true, CVobPartWriter::kVob, "VTS_02_0.VOB"},
                        {2, false, CVobPartWriter::kBackup, "VTS_02_0.BUP"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVobPartWriter file(4096);
    ASSERT_TRUE(file.Open((dir / "names").string(), c.set, c.menu, c.kind));
    EXPECT_TRUE(fs::exists(dir / "names" / "VIDEO_TS" / c.name));
    // An IFO or menu VOB never grows a second part.
    EXPECT_EQ(file.Write(0, 8192, data.data()), 4096u);
    EXPECT_TRUE(file.Close(true));
    EXPECT_EQ(fs::file_size(dir / "names" / "VIDEO_TS" / c.name), 4096u);
  }
  CVobPartWriter empty;
  ASSERT_TRUE(empty.Open((dir / "empty").string(), 4, true, CVobPartWriter::kVob));
  EXPECT_TRUE(empty.Close(true));
  EXPECT_FALSE(fs::exists(dir / "empty" / "VIDEO_TS" / "VTS_04_0.VOB"));
}

// A transcoder that keeps the first half of every buffer (whole sectors),
// fails a buffer whose first byte is 0xEE, and records its calls.
class CHalvingTranscoder final : public CComObjectBase<CHalvingTranscoder, IWistaneTranscoder, IWistanePreview> {
 public:
  HRESULT Transcode(BYTE* buffer, ULONG* bytes, BOOL) override {
    Record("transcode");
    if (buffer[0] == 0xEE) return E_FAIL;
    *bytes = std::max<ULONG>(2048, *bytes / 2 / 2048 * 2048);
    return S_OK;
  }
  HRESULT SetSizes(ULONG, ULONG, ULONGLONG source, ULONGLONG target) override {
    Record("sizes " + std::to_string(source) + " " + std::to_string(target));
    return S_OK;
  }
  HRESULT ResetStreams() override { return Record("reset streams"); }
  HRESULT Reset() override { return Record("reset"); }
  HRESULT DropStream(BYTE stream, BYTE substream) override {
    return Record("drop " + std::to_string(stream) + "/" + std::to_string(substream));
  }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT EnablePreview(BOOL enable) override { return Record("preview " + std::to_string(enable)); }
  HRESULT Reserved6() override { return E_NOTIMPL; }
  HRESULT SetPreviewWindow(HWND window) override {
    return Record("window " + std::to_string(reinterpret_cast<std::uintptr_t>(window)));
  }

  std::vector<std::string> calls;

 private:
  HRESULT Record(const std::string& call) {
    calls.push_back(call);
    return S_OK;
  }
};

// An IFO model whose title 2 drops audio stream 0x80 and subpicture 0x21
// (with letterbox 0x41 and pan-scan 0x61), and that records the mapping.
class CRecordingModel final : public CIfoFile {
 public:
  bool IsCellDropped(bool, std::uint16_t, std::uint8_t) override { return false; }
  std::uint32_t MapCellFirstSector(bool, std::uint16_t, std::uint8_t, std::uint32_t s) override { return s; }
  std::uint32_t MapCellLastVobuStart(bool, std::uint16_t, std::uint8_t, std::uint32_t s) override { return s; }
  std::uint32_t MapCellLastSector(bool, std::uint16_t, std::uint8_t, std::uint32_t s) override { return s; }
  std::uint32_t MapCellFirstIlvuEnd(bool, std::uint16_t, std::uint8_t, std::uint32_t s) override { return s; }
  void AddSectorMapping(bool, std::uint32_t item, std::uint32_t sector) override { mapping.emplace_back(item, sector); }
  std::uint32_t MapVobuSector(bool, std::uint32_t s) override { return s; }
  bool ClearsCommands() override { return false; }
  int GetDroppedStreamCount(bool, int title) override { return title == 2 ? 2 : 0; }
  bool GetDroppedStreamId(bool, int, int ordinal, std::uint8_t* stream, std::uint8_t* substream,
                          std::uint8_t* letterbox, std::uint8_t* panScan) override {
    *stream = 0xBD;
    *substream = ordinal == 1 ? 0x80 : 0x21;
    *letterbox = ordinal == 1 ? 0xFF : 0x41;
    *panScan = ordinal == 1 ? 0xFF : 0x61;
    return true;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> mapping;
};

TEST_F(PartWriterTest, TranscodedItemsAreShrunkMappedAndTheirTitlesStreamsDropped) {
  CComPtr<CHalvingTranscoder> transcoder;
  transcoder.p = new CHalvingTranscoder();
  transcoder.p->AddRef();
  CRecordingModel model;
  CVobPartWriter writer;
  ASSERT_TRUE(writer.Open(dir.string(), 1, false, CVobPartWriter::kVob, transcoder, &model));
  writer.SetSizes(40 * 2048, 20 * 2048);
  writer.SetPreview(true, reinterpret_cast<HWND>(std::uintptr_t{9}));
  std::vector<std::uint8_t> vobu = Pattern(8 * 2048, 3);
  vobu[0] = 0x00;
  // Ten VOBUs of eight sectors: the queue of four makes the writer wait
  // for its thread. The third begins title 2; the fifth fails to shrink.
  for (int k = 0; k < 10; ++k) {
    std::vector<std::uint8_t> data = vobu;
    if (k == 4) data[0] = 0xEE;
    ASSERT_EQ(writer.Write(std::uint64_t(k) * data.size(), static_cast<std::uint32_t>(data.size()), data.data(),
                           k == 2 ? 2 : 0),
              data.size());
  }
  writer.Finish();
  // Nine VOBUs halved to four sectors, the failed one whole.
  EXPECT_EQ(writer.Size(), (9u * 4 + 8) * 2048);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
  std::uint32_t sector = 0;
  for (std::uint32_t item = 1; item <= 10; ++item) {
    expected.emplace_back(item, sector);
    sector += item == 5 ? 8 : 4;
  }
  expected.emplace_back(11, sector);
  EXPECT_EQ(model.mapping, expected);
  const std::vector<std::string>& calls = transcoder.p->calls;
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0], "reset");
  EXPECT_EQ(calls[1], "window 9");
  EXPECT_EQ(calls[2], "preview 1");
  EXPECT_EQ(calls[3], "sizes 81920 40960");
  const std::vector<std::string> drops = {"reset streams", "drop 189/128", "drop 189/33", "drop 189/65", "drop 189/97"};
  const auto at = std::search(calls.begin(), calls.end(), drops.begin(), drops.end());
  EXPECT_NE(at, calls.end());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "transcode"), 10);
  // After Finish writes go straight to the file; read back sees it whole.
  std::vector<std::uint8_t> back(4 * 2048);
  EXPECT_EQ(writer.ReadBack(0, static_cast<std::uint32_t>(back.size()), back.data()), back.size());
  EXPECT_TRUE(std::equal(back.begin(), back.end(), vobu.begin()));
  EXPECT_TRUE(writer.Close(true));
}

// A transcoder over whole VOBUs that keeps the first half of each VOBU of
// a buffer (NAV pack first) and records how many VOBUs each call held.
// `refuseSeveral` refuses a buffer of more than one VOBU untouched;
// `mergeSeveral` returns such a buffer as one VOBU (a result the writer
// cannot share out between its items).
class CVobuHalvingTranscoder final : public CComObjectBase<CVobuHalvingTranscoder, IWistaneTranscoder> {
 public:
  HRESULT Transcode(BYTE* buffer, ULONG* bytes, BOOL) override {
    std::vector<ULONG> starts;
    for (ULONG sector = 0; sector < *bytes / 2048; ++sector) {
      if (IsFullNavPack(buffer + std::size_t{sector} * 2048)) starts.push_back(sector);
    }
    vobusPerCall.push_back(static_cast<int>(starts.size()));
    if (starts.size() > 1 && refuseSeveral) return E_FAIL;
    if (starts.size() > 1 && mergeSeveral) {
      *bytes = *bytes / 2 / 2048 * 2048;
      return S_OK;
    }
    starts.push_back(*bytes / 2048);
    ULONG written = 0;
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
      const ULONG kept = (starts[k + 1] - starts[k] + 1) / 2;
      std::memmove(buffer + std::size_t{written} * 2048, buffer + std::size_t{starts[k]} * 2048, std::size_t{kept} * 2048);
      written += kept;
    }
    *bytes = written * 2048;
    return S_OK;
  }
  HRESULT SetSizes(ULONG, ULONG, ULONGLONG, ULONGLONG) override { return S_OK; }
  HRESULT ResetStreams() override {
    vobusPerCall.push_back(-1);  // a title's streams told between calls
    return S_OK;
  }
  HRESULT Reset() override { return S_OK; }
  HRESULT DropStream(BYTE, BYTE) override { return S_OK; }

  bool refuseSeveral = false;
  bool mergeSeveral = false;
  std::vector<int> vobusPerCall;
};

// Whole VOBUs go to the transcoder several at a time (a title's start
// beginning a new call), and each item is still written and mapped as its
// own VOBU; a transcoder that refuses several at once gets them one by
// one, and a result that does not share out into the items' VOBUs leaves
// them as they came.
TEST_F(PartWriterTest, WholeVobusAreTranscodedTogetherAndStillMappedOneByOne) {
  struct SCase {
    const char* name;
    bool refuseSeveral, mergeSeveral;
    std::vector<int> vobusPerCall;
    std::uint32_t sectorsPerItem;
  };
  const std::vector<SCase> cases = {
      {"together", false, false, {4, -1, 8, 2}, 3},
      {"refused together, then one by one", true, false, {4, 1, 1, 1, 1, -1, 8, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1}, 3},
      {"a result that cannot be shared out", false, true, {4, -1, 8, 2}, 6},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<CVobuHalvingTranscoder> transcoder;
    transcoder.p = new CVobuHalvingTranscoder();
    transcoder.p->AddRef();
    transcoder.p->refuseSeveral = c.refuseSeveral;
    transcoder.p->mergeSeveral = c.mergeSeveral;
    CRecordingModel model;
    CVobPartWriter writer;
    fs::remove_all(dir / "VIDEO_TS");
    ASSERT_TRUE(writer.Open(dir.string(), 1, false, CVobPartWriter::kVob, transcoder, &model));
    writer.SetSizes(100 * 2048, 50 * 2048);
    // Fourteen VOBUs of six sectors, the fifth beginning title 2; each
    // pack carries its VOBU's number.
    std::vector<std::vector<std::uint8_t>> vobus;
    for (int k = 0; k < 14; ++k) {
      std::vector<std::uint8_t> vobu(6 * 2048);
      FillNavPackImage(vobu.data());
      for (std::size_t pack = 1; pack < 6; ++pack) FillPaddingPack(vobu.data() + pack * 2048);
      for (std::size_t pack = 0; pack < 6; ++pack) vobu[pack * 2048 + 2000] = static_cast<std::uint8_t>(k + 1);
      ASSERT_EQ(writer.Write(std::uint64_t(k) * vobu.size(), static_cast<std::uint32_t>(vobu.size()), vobu.data(),
                             k == 4 ? 2 : 0),
                vobu.size());
      vobus.push_back(std::move(vobu));
    }
    writer.Finish();
    EXPECT_EQ(transcoder.p->vobusPerCall, c.vobusPerCall);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
    for (std::uint32_t item = 1; item <= 15; ++item) expected.emplace_back(item, (item - 1) * c.sectorsPerItem);
    EXPECT_EQ(model.mapping, expected);
    ASSERT_EQ(writer.Size(), 14u * c.sectorsPerItem * 2048);
    // Every item holds the first packs of its own VOBU, in order.
    std::vector<std::uint8_t> back(writer.Size());
    ASSERT_EQ(writer.ReadBack(0, static_cast<std::uint32_t>(back.size()), back.data()), back.size());
    for (std::size_t k = 0; k < 14; ++k) {
      const std::size_t bytes = c.sectorsPerItem * 2048;
      EXPECT_EQ(std::memcmp(back.data() + k * bytes, vobus[k].data(), bytes), 0) << "VOBU " << k + 1;
    }
    EXPECT_TRUE(writer.Close(true));
  }
}

TEST_F(PartWriterTest, EqualSizesBypassTheTranscoder) {
  CComPtr<CHalvingTranscoder> transcoder;
  transcoder.p = new CHalvingTranscoder();
  transcoder.p->AddRef();
  CRecordingModel model;
  CVobPartWriter writer;
  ASSERT_TRUE(writer.Open(dir.string(), 2, true, CVobPartWriter::kVob, transcoder, &model));
  writer.SetSizes(16 * 2048, 16 * 2048);
  const std::vector<std::uint8_t> data = Pattern(16 * 2048, 7);
  ASSERT_EQ(writer.Write(0, static_cast<std::uint32_t>(data.size()), data.data()), data.size());
  writer.Finish();
  EXPECT_EQ(writer.Size(), data.size());
  EXPECT_TRUE(transcoder.p->calls.empty());
  // The thread saw no item: nothing is mapped, the VOBUs stay as planned.
  EXPECT_TRUE(model.mapping.empty());
  EXPECT_TRUE(writer.Close(true));
  EXPECT_EQ(FileText(dir / "VIDEO_TS" / "VTS_02_0.VOB"), std::string(data.begin(), data.end()));
}

}  // namespace
