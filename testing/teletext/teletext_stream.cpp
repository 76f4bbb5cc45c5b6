/*
 * Encodes teletext and VPS data, arranges it in frames of sliced lines, and has libzvbi decode
 * them for comparison. The packet functions fill 42-byte arrays; CFramePacker gives each packet
 * the next free line and starts a new frame when one is full; the stream functions choose which
 * pages go out in which order. Other functions reshape finished frames into flat records, DVB data
 * units or PES packets. Order matters, since a page's rows belong to the last header sent in their
 * magazine and a page is complete only when another header follows.
 */
#include "testing/teletext/teletext_stream.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

constexpr unsigned kFirstFieldLines[] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22};
constexpr unsigned kSecondFieldFirst = 320;
constexpr unsigned kSecondFieldLines = 16;
constexpr unsigned kVpsLine = 16;

BYTE Ham(unsigned nibble) { return static_cast<BYTE>(vbi_ham8(nibble & 0x0F)); }
BYTE Par(char c) { return static_cast<BYTE>(vbi_par8(static_cast<unsigned char>(c) & 0x7F)); }

unsigned Reverse4(unsigned nibble) {
  // Bit 0 trades places with bit 3 and bit 1 with bit 2: 0xD becomes 0xB.
  return ((nibble & 1) << 3) | ((nibble & 2) << 1) | ((nibble & 4) >> 1) | ((nibble & 8) >> 3);
}

// `count` characters from `text` with odd parity, padded with spaces.
void PutText(BYTE* out, std::string_view text, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = Par(i < text.size() ? text[i] : ' ');
}

// The page address of a link or of the initial page: units, tens, S1, S2
// with M1, S3, S4 with M2 and M3; the magazine bits relative to `magazine`.
void PutPageAddress(BYTE* out, int pageNumber, int subcode, int magazine) {
  // The magazine is sent as its difference by XOR: a link to 0x200 from magazine 3 gives 1, so
  // just M1 is set. The mask lets magazine 8 count as 0, and passing magazine 0 sends the number
  // itself.
  const int relative = ((pageNumber >> 8) ^ magazine) & 7;
  const int page = pageNumber & 0xFF;
  out[0] = Ham(page & 0x0F);
  out[1] = Ham(page >> 4);
  out[2] = Ham(subcode & 0x0F);
  out[3] = Ham(((subcode >> 4) & 7) | ((relative & 1) << 3));
  out[4] = Ham((subcode >> 8) & 0x0F);
  out[5] = Ham(((subcode >> 12) & 3) | ((relative >> 1) << 2));
}

int ToBcd(int value) { return ((value / 10) << 4) | (value % 10); }

}  // namespace

// ---- packets -----------------------------------------------------------------------------------

void PutAddress(TtxPacket& packet, int magazine, int row) {
  // Three magazine bits, then five row bits: magazine 1, row 26 is 0xD1, sent as nibble 1 and then
  // 0xD. Magazine 8 is sent as 0.
  const unsigned address = (static_cast<unsigned>(row) << 3) | (static_cast<unsigned>(magazine) & 7);
  packet[0] = Ham(address & 0x0F);
  packet[1] = Ham(address >> 4);
}

TtxPacket MakeHeader(const SHeaderFields& fields) {
  TtxPacket p{};
  PutAddress(p, fields.magazine, 0);
  // In the control word, bit n - 2 holds control bit Cn, from C4 in bit 2 to C11 in bit 9.
  const unsigned c = fields.control;
  const unsigned c4 = (c >> 2) & 1;
  const unsigned c5c6 = (c >> 3) & 3;
  const unsigned c7to10 = (c >> 5) & 0x0F;
  const unsigned c11 = (c >> 9) & 1;
  const unsigned n = static_cast<unsigned>(fields.national);
  // The national option goes out high bit first, in C12 to C14: a value of 1 sets C14 alone, the
  // nibble's top bit.
  const unsigned c12to14 = (((n >> 2) & 1) << 1) | (((n >> 1) & 1) << 2) | ((n & 1) << 3);
  p[2] = Ham(fields.page & 0x0F);
  p[3] = Ham(fields.page >> 4);
  p[4] = Ham(fields.subcode & 0x0F);
  // S2 has three bits and S4 two, the rest of their nibbles carrying control bits, so a subcode
  // keeps just the bits of 0x3F7F.
  p[5] = Ham(((fields.subcode >> 4) & 7) | (c4 << 3));
  p[6] = Ham((fields.subcode >> 8) & 0x0F);
  p[7] = Ham(((fields.subcode >> 12) & 3) | (c5c6 << 2));
  p[8] = Ham(c7to10);
  p[9] = Ham(c11 | c12to14);
  PutText(p.data() + 10, fields.text, 32);
  return p;
}

