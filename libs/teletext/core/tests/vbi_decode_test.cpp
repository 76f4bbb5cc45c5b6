// The packet decoder: page assembly per magazine, headers and their
// control bits, the guide page, X/26, X/27, 8/30 and station records.
// Packets are made with libzvbi's encoders (testing/teletext).

#include <gtest/gtest.h>
#include <libzvbi.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "libs/teletext/core/vbi_decode.h"
#include "testing/teletext/teletext_stream.h"
#include "testing/teletext/teletext_test_parts.h"
#include "testing/test_support.h"

namespace {

class VbiDecodeTest : public ::testing::Test {
 protected:
  // Init has already run once when a test body starts, so the counts of starts and loaded folders
  // begin at one there.
  void SetUp() override { ASSERT_EQ(decoder.Init(&CEventLog::Callback), S_OK); }

  // S_FALSE does not mean that a packet had no effect: X/26 and X/27 packets return it even when
  // they raise a report.
  HRESULT Feed(const TtxPacket& packet) { return decoder.DecodePacket(packet.data()); }
  void Header(int magazine, int page, int subcode = 0, WORD control = 0, int national = 0) {
    Feed(MakeHeader({magazine, page, subcode, control, national, "HEADER TEXT"}));
  }
  // The text begins with 'R', so the first cell of a stored row shows whether it arrived.
  HRESULT Row(int magazine, int row) { return Feed(MakeRow(magazine, row, "ROW " + std::to_string(row))); }

  // The PAGE_DONE events as (page number, row mask).
  std::vector<std::pair<int, DWORD>> Done() const {
    // Magazine and page are joined into one number, so magazine 8 with page 0xFF reads 0x8FF.
    std::vector<std::pair<int, DWORD>> done;
    for (const auto& event : log.Events(VBIDATA_EVENT_PAGE_DONE)) {
      done.emplace_back(event.page.magazine * 256 + event.page.page, event.page.rowMask);
    }
    return done;
  }
  std::vector<int> Headers() const {
    std::vector<int> headers;
    for (const auto& event : log.Events(VBIDATA_EVENT_HEADER)) {
      headers.push_back(event.page.magazine * 256 + event.page.page);
    }
    return headers;
  }

