// One libzvbi-made stream (testing/teletext MakeTestStream) handed to the
// decoder as sliced records, as DVB data units and as DVB PES packets: the
// three give the same events, and what they carry matches libzvbi's own
// decoding of the same lines (pages, page text, CNIs, PDC label, time).

#include <gtest/gtest.h>
#include <libzvbi.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "libs/teletext/core/vbi_decode.h"
#include "testing/teletext/teletext_stream.h"
#include "testing/teletext/teletext_test_parts.h"

namespace {

// Decodes one generated stream in three input shapes and checks the results against each other,
// against libzvbi and against the facts the generator reports. The suite set-up builds the frames
// and decodes them once as records; that run is the baseline. The first test decodes the same
// frames again in the other two shapes and compares with it. The remaining tests take the baseline
// alone, so what they prove for records carries over to the other shapes through the first test.
// The shared frames, facts and run are only read after set-up, so the tests need no order among
// themselves.
enum class EShape { kRecords, kDataUnits, kPes };

// Holds copies of what the log, station and guide collected, since those are locals of
// DecodeStream and end with it.
struct SRun {
  std::vector<CEventLog::SEvent> events;
  std::vector<std::string> described;
  std::vector<CRecordingStation::SCni> cnis;
  std::vector<CRecordingGuideSink::SRow> guideRows;
  std::vector<std::pair<DWORD, tPacket830Block>> notices;
  // Zeroed first because runs are compared with memcmp over the whole structure, so a field
  // GetStatus left unwritten must not hold a random value.
  tVTS_TSP_STATION status{};
};

// Each call builds its own decoder, clock and sinks, so nothing carries over from one shape to the
// next. The checks are EXPECT because ASSERT needs a function returning void; a failed Decode is
// reported and the run goes on.
SRun DecodeStream(const std::vector<SlicedFrame>& frames, EShape shape) {
  CEventLog log;
  CRecordingStation station;
  CFixedClock clock;
  CRecordingGuideSink guide;
  CVBIDecode decoder(station, clock, guide);
  EXPECT_EQ(decoder.Init(&CEventLog::Callback), S_OK);
  switch (shape) {
    case EShape::kRecords:
      // Only this shape switches the clock. The data units below go in under the same
      // kVbiKindRawLines with the clock as constructed, so the kind alone does not tell the two
      // apart.
      clock.SetSliced();
      for (const SlicedFrame& frame : frames) {
        const std::vector<BYTE> records = SlicedRecords(frame);
        EXPECT_EQ(decoder.Decode(records.data(), records.size(), kVbiKindRawLines), S_OK);
      }
      break;
    case EShape::kDataUnits:
      for (const SlicedFrame& frame : frames) {
        // One Decode call per unit, not per frame: the events must not depend on a frame arriving
        // in one buffer.
        for (const std::vector<BYTE>& unit : DataUnits(frame)) {
          EXPECT_EQ(decoder.Decode(unit.data(), unit.size(), kVbiKindRawLines), S_OK);
        }
      }
      break;
    case EShape::kPes:
      // The packets are made from the whole frame list at once, and this is the one shape passed
      // as kVbiKindDataUnit.
      for (const std::vector<BYTE>& pes : PesPackets(frames)) {
        EXPECT_EQ(decoder.Decode(pes.data(), pes.size(), kVbiKindDataUnit), S_OK);
      }
      break;
  }
  SRun run;
  run.events = log.Events();
  // The text form lets whole event lists be compared in one check, in order, with a readable
  // difference on failure.
  for (const auto& event : run.events) run.described.push_back(DescribeEvent(event));
  run.cnis = station.cnis;
  run.guideRows = guide.rows;
  run.notices = guide.notices;
  decoder.GetStatus(&run.status);
  return run;
}

// Puts the magazine above the two hexadecimal page digits, as libzvbi numbers pages: magazine 2
// with page 0xDF gives 0x2DF.
int PageNumber(const CEventLog::SEvent& event) { return event.page.magazine * 256 + event.page.page; }

// Looks at the two low digits only and ignores the magazine: 0x150 passes, 0x1DF fails on its last
// digit.
bool IsDecimal(int pageNumber) { return (pageNumber & 0x0F) < 10 && ((pageNumber >> 4) & 0x0F) < 10; }

class StreamCrossCheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // MakeTestStream fills s_facts while it builds the frames, and the decode on the next line
    // needs those frames.
    s_frames = new std::vector<SlicedFrame>(MakeTestStream(&s_facts));
    s_records = new SRun(DecodeStream(*s_frames, EShape::kRecords));
  }
  static void TearDownTestSuite() {
    delete s_records;
    delete s_frames;
    s_records = nullptr;
    s_frames = nullptr;
  }

  static std::vector<SlicedFrame>* s_frames;
  static STestStreamFacts s_facts;
  static SRun* s_records;
};