TtxPacket MakeRow(int magazine, int row, std::string_view text) {
  TtxPacket p{};
  PutAddress(p, magazine, row);
  PutText(p.data() + 2, text, 40);
  return p;
}

TtxPacket MakeX26(int magazine, const std::array<unsigned, 13>& triplets) {
  TtxPacket p{};
  PutAddress(p, magazine, 26);
  p[2] = Ham(0);
  // 13 triplets of 3 bytes fill bytes 3 to 41 exactly.
  for (std::size_t i = 0; i < triplets.size(); ++i) vbi_ham24p(p.data() + 3 + 3 * i, triplets[i]);
  return p;
}

TtxPacket MakeX27Links(int magazine, const std::array<int, 6>& links, int linkControl) {
  TtxPacket p{};
  PutAddress(p, magazine, 27);
  p[2] = Ham(0);
  // Six links of 6 bytes take bytes 3 to 38. Subcode 0x3F7F means that no particular subpage is
  // asked for.
  for (std::size_t i = 0; i < links.size(); ++i) PutPageAddress(p.data() + 3 + 6 * i, links[i], 0x3F7F, magazine);
  p[39] = Ham(static_cast<unsigned>(linkControl));
  p[40] = Ham(0);
  p[41] = Ham(0);
  return p;
}

TtxPacket MakePacket830Format1(const S8301Fields& fields, int designation) {
  TtxPacket p{};
  PutAddress(p, 8, 30);
  p[2] = Ham(static_cast<unsigned>(designation));
  // Magazine 0 makes the address absolute, as 8/30 belongs to no page.
  PutPageAddress(p.data() + 3, fields.initialPage, fields.initialSubcode, 0);
  p[9] = static_cast<BYTE>(fields.networkId & 0xFF);
  p[10] = static_cast<BYTE>(fields.networkId >> 8);
  p[11] = fields.offsetByte;
  // Every digit sent plus 1.
  const unsigned m = fields.mjd;
  // MJD 60310 has the digits 6 0 3 1 0 and is sent as 0x07, 0x14, 0x21.
  const unsigned d[5] = {m / 10000 % 10, m / 1000 % 10, m / 100 % 10, m / 10 % 10, m % 10};
  p[12] = static_cast<BYTE>(d[0] + 1);
  p[13] = static_cast<BYTE>(((d[1] + 1) << 4) | (d[2] + 1));
  p[14] = static_cast<BYTE>(((d[3] + 1) << 4) | (d[4] + 1));
  // Two decimal digits, each plus 1: 47 becomes 0x58.
  auto time = [](int value) { return static_cast<BYTE>(((value / 10 + 1) << 4) | (value % 10 + 1)); };
  p[15] = time(fields.hour);
  p[16] = time(fields.minute);
  p[17] = time(fields.second);
  PutText(p.data() + 18, fields.text4, 4);
  PutText(p.data() + 22, fields.status, 20);
  return p;
}

TtxPacket MakePacket830Format2(const S8302Fields& fields, int designation) {
  TtxPacket p{};
  PutAddress(p, 8, 30);
  p[2] = Ham(static_cast<unsigned>(designation));
  PutPageAddress(p.data() + 3, fields.initialPage, fields.initialSubcode, 0);
  // n[9] to n[21] are the bytes p[9] to p[21] before bit reversal and Hamming coding.
  unsigned n[22] = {};
  n[9] = (static_cast<unsigned>(fields.lci & 3) << 2) | (static_cast<unsigned>(fields.luf & 1) << 1) |
         static_cast<unsigned>(fields.prf & 1);
  n[10] = (static_cast<unsigned>(fields.pcs & 3) << 2) | (static_cast<unsigned>(fields.mi & 1) << 1);
  n[11] = (fields.cni >> 12) & 0x0F;
  // The CNI is scattered: bits 12-15 are in n[11], bits 6-7 at the top of this word, bits 8-11 at
  // 6-9 and bits 0-5 at the bottom, with day, month, hour and minute between. The test stream's
  // values give 0xE3343F45, so n[12] is 0xE and n[19] is 5.
  const unsigned j = (static_cast<unsigned>(fields.day & 0x1F) << 25) | (static_cast<unsigned>(fields.month & 0x0F) << 21) |
                     (static_cast<unsigned>(fields.hour & 0x1F) << 16) |
                     (static_cast<unsigned>(fields.minute & 0x3F) << 10) | (((fields.cni >> 8) & 0x0F) << 6) |
                     (((fields.cni >> 6) & 3) << 30) | (fields.cni & 0x3F);
  for (int i = 0; i < 8; ++i) n[12 + i] = (j >> (28 - 4 * i)) & 0x0F;
  n[20] = (static_cast<unsigned>(fields.pty) >> 4) & 0x0F;
  n[21] = static_cast<unsigned>(fields.pty) & 0x0F;
  // Each nibble is sent most significant bit first.
  for (int i = 9; i <= 21; ++i) p[static_cast<std::size_t>(i)] = Ham(Reverse4(n[i]));
  PutText(p.data() + 22, fields.status, 20);
  return p;
}

