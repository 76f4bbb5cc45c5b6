// The DVB teletext input: a transport stream with ffmpeg's video and MP2
// sound, libzvbi's teletext packets and PAT and PMT made here gives the
// pages of the same PES packets handed to the decoder directly and the
// page texts FFmpeg's teletext decoder finds in the same file; then the
// demultiplexer's edge cases on packets made here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "libs/teletext/core/dvb_teletext.h"
#include "libs/teletext/core/ntsc_decode.h"
#include "libs/teletext/core/vbi_decode.h"
#include "testing/teletext/dvb_ts.h"
#include "testing/teletext/teletext_stream.h"
#include "testing/teletext/teletext_test_parts.h"
#include "testing/test_support.h"

namespace {

// Hands teletext PES packets to the VBI decoder as the library's engine
// does: a packet to DecodePES, null to a channel change.
class CForwardingDvb : public CDVBTeletextDecoder {
 public:
  explicit CForwardingDvb(CVBIDecode& decoder) : m_decoder(decoder) {}
  HRESULT PESComplete(const BYTE* pes, std::size_t length) override {
    ++handOvers;
    if (!pes) return m_decoder.ChannelChanged(false);
    return m_decoder.DecodePES(pes, length);
  }
  int handOvers = 0;

 private:
  CVBIDecode& m_decoder;
};

// Records what the demultiplexer hands over and which table hooks it
// reaches.
class CRecordingDvb : public CDVBTeletextDecoder {
 public:
  HRESULT PESComplete(const BYTE* pes, std::size_t length) override {
    if (pes) {
      packets.emplace_back(pes, pes + length);
    } else {
      ++resets;
    }
    return S_OK;
  }
  HRESULT ParseSDT(const BYTE* section, std::size_t) override {
    tables.push_back(section[0]);
    return E_NOTIMPL;
  }
  HRESULT ParseEIT(const BYTE* section, std::size_t) override {
    tables.push_back(section[0]);
    return E_NOTIMPL;
  }
  std::vector<std::vector<BYTE>> packets;
  std::vector<BYTE> tables;
  int resets = 0;
};

// A transport packet: `payload` after an adaptation field of stuffing when
// it is shorter than 184 bytes.
std::vector<BYTE> TsPacket(DWORD pid, bool unitStart, unsigned counter, const std::vector<BYTE>& payload) {
  std::vector<BYTE> packet(kTsBytes, 0xFF);
  packet[0] = 0x47;
  packet[1] = static_cast<BYTE>((unitStart ? 0x40 : 0) | ((pid >> 8) & 0x1F));
  packet[2] = static_cast<BYTE>(pid);
  const std::size_t size = std::min<std::size_t>(payload.size(), 184);
  std::size_t at = 4;
  if (size < 184) {
    packet[3] = static_cast<BYTE>(0x30 | (counter & 0x0F));
    const std::size_t adaptation = 184 - size - 1;
    packet[4] = static_cast<BYTE>(adaptation);
    if (adaptation > 0) packet[5] = 0;
    at = 5 + adaptation;
  } else {
    packet[3] = static_cast<BYTE>(0x10 | (counter & 0x0F));
  }
  std::copy(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(size), packet.begin() + static_cast<std::ptrdiff_t>(at));
  return packet;
}

// A teletext PES packet of `units` data units (EBU teletext, id 0x02) after
// a header of 9 + `headerLength` bytes; unit n is filled with byte n.
std::vector<BYTE> TeletextPes(int units, BYTE headerLength = 0x24) {
  std::vector<BYTE> pes = {0x00, 0x00, 0x01, 0xBD, 0, 0, 0x80, 0x80, headerLength};
  pes.insert(pes.end(), headerLength, 0xFF);
  pes[9] = 0x21;  // PTS marker bits, the rest stuffing
  pes.push_back(0x10);
  for (int unit = 0; unit < units; ++unit) {
    pes.push_back(0x02);
    pes.push_back(0x2C);
    pes.insert(pes.end(), 44, static_cast<BYTE>(unit + 1));
  }
  const std::size_t length = pes.size() - 6;
  pes[4] = static_cast<BYTE>(length >> 8);
  pes[5] = static_cast<BYTE>(length);
  return pes;
}

// The payload split into transport packets, counters from `counter`.
std::vector<std::vector<BYTE>> Packetize(DWORD pid, const std::vector<BYTE>& payload, unsigned counter = 0) {
  std::vector<std::vector<BYTE>> packets;
  for (std::size_t at = 0; at < payload.size(); at += 184) {
    const std::size_t end = std::min(payload.size(), at + 184);
    packets.push_back(TsPacket(pid, at == 0, counter++, std::vector<BYTE>(payload.begin() + static_cast<std::ptrdiff_t>(at),
                                                                          payload.begin() + static_cast<std::ptrdiff_t>(end))));
  }
  return packets;
}

HRESULT Feed(CDVBTeletextDecoder& dvb, const std::vector<BYTE>& packet) { return dvb.DecodeTS(packet.data(), packet.size()); }

// PAT (programme 1 on PMT PID 0x100) and a PMT naming the teletext PID,
// fed as sections, then the programme selected.
void Tune(CDVBTeletextDecoder& dvb, const std::vector<SPmtStream>& streams = {{0x06, kDvbTeletextPid, TeletextDescriptors()}}) {
  ASSERT_EQ(dvb.SetPID(kDvbPmtPid), S_OK);
  const std::vector<BYTE> pat = MakePatSection({{1, kDvbPmtPid}});
  const std::vector<BYTE> pmt = MakePmtSection(1, kDvbVideoPid, streams);
  ASSERT_EQ(dvb.DecodePS(pat.data(), pat.size(), 0), S_OK);
  ASSERT_EQ(dvb.DecodePS(pmt.data(), pmt.size(), kDvbPmtPid), S_OK);
}

// The text of rows 1-23 of a page: 7-bit, control codes as spaces, each
// row without its trailing spaces, empty rows left out.
std::string PageText(const std::vector<BYTE>& cells) {
  std::string text;
  for (int row = 1; row <= 23; ++row) {
    std::string line;
    for (int column = 0; column < 40; ++column) {
      const BYTE c = cells[static_cast<std::size_t>(row * 40 + column)] & 0x7F;
      line += c < 0x20 ? ' ' : static_cast<char>(c);
    }
    line.erase(line.find_last_not_of(' ') + 1);
    line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
    if (!line.empty()) text += line + "\n";
  }
  return text;
}

std::vector<std::string> DescribeAll(const std::vector<CEventLog::SEvent>& events) {
  std::vector<std::string> out;
  for (const auto& event : events) out.push_back(DescribeEvent(event));
  return out;
}

class DvbStreamTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new std::string(corvala::testing::MakeTempDir("dvb").string());
    s_frames = new std::vector<SlicedFrame>(MakeCarouselStream(4));
    const std::string av = *s_dir + "/av.ts";
    ASSERT_TRUE(MakeAvTransportStream(av, 6));
    s_ts = new std::vector<BYTE>(MuxDvbTransportStream(av, *s_frames));
    ASSERT_FALSE(s_ts->empty());
    std::ofstream(*s_dir + "/teletext.ts", std::ios::binary)
        .write(reinterpret_cast<const char*>(s_ts->data()), static_cast<std::streamsize>(s_ts->size()));
  }
  static void TearDownTestSuite() {
    delete s_frames;
    delete s_ts;
    delete s_dir;
  }
  static std::string* s_dir;
  static std::vector<SlicedFrame>* s_frames;
  static std::vector<BYTE>* s_ts;
};
std::string* DvbStreamTest::s_dir = nullptr;
std::vector<SlicedFrame>* DvbStreamTest::s_frames = nullptr;
std::vector<BYTE>* DvbStreamTest::s_ts = nullptr;