std::vector<SlicedFrame>* StreamCrossCheckTest::s_frames = nullptr;
STestStreamFacts StreamCrossCheckTest::s_facts;
SRun* StreamCrossCheckTest::s_records = nullptr;

TEST_F(StreamCrossCheckTest, RecordsDataUnitsAndPesGiveTheSameEvents) {
  const SRun& records = *s_records;
  // Guards against two empty or very short runs passing as equal.
  ASSERT_GT(records.events.size(), 40u);
  for (EShape shape : {EShape::kDataUnits, EShape::kPes}) {
    const SRun other = DecodeStream(*s_frames, shape);
    EXPECT_EQ(other.described, records.described) << static_cast<int>(shape);
    EXPECT_EQ(other.cnis, records.cnis);
    // Asserted, not just expected, because the loop indexes both lists by the same position.
    ASSERT_EQ(other.guideRows.size(), records.guideRows.size());
    for (std::size_t i = 0; i < other.guideRows.size(); ++i) {
      EXPECT_EQ(other.guideRows[i].data, records.guideRows[i].data);
      EXPECT_EQ(other.guideRows[i].packet, records.guideRows[i].packet);
      EXPECT_EQ(other.guideRows[i].subcode, records.guideRows[i].subcode);
    }
    ASSERT_EQ(other.notices.size(), records.notices.size());
    for (std::size_t i = 0; i < other.notices.size(); ++i) {
      EXPECT_EQ(std::memcmp(&other.notices[i].second, &records.notices[i].second, sizeof(tPacket830Block)), 0) << i;
    }
    EXPECT_EQ(std::memcmp(&other.status, &records.status, sizeof other.status), 0);
  }
}

TEST_F(StreamCrossCheckTest, PagesAndTheirTextMatchLibzvbi) {
  CZvbiReference reference;
  for (const SlicedFrame& frame : *s_frames) reference.Decode(frame);

  std::vector<CZvbiReference::SPage> ours;
  std::map<std::pair<int, int>, const CEventLog::SEvent*> lastVersion;
  for (const auto& event : s_records->events) {
    if (event.id != VBIDATA_EVENT_PAGE_DONE || !IsDecimal(PageNumber(event))) continue;
    // Repeats stay in the list, so the comparison covers the order and number of finished pages,
    // not just which ones occur.
    ours.push_back({PageNumber(event), event.page.subcode});
    // A later transmission replaces an earlier one, because libzvbi's page text is fetched after
    // the whole stream has been read. The pointers stay valid as the stored run is not changed.
    lastVersion[{PageNumber(event), event.page.subcode}] = &event;
  }
  std::vector<CZvbiReference::SPage> theirs;
  for (const auto& page : reference.pages) {
    if (IsDecimal(page.pgno)) theirs.push_back(page);
  }
  ASSERT_FALSE(ours.empty());
  EXPECT_EQ(ours, theirs);

  for (const auto& [key, event] : lastVersion) {
    const std::vector<unsigned> text = reference.PageText(key.first, key.second);
    // 25 rows of 40 columns. The loop below reads up to index 23 * 40 + 39 = 959, so a shorter
    // text must stop the test.
    ASSERT_EQ(text.size(), 1000u) << std::hex << key.first;
    for (int row = 1; row < 24; ++row) {
      std::string mine;
      std::string libzvbi;
      for (int column = 0; column < 40; ++column) {
        // Drops the top bit; codes below 0x20 are then shown as spaces, as libzvbi's text is
        // expected to have them.
        const BYTE cell = event->bytes[row * 40 + column] & 0x7F;
        mine += cell < 0x20 ? ' ' : static_cast<char>(cell);
        const unsigned unicode = text[row * 40 + column];
        // A character beyond ASCII becomes '?', so it would match only a '?' in our row.
        libzvbi += unicode < 0x80 ? static_cast<char>(unicode) : '?';
      }
      EXPECT_EQ(mine, libzvbi) << std::hex << key.first << "/" << key.second << " row " << std::dec << row;
    }
  }
}