  // The decoder is handed the station, clock and guide, so they are declared before it: they exist
  // when it is built and outlive it when members are destroyed in reverse order.
  CEventLog log;
  CRecordingStation station;
  CFixedClock clock;
  CRecordingGuideSink guide;
  CVBIDecode decoder{station, clock, guide};
};

using Pages = std::vector<std::pair<int, DWORD>>;

TEST_F(VbiDecodeTest, InitLoadsTheChannelTableBesideTheModuleAndStartsTheClock) {
  // canonical resolves symbolic links, so the folder is that of the real executable. The decoder
  // is expected to pass it on with a trailing slash.
  const std::string folder = std::filesystem::canonical(corvala::testing::SelfExecutable()).parent_path().string();
  ASSERT_EQ(station.loadFolders.size(), 1u);
  EXPECT_EQ(station.loadFolders[0], folder + "/");
  EXPECT_EQ(clock.starts, 1);
  EXPECT_EQ(decoder.Init(&CEventLog::Callback), S_OK);  // a second Init does nothing
  // The count stays at one because the first Init came from SetUp.
  EXPECT_EQ(clock.starts, 1);
  EXPECT_EQ(decoder.Done(), S_OK);
  EXPECT_EQ(clock.stops, 1);
  EXPECT_FALSE(decoder.IsInitialized());
  EXPECT_EQ(decoder.GetStatus(nullptr), E_INVALIDARG);
}

TEST_F(VbiDecodeTest, HexadecimalPageRaisesNoHeaderButIsReportedWhenTheNextHeaderComes) {
  // A page number with hexadecimal digits is still opened and collects rows; just the HEADER event
  // is left out.
  Header(8, 0xFF);
  EXPECT_EQ(Row(8, 1), S_OK);
  EXPECT_TRUE(Headers().empty());
  EXPECT_TRUE(Done().empty());
  Header(8, 0x00);
  // One header does two things: it finishes the page open in its magazine and announces the new
  // one, so both events appear only now.
  EXPECT_EQ(Headers(), std::vector<int>{0x800});
  EXPECT_EQ(Done(), (Pages{{0x8FF, kRowMaskOpened | 2u}}));
  const auto done = log.Events(VBIDATA_EVENT_PAGE_DONE);
  // The page goes out as 25 rows of 40 cells, which puts the first cell of row 1 at byte 40. The
  // mask 0x7F takes off the parity bit.
  ASSERT_EQ(done[0].bytes.size(), 1000u);
  EXPECT_EQ(done[0].count, 1000);
  EXPECT_EQ(done[0].bytes[40] & 0x7F, 'R');  // row 1 arrived
}

TEST_F(VbiDecodeTest, RowsOutOfOrderAreDropped) {
  Header(1, 0x23);
  // Within a page the row numbers must rise. After row 3, both the late row 2 and a second row 3
  // are turned away, so the mask ends with bits 1 and 3, which are 2 and 8.
  EXPECT_EQ(Row(1, 1), S_OK);
  EXPECT_EQ(Row(1, 3), S_OK);
  EXPECT_EQ(Row(1, 2), S_FALSE);
  EXPECT_EQ(Row(1, 3), S_FALSE);  // repeated
  Header(1, 0x24);
  ASSERT_EQ(Done(), (Pages{{0x123, kRowMaskOpened | 2u | 8u}}));
  const auto bytes = log.Events(VBIDATA_EVENT_PAGE_DONE)[0].bytes;
  EXPECT_EQ(bytes[2 * 40], 0);  // row 2 stayed empty
}

TEST_F(VbiDecodeTest, UnreadablePageNumberBlocksTheMagazineUntilTheNextGoodHeader) {
  Header(1, 0x00);
  Row(1, 1);
  TtxPacket bad = MakeHeader({1, 0x01, 0, 0, 0, "BAD"});
  // The address bytes are Hamming coded: a single wrong bit would be corrected, while two are
  // detected and make the digit unreadable.
  bad[3] ^= 0x03;  // two bit errors in the tens
  EXPECT_EQ(Feed(bad), S_FALSE);
  EXPECT_EQ(Done(), (Pages{{0x100, kRowMaskOpened | 2u}}));  // the page before is finished
  EXPECT_EQ(Row(1, 2), S_FALSE);
  // -1 marks the magazine as having no open page. That is why row 2 was refused, and why the next
  // header has nothing to finish.
  EXPECT_EQ(decoder.MagazineRecord(1)->page, -1);
  Header(1, 0x02);  // no page to report for the bad header
  EXPECT_EQ(Done().size(), 1u);
  // The erase bit makes the blank page count as received in full, so 0x103 is reported with
  // kRowMaskAll although no row came. Page 0x102, without that bit, has just the mask of an opened
  // page.
  Header(1, 0x03, 0, kControlErasePage);
  Header(1, 0x04);
  EXPECT_EQ(Done(), (Pages{{0x100, kRowMaskOpened | 2u}, {0x102, kRowMaskOpened}, {0x103, kRowMaskAll}}));
}

TEST_F(VbiDecodeTest, ControlBitsNationalOptionAndSubcodeOfTheHeader) {
  struct SCase {
    WORD control;
    int national;
    int subcode;
  };
  // The national options run through 0 to 7. Several subcodes fill one digit alone and 0x3F7F has
  // the largest value in each, so a digit shifted into the wrong place would show. The last case
  // sets eight control bits at once.
  const SCase cases[] = {
      {kControlErasePage, 0, 0},     {kControlNewsflash, 1, 0x0001}, {kControlSubtitle, 2, 0x0070},
      {kControlSuppressHeader, 3, 0x0F00}, {kControlUpdate, 4, 0x3000}, {kControlInterrupted, 5, 0x3F7F},
      {kControlInhibit, 6, 0x1234},  {kControlSerial, 7, 0x2345},    {0x3FC, 5, 0x0102},
  };
  int page = 0;
  for (const SCase& c : cases) {
    // Each case opens a new page of magazine 2, and its record is read while that page is still
    // open.
    Header(2, page++, c.subcode, c.control, c.national);
    const tTextpage* record = decoder.MagazineRecord(2);
    EXPECT_EQ(record->controlBits, c.control) << std::hex << c.control;
    EXPECT_EQ(record->nationalOption, c.national);
    EXPECT_EQ(record->subcode, c.subcode);
  }
  TtxPacket unreadable = MakeHeader({2, 0x50, 0, kControlSerial, 6, ""});
  // Two flipped bits again, too many to correct. The header is still taken, but with the fallback
  // of national option 1 and no control bits, not the 6 and kControlSerial that were sent.
  unreadable[9] ^= 0x81;  // C11-C14 fail their check
  Feed(unreadable);
  EXPECT_EQ(decoder.MagazineRecord(2)->nationalOption, 1);
  EXPECT_EQ(decoder.MagazineRecord(2)->controlBits, 0);
}

TEST_F(VbiDecodeTest, GuidePageOfMagazineOneGoesToTheGuideOnly) {
  Header(1, 0xDF, 0x0102);
  Row(1, 1);
  Row(1, 2);
  // The same page byte in another magazine is not the guide, yet its rows are not stored either.
  Header(2, 0xDF);
  EXPECT_EQ(Row(2, 1), S_FALSE);
  ASSERT_EQ(guide.rows.size(), 3u);
  // The header goes to the guide as packet 0, followed by rows 1 and 2, which makes three entries.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(guide.rows[i].magazine, 1);
    EXPECT_EQ(guide.rows[i].page, 0xDF);
    EXPECT_EQ(guide.rows[i].packet, i);
    EXPECT_EQ(guide.rows[i].subcode, 0x0102);
  }
  EXPECT_EQ(guide.rows[1].data[0] & 0x7F, 'R');
  // A page is reported when the next header of its magazine arrives, so both magazines need one.
  Header(1, 0x00);
  Header(2, 0x00);
  // Neither page stored rows.
  EXPECT_EQ(Done(), (Pages{{0x1DF, kRowMaskOpened}, {0x2DF, kRowMaskOpened}}));
  tVTS_TSP_STATION status{};
  ASSERT_EQ(decoder.GetStatus(&status), S_OK);
  EXPECT_EQ(status.flags, kStationGuidePageSeen | kStationTeletextSeen);
}

