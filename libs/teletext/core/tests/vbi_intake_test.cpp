// The intake: shapes told apart by size and format, PES packets, data
// units, sliced records, raw lines and the VPS line, the settling after a
// channel change, and reads that stay within each shape's size.

#include <gtest/gtest.h>
#include <libzvbi.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "libs/teletext/core/vbi_decode.h"
#include "testing/teletext/teletext_stream.h"
#include "testing/teletext/teletext_test_parts.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes TeletextUnit(const TtxPacket& packet) { return DataUnits({TeletextLine(packet, 7)}).at(0); }

// An unreversed teletext unit (data_unit_id 0xC0).
Bytes PlainUnit(const TtxPacket& packet) {
  Bytes unit(46, 0xFF);
  unit[0] = 0xC0;
  unit[1] = 0x2C;
  unit[2] = 0xE7;
  unit[3] = 0x27;
  std::memcpy(unit.data() + 4, packet.data(), packet.size());
  return unit;
}

// A PES packet with a 36-byte header field, the data identifier and the
// units.
Bytes Pes(const std::vector<Bytes>& units, BYTE dataIdentifier = 0x10) {
  Bytes pes = {0x00, 0x00, 0x01, 0xBD, 0, 0, 0x80, 0x00, 0x24};
  pes.resize(9 + 0x24, 0xFF);
  pes.push_back(dataIdentifier);
  for (const Bytes& unit : units) pes.insert(pes.end(), unit.begin(), unit.end());
  const std::size_t length = pes.size() - 6;
  pes[4] = static_cast<BYTE>(length >> 8);
  pes[5] = static_cast<BYTE>(length);
  return pes;
}

Bytes StuffingUnit() {
  Bytes unit(46, 0xFF);
  unit[1] = 0x2C;
  return unit;
}

TtxPacket HeaderOf(int pageNumber) { return MakeHeader({pageNumber >> 8, pageNumber & 0xFF, 0, 0, 0, "INTAKE"}); }

// Raw VBI lines 7-22 and 320-335 at 27 MHz, 1440 samples a line, with VPS
// on line 16 (index 9) made by libzvbi.
constexpr int kVpsLineIndex = 9;
Bytes RawVpsImage(const VpsBytes& vps) {
  vbi_sampling_par sp{};
  sp.scanning = 625;
  sp.sampling_format = VBI_PIXFMT_YUV420;
  sp.sampling_rate = 27000000;
  sp.bytes_per_line = 1440;
  sp.offset = 256;
  sp.start[0] = 7;
  sp.count[0] = 16;
  sp.start[1] = 320;
  sp.count[1] = 16;
  sp.interlaced = FALSE;
  sp.synchronous = TRUE;
  Bytes raw(32 * 1440, 0);
  const vbi_sliced line = VpsLine(vps);
  EXPECT_TRUE(vbi_raw_vbi_image(raw.data(), raw.size(), &sp, 0, 0, FALSE, &line, 1));
  return raw;
}

class VbiIntakeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(decoder.Init(&CEventLog::Callback), S_OK); }

  std::vector<int> Headers() const {
    std::vector<int> headers;
    for (const auto& event : log.Events(VBIDATA_EVENT_HEADER)) {
      headers.push_back(event.page.magazine * 256 + event.page.page);
    }
    return headers;
  }
  std::vector<CRecordingStation::SCni> VpsCnis() const {
    std::vector<CRecordingStation::SCni> vps;
    for (const auto& cni : station.cnis) {
      if (cni.source == kCniVps) vps.push_back(cni);
    }
    return vps;
  }

  CEventLog log;
  CRecordingStation station;
  CFixedClock clock;
  CRecordingGuideSink guide;
  CVBIDecode decoder{station, clock, guide};
};