VpsBytes MakeVps(unsigned cni, BYTE byte5) {
  VpsBytes vps{};
  vbi_encode_vps_cni(vps.data(), cni);
  // The array starts at VPS byte 3, so index 2 is byte 5.
  vps[2] = byte5;
  return vps;
}

vbi_sliced TeletextLine(const TtxPacket& packet, unsigned line) {
  vbi_sliced sliced{};
  sliced.id = VBI_SLICED_TELETEXT_B;
  sliced.line = line;
  std::memcpy(sliced.data, packet.data(), packet.size());
  return sliced;
}

vbi_sliced VpsLine(const VpsBytes& vps) {
  vbi_sliced sliced{};
  sliced.id = VBI_SLICED_VPS;
  sliced.line = kVpsLine;
  std::memcpy(sliced.data, vps.data(), vps.size());
  return sliced;
}

// ---- shapes ------------------------------------------------------------------------------------

std::vector<BYTE> SlicedRecords(const SlicedFrame& frame) {
  // A record is one flag byte and 42 data bytes; a VPS line fills 13 and leaves the rest zero.
  // Line numbers are not stored, so a record's place is all that tells its line.
  std::vector<BYTE> records(frame.size() * 43, 0);
  for (std::size_t i = 0; i < frame.size(); ++i) {
    BYTE* record = records.data() + 43 * i;
    record[0] = 1;
    const std::size_t bytes = (frame[i].id & VBI_SLICED_VPS) ? 13 : 42;
    std::memcpy(record + 1, frame[i].data, bytes);
  }
  return records;
}

std::vector<std::vector<BYTE>> SlicedFieldBuffers(const std::vector<SlicedFrame>& frames) {
  std::vector<std::vector<BYTE>> fields;
  for (const SlicedFrame& frame : frames) {
    // Splits by count, not by line number. This matches the fields of a packed frame because its
    // full first field has 16 lines, VPS included; a frame of 16 lines or fewer gives one buffer.
    const std::size_t half = frame.size() < 16 ? frame.size() : 16;
    fields.push_back(SlicedRecords(SlicedFrame(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(half))));
    if (frame.size() > half) {
      fields.push_back(SlicedRecords(SlicedFrame(frame.begin() + static_cast<std::ptrdiff_t>(half), frame.end())));
    }
  }
  return fields;
}

std::vector<std::vector<BYTE>> DataUnits(const SlicedFrame& frame) {
  std::vector<BYTE> buffer(frame.size() * 46);
  uint8_t* at = buffer.data();
  unsigned left = static_cast<unsigned>(buffer.size());
  const vbi_sliced* sliced = frame.data();
  unsigned slicedLeft = static_cast<unsigned>(frame.size());
  // Identifier 0x10 makes libzvbi pad data units to 46 bytes, VPS too, and the buffer size and the
  // cutting below depend on it. The call advances `at` past the last unit; a line left over counts
  // as failure.
  if (!vbi_dvb_multiplex_sliced(&at, &left, &sliced, &slicedLeft, VBI_SLICED_TELETEXT_B | VBI_SLICED_VPS, 0x10,
                                FALSE) ||
      slicedLeft != 0) {
    throw std::runtime_error("vbi_dvb_multiplex_sliced refused the lines");
  }
  std::vector<std::vector<BYTE>> units;
  for (BYTE* unit = buffer.data(); unit < at; unit += 46) units.emplace_back(unit, unit + 46);
  return units;
}

