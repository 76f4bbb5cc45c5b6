// The channel table and the station identification: Channels.dat read and
// refused, channel numbers, CNIs from each source, the five-header window,
// station words from page headers, station names by buffer size.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "libs/teletext/core/channels.h"
#include "testing/teletext/channels_file.h"
#include "testing/teletext/teletext_stream.h"
#include "testing/test_support.h"

namespace {

using Bytes = std::vector<BYTE>;

constexpr WORD kVpsA = 0x7C5;
constexpr WORD kVpsB = 0x5A3;

SChannelsFile Table() {
  SChannelsFile file;
  // The first record in file order wins: two records share the 8/30
  // format 1 CNI 0x3412.
  file.entries.push_back({{0x3412, 0, 0, kVpsA}, 0x0101, "SHORTA", "Station A Long 18c"});
  file.entries.push_back({{0x3412, 0x1DC5, 0, kVpsB}, 0x0202, "STATIONB10", "Station B 18 chars"});
  file.entries.push_back({{0, 0, 0, 0x456}, 0x0303, "C", "C"});
  return file;
}

std::string Folder(std::string_view stem) { return corvala::testing::MakeTempDir(stem).string() + "/"; }

// A station part with the table loaded.
class ChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = Folder("channels");
    ASSERT_TRUE(WriteChannelsDat(m_folder, MakeChannelsDat(Table())));
    ASSERT_EQ(channels.LoadChannels(m_folder.c_str(), nullptr, nullptr, nullptr), S_OK);
  }
  std::string Name(int length) {
    std::vector<char> buffer(static_cast<std::size_t>(length), 'Z');
    channels.GetStationName(buffer.data(), length);
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
  }
  CChannels channels;
  std::string m_folder;
};

// A header row's 40 data bytes: the page address and control bytes from
// the packet writer, `text` from byte 8 on.
Bytes HeaderRow(std::string_view text, int national = 0) {
  const TtxPacket packet = MakeHeader({1, 0x00, 0, 0, national, std::string(text)});
  return Bytes(packet.begin() + 2, packet.end());
}

// ---- the table -----------------------------------------------------------------------------------

TEST(ChannelsFileTest, LoadsAndUnscramblesTheTable) {
  const std::string folder = Folder("load");
  SChannelsFile file = Table();
  file.version = 0x01010456;
  file.date = 0x24123100;
  ASSERT_TRUE(WriteChannelsDat(folder, MakeChannelsDat(file)));
  CChannels channels;
  DWORD version = 0;
  DWORD date = 0;
  WORD count = 0;
  ASSERT_EQ(channels.LoadChannels(folder.c_str(), &version, &date, &count), S_OK);
  EXPECT_EQ(version, 0x01010456u);
  EXPECT_EQ(date, 0x24123100u);
  EXPECT_EQ(count, 3);
  // Loaded once: the file is not read again.
  std::filesystem::remove(folder + "Channels.dat");
  EXPECT_EQ(channels.LoadChannels(folder.c_str(), nullptr, nullptr, nullptr), S_OK);

  std::unique_ptr<SChannelRecord[]> records;
  WORD taken = 0;
  ASSERT_EQ(channels.TakeChannelTable(records, taken), S_OK);
  ASSERT_EQ(taken, 3);
  EXPECT_EQ(records[1].cni[kCniPacket830Format2], 0x1DC5);
  EXPECT_EQ(records[1].cni[kCniVps], kVpsB);
  EXPECT_EQ(records[1].channelId, 0x0202);
  EXPECT_EQ(std::string(records[1].shortName, kChannelShortName), "STATIONB10");
  EXPECT_STREQ(records[0].shortName, "SHORTA");
  EXPECT_EQ(std::string(records[0].longName, kChannelLongName), "Station A Long 18c");
  // Taken: no table is left.
  EXPECT_EQ(channels.RecordCount(), 0);
  EXPECT_EQ(channels.TakeChannelTable(records, taken), E_FAIL);
  EXPECT_EQ(channels.AcceptCNI(kCniVps, kVpsA), E_FAIL);
}