TEST_F(StreamCrossCheckTest, CnisMatchLibzvbi) {
  CZvbiReference reference;
  for (const SlicedFrame& frame : *s_frames) reference.Decode(frame);

  std::map<int, std::vector<WORD>> bySource;
  for (const auto& cni : s_records->cnis) bySource[cni.source].push_back(cni.value);
  for (const auto& [source, values] : bySource) {
    ASSERT_FALSE(values.empty());
    // Every report from one source must agree, which lets element 0 stand for the source below.
    EXPECT_TRUE(std::all_of(values.begin(), values.end(), [&](WORD v) { return v == values[0]; })) << source;
  }
  // Stops here when a source is missing, since indexing the map would add an empty vector and
  // reading its element 0 would be out of range.
  ASSERT_EQ(bySource.size(), 4u);
  EXPECT_EQ(bySource[kCniVps][0], reference.cniVps);
  EXPECT_EQ(reference.cniVps, static_cast<int>(s_facts.vpsCni));
  // Packet 8/30 format 1 sends the network id low byte first; libzvbi reads
  // the sixteen bits in transmission order.
  unsigned reversed = 0;
  // Mirrors the word, bit 0 to bit 15 and so on: 0x1234 becomes 0x2C48.
  for (int bit = 0; bit < 16; ++bit) reversed |= ((static_cast<unsigned>(reference.cni8301) >> bit) & 1u) << (15 - bit);
  EXPECT_EQ(bySource[kCniPacket830Format1][0], reversed);
  EXPECT_EQ(bySource[kCniPacket830Format1][0], s_facts.format1.networkId);
  EXPECT_EQ(bySource[kCniPacket830Format2][0], reference.cni8302);
  EXPECT_EQ(reference.cni8302, static_cast<int>(s_facts.format2.cni));
  // The X/26 triplet's value: D7..D1 and D18..D13.
  unsigned expected = 0;
  // Both groups are turned round: triplet bits 6..0 become value bits 0..6, and bits 17..12 become
  // bits 8..13. Bit 0 alone gives 0x0040, bit 17 alone gives 0x0100; bit 7 of the value stays
  // clear.
  for (int i = 0; i < 7; ++i) expected |= ((s_facts.x26Triplet >> (6 - i)) & 1) << i;
  for (int i = 0; i < 6; ++i) expected |= ((s_facts.x26Triplet >> (17 - i)) & 1) << (8 + i);
  EXPECT_EQ(bySource[kCniPacketX26][0], expected);

  EXPECT_EQ(s_records->status.cni[kCniVps], s_facts.vpsCni);
  // An exact match, so an extra flag fails as well as a missing one.
  EXPECT_EQ(s_records->status.flags, kStationVpsSeen | kStationTeletextSeen | kStationGuidePageSeen);
}

TEST_F(StreamCrossCheckTest, Packet830BlocksMatchLibzvbi) {
  ASSERT_EQ(s_records->notices.size(), 6u);  // formats 1, 2, 1 in each of two rounds
  for (const auto& [code, block] : s_records->notices) {
    EXPECT_EQ(code, kGuidePacket830Notice);
    // A format 1 packet is marked 0 in the block, while format 2 is marked 2.
    if (block.format == 0) {
      time_t utc = 0;
      int secondsEast = 0;
      ASSERT_TRUE(vbi_decode_teletext_8301_local_time(&utc, &secondsEast, s_facts.format1Packet.data()));
      // 40587 is the modified Julian date of 1 January 1970, so this gives Unix time: day 40588 at
      // 01:00:00 is 86400 + 3600 = 90000.
      EXPECT_EQ((static_cast<time_t>(block.mjd) - 40587) * 86400 + block.utcHour * 3600 + block.utcMinute * 60 +
                    block.utcSecond,
                utc);
      EXPECT_EQ(block.mjd, s_facts.format1.mjd);
      // libzvbi gives a signed offset, here one hour west; the block keeps the sign in a field of
      // its own.
      EXPECT_EQ(secondsEast, -3600);
      EXPECT_EQ(block.timeOffsetSign, -1);
      EXPECT_STREQ(block.statusDisplay, s_facts.format1.status.c_str());
    } else {
      ASSERT_EQ(block.format, 2);
      vbi_program_id pid{};
      ASSERT_TRUE(vbi_decode_teletext_8302_pdc(&pid, s_facts.format2Packet.data()));
      EXPECT_EQ(block.cni, pid.cni);
      // The label packs its fields from bit 0 upwards, and each check shifts one down and masks
      // its width. Day 5 and month 3 alone would be 5 << 7 plus 3 << 12, or 0x3280.
      const DWORD label = block.pdcLabel;
      EXPECT_EQ(label & 3, static_cast<DWORD>(pid.channel - VBI_PID_CHANNEL_LCI_0));
      EXPECT_EQ((label >> 2) & 1, static_cast<DWORD>(pid.luf));
      EXPECT_EQ((label >> 3) & 1, static_cast<DWORD>(pid.prf));
      EXPECT_EQ((label >> 4) & 3, static_cast<DWORD>(pid.pcs_audio));
      EXPECT_EQ((label >> 6) & 1, static_cast<DWORD>(pid.mi));
      EXPECT_EQ((label >> 7) & 0x1F, static_cast<DWORD>(VBI_PIL_DAY(pid.pil)));
      EXPECT_EQ((label >> 12) & 0x0F, static_cast<DWORD>(VBI_PIL_MONTH(pid.pil)));
      EXPECT_EQ((label >> 16) & 0x1F, static_cast<DWORD>(VBI_PIL_HOUR(pid.pil)));
      EXPECT_EQ((label >> 21) & 0x3F, static_cast<DWORD>(VBI_PIL_MINUTE(pid.pil)));
      EXPECT_EQ(block.programmeType, pid.pty);
      // Comparing with the generator's facts too shows that the packet carries the intended date,
      // not merely that both decoders agree.
      EXPECT_EQ(VBI_PIL_DAY(pid.pil), static_cast<unsigned>(s_facts.format2.day));
      EXPECT_EQ(VBI_PIL_MINUTE(pid.pil), static_cast<unsigned>(s_facts.format2.minute));
    }
  }
}