namespace {
vbi_bool CollectPacket(vbi_dvb_mux*, void* userData, const uint8_t* packet, unsigned int size) {
  // Copied, since the packet memory belongs to the multiplexer; TRUE lets it go on.
  static_cast<std::vector<std::vector<BYTE>>*>(userData)->emplace_back(packet, packet + size);
  return TRUE;
}
}  // namespace

std::vector<std::vector<BYTE>> PesPackets(const std::vector<SlicedFrame>& frames) {
  std::vector<std::vector<BYTE>> packets;
  vbi_dvb_mux* mux = vbi_dvb_pes_mux_new(CollectPacket, &packets);
  if (!mux) throw std::runtime_error("vbi_dvb_pes_mux_new failed");
  std::int64_t pts = 0;
  for (const SlicedFrame& frame : frames) {
    if (!vbi_dvb_mux_feed(mux, frame.data(), static_cast<unsigned>(frame.size()),
                          VBI_SLICED_TELETEXT_B | VBI_SLICED_VPS, nullptr, nullptr, pts)) {
      vbi_dvb_mux_delete(mux);
      throw std::runtime_error("vbi_dvb_mux_feed refused a frame");
    }
    // One frame of the 90 kHz clock at 25 frames a second.
    pts += 3600;
  }
  vbi_dvb_mux_delete(mux);
  return packets;
}

// ---- streams -----------------------------------------------------------------------------------

namespace {

// Packs teletext packets into frames: 15 lines of the first field around
// VPS on line 16, then the 16 lines of the second field.
class CFramePacker {
 public:
  explicit CFramePacker(bool withVps, const VpsBytes& vps = {}) : m_withVps(withVps), m_vps(vps) {}
  void Add(const TtxPacket& packet) {
    // m_slot counts teletext packets in the open frame, not the VPS line; 0 means that no frame is
    // open. A frame takes 31 packets with VPS and 32 without.
    if (m_slot == 0) m_frames.emplace_back();
    SlicedFrame& frame = m_frames.back();
    const unsigned firstCount = m_withVps ? 15 : 16;
    unsigned line;
    if (m_slot < firstCount) {
      line = m_withVps ? kFirstFieldLines[m_slot] : 7 + m_slot;
      if (m_withVps && line == 17 && !m_vpsDone) {
        frame.push_back(VpsLine(m_vps));
        m_vpsDone = true;
      }
    } else {
      if (m_withVps && !m_vpsDone) {
        frame.push_back(VpsLine(m_vps));
        m_vpsDone = true;
      }
      line = kSecondFieldFirst + (m_slot - firstCount);
    }
    frame.push_back(TeletextLine(packet, line));
    if (++m_slot == firstCount + kSecondFieldLines) Close();
  }
  std::vector<SlicedFrame> Take() {
    // Closes a partly filled last frame. The frames are moved out, so the packer is done after
    // this.
    if (m_slot != 0) Close();
    return std::move(m_frames);
  }

 private:
  void Close() {
    if (m_withVps && !m_vpsDone) m_frames.back().push_back(VpsLine(m_vps));
    m_slot = 0;
    m_vpsDone = false;
  }
  bool m_withVps;
  VpsBytes m_vps;
  std::vector<SlicedFrame> m_frames;
  unsigned m_slot = 0;
  bool m_vpsDone = false;
};

std::string RowText(int page, int row) {
  char text[41];
  std::snprintf(text, sizeof text, "PAGE %03X ROW %02d TEXT ABCDEFGHIJKLMNOPQR", page, row);
  return text;
}

void AddPage(CFramePacker& packer, const SHeaderFields& header, int rows) {
  packer.Add(MakeHeader(header));
  for (int row = 1; row <= rows; ++row) {
    packer.Add(MakeRow(header.magazine, row, RowText(header.magazine * 256 + header.page, row)));
  }
}

}  // namespace