TEST_F(VbiIntakeTest, BuffersAfterAChannelChangeSettleThenResetComes) {
  struct SCase {
    bool final;
    int ignored;
  };
  for (const SCase& c : {SCase{false, 4}, SCase{true, 0}}) {
    decoder.ResetDecoder();
    log.Clear();
    const int aborts = clock.aborts;
    decoder.Decode(TeletextUnit(HeaderOf(0x100)).data(), 46, 0);
    decoder.Decode(TeletextUnit(MakeRow(1, 1, "OLD CHANNEL")).data(), 46, 0);
    ASSERT_EQ(decoder.ChannelChanged(c.final), S_OK);
    EXPECT_EQ(station.resets.back(), c.final);
    for (int i = 0; i < c.ignored; ++i) {
      EXPECT_EQ(decoder.Decode(TeletextUnit(HeaderOf(0x200 + i)).data(), 46, 0), S_OK);
    }
    EXPECT_EQ(Headers(), std::vector<int>{0x100}) << c.final;
    EXPECT_TRUE(log.Events(VBIDATA_EVENT_RESET).empty());
    decoder.Decode(TeletextUnit(HeaderOf(0x300)).data(), 46, 0);
    decoder.Decode(TeletextUnit(HeaderOf(0x101)).data(), 46, 0);
    const auto events = log.Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[1].id, VBIDATA_EVENT_RESET);
    EXPECT_EQ(Headers(), (std::vector<int>{0x100, 0x300, 0x101}));
    // The page the old channel left open is not reported under the new one.
    EXPECT_TRUE(log.Events(VBIDATA_EVENT_PAGE_DONE).empty());
    EXPECT_EQ(clock.aborts, aborts + 1);  // the reset stops a clock search
  }
}

TEST_F(VbiIntakeTest, ShapesWithoutAFormatAreToldBySize) {
  // 46 bytes: one data unit.
  EXPECT_EQ(decoder.Decode(TeletextUnit(HeaderOf(0x123)).data(), 46, 0), S_OK);
  // 1,000 bytes fit no line layout: a PES packet, with or without its
  // start code.
  Bytes pes = Pes({TeletextUnit(HeaderOf(0x234))});
  pes.resize(1000, 0xFF);
  EXPECT_EQ(decoder.Decode(pes.data(), pes.size(), 0), S_OK);
  std::memset(pes.data(), 0xFF, 4);
  EXPECT_EQ(decoder.Decode(pes.data(), pes.size(), 0), S_OK);
  EXPECT_EQ(Headers(), (std::vector<int>{0x123, 0x234, 0x234}));
  EXPECT_TRUE(clock.formats.empty());
  // 23,040 bytes: 16 lines of 1,440 samples.
  const Bytes raw(23040, 0x10);
  EXPECT_EQ(decoder.Decode(raw.data(), raw.size(), 0), S_OK);
  ASSERT_FALSE(clock.formats.empty());
  EXPECT_EQ(clock.formats.front(), (CFixedClock::SFormat{16, 1440, 0}));
  EXPECT_EQ(clock.slices, 16);
  // From now on a buffer of that size is raw lines of that format.
  EXPECT_EQ(decoder.Decode(raw.data(), raw.size(), 0), S_OK);
  EXPECT_EQ(clock.slices, 32);
}

TEST_F(VbiIntakeTest, VbiFormatWithoutSizesSwitchesToSlicedRecords) {
  tVbiFormat format{};
  format.startLine = 7;
  format.endLine = 22;
  format.samplingFrequency = 27000000;
  clock.SetVbiFormat(format);
  const Bytes records = SlicedRecords({TeletextLine(HeaderOf(0x345), 7), TeletextLine(HeaderOf(0x456), 8)});
  EXPECT_EQ(decoder.Decode(records.data(), records.size(), 0), S_OK);
  EXPECT_EQ(Headers(), (std::vector<int>{0x345, 0x456}));
  EXPECT_EQ(clock.Lines(), 1);
  EXPECT_EQ(clock.SamplesPerLine(), 0);
}

TEST_F(VbiIntakeTest, PesPacketsAndTheirUnits) {
  // A data identifier outside 0x10-0x1F: ignored.
  const Bytes foreign = Pes({TeletextUnit(HeaderOf(0x111))}, 0x20);
  EXPECT_EQ(decoder.Decode(foreign.data(), foreign.size(), kVbiKindDataUnit), S_OK);
  EXPECT_TRUE(Headers().empty());
  // Stuffing is stepped over; 0xC0 units are not bit-reversed.
  const Bytes pes = Pes({TeletextUnit(HeaderOf(0x222)), StuffingUnit(), PlainUnit(HeaderOf(0x333)),
                         TeletextUnit(HeaderOf(0x444))});
  EXPECT_EQ(decoder.Decode(pes.data(), pes.size(), kVbiKindDataUnit), S_OK);
  EXPECT_EQ(Headers(), (std::vector<int>{0x222, 0x333, 0x444}));
}