std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

TEST_F(DvbStreamTest, FfprobeListsTheTeletextStreamBesideVideoAndSound) {
  const std::string streams =
      RunCommand("ffprobe -v error -show_entries stream=codec_name,id -of csv=p=0 '" + *s_dir + "/teletext.ts'");
  EXPECT_NE(streams.find("mpeg2video,0x200"), std::string::npos) << streams;
  EXPECT_NE(streams.find("mp2,0x201"), std::string::npos) << streams;
  EXPECT_NE(streams.find("dvb_teletext,0x300"), std::string::npos) << streams;
}

TEST_F(DvbStreamTest, TransportStreamGivesThePagesOfItsPesPacketsAndFfmpegsTexts) {
  // Ours, through the transport stream to the decoder the library's engine
  // holds, in teletext mode.
  std::vector<CEventLog::SEvent> viaTs;
  {
    CEventLog log;
    CRecordingStation station;
    CFixedClock clock;
    CRecordingGuideSink guide;
    CNTSCDecode decoder(station, clock, guide);
    ASSERT_EQ(decoder.Init(&CEventLog::Callback), S_OK);
    ASSERT_EQ(decoder.NTSC_SetMode(false), S_OK);
    CForwardingDvb dvb(decoder);
    ASSERT_EQ(dvb.SetPID(kDvbPmtPid), S_OK);
    for (std::size_t at = 0; at + kTsBytes <= s_ts->size(); at += kTsBytes) {
      ASSERT_EQ(dvb.DecodeTS(s_ts->data() + at, kTsBytes), S_OK) << "packet " << at / kTsBytes;
    }
    EXPECT_EQ(dvb.TeletextPid(), kDvbTeletextPid);
    // Programme change and one PES a frame; the video and sound PIDs hold
    // no collection.
    EXPECT_EQ(dvb.handOvers, 1 + static_cast<int>(s_frames->size()));
    viaTs = log.Events();
  }
  // The same PES packets handed to the decoder directly, after the same
  // channel change.
  std::vector<CEventLog::SEvent> direct;
  {
    CEventLog log;
    CRecordingStation station;
    CFixedClock clock;
    CRecordingGuideSink guide;
    CVBIDecode decoder(station, clock, guide);
    ASSERT_EQ(decoder.Init(&CEventLog::Callback), S_OK);
    decoder.ChannelChanged(false);
    for (const std::vector<BYTE>& pes : PesPackets(*s_frames)) decoder.DecodePES(pes.data(), pes.size());
    direct = log.Events();
  }
  ASSERT_GT(direct.size(), 100u);
  const std::vector<std::string> viaTsDescribed = DescribeAll(viaTs);
  const std::vector<std::string> directDescribed = DescribeAll(direct);
  ASSERT_EQ(viaTsDescribed.size(), directDescribed.size());
  for (std::size_t i = 0; i < directDescribed.size(); ++i) ASSERT_EQ(viaTsDescribed[i], directDescribed[i]) << "event " << i;

  std::set<std::string> ours;
  for (const auto& event : viaTs) {
    if (event.id == VBIDATA_EVENT_PAGE_DONE) ours.insert(PageText(event.bytes));
  }
  // FFmpeg's demultiplexer and libzvbi teletext decoder on the same file:
  // every page text it gives is one of ours.
  const std::string srt = *s_dir + "/pages.srt";
  RunCommand("ffmpeg -nostdin -v error -txt_format text -txt_duration 1000 -i '" + *s_dir +
             "/teletext.ts' -map 0:s:0 -c:s srt -y '" + srt + "' 2>/dev/null");
  std::ifstream in(srt);
  std::vector<std::string> theirs;
  std::string line, block;
  int lineInBlock = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      if (!block.empty()) theirs.push_back(block);
      block.clear();
      lineInBlock = 0;
      continue;
    }
    if (++lineInBlock > 2) block += line + "\n";  // after the number and the times
  }
  if (!block.empty()) theirs.push_back(block);
  ASSERT_GE(theirs.size(), 30u);
  std::size_t missing = 0;
  for (const std::string& text : theirs) {
    if (!ours.count(text) && missing++ == 0) ADD_FAILURE() << "FFmpeg's page not among ours:\n" << text;
  }
  EXPECT_EQ(missing, 0u) << "of " << theirs.size();
}