std::vector<SlicedFrame> MakeTestStream(STestStreamFacts* facts) {
  STestStreamFacts f;
  f.vpsCni = 0x7C5;
  f.format1.initialPage = 0x100;
  f.format1.networkId = 0x3412;
  f.format1.offsetByte = 0x44 | 0x81;  // minus one hour, reserved bits set
  f.format1.mjd = 60310;
  f.format1.hour = 13;
  f.format1.minute = 47;
  f.format1.second = 29;
  f.format1.text4 = "ABCD";
  f.format1.status = "CORVALA TEST FORMAT1";
  f.format2.initialPage = 0x100;
  f.format2.lci = 2;
  f.format2.luf = 1;
  f.format2.prf = 0;
  f.format2.pcs = 3;
  f.format2.mi = 1;
  f.format2.cni = 0x1DC5;  // bits 6-7 and 4-5 both set
  f.format2.day = 17;
  f.format2.month = 9;
  f.format2.hour = 20;
  f.format2.minute = 15;
  f.format2.pty = 0x31;
  f.format2.status = "CORVALA TEST FORMAT2";
  f.format1Packet = MakePacket830Format1(f.format1);
  f.format2Packet = MakePacket830Format2(f.format2);
  f.x27Packet = MakeX27Links(3, {0x101, 0x200, 0x150, 0x301, 0x100, 0x8FF}, 0x0F);
  // The CNI triplet: D11 set and D8-D10, D12 clear read as mode 8; the
  // address (D1-D6) lies in the row group.
  f.x26Triplet = 0x2B | (1u << 6) | (1u << 10) | (0x2Du << 12);
  std::array<unsigned, 13> triplets;
  triplets.fill(0x7FF);  // termination marker
  triplets[0] = f.x26Triplet;

  CFramePacker packer(true, MakeVps(f.vpsCni));
  const std::string title = "CORVALA 100 Mon 01 Jan   12:00:0";
  for (int cycle = 0; cycle < 2; ++cycle) {
    AddPage(packer, {8, 0xFF, 0, 0, 0, title}, 2);
    packer.Add(f.format1Packet);
    AddPage(packer, {1, 0x00, 0, kControlErasePage, 2, title}, 5);
    AddPage(packer, {1, 0xDF, 0x0102, 0, 0, title}, 3);
    AddPage(packer, {2, 0xDF, 0, 0, 0, title}, 2);
    AddPage(packer, {2, 0x00, 0x0001, 0, 0, title}, 3);
    AddPage(packer, {3, 0x00, 0, kControlNewsflash, 0, title}, 2);
    packer.Add(MakeX26(3, triplets));
    packer.Add(f.x27Packet);
    // Another page of the magazine between two subpages: libzvbi takes a
    // header of the page it is assembling for a continuation.
    AddPage(packer, {2, 0x10, 0, 0, 0, title}, 1);
    AddPage(packer, {1, 0x01, 0, 0, 0, title}, 4);
    AddPage(packer, {2, 0x00, 0x0002, 0, 0, title}, 3);
    packer.Add(f.format2Packet);
    AddPage(packer, {3, 0x01, 0, kControlSubtitle, 0, title}, 2);
    AddPage(packer, {2, 0x11, 0, 0, 0, title}, 1);
    AddPage(packer, {2, 0x00, 0x0003, 0, 0, title}, 3);
    AddPage(packer, {1, 0x50, 0, 0, 0, title}, 23);
    AddPage(packer, {8, 0x00, 0, 0, 0, title}, 1);
    packer.Add(f.format1Packet);
  }
  // Filler headers end the last page of each magazine used; without them, the page sent last in a
  // magazine would stay open.
  for (int magazine : {1, 2, 3, 8}) packer.Add(MakeHeader({magazine, 0xFF, 0x3F7F, 0, 0, title}));
  if (facts) *facts = f;
  return packer.Take();
}

std::vector<SlicedFrame> MakeCarouselStream(int seconds, unsigned vpsCni) {
  // Counted in teletext lines so that the frames come out full: 2 seconds with VPS is 2 * 25 * 31
  // = 1550 packets, hence 50 frames. The loops stop at that count, even in the middle of a page.
  const std::size_t wanted = static_cast<std::size_t>(seconds) * 25 * (vpsCni != 0 ? 31 : 32);
  CFramePacker packer(vpsCni != 0, MakeVps(vpsCni));
  std::size_t packets = 0;
  int transmission = 0;
  while (packets < wanted) {
    for (int i = 0; i < 100 && packets < wanted; ++i) {
      // 100 pages over eight magazines, 13 in each but the last, numbered in steps of 7: i = 30 is
      // magazine 3, page 28.
      const int magazine = 1 + i / 13;
      const int page = ToBcd((i % 13) * 7);
      // Every fifth page runs through subcodes 1 to 4, one for each round.
      const int subcode = i % 5 == 0 ? 1 + transmission % 4 : 0;
      packer.Add(MakeHeader({magazine, page, subcode, 0, 0, "CAROUSEL         Mon 01 Jan 12:00"}));
      ++packets;
      for (int row = 1; row <= 23 && packets < wanted; ++row, ++packets) {
        // Adding the subcode makes subpage texts differ: page 328, subcode 1 reads PAGE 329.
        packer.Add(MakeRow(magazine, row, RowText(magazine * 256 + page + subcode, row)));
      }
    }
    ++transmission;
  }
  return packer.Take();
}