TEST(ChannelsFileTest, DamagedFilesLeaveNoTable) {
  const Bytes good = MakeChannelsDat(Table());
  auto with = [&](std::size_t at, DWORD value) {
    Bytes bytes = good;
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
    return bytes;
  };
  Bytes appended = good;
  appended.push_back(0);
  Bytes badMagic = good;
  badMagic[4] = 'c';
  Bytes badChunk = good;
  badChunk[64 + 7] = 'X';
  struct SCase {
    const char* what;
    Bytes bytes;
    bool outsWritten;
  };
  const SCase cases[] = {
      {"63 bytes", Bytes(good.begin(), good.begin() + 63), false},
      {"magic", badMagic, false},
      {"short name length", with(32, 11), false},
      {"long name length", with(36, 17), false},
      {"version without bit 16", with(20, 0x01000123), false},
      {"version without bit 24", with(20, 0x00010123), false},
      {"stored size one byte more", with(28, static_cast<DWORD>(good.size() + 1)), false},
      {"one byte more than stored", appended, false},
      {"no chunk header", badChunk, true},
      {"64 bytes: no chunk header", with(28, 64), true},
  };
  for (const SCase& c : cases) {
    const std::string folder = Folder("damaged");
    Bytes bytes = c.bytes;
    if (std::string(c.what).rfind("64 bytes", 0) == 0) bytes.resize(64);
    ASSERT_TRUE(WriteChannelsDat(folder, bytes));
    CChannels channels;
    DWORD version = 0xAAAA;
    DWORD date = 0xBBBB;
    WORD count = 0xCCC;
    EXPECT_EQ(channels.LoadChannels(folder.c_str(), &version, &date, &count), E_FAIL) << c.what;
    EXPECT_EQ(channels.RecordCount(), 0) << c.what;
    EXPECT_EQ(channels.AcceptCNI(kCniVps, kVpsA), E_FAIL) << c.what;
    EXPECT_EQ(version != 0xAAAA, c.outsWritten) << c.what;
    EXPECT_EQ(count != 0xCCC, c.outsWritten) << c.what;
  }
  // No file at all.
  CChannels channels;
  EXPECT_EQ(channels.LoadChannels(Folder("empty").c_str(), nullptr, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(channels.RecordCount(), 0);
}

TEST(ChannelsFileTest, ChannelNumbersBothWays) {
  CChannels channels;
  struct SCase {
    bool forward;
    int number;
    int result;
  };
  const SCase cases[] = {{true, 45, 156},  {false, 156, 45}, {true, 0, 255},   {false, 0, 255},  {true, 1, 2},
                         {false, 2, 1},    {true, 3, 3},     {false, 4, 4},    {true, 10, 129},  {false, 129, 10},
                         {true, 19, 138},  {true, 20, 5},    {false, 5, 20},   {true, 27, 12},   {true, 28, 139},
                         {true, 58, 169},  {false, 169, 58}, {true, 59, 21},   {false, 21, 59},  {true, 79, 41},
                         {false, 41, 79},  {true, 80, 255},  {false, 170, 255}, {true, 2, 255},  {false, 1, 255}};
  for (const SCase& c : cases) {
    EXPECT_EQ(channels.ConvertChannelNumber(c.forward, c.number), c.result) << c.forward << " " << c.number;
  }
}

// ---- CNIs ----------------------------------------------------------------------------------------

TEST_F(ChannelsTest, FirstCniAtOnceAChangedOneTwiceInARow) {
  // The first VPS CNI is accepted at once.
  EXPECT_EQ(channels.AcceptCNI(kCniVps, kVpsA), S_FALSE);
  EXPECT_EQ(channels.GetChannelId(), 0x0101);
  EXPECT_EQ(channels.GetCNI(kCniVps), kVpsA);
  // Again: no change.
  EXPECT_EQ(channels.AcceptCNI(kCniVps, kVpsA), S_OK);
  // Another station: once is not enough, twice in a row is.
  EXPECT_EQ(channels.AcceptCNI(kCniVps, kVpsB), S_OK);
  EXPECT_EQ(channels.GetChannelId(), 0x0101);
  EXPECT_EQ(channels.AcceptCNI(kCniVps, 0x456), S_OK);
  EXPECT_EQ(channels.AcceptCNI(kCniVps, kVpsB), S_OK);
  EXPECT_EQ(channels.GetChannelId(), 0x0101);
  EXPECT_EQ(channels.AcceptCNI(kCniVps, kVpsB), S_FALSE);
  EXPECT_EQ(channels.GetChannelId(), 0x0202);
  EXPECT_EQ(Name(32), "Station B 18 chars");
}

TEST_F(ChannelsTest, IgnoredCnisAndCnisOfNoRecord) {
  // Below 0x100, a bad source: nothing changes (answered 1); X/26: 0.
  EXPECT_EQ(channels.AcceptCNI(kCniVps, 0xFF), S_FALSE);
  EXPECT_EQ(channels.AcceptCNI(kCniVps, 0), S_FALSE);
  EXPECT_EQ(channels.AcceptCNI(4, kVpsA), S_FALSE);
  EXPECT_EQ(channels.AcceptCNI(-1, kVpsA), S_FALSE);
  EXPECT_EQ(channels.AcceptCNI(kCniPacketX26, kVpsA), S_OK);
  EXPECT_EQ(channels.GetChannelId(), 0);
  for (int source = 0; source < 4; ++source) EXPECT_EQ(channels.GetCNI(source), 0);
  EXPECT_EQ(Name(32), "");

  // A station, then a CNI of no record: confirmed, the id stays.
  ASSERT_EQ(channels.AcceptCNI(kCniVps, kVpsA), S_FALSE);
  EXPECT_EQ(channels.AcceptCNI(kCniPacket830Format2, 0x9999), S_FALSE);
  EXPECT_EQ(channels.GetCNI(kCniPacket830Format2), 0x9999);
  EXPECT_EQ(channels.GetChannelId(), 0x0101);
  // The match found again: the id is unchanged, answered E_FAIL.
  EXPECT_EQ(channels.Channel_Update(), E_FAIL);
  EXPECT_EQ(channels.GetChannelId(), 0x0101);
  EXPECT_EQ(Name(32), "Station A Long 18c");
  // A CNI the matched record carries for its source changes nothing.
  EXPECT_EQ(channels.AcceptCNI(kCniPacket830Format1, 0x3412), S_OK);
  EXPECT_EQ(channels.GetCNI(kCniPacket830Format1), 0);
  // Likewise for another record after a channel change.
  channels.ResetChannel(false);
  ASSERT_EQ(channels.AcceptCNI(kCniVps, kVpsB), S_FALSE);
  EXPECT_EQ(channels.AcceptCNI(kCniPacket830Format2, 0x1DC5), S_OK);
  EXPECT_EQ(channels.GetCNI(kCniPacket830Format2), 0);
}

TEST(ChannelsFileTest, WithoutATableCnisFail) {
  CChannels channels;
  EXPECT_EQ(channels.AcceptCNI(kCniVps, kVpsA), E_FAIL);
  EXPECT_EQ(channels.AcceptCNI(kCniPacket830Format1, 0x3412), E_FAIL);
  EXPECT_EQ(channels.GetChannelId(), 0);
  EXPECT_EQ(channels.Channel_Update(), E_FAIL);
  EXPECT_EQ(channels.ChannelSeekStart(), S_FALSE);
  char buffer[8];
  std::memset(buffer, 'Z', sizeof buffer);
  EXPECT_EQ(channels.GetStationName(buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(8, '\0'));
}

// The long name has 18 characters and no terminator in its field; the
// bytes after it in the record are not part of it.
TEST(ChannelsFileTest, NamesByBufferSize) {
  const std::string folder = Folder("names");
  SChannelsFile file = Table();
  file.filler = 'Q';
  ASSERT_TRUE(WriteChannelsDat(folder, MakeChannelsDat(file)));
  CChannels channels;
  ASSERT_EQ(channels.LoadChannels(folder.c_str(), nullptr, nullptr, nullptr), S_OK);
  ASSERT_EQ(channels.AcceptCNI(kCniVps, kVpsA), S_FALSE);
  struct SCase {
    int length;
    const char* name;
  };
  for (const SCase& c : {SCase{32, "Station A Long 18c"}, SCase{19, "Station A Long 18c"}, SCase{18, "SHORTA"},
                         SCase{10, "SHORTA"}, SCase{4, "SHO"}, SCase{1, ""}}) {
    std::vector<char> buffer(static_cast<std::size_t>(c.length), 'Z');
    EXPECT_EQ(channels.GetStationName(buffer.data(), c.length), 0x0101) << c.length;
    EXPECT_EQ(std::string(buffer.data(), strnlen(buffer.data(), buffer.size())), c.name) << c.length;
    EXPECT_EQ(buffer.back(), 0) << c.length;
  }
  // A full short name (10 characters, no terminator) cut to 9.
  channels.ResetChannel(false);
  ASSERT_EQ(channels.AcceptCNI(kCniVps, kVpsB), S_FALSE);
  char ten[10];
  std::memset(ten, 'Z', sizeof ten);
  EXPECT_EQ(channels.GetStationName(ten, sizeof ten), 0x0202);
  EXPECT_STREQ(ten, "STATIONB1");
  std::unique_ptr<SChannelRecord[]> records;
  WORD count = 0;
  ASSERT_EQ(channels.TakeChannelTable(records, count), S_OK);
  // The table taken, the station is known by no record.
  EXPECT_EQ(channels.GetStationName(ten, sizeof ten), 0);
}

// ---- headers -------------------------------------------------------------------------------------

TEST(ChannelsHeaderTest, StationWordsOfHeaders) {
  struct SCase {
    const char* text;  // from byte 8
    int national;
    const char* word;
  };
  const SCase cases[] = {
      {"ZDF TEXT 100 Mon 01 Jan 12:00:00", 0, "ZDF"},   // runs into TEXT and a page number
      {"ZDFtext 100  Mo 01.01. 12:00:00", 0, "ZDF"},
      {"SAT.1TEXT 123", 0, "SAT.1"},
      {"  CORVALA 100 Mon 01 Jan 12:00", 0, "CORVALA"},  // byte 9 blank: from byte 13 back to the word's start
      {"-.0ABC+ 100", 0, "ABC+"},                      // leading punctuation and "0" trimmed, "+" kept
      {"STATION-0 100", 0, "STATION"},                   // trailing "-" and "0" trimmed
      {"ZDF TEXT 100 Mon 01 Jan 12:00:00", 2, "ZDF"},   // control byte 7 reads as "d": not part of the word
  };
  for (const SCase& c : cases) {
    CChannels channels;
    const Bytes row = HeaderRow(c.text, c.national);
    EXPECT_EQ(channels.NameFromHeader(row.data()), E_FAIL) << c.text;
    EXPECT_EQ(channels.NameFromHeader(row.data()), E_FAIL) << c.text;
    EXPECT_EQ(channels.NameFromHeader(row.data()), S_OK) << c.text;
    EXPECT_STREQ(channels.HeaderName(), c.word) << c.text;
    char name[32];
    EXPECT_EQ(channels.GetStationName(name, sizeof name), channels.GetChannelId());
    EXPECT_STREQ(name, c.word);
  }
  CChannels channels;
  EXPECT_EQ(channels.NameFromHeader(nullptr), S_FALSE);
}

// Three equal readings name a station; the same name later changes
// nothing; another name needs three readings of its own.
TEST(ChannelsHeaderTest, ThreeReadingsAndTheChannelIdOfTheWord) {
  CChannels channels;
  const Bytes zdf = HeaderRow("ZDF TEXT 100 Mon 01 Jan 12:00:00");
  const Bytes arte = HeaderRow("ARTE-TV 100 Mon 01 Jan 12:00:00");
  EXPECT_EQ(channels.NameFromHeader(zdf.data()), E_FAIL);
  EXPECT_EQ(channels.NameFromHeader(arte.data()), E_FAIL);  // another candidate starts over
  EXPECT_EQ(channels.NameFromHeader(zdf.data()), E_FAIL);
  EXPECT_EQ(channels.NameFromHeader(zdf.data()), E_FAIL);
  EXPECT_EQ(channels.NameFromHeader(zdf.data()), S_OK);
  // (D - A) x (F - A) x 1296 + (Z - A), with bit 15.
  EXPECT_EQ(channels.GetChannelId(), ((3 * 5 * 1296 + 25) | 0x8000));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(channels.NameFromHeader(zdf.data()), E_FAIL);
  EXPECT_STREQ(channels.HeaderName(), "ZDF");
  EXPECT_EQ(channels.NameFromHeader(arte.data()), E_FAIL);
  EXPECT_EQ(channels.NameFromHeader(arte.data()), E_FAIL);
  EXPECT_EQ(channels.NameFromHeader(arte.data()), S_OK);
  EXPECT_STREQ(channels.HeaderName(), "ARTE-TV");
  EXPECT_EQ(channels.GetChannelId(), static_cast<WORD>(((17 * 19 * 1296) + 0) | 0x8000));
}

// A word that starts at byte 13 and has no space before the row's end
// ends with the row (40 bytes), not 30 bytes after its start: the letters
// after the row are not part of it.
TEST(ChannelsHeaderTest, WordEndsWithTheRow) {
  Bytes row = HeaderRow("    ");
  for (int i = 13; i < 40; ++i) row[static_cast<std::size_t>(i)] = static_cast<BYTE>('A' + (i % 26));
  row.insert(row.end(), {'X', 'Y', 'Z'});
  const std::string expected(reinterpret_cast<const char*>(row.data()) + 13, 27);
  CChannels channels;
  channels.NameFromHeader(row.data());
  channels.NameFromHeader(row.data());
  ASSERT_EQ(channels.NameFromHeader(row.data()), S_OK);
  EXPECT_EQ(std::string(channels.HeaderName()), expected);
}

// The five-header window: every tenth header asks whether a CNI named a
// station during the last five.
TEST_F(ChannelsTest, HeaderWindow) {
  channels.ResetChannel(false);
  EXPECT_EQ(channels.HeaderTick(), S_FALSE);  // the first header after the change: 5 to go
  for (int i = 0; i < 4; ++i) EXPECT_EQ(channels.HeaderTick(), S_FALSE);
  EXPECT_EQ(channels.HeaderTick(), E_FAIL);  // no CNI: header names are asked for
  for (int i = 0; i < 4; ++i) EXPECT_EQ(channels.HeaderTick(), S_FALSE);
  ASSERT_EQ(channels.AcceptCNI(kCniVps, kVpsA), S_FALSE);  // before the window: forgotten at its start
  EXPECT_EQ(channels.HeaderTick(), S_FALSE);              // 5: the window opens
  for (int i = 0; i < 4; ++i) EXPECT_EQ(channels.HeaderTick(), S_FALSE);
  EXPECT_EQ(channels.HeaderTick(), E_FAIL);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(channels.HeaderTick(), S_FALSE);
  EXPECT_EQ(channels.AcceptCNI(kCniVps, kVpsA), S_OK);  // within the window
  for (int i = 0; i < 4; ++i) EXPECT_EQ(channels.HeaderTick(), S_FALSE);
  EXPECT_EQ(channels.HeaderTick(), S_OK);

  // While a CNI names the station, headers are not read for names.
  const Bytes zdf = HeaderRow("ZDF TEXT 100 Mon 01 Jan 12:00:00");
  int named = 0;
  for (int i = 0; i < 40; ++i) {
    if (i % 10 == 7) channels.AcceptCNI(kCniVps, kVpsA);
    if (channels.CheckHeader(zdf.data()) == S_OK) ++named;
  }
  EXPECT_EQ(named, 0);
  EXPECT_STREQ(channels.HeaderName(), "");
}

// Without CNIs the first station name comes from the 26th header after a
// channel change: the window's start, then three readings ten headers
// apart.
TEST(ChannelsHeaderTest, CheckHeaderNamesTheStationAfterThreeWindows) {
  CChannels channels;
  channels.ResetChannel(false);
  channels.ResetChannel(true);  // the final one changes nothing
  const Bytes zdf = HeaderRow("ZDF TEXT 100 Mon 01 Jan 12:00:00");
  int first = 0;
  for (int header = 1; header <= 60 && first == 0; ++header) {
    if (channels.CheckHeader(zdf.data()) == S_OK) first = header;
  }
  EXPECT_EQ(first, 26);
  EXPECT_STREQ(channels.HeaderName(), "ZDF");
  // A channel change forgets the name.
  channels.ResetChannel(false);
  EXPECT_STREQ(channels.HeaderName(), "");
  EXPECT_EQ(channels.GetChannelId(), 0);
}

}  // namespace