TEST(DvbTeletextTest, NullScrambledAndDamagedPackets) {
  CRecordingDvb dvb;
  std::vector<BYTE> null = TsPacket(0x1FFF, false, 0, std::vector<BYTE>(184, 0xFF));
  std::vector<BYTE> scrambled = TsPacket(0x300, true, 0, TeletextPes(2));
  scrambled[3] |= 0x80;
  EXPECT_EQ(Feed(dvb, null), S_OK);
  EXPECT_EQ(Feed(dvb, scrambled), S_OK);
  EXPECT_EQ(dvb.PidCount(), 0u);

  struct SCase {
    const char* name;
    std::size_t length;
    int byte;
    BYTE value;
  } cases[] = {
      {"short", 187, -1, 0},        {"long", 189, -1, 0},
      {"no sync byte", 188, 0, 0x48}, {"transport error", 188, 1, 0xC3},
      // Adaptation field control 3 with a length past the packet.
      {"adaptation length 200", 188, 4, 200},
  };
  for (const SCase& c : cases) {
    std::vector<BYTE> packet = TsPacket(0x300, true, 0, std::vector<BYTE>(100, 0));
    packet.resize(std::max<std::size_t>(c.length, 188), 0);
    if (c.byte >= 0) packet[static_cast<std::size_t>(c.byte)] = c.value;
    EXPECT_EQ(dvb.DecodeTS(packet.data(), c.length), E_FAIL) << c.name;
  }
  EXPECT_EQ(dvb.PidCount(), 0u);
  EXPECT_EQ(dvb.DecodeTS(nullptr, 188), E_FAIL);
}