TEST_F(VbiDecodeTest, X26TripletOfModeEightReportsItsValue) {
  Header(3, 0x00);
  std::array<unsigned, 13> triplets;
  // The filler has its low eleven bits set, so its mode is not eight and these triplets report
  // nothing.
  triplets.fill(0x7FF);
  // Bits 0 to 6 give the low byte, 0x2B | 0x40 = 0x6B, and the bits from 12 up give the high byte,
  // 0x2D: together 0x2D6B. Bit 10 is the 8 of the mode when that field is read from bit 7, and it
  // is not part of the value.
  triplets[4] = 0x2B | (1u << 6) | (1u << 10) | (0x2Du << 12);
  EXPECT_EQ(Feed(MakeX26(3, triplets)), S_FALSE);
  ASSERT_EQ(station.cnis.size(), 1u);
  EXPECT_EQ(station.cnis[0], (CRecordingStation::SCni{kCniPacketX26, 0x2D6B}));
  // Before any header of the magazine nothing is read.
  Feed(MakeX26(4, triplets));
  EXPECT_EQ(station.cnis.size(), 1u);
}

TEST_F(VbiDecodeTest, PacketX27GoesOutWithItsPage) {
  Header(3, 0x00);
  // The event carries the packet exactly as it was received, together with the page open in
  // magazine 3; the links inside are not decoded for it.
  const TtxPacket links = MakeX27Links(3, {0x101, 0x200, 0x150, 0x301, 0x100, 0x8FF}, 0x0F);
  EXPECT_EQ(Feed(links), S_FALSE);
  const auto events = log.Events(VBIDATA_EVENT_PACKET27);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].page.magazine * 256 + events[0].page.page, 0x300);
  EXPECT_EQ(events[0].bytes, std::vector<BYTE>(links.begin(), links.end()));
}