// ---- the navigation stream ---------------------------------------------------------------------

namespace {

// A TOP page link: magazine, tens, units, the four subcode nibbles and a
// type, each Hamming 8/4.
void PutTopPageNumber(BYTE* out, int pageNumber, int subcode, int type) {
  // Unlike a packet's page address, this one has the absolute magazine and the high digits first:
  // 0x1F2 with type 2 becomes 1, F, 2, 0, 0, 0, 0, 2.
  const unsigned n[8] = {static_cast<unsigned>(pageNumber >> 8) & 0x0F, static_cast<unsigned>(pageNumber >> 4) & 0x0F,
                         static_cast<unsigned>(pageNumber) & 0x0F,        static_cast<unsigned>(subcode >> 12) & 0x0F,
                         static_cast<unsigned>(subcode >> 8) & 0x0F,      static_cast<unsigned>(subcode >> 4) & 0x0F,
                         static_cast<unsigned>(subcode) & 0x0F,           static_cast<unsigned>(type) & 0x0F};
  for (int i = 0; i < 8; ++i) out[i] = Ham(n[i]);
}

std::string NavigationHeader(int pageNumber, int cycle) {
  char text[48];
  std::snprintf(text, sizeof text, "CORVALA %03X  Mon 01 Jan %s", pageNumber, NavigationStreamClock(cycle).c_str());
  return text;
}

}  // namespace

std::string NavigationStreamClock(int cycle) {
  // A second a cycle, wrapping after an hour: cycle 75 reads 12:01:15 and cycle 3600 reads
  // 12:00:00.
  const unsigned seconds = static_cast<unsigned>(cycle) % 3600;
  char clock[16];
  std::snprintf(clock, sizeof clock, "12:%02u:%02u", seconds / 60, seconds % 60);
  return clock;
}

std::string NavigationRowText(int pageNumber, int row, int cycle) {
  char text[41];
  // Page numbers in the rows link to the pages they name.
  const int other = pageNumber == 0x101 ? 0x200 : 0x101;
  // Rows 1-3 change once, between the first cycle and the second. Both words take 7 cells, so the
  // rest keeps its columns.
  std::snprintf(text, sizeof text, "%s P%03X R%02d SEE %03X 1234 ABC", cycle > 0 && row <= 3 ? "UPDATED" : "PAGE   ",
                pageNumber, row, other);
  return text;
}