TEST_F(VbiIntakeTest, VpsCnisAsDataUnitsAndRecords) {
  struct SCase {
    unsigned cni;
    BYTE byte5;
    int reported;  // 0: none
  };
  const SCase cases[] = {{0xDC3, 0x20, 0xDC1}, {0xDC3, 0x00, 0xDC2}, {0xDC3, 0x10, 0xDC2},
                         {0xFFF, 0x00, 0},     {0x000, 0x00, 0},     {0x7C5, 0x00, 0x7C5}};
  for (const SCase& c : cases) {
    for (bool asRecord : {false, true}) {
      station.cnis.clear();
      decoder.ResetDecoder();
      const vbi_sliced line = VpsLine(MakeVps(c.cni, c.byte5));
      if (asRecord) {
        const Bytes record = SlicedRecords({line});
        decoder.DecodeSlicedRecords(record.data(), record.size());
      } else {
        const Bytes unit = DataUnits({line}).at(0);
        EXPECT_EQ(unit[0], 0xC3);
        decoder.Decode(unit.data(), unit.size(), 0);
      }
      tVTS_TSP_STATION status{};
      decoder.GetStatus(&status);
      if (c.reported == 0) {
        EXPECT_TRUE(VpsCnis().empty()) << std::hex << c.cni;
      } else {
        EXPECT_EQ(VpsCnis(), (std::vector<CRecordingStation::SCni>{{kCniVps, static_cast<WORD>(c.reported)}}))
            << std::hex << c.cni << " " << int(c.byte5) << " record " << asRecord;
        EXPECT_NE(status.flags & kStationVpsSeen, 0u);
      }
    }
  }
}

TEST_F(VbiIntakeTest, RawVpsLineMadeByLibzvbiIsRead) {
  const Bytes raw = RawVpsImage(MakeVps(0x5A3));
  EXPECT_EQ(decoder.DecodeLines(raw.data(), 32, 1440), S_OK);
  EXPECT_EQ(clock.slices, 32);  // every line went to the slicer first
  EXPECT_EQ(VpsCnis(), (std::vector<CRecordingStation::SCni>{{kCniVps, 0x5A3}}));
  EXPECT_EQ(decoder.DecodeVPSLine(raw.data() + kVpsLineIndex * 1440, 1440, kVpsLineIndex), S_OK);
  EXPECT_EQ(decoder.DecodeVPSLine(raw.data() + (kVpsLineIndex + 1) * 1440, 1440, kVpsLineIndex + 1), S_FALSE);
}

// ---- reads within the size -------------------------------------------------------------------

// Whole records only: the bytes after the size are never read, even when
// they hold a record.
TEST_F(VbiIntakeTest, SlicedRecordsAreReadWholeWithinTheSize) {
  const Bytes records = SlicedRecords({TeletextLine(HeaderOf(0x100), 7), TeletextLine(HeaderOf(0x200), 8),
                                       TeletextLine(HeaderOf(0x300), 9)});
  struct SCase {
    std::size_t size;
    std::vector<int> headers;
  };
  const SCase cases[] = {{0, {}}, {42, {}}, {44, {0x100}}, {86, {0x100, 0x200}}};
  for (const SCase& c : cases) {
    log.Clear();
    decoder.ResetDecoder();
    log.Clear();
    EXPECT_EQ(decoder.DecodeSlicedRecords(records.data(), c.size), S_OK);
    EXPECT_EQ(Headers(), c.headers) << c.size;
  }
  clock.SetSliced();
  for (const SCase& c : cases) {
    if (c.size == 0) continue;  // an empty buffer is 1 line of 0 samples
    log.Clear();
    decoder.Decode(records.data(), c.size, 0);
    EXPECT_EQ(Headers(), c.headers) << c.size;
  }
}