TEST_F(VbiDecodeTest, Packet830FormatsOneAndTwoAgreeWithLibzvbi) {
  Header(8, 0xFF);
  S8301Fields one;
  one.initialPage = 0x199;
  one.initialSubcode = 0x3F7F;
  one.networkId = 0xFDE8;
  // Half hours are counted from bit 1, so 0x06 stands for three of them, and 0x40 is the minus
  // sign.
  one.offsetByte = 0x40 | 0x06;  // minus 1.5 hours
  one.mjd = 59999;
  one.hour = 23;
  one.minute = 59;
  one.second = 58;
  one.text4 = "WXYZ";
  one.status = "STATUS DISPLAY TEXT!";
  const TtxPacket format1 = MakePacket830Format1(one);
  EXPECT_EQ(Feed(format1), S_OK);
  S8302Fields two;
  two.lci = 1;
  two.luf = 0;
  two.prf = 1;
  two.pcs = 2;
  two.mi = 1;
  two.cni = 0xA3FF;
  two.day = 31;
  two.month = 12;
  two.hour = 23;
  two.minute = 59;
  two.pty = 0xA5;
  two.status = "SECOND FORMAT";
  const TtxPacket format2 = MakePacket830Format2(two);
  EXPECT_EQ(Feed(format2), S_OK);
  ASSERT_EQ(guide.notices.size(), 2u);

  const tPacket830Block& b1 = guide.notices[0].second;
  EXPECT_EQ(guide.notices[0].first, kGuidePacket830Notice);
  EXPECT_EQ(b1.format, 0);
  // The magazine takes the low three bits and the page byte sits above them: 1 | (0x99 << 3) =
  // 0x4C9.
  EXPECT_EQ(b1.initialPage, (1u | (0x99u << 3)));
  EXPECT_EQ(b1.initialSubcode, 0x3F7F);
  time_t utc = 0;
  int secondsEast = 0;
  // libzvbi decodes the same packet, so the expected values come from a second decoder and not
  // just from the fields filled in above.
  ASSERT_TRUE(vbi_decode_teletext_8301_local_time(&utc, &secondsEast, format1.data()));
  // 40587 is the modified Julian day of 1 January 1970. Day 59999 is 19412 days later, and with
  // 86398 seconds for 23:59:58 this gives 1677283198.
  EXPECT_EQ((static_cast<time_t>(b1.mjd) - 40587) * 86400 + b1.utcHour * 3600 + b1.utcMinute * 60 + b1.utcSecond, utc);
  EXPECT_EQ(b1.timeOffsetSign, secondsEast < 0 ? -1 : 1);
  unsigned cni8301 = 0;
  ASSERT_TRUE(vbi_decode_teletext_8301_cni(&cni8301, format1.data()));
  // Sent as two bytes, low byte first; libzvbi reads the sixteen bits in
  // transmission order, most significant first.
  unsigned reversed = 0;
  for (int bit = 0; bit < 16; ++bit) reversed |= ((cni8301 >> bit) & 1u) << (15 - bit);
  EXPECT_EQ(b1.networkId, reversed);
  EXPECT_STREQ(b1.text18, "WXYZ");
  EXPECT_STREQ(b1.statusDisplay, "STATUS DISPLAY TEXT!");

  const tPacket830Block& b2 = guide.notices[1].second;
  EXPECT_EQ(b2.format, 2);
  vbi_program_id pid{};
  ASSERT_TRUE(vbi_decode_teletext_8302_pdc(&pid, format2.data()));
  EXPECT_EQ(b2.cni, pid.cni);
  // The label is packed from the lowest bit up: channel 2 bits, luf 1, prf 1, audio 2, mi 1, day
  // 5, month 4, hour 5, minute 6. With the fields above it is 0x0777CFE9.
  EXPECT_EQ(b2.pdcLabel & 3, static_cast<DWORD>(pid.channel - VBI_PID_CHANNEL_LCI_0));
  EXPECT_EQ((b2.pdcLabel >> 2) & 1, static_cast<DWORD>(pid.luf));
  EXPECT_EQ((b2.pdcLabel >> 3) & 1, static_cast<DWORD>(pid.prf));
  EXPECT_EQ((b2.pdcLabel >> 4) & 3, static_cast<DWORD>(pid.pcs_audio));
  EXPECT_EQ((b2.pdcLabel >> 6) & 1, static_cast<DWORD>(pid.mi));
  EXPECT_EQ((b2.pdcLabel >> 7) & 0x1F, static_cast<DWORD>(VBI_PIL_DAY(pid.pil)));
  EXPECT_EQ((b2.pdcLabel >> 12) & 0x0F, static_cast<DWORD>(VBI_PIL_MONTH(pid.pil)));
  EXPECT_EQ((b2.pdcLabel >> 16) & 0x1F, static_cast<DWORD>(VBI_PIL_HOUR(pid.pil)));
  EXPECT_EQ((b2.pdcLabel >> 21) & 0x3F, static_cast<DWORD>(VBI_PIL_MINUTE(pid.pil)));
  EXPECT_EQ(b2.programmeType, pid.pty);
  // The status text has 20 places, so these 13 characters are followed by seven blanks.
  EXPECT_STREQ(b2.statusDisplay, "SECOND FORMAT       ");

  EXPECT_EQ(station.cnis, (std::vector<CRecordingStation::SCni>{{kCniPacket830Format1, 0xFDE8},
                                                                  {kCniPacket830Format2, 0xA3FF}}));
}

TEST_F(VbiDecodeTest, Packet830DesignationsOneAndThreeAreRefused) {
  Header(8, 0xFF);
  for (int designation : {1, 3}) {
    // Calls the 8/30 decoder directly to see its own result. Neither the guide nor the station may
    // hear of a refused packet.
    EXPECT_EQ(decoder.DecodePacket830(MakePacket830Format1({}, designation).data()), E_FAIL) << designation;
  }
  EXPECT_TRUE(guide.notices.empty());
  EXPECT_TRUE(station.cnis.empty());
}