std::vector<SlicedFrame> MakeNavigationStream(int cycles, unsigned vpsCni, SNavigationStreamFacts* facts) {
  SNavigationStreamFacts f;
  f.vpsCni = vpsCni;
  f.cycles = cycles;
  f.aitEntries = {{0x100, "INDEX"}, {0x200, "NEWS"},       {0x300, "SPORT"}, {0x150, "WEATHER"},
                  {0x888, "SUBTITLES"}, {0x400, "WORD 12"}, {0x850, "TRAVEL"}, {0x200, "OTHER"}};
  f.flofPage = 0x300;
  f.flofLinks = {0x301, 0x200, 0x850, 0x302, 0x100, 0x399};
  f.subpagedPage = 0x100;
  f.partialPage = 0x120;
  f.subtitlePage = 0x888;
  f.newsflashPage = 0x150;
  // The pages sent in a cycle, without the TOP tables 1F0 and 1F2; a page added to the loop below
  // belongs here as well.
  f.pages = {0x100, 0x101, 0x120, 0x150, 0x200, 0x201, 0x300, 0x301, 0x302, 0x400, 0x850, 0x888};

  CFramePacker packer(true, MakeVps(vpsCni));
  auto page = [&](int pageNumber, int subcode, WORD control, int cycle, int firstRow, int lastRow) {
    const int magazine = pageNumber >> 8;
    packer.Add(MakeHeader({magazine, pageNumber & 0xFF, subcode, control, 0, NavigationHeader(pageNumber, cycle)}));
    for (int row = firstRow; row <= lastRow; ++row) {
      packer.Add(MakeRow(magazine, row, NavigationRowText(pageNumber, row, cycle)));
    }
  };
  for (int cycle = 0; cycle < cycles; ++cycle) {
    // TOP: the BTT on 1F0 (every page a normal page; row 21 links the AIT),
    // then the AIT on 1F2, two entries a row.
    packer.Add(MakeHeader({1, 0xF0, 0, 0, 0, NavigationHeader(0x1F0, cycle)}));
    // 20 rows of 40 entries cover the 800 pages from 100 to 899.
    for (int row = 1; row <= 20; ++row) {
      TtxPacket types{};
      PutAddress(types, 1, row);
      for (int i = 0; i < 40; ++i) types[static_cast<std::size_t>(2 + i)] = Ham(2);
      packer.Add(types);
    }
    TtxPacket links{};
    PutAddress(links, 1, 21);
    // Fills the row first, then the link overwrites its first 8 bytes; the order must stay.
    for (int i = 0; i < 40; ++i) links[static_cast<std::size_t>(2 + i)] = Ham(15);
    PutTopPageNumber(links.data() + 2, 0x1F2, 0, 2);
    packer.Add(links);
    page(0x101, 0, 0, cycle, 1, 23);
    packer.Add(MakeHeader({1, 0xF2, 0, 0, 0, NavigationHeader(0x1F2, cycle)}));
    for (std::size_t entry = 0; entry < f.aitEntries.size(); entry += 2) {
      TtxPacket row{};
      // Entries 2 and 3 share row 2. Each half is 20 bytes, 8 for the page link and 12 for the
      // title.
      PutAddress(row, 1, static_cast<int>(1 + entry / 2));
      for (int half = 0; half < 2; ++half) {
        BYTE* at = row.data() + 2 + 20 * half;
        const std::size_t index = entry + static_cast<std::size_t>(half);
        if (index < f.aitEntries.size()) {
          PutTopPageNumber(at, f.aitEntries[index].first, 0, 0);
          PutText(at + 8, f.aitEntries[index].second, 12);
        } else {
          // An empty entry: the page number's digits fail their check.
          for (int i = 0; i < 20; ++i) at[i] = 0;
        }
      }
      packer.Add(row);
    }
    // Subcodes 1, 2, 3 in turn, so three cycles are needed to send all subpages.
    page(0x100, 1 + cycle % 3, 0, cycle, 1, 23);
    page(0x200, 0, 0, cycle, 1, 23);
    page(0x888, 0, kControlSubtitle, cycle, 1, 2);
    // FLOF: row 24 with red, green, yellow and cyan fields, then X/27/0.
    packer.Add(MakeHeader({3, 0x00, 0, 0, 0, NavigationHeader(0x300, cycle)}));
    for (int row = 1; row <= 23; ++row) packer.Add(MakeRow(3, row, NavigationRowText(0x300, row, cycle)));
    // The colour codes match the first four links: NEXT 301, NEWS 200, TRAVEL 850, MORE 302. A
    // label must not begin with a hex digit (A-F included), which C++ would read as part of the
    // escape.
    packer.Add(MakeRow(3, 24, std::string("\x01NEXT    \x02NEWS    \x03TRAVEL   \x06MORE")));
    // Row 24 and this packet must come before the next header in magazine 3, or they would join
    // another page.
    packer.Add(MakeX27Links(3, f.flofLinks, 0x0F));
    // Later cycles send rows 1-3 without the erase bit, so rows 4-23 come from the first cycle
    // alone.
    page(0x120, 0, 0, cycle, 1, cycle == 0 ? 23 : 3);
    page(0x150, 0, kControlNewsflash | kControlSubtitle, cycle, 1, 4);
    page(0x850, 0, 0, cycle, 1, 23);
    page(0x201, 0, 0, cycle, 1, 23);
    page(0x301, 0, 0, cycle, 1, 10);
    page(0x888, 0, kControlSubtitle, cycle, 1, 2);
    page(0x400, 0, 0, cycle, 1, 23);
    page(0x302, 0, 0, cycle, 1, 10);
  }
  for (int magazine = 1; magazine <= 8; ++magazine) {
    packer.Add(MakeHeader({magazine, 0xFF, 0x3F7F, 0, 0, NavigationHeader(magazine * 256 + 0xFF, cycles)}));
  }
  if (facts) *facts = f;
  return packer.Take();
}