TEST_F(VbiIntakeTest, TeletextRecordsAreNeverReadAsVps) {
  clock.SetSliced();
  std::array<unsigned, 13> triplets;
  triplets.fill(0x7FF);
  SlicedFrame lines;
  unsigned line = 7;
  for (const TtxPacket& packet :
       {HeaderOf(0x100), MakeRow(1, 2, "TWO"), MakeRow(1, 1, "DROPPED"), MakeX26(1, triplets),
        MakeX27Links(1, {0x100, 0x101, 0x102, 0x103, 0x104, 0x105}, 0), HeaderOf(0x1FF), MakeRow(1, 3, "Z")}) {
    lines.push_back(TeletextLine(packet, line++));
  }
  const Bytes records = SlicedRecords(lines);
  decoder.Decode(records.data(), records.size(), 0);
  EXPECT_TRUE(VpsCnis().empty());
  tVTS_TSP_STATION status{};
  decoder.GetStatus(&status);
  EXPECT_EQ(status.flags, kStationTeletextSeen);
  EXPECT_EQ(Headers(), std::vector<int>{0x100});
}

TEST_F(VbiIntakeTest, PesHeaderLengthReachingItsEndIsRefused) {
  // A whole packet in memory, handed over with a size that ends inside
  // its header: nothing past the size is read.
  const Bytes pes = Pes({TeletextUnit(HeaderOf(0x100)), TeletextUnit(HeaderOf(0x200))});
  for (std::size_t size : {std::size_t{8}, std::size_t{9}, std::size_t{0x24 + 1}, std::size_t{0x24 + 9}}) {
    EXPECT_EQ(decoder.DecodePES(pes.data(), size), E_FAIL) << size;
  }
  EXPECT_EQ(decoder.DecodePES(pes.data(), 0), S_FALSE);
  EXPECT_EQ(decoder.DecodePES(pes.data(), 0x24 + 10), S_OK);  // header and identifier, no unit
  EXPECT_TRUE(Headers().empty());
}

// The PES start code is looked for only in a buffer that holds all four
// bytes: three bytes of one raw line stay a raw line.
TEST_F(VbiIntakeTest, PesStartCodeNeedsFourBytes) {
  clock.SYNCH_SetFormat(1, 3, 0);
  const Bytes buffer = {0x00, 0x00, 0x01, 0xBD};
  EXPECT_EQ(decoder.Decode(buffer.data(), 3, 0), S_OK);
  EXPECT_EQ(clock.slices, 1);
  EXPECT_EQ(decoder.Decode(buffer.data(), 4, 0), E_FAIL);  // a PES packet too short for its header
  EXPECT_EQ(clock.slices, 1);
}

TEST_F(VbiIntakeTest, ShortUnitsAndGuideRecordsAreRefused) {
  const Bytes plain = PlainUnit(HeaderOf(0x100));
  EXPECT_EQ(decoder.DecodeData(plain.data(), 1, 45, kVbiKindDataUnit), S_FALSE);
  const Bytes reversed = TeletextUnit(HeaderOf(0x100));
  EXPECT_EQ(decoder.DecodeData(reversed.data(), 1, 45, kVbiKindDataUnit), S_FALSE);
  const Bytes vps = DataUnits({VpsLine(MakeVps(0x7C5))}).at(0);
  EXPECT_EQ(decoder.DecodeData(vps.data(), 1, 14, kVbiKindDataUnit), S_FALSE);
  EXPECT_EQ(decoder.DecodeData(vps.data(), 1, 15, kVbiKindDataUnit), S_OK);
  Bytes guideRecord(46, 0x15);
  guideRecord[0] = 1;
  guideRecord[1] = 0xDF;
  EXPECT_EQ(decoder.DecodeData(guideRecord.data(), 1, 45, kVbiKindGuideRecord), S_FALSE);
  EXPECT_TRUE(guide.rows.empty());
  EXPECT_EQ(decoder.DecodeData(guideRecord.data(), 1, 46, kVbiKindGuideRecord), S_OK);
  ASSERT_EQ(guide.rows.size(), 1u);
  EXPECT_EQ(guide.rows[0].page, 0xDF);
  EXPECT_EQ(guide.rows[0].subcode, 0x1515);
  EXPECT_TRUE(Headers().empty());
  EXPECT_EQ(VpsCnis().size(), 1u);
}