TEST(DvbTeletextTest, PesOfOneThousandFourHundredSeventyTwoBytesReachesTheDecoderWithAllUnits) {
  // Counts the data units the VBI decoder takes from the PES.
  class CCountingDecode : public CVBIDecode {
   public:
    using CVBIDecode::CVBIDecode;
    HRESULT DecodeData(const BYTE* buffer, WORD, std::size_t size, BYTE kind) override {
      if (kind == kVbiKindDataUnit && size == kDataUnitBytes) units.push_back(buffer[2]);
      return S_OK;
    }
    std::vector<BYTE> units;
  };
  CRecordingStation station;
  CFixedClock clock;
  CNullGuideSink guide;
  CCountingDecode decoder(station, clock, guide);
  CForwardingDvb dvb(decoder);
  Tune(dvb);
  const std::vector<BYTE> pes = TeletextPes(31);
  ASSERT_EQ(pes.size(), 1472u);
  ASSERT_EQ((pes[4] << 8) | pes[5], 1466);
  for (const auto& packet : Packetize(kDvbTeletextPid, pes)) ASSERT_EQ(Feed(dvb, packet), S_OK);
  ASSERT_EQ(decoder.units.size(), 31u);
  for (int i = 0; i < 31; ++i) EXPECT_EQ(decoder.units[static_cast<std::size_t>(i)], i + 1);
}

TEST(DvbTeletextTest, RepeatedPacketIgnoredLostPacketHandsOverIncompleteAndDecodingRecovers) {
  CRecordingDvb dvb;
  Tune(dvb);
  const std::vector<BYTE> pes = TeletextPes(10);  // 511 bytes: 3 packets
  auto packets = Packetize(kDvbTeletextPid, pes, 0);
  ASSERT_EQ(packets.size(), 3u);
  // A repeated packet (same counter) is ignored.
  EXPECT_EQ(Feed(dvb, packets[0]), S_OK);
  EXPECT_EQ(Feed(dvb, packets[0]), S_OK);
  EXPECT_EQ(Feed(dvb, packets[1]), S_OK);
  EXPECT_EQ(Feed(dvb, packets[1]), S_OK);
  EXPECT_EQ(Feed(dvb, packets[2]), S_OK);
  ASSERT_EQ(dvb.packets.size(), 1u);
  EXPECT_EQ(dvb.packets[0], pes);

  // The middle packet of the next PES is lost: what came before it goes
  // over as it is when the gap shows; the PES after that comes whole.
  auto next = Packetize(kDvbTeletextPid, pes, 3);
  EXPECT_EQ(Feed(dvb, next[0]), S_OK);
  EXPECT_EQ(Feed(dvb, next[2]), S_OK);
  ASSERT_EQ(dvb.packets.size(), 2u);
  EXPECT_EQ(dvb.packets[1], std::vector<BYTE>(pes.begin(), pes.begin() + 184));
  for (const auto& packet : Packetize(kDvbTeletextPid, pes, 6)) EXPECT_EQ(Feed(dvb, packet), S_OK);
  ASSERT_EQ(dvb.packets.size(), 3u);
  EXPECT_EQ(dvb.packets[2], pes);
}