TEST_F(VbiDecodeTest, StationRecordKeepsChannelIdAndFlagsBesideTheName) {
  station.name = "A STATION NAME LONGER THAN ITS FIELD";
  station.channelId = 0x1234;
  station.acceptAnswer = 1;  // every CNI names a new station
  // The teletext flag expected in the record comes from this header; the VPS data adds the other
  // one.
  Header(1, 0x00);
  // data[n] is VPS byte n + 2: the 13 bytes from VPS byte 3 follow one byte.
  const VpsBytes vps = MakeVps(0x7C5);
  BYTE data[14] = {};
  std::memcpy(data + 1, vps.data(), vps.size());
  decoder.ProcessVPSData(data, 16);
  const auto events = log.Events(VBIDATA_EVENT_STATION);
  ASSERT_EQ(events.size(), 1u);
  // The size is checked first because the copy below reads a whole station record out of the
  // event's bytes.
  ASSERT_EQ(events[0].bytes.size(), 40u);
  tVTS_TSP_STATION sent;
  std::memcpy(&sent, events[0].bytes.data(), sizeof sent);
  // The name is cut to 19 characters and stays terminated, so the channel id and flags that are
  // checked next are not overwritten by the rest.
  EXPECT_EQ(std::string(sent.name), std::string("A STATION NAME LONG"));
  EXPECT_EQ(sent.channelId, 0x1234u);
  EXPECT_EQ(sent.flags, kStationVpsSeen | kStationTeletextSeen);
  EXPECT_EQ(sent.cni[kCniVps], 0x7C5);
  EXPECT_EQ(events[0].channelId, 0x1234);
  EXPECT_EQ(guide.identifiers, std::vector<WORD>{0x1234});

  tVTS_TSP_STATION status{};
  ASSERT_EQ(decoder.GetStatus(&status), S_OK);
  EXPECT_EQ(std::string(status.name), "A STATION NAME LONG");

  // Without a name nothing goes out.
  station.name.clear();
  // The count of station events stays at one, so the failed call sent nothing.
  EXPECT_EQ(decoder.SendStationRecord(), E_FAIL);
  EXPECT_EQ(log.Events(VBIDATA_EVENT_STATION).size(), 1u);
}

TEST_F(VbiDecodeTest, HeaderNamingANewStationSendsTheStationRecord) {
  station.name = "HEADER";
  station.channelId = 0x8123;
  // S_OK is the station's answer that the header text names a new station. That alone triggers the
  // record, without VPS data or a CNI.
  station.headerAnswer = S_OK;
  Header(1, 0x00);
  ASSERT_EQ(station.headers.size(), 1u);
  EXPECT_EQ(station.headers[0][8] & 0x7F, 'H');  // the 32 characters after the address bytes
  EXPECT_EQ(log.Events(VBIDATA_EVENT_STATION).size(), 1u);
}

TEST_F(VbiDecodeTest, BlankPageNumber) {
  struct SCase {
    const char* row;
    int column;
    bool decimalOnly;
    const char* expected;
  };
  // The column is that of the first character of the number. In "  P100 NEWS" column 3 also clears
  // the 'P' before it, while the 'P' of "XP100 NEWS" stays. With decimalOnly, 1A0 is left alone
  // but the word "top" is still cleared.
  const SCase cases[] = {
      {"  P100 NEWS", 3, true, "       NEWS"},   {"  P1A0 NEWS", 3, true, "  P1A0 NEWS"},
      {"  P1A0 NEWS", 3, false, "       NEWS"},  {"  top NEWS", 2, true, "      NEWS"},
      {"XP100 NEWS", 2, true, "XP    NEWS"},     {"  199", 2, false, "     "},
  };
  for (const SCase& c : cases) {
    BYTE row[40];
    std::memset(row, ' ', sizeof row);
    std::memcpy(row, c.row, std::strlen(c.row));
    // Column 2 holds the 'P' or the first character of the number in each case, so the comparison
    // must ignore bit 7 to recognise it.
    row[2] |= 0x80;  // parity bits are ignored
    decoder.BlankPageNumber(row, static_cast<BYTE>(c.column), c.decimalOnly);
    std::string text;
    for (int i = 0; i < static_cast<int>(std::strlen(c.expected)); ++i) text += static_cast<char>(row[i] & 0x7F);
    EXPECT_EQ(text, c.expected) << c.row;
  }
}

}  // namespace