TEST_F(VbiIntakeTest, VpsLineShorterThanItsMeasureIsNotVps) {
  const Bytes raw = RawVpsImage(MakeVps(0x5A3));
  const BYTE* line = raw.data() + kVpsLineIndex * 1440;
  EXPECT_EQ(decoder.DecodeVPSLine(line, 300, 0), S_FALSE);
  EXPECT_EQ(decoder.DecodeVPSLine(line, 449, 0), S_FALSE);
  // Long enough for the level and the start code, too short for the data.
  EXPECT_EQ(decoder.DecodeVPSLine(line, 600, 0), S_FALSE);
  EXPECT_TRUE(VpsCnis().empty());
  EXPECT_EQ(decoder.DecodeLines(line, 1, 300), S_OK);
  EXPECT_TRUE(VpsCnis().empty());
}

// The caller's buffer is read only: the same packet decodes the same way
// twice.
TEST_F(VbiIntakeTest, CallersBufferIsNotWritten) {
  const Bytes pes = Pes({TeletextUnit(HeaderOf(0x150)), TeletextUnit(MakeRow(1, 1, "FIRST ROW"))});
  const Bytes copy = pes;
  decoder.Decode(pes.data(), pes.size(), kVbiKindDataUnit);
  EXPECT_EQ(pes, copy);
  decoder.Decode(pes.data(), pes.size(), kVbiKindDataUnit);
  EXPECT_EQ(Headers(), (std::vector<int>{0x150, 0x150}));
  const auto done = log.Events(VBIDATA_EVENT_PAGE_DONE);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].page.rowMask, kRowMaskOpened | 2u);
  EXPECT_EQ(done[0].bytes[40] & 0x7F, 'F');
}

// A clock whose slicer holds the first line until released.
class CHoldingClock : public CFixedClock {
 public:
  HRESULT SYNCH_SliceTeletext(const BYTE* line, BYTE out[45], std::size_t length, DWORD step) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_entered) {
      m_entered = true;
      m_changed.notify_all();
      m_changed.wait_for(lock, std::chrono::seconds(120), [this] { return m_released; });
    }
    return CFixedClock::SYNCH_SliceTeletext(line, out, length, step);
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(120), [this] { return m_entered; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_entered = false;
  bool m_released = false;
};

// While one decoder decodes raw lines, a second call to it is dropped, but
// another decoder (the filter's beside the library's) goes on decoding.
TEST(VbiIntakeBusyTest, RawDecodeBusyFlagBelongsToItsDecoder) {
  CEventLog log;
  CRecordingStation station1, station2;
  CHoldingClock clock1;
  CFixedClock clock2;
  CRecordingGuideSink guide1, guide2;
  CVBIDecode first(station1, clock1, guide1);
  CVBIDecode second(station2, clock2, guide2);
  ASSERT_EQ(first.Init(&CEventLog::Callback), S_OK);
  ASSERT_EQ(second.Init(&CEventLog::Callback), S_OK);
  const Bytes raw(2 * 1440, 0x10);

  std::thread worker([&] { first.DecodeData(raw.data(), 2, 1440, kVbiKindRawLines); });
  ASSERT_TRUE(clock1.WaitEntered());
  EXPECT_EQ(first.DecodeData(raw.data(), 2, 1440, kVbiKindRawLines), S_OK);
  const Bytes unit = TeletextUnit(HeaderOf(0x100));
  EXPECT_EQ(first.DecodeData(unit.data(), 1, 46, kVbiKindDataUnit), S_OK);
  EXPECT_EQ(second.DecodeData(raw.data(), 2, 1440, kVbiKindRawLines), S_OK);
  EXPECT_EQ(clock2.slices, 2);
  EXPECT_EQ(second.DecodeData(unit.data(), 1, 46, kVbiKindDataUnit), S_OK);
  clock1.Release();
  worker.join();
  EXPECT_EQ(clock1.slices, 2);  // the held call's two lines only
  EXPECT_EQ(log.Events(VBIDATA_EVENT_HEADER).size(), 1u);  // the second decoder's
}

}  // namespace