TEST(DvbTeletextTest, HandOverNeverExceedsTheBytesGiven) {
  CRecordingDvb dvb;
  Tune(dvb);
  // A PES that announces 65,535 bytes but carries 300 (the hand-over once
  // announced PES_packet_length + 6 = 65,541 bytes of a 65,536-byte buffer).
  std::vector<BYTE> pes = TeletextPes(6);
  pes[4] = 0xFF;
  pes[5] = 0xFF;
  EXPECT_EQ(dvb.DecodePS(pes.data(), pes.size(), kDvbTeletextPid), S_OK);
  ASSERT_EQ(dvb.packets.size(), 1u);
  EXPECT_EQ(dvb.packets[0].size(), pes.size());
  // Through transport packets: 1,000 bytes of it, then a packet lost:
  // the 1,000 bytes go over, no more.
  dvb.packets.clear();
  std::vector<BYTE> big = pes;
  big.resize(1000, 0xFF);
  const auto packets = Packetize(kDvbTeletextPid, big, 0);
  for (const auto& packet : packets) EXPECT_EQ(Feed(dvb, packet), S_OK);
  const unsigned skipped = static_cast<unsigned>(packets.size()) + 1;
  EXPECT_EQ(Feed(dvb, TsPacket(kDvbTeletextPid, false, skipped, std::vector<BYTE>(184, 0x20))), S_OK);
  ASSERT_EQ(dvb.packets.size(), 1u);
  EXPECT_EQ(dvb.packets[0].size(), 1000u);
  // A PES on another PID, null data.
  EXPECT_EQ(dvb.DecodePS(pes.data(), pes.size(), 0x301), E_FAIL);
  EXPECT_EQ(dvb.DecodePS(nullptr, 10, kDvbTeletextPid), S_FALSE);
  EXPECT_EQ(dvb.DecodePS(pes.data(), 0, kDvbTeletextPid), S_FALSE);
}

TEST(DvbTeletextTest, ProgrammeMapDecidesTheTeletextPid) {
  struct SCase {
    const char* name;
    std::vector<SPmtStream> streams;
    DWORD expected;
  } cases[] = {
      {"type 6 with tag 3", {{0x06, 0x300, TeletextDescriptors(3)}}, 0x300},
      {"component tag 2", {{0x06, 0x300, TeletextDescriptors(2)}}, 0},
      {"teletext descriptor only", {{0x06, 0x300, {0x56, 0x05, 'e', 'n', 'g', 0x09, 0x00}}}, 0},
      {"not private PES", {{0x05, 0x300, TeletextDescriptors(3)}}, 0},
      {"the last one wins", {{0x06, 0x300, TeletextDescriptors(3)}, {0x06, 0x310, TeletextDescriptors(3)}}, 0x310},
      {"beyond 128 descriptor bytes",
       {{0x06, 0x300, [] {
           std::vector<BYTE> d = {0x0A, 126};
           d.insert(d.end(), 126, 0);
           auto t = TeletextDescriptors(3);
           d.insert(d.end(), t.begin(), t.end());
           return d;
         }()}},
       0},
  };
  for (const SCase& c : cases) {
    CRecordingDvb dvb;
    Tune(dvb, c.streams);
    EXPECT_EQ(dvb.TeletextPid(), c.expected) << c.name;
  }
  // A PMT on a PID the PAT does not list, or cut short.
  CRecordingDvb dvb;
  Tune(dvb);
  const std::vector<BYTE> pmt = MakePmtSection(1, kDvbVideoPid, {{0x06, 0x320, TeletextDescriptors()}});
  EXPECT_EQ(dvb.ParsePMT(0x101, pmt.data(), pmt.size()), E_FAIL);
  EXPECT_EQ(dvb.ParsePMT(kDvbPmtPid, pmt.data(), pmt.size() - 1), E_FAIL);
  EXPECT_EQ(dvb.TeletextPid(), kDvbTeletextPid);
}

TEST(DvbTeletextTest, SamePmtPidKeepsStateANewOneResets) {
  CRecordingDvb dvb;
  Tune(dvb);
  EXPECT_EQ(dvb.resets, 1);
  EXPECT_EQ(dvb.SetPID(kDvbPmtPid), S_OK);
  EXPECT_EQ(dvb.resets, 1);
  EXPECT_EQ(dvb.TeletextPid(), kDvbTeletextPid);
  EXPECT_EQ(dvb.SetPID(0x110), S_OK);
  EXPECT_EQ(dvb.resets, 2);
  EXPECT_EQ(dvb.SelectedPmtPid(), 0x110u);
  EXPECT_EQ(dvb.TeletextPid(), 0u);
}

TEST(DvbTeletextTest, TwoHundredFiftySixPidsAtMost) {
  CRecordingDvb dvb;
  for (DWORD pid = 0x20; pid < 0x20 + 256; ++pid) {
    ASSERT_EQ(Feed(dvb, TsPacket(pid, true, 0, {0x00, 0x70, 0xB0, 0x05})), S_OK) << pid;
  }
  EXPECT_EQ(dvb.PidCount(), 256u);
  EXPECT_EQ(Feed(dvb, TsPacket(0x1000, true, 0, {0x00, 0x70, 0xB0, 0x05})), E_FAIL);
  EXPECT_EQ(Feed(dvb, TsPacket(0x20, false, 1, {0xFF})), S_OK);
  EXPECT_EQ(dvb.ResetAll(), S_OK);
  EXPECT_EQ(dvb.PidCount(), 0u);
  EXPECT_EQ(Feed(dvb, TsPacket(0x1000, true, 0, {0x00, 0x70, 0xB0, 0x05})), S_OK);
}