std::vector<SlicedFrame> MakeFullCarouselStream(int seconds) {
  // 25 frames of 32 lines are 800 packets a second. A round of 800 pages with 24 packets each is
  // 19,200 packets, or 24 seconds.
  const std::size_t wanted = static_cast<std::size_t>(seconds) * 25 * 32;
  CFramePacker packer(false);
  std::size_t packets = 0;
  int transmission = 0;
  while (packets < wanted) {
    for (int i = 0; i < 800 && packets < wanted; ++i) {
      const int magazine = 1 + i / 100;
      const int page = ToBcd(i % 100);
      const int subcode = i % 10 == 0 ? 1 + transmission % 4 : 0;
      // The clock follows the stream's own time, from the packets sent so far, and the text fills
      // the 32 header cells exactly.
      const unsigned second = static_cast<unsigned>(packets / (25 * 32)) % 3600;
      char header[48];
      std::snprintf(header, sizeof header, "CAROUSEL %03X Mon 01 Jan 12:%02u:%02u", magazine * 256 + page,
                    second / 60, second % 60);
      packer.Add(MakeHeader({magazine, page, subcode, 0, 0, header}));
      ++packets;
      for (int row = 1; row <= 23 && packets < wanted; ++row, ++packets) {
        packer.Add(MakeRow(magazine, row, RowText(magazine * 256 + page + subcode, row)));
      }
    }
    ++transmission;
  }
  return packer.Take();
}

// ---- libzvbi's decoding ------------------------------------------------------------------------

CZvbiReference::CZvbiReference() : m_vbi(vbi_decoder_new()) {
  if (!m_vbi) throw std::runtime_error("vbi_decoder_new failed");
  vbi_event_handler_register(m_vbi, VBI_EVENT_TTX_PAGE | VBI_EVENT_NETWORK, &CZvbiReference::OnEvent, this);
}

CZvbiReference::~CZvbiReference() { vbi_decoder_delete(m_vbi); }

void CZvbiReference::Decode(const SlicedFrame& frame) {
  // vbi_decode takes a pointer to non-const lines, so it gets a copy.
  SlicedFrame lines = frame;
  vbi_decode(m_vbi, lines.data(), static_cast<int>(lines.size()), m_time);
  // 25 frames a second; libzvbi takes uneven steps for lost frames.
  m_time += 0.04;
}

void CZvbiReference::OnEvent(vbi_event* event, void* self) {
  auto* reference = static_cast<CZvbiReference*>(self);
  if (event->type == VBI_EVENT_TTX_PAGE) {
    // Runs inside Decode. Pages are logged as they are reported, repeats included.
    reference->pages.push_back({event->ev.ttx_page.pgno, event->ev.ttx_page.subno});
  } else if (event->type == VBI_EVENT_NETWORK) {
    const vbi_network& network = event->ev.network;
    // A zero leaves the former value, since one event may carry only some of the three codes.
    if (network.cni_vps) reference->cniVps = network.cni_vps;
    if (network.cni_8301) reference->cni8301 = network.cni_8301;
    if (network.cni_8302) reference->cni8302 = network.cni_8302;
  }
}

std::string CZvbiReference::PageTitle(int pgno) {
  char title[100] = {};
  if (!vbi_page_title(m_vbi, pgno, VBI_ANY_SUBNO, title)) return {};
  return title;
}

std::vector<int> CZvbiReference::NavigationLinks(int pgno, int subno) {
  vbi_page page;
  // TRUE has libzvbi work out navigation links, from which nav_link is filled; PageText passes
  // FALSE to get the rows without them.
  if (!vbi_fetch_vt_page(m_vbi, &page, pgno, subno, VBI_WST_LEVEL_1, 25, TRUE)) return {};
  std::vector<int> links;
  for (const auto& link : page.nav_link) links.push_back(link.pgno);
  vbi_unref_page(&page);
  return links;
}

std::vector<unsigned> CZvbiReference::PageText(int pgno, int subno) {
  vbi_page page;
  if (!vbi_fetch_vt_page(m_vbi, &page, pgno, subno, VBI_WST_LEVEL_1, 25, FALSE)) return {};
  std::vector<unsigned> text;
  for (int row = 0; row < 25; ++row) {
    // The row stride is page.columns, which may be more than the 40 columns read. The result is 25
    // * 40 = 1000 code points.
    for (int column = 0; column < 40; ++column) text.push_back(page.text[row * page.columns + column].unicode);
  }
  vbi_unref_page(&page);
  return text;
}