TEST_F(StreamCrossCheckTest, HeadersControlBitsGuidePageAndLinks) {
  std::map<int, const CEventLog::SEvent*> firstDone;
  std::vector<int> headers;
  std::vector<int> subcodesOf200;
  for (const auto& event : s_records->events) {
    if (event.id == VBIDATA_EVENT_HEADER) headers.push_back(PageNumber(event));
    if (event.id != VBIDATA_EVENT_PAGE_DONE) continue;
    // emplace keeps the first entry, so later transmissions of a page do not replace it.
    firstDone.emplace(PageNumber(event), &event);
    if (PageNumber(event) == 0x200) subcodesOf200.push_back(event.page.subcode);
  }
  // Hexadecimal pages are reported finished but raise no header event.
  EXPECT_EQ(std::count(headers.begin(), headers.end(), 0x8FF), 0);
  EXPECT_EQ(std::count(headers.begin(), headers.end(), 0x1DF), 0);
  // Asserted before the lookup, because indexing a missing page would insert a null pointer that
  // is then followed.
  ASSERT_TRUE(firstDone.count(0x8FF));
  EXPECT_EQ(firstDone[0x8FF]->page.rowMask, kRowMaskOpened | 6u);

  ASSERT_TRUE(firstDone.count(0x100));
  EXPECT_EQ(firstDone[0x100]->page.controlBits, kControlErasePage);
  EXPECT_EQ(firstDone[0x100]->page.rowMask, kRowMaskAll);
  EXPECT_EQ(firstDone[0x100]->page.nationalOption, 2);
  EXPECT_EQ(firstDone[0x300]->page.controlBits, kControlNewsflash);
  EXPECT_EQ(firstDone[0x301]->page.controlBits, kControlSubtitle);
  EXPECT_EQ(firstDone[0x150]->page.rowMask, kRowMaskAll);  // rows 1-23 with 0 and 24
  // Each subpage finishes separately, in transmission order, and the whole set comes round twice.
  EXPECT_EQ(subcodesOf200, (std::vector<int>{1, 2, 3, 1, 2, 3}));

  // The guide page of magazine 1 went to the guide only; magazine 2's
  // nowhere.
  ASSERT_EQ(s_records->guideRows.size(), 8u);
  for (const auto& row : s_records->guideRows) {
    EXPECT_EQ(row.magazine, 1);
    EXPECT_EQ(row.page, 0xDF);
    EXPECT_EQ(row.subcode, 0x0102);
  }
  // Both guide pages still raise a finished event, but with no row bits beyond the opened mask,
  // even for magazine 1, whose rows reached the guide.
  EXPECT_EQ(firstDone[0x1DF]->page.rowMask, kRowMaskOpened);
  EXPECT_EQ(firstDone[0x2DF]->page.rowMask, kRowMaskOpened);

  // X/27/0 went out with page 300.
  int links = 0;
  for (const auto& event : s_records->events) {
    if (event.id != VBIDATA_EVENT_PACKET27) continue;
    ++links;
    EXPECT_EQ(PageNumber(event), 0x300);
    EXPECT_EQ(event.bytes, std::vector<BYTE>(s_facts.x27Packet.begin(), s_facts.x27Packet.end()));
  }
  // Without this count the loop would pass even if no link packet had been reported.
  EXPECT_EQ(links, 2);
}

}  // namespace