TEST(DvbTeletextTest, SectionsByPointerFieldAndByTableId) {
  CRecordingDvb dvb;
  // A PAT of 60 programmes spans two packets; it is read when the next
  // section starts on its PID.
  std::vector<std::pair<int, DWORD>> programs;
  for (int i = 0; i < 60; ++i) programs.emplace_back(i + 1, 0x100 + i);
  std::vector<BYTE> pat = MakePatSection(programs);
  ASSERT_GT(pat.size(), 184u);
  std::vector<BYTE> payload = {0x00};
  payload.insert(payload.end(), pat.begin(), pat.end());
  auto packets = Packetize(0, payload);
  for (const auto& packet : packets) EXPECT_EQ(Feed(dvb, packet), S_OK);
  EXPECT_EQ(dvb.ProgramCount(), 0u);
  // The next section starts 3 bytes in: the pointer field says so.
  std::vector<BYTE> next = {0x03, 0xFF, 0xFF, 0xFF};
  const std::vector<BYTE> small = MakePatSection({{1, 0x100}});
  next.insert(next.end(), small.begin(), small.end());
  EXPECT_EQ(Feed(dvb, TsPacket(0, true, static_cast<unsigned>(packets.size()), next)), S_OK);
  ASSERT_EQ(dvb.ProgramCount(), 60u);
  EXPECT_EQ(dvb.ProgramPmtPid(59), 0x100u + 59);

  // A pointer field past the payload.
  std::vector<BYTE> bad(184, 0xFF);
  bad[0] = 184;
  EXPECT_EQ(Feed(dvb, TsPacket(0, true, static_cast<unsigned>(packets.size()) + 1, bad)), E_FAIL);
  EXPECT_EQ(Feed(dvb, TsPacket(0x40, true, 0, {0x05, 0x00})), E_FAIL);
  EXPECT_EQ(dvb.ProgramCount(), 60u);

  // At most 128 programmes are kept.
  std::vector<std::pair<int, DWORD>> many;
  for (int i = 0; i < 130; ++i) many.emplace_back(i + 1, 0x200 + i);
  const std::vector<BYTE> big = MakePatSection(many);
  EXPECT_EQ(dvb.DispatchSection(big.data(), big.size(), 0), S_OK);
  EXPECT_EQ(dvb.ProgramCount(), 128u);
  EXPECT_EQ(dvb.ProgramPmtPid(127), 0x200u + 127);
  // By table id above PID 0x2000.
  EXPECT_EQ(dvb.DispatchSection(small.data(), small.size(), 0x2001), S_OK);
  EXPECT_EQ(dvb.ProgramCount(), 1u);
  std::vector<BYTE> nit(20, 0);
  nit[0] = 0x40;
  nit[2] = 17;
  EXPECT_EQ(dvb.DispatchSection(nit.data(), nit.size(), 0x2001), S_OK);
  EXPECT_EQ(dvb.DispatchSection(nit.data(), 13, 0x2001), E_FAIL);
  std::vector<BYTE> sdt(20, 0), eit(20, 0), other(20, 0);
  sdt[0] = 0x46;
  eit[0] = 0x6F;
  other[0] = 0x70;
  EXPECT_EQ(dvb.DispatchSection(sdt.data(), sdt.size(), 0x2001), E_NOTIMPL);
  EXPECT_EQ(dvb.DispatchSection(eit.data(), eit.size(), 0x2001), E_NOTIMPL);
  EXPECT_EQ(dvb.DispatchSection(other.data(), other.size(), 0x2001), E_FAIL);
  EXPECT_EQ(dvb.tables, (std::vector<BYTE>{0x46, 0x6F}));
  // By PID up to 0x2000: the SDT PID reaches its hook whatever the table id.
  EXPECT_EQ(dvb.DispatchSection(other.data(), other.size(), 0x11), E_NOTIMPL);
  EXPECT_EQ(dvb.DispatchSection(other.data(), other.size(), 0x50), E_FAIL);
}

}  // namespace
