/*
 * Encodes a programme guide into teletext and reads its rows back from sliced lines. A description
 * of an application or programme becomes control bytes and texts, FinishBlock adds the header
 * fields and codes them, and PackGuidePages lays the coded blocks into rows and pages. Those pages
 * become packets and then frames of sliced lines. Tests can step in between the stages, for
 * instance to alter the parts or force a wrong length or checksum. MakeGuide supplies predictable
 * content, and GuideRowsOf recovers the raw rows for comparison.
 */
#include "testing/teletext/guide_encoder.h"

#include <libzvbi.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr BYTE kSeparatorNibble = 0x0C;
constexpr BYTE kFillerNibble = 0x03;
// Pointer values 0-12 name the thirteen block positions of a row, so 13 is free to mean that no
// block starts there.
constexpr int kNoBlockStart = 0x0D;
constexpr int kRowDataBytes = 40;
constexpr int kLastBlockPosition = 37;  // 1 + 3 * 12

BYTE Ham(unsigned nibble) { return static_cast<BYTE>(vbi_ham8(nibble & 0x0F)); }
// Seven bits remain beside the parity bit, so the top bit of a character is dropped.
BYTE Par(unsigned char c) { return static_cast<BYTE>(vbi_par8(c & 0x7F)); }
// Holds two decimal digits: 45 becomes 0x45. Values must stay below 100.
unsigned Bcd(unsigned value) { return ((value / 10) << 4) | (value % 10); }

// Bits written least significant first into a nibble sequence.
class CBitWriter {
 public:
  // Bits of `value` above `width` are dropped, and a field may start and end anywhere within a
  // nibble. A new nibble is added when the first bit that belongs to it is written.
  void Put(unsigned value, int width) {
    for (int bit = 0; bit < width; ++bit) {
      const std::size_t nibble = m_bits / 4;
      if (nibble >= m_nibbles.size()) m_nibbles.push_back(0);
      if ((value >> bit) & 1) m_nibbles[nibble] = static_cast<BYTE>(m_nibbles[nibble] | (1u << (m_bits % 4)));
      ++m_bits;
    }
  }
  void PutByte(unsigned value) { Put(value & 0xFF, 8); }
  // Whole bytes (low nibble first), a half byte at the end padded with 0.
  std::vector<BYTE> Bytes() const {
    std::vector<BYTE> bytes((m_nibbles.size() + 1) / 2, 0);
    for (std::size_t i = 0; i < m_nibbles.size(); ++i) {
      bytes[i / 2] = static_cast<BYTE>(bytes[i / 2] | (m_nibbles[i] << (4 * (i % 2))));
    }
    return bytes;
  }

 private:
  std::vector<BYTE> m_nibbles;
  std::size_t m_bits = 0;
};

// Writes 1 + 3 * count bytes; a count of 0 still sends the count byte.
void PutEscapes(std::vector<BYTE>& control, unsigned count) {
  control.push_back(static_cast<BYTE>(count));
  for (unsigned i = 0; i < count; ++i) {
    // An escape entry: position, type and data bytes (a blank change of
    // nothing at position 0 is enough for these tests).
    control.push_back(0);
    control.push_back(0);
    control.push_back(0x20);
  }
}

}  // namespace

// ---- blocks ------------------------------------------------------------------------------------

SEpgBlockParts ApplicationParts(const SEpgApplication& ai) {
  // The fixed fields take 136 bits, or 17 bytes. A network's 100 bits are 25 nibbles, so the
  // second network starts in the middle of a byte and an odd number of networks leaves a half byte
  // for Bytes() to pad. One network gives 59 nibbles in 30 bytes.
  SEpgBlockParts parts;
  parts.applicationId = ai.applicationId;
  parts.blockType = 1;
  // From byte 5: version (6 bits, after the block's two flag bits and two
  // reserved bits), the second version, six counters, the network count,
  // the sending network, the service name's length, then 100 bits a
  // network.
  CBitWriter bits;
  bits.Put(0, 4);  // flags and reserved, filled by FinishBlock
  // Versions 5 and 9 after the four zero bits come out as the bytes 0x50 0x24, since 5 << 4 | 9 <<
  // 10 is 0x2450 and the low byte goes first.
  bits.Put(ai.version, 6);
  bits.Put(ai.version2, 6);
  for (unsigned counter : ai.counters) bits.Put(counter, 16);
  bits.PutByte(static_cast<unsigned>(ai.networks.size()));
  bits.PutByte(ai.thisNetwork);
  bits.Put(static_cast<unsigned>(ai.serviceName.size()), 5);
  bits.Put(0, 3);
  for (const SEpgNetwork& network : ai.networks) {
    bits.Put(network.cni, 16);
    bits.Put(network.localTimeOffset, 8);
    bits.Put(network.days, 5);
    // Five bits hold the length while the whole name goes into the texts, so a name must not
    // exceed 31 characters or the texts after it would be cut at the wrong places.
    bits.Put(static_cast<unsigned>(network.name.size()), 5);
    bits.Put(network.alphabet, 7);
    bits.Put(network.firstBlock, 16);
    bits.Put(network.lastBlock, 16);
    bits.Put(network.secondLastBlock, 16);
    bits.Put(network.addInfo, 11);
  }
  parts.control = bits.Bytes();
  // The texts have no separators; a reader splits them by the lengths above. The service name must
  // come first, then the names in the order of the networks.
  parts.texts = ai.serviceName;
  for (const SEpgNetwork& network : ai.networks) parts.texts += network.name;
  return parts;
}

// Fields go out in the order a reader takes them, and the counts written early (themes, sort
// criteria, descriptors, escapes) tell it how far to skip. Adding or moving a byte shifts all that
// follows.
SEpgBlockParts ProgrammeParts(const SEpgProgramme& pi) {
  SEpgBlockParts parts;
  parts.applicationId = pi.applicationId;
  parts.blockType = 2;
  std::vector<BYTE>& c = parts.control;
  // Byte 5: flags (low nibble, filled by FinishBlock) and the block
  // number's low nibble; bytes 6-7 the rest of it and the features' low
  // nibble; byte 8 the features' high byte.
  c.push_back(static_cast<BYTE>((pi.blockNumber & 0x0F) << 4));
  c.push_back(static_cast<BYTE>(pi.blockNumber >> 4));
  // Block number 0x1234 with features 0xABC gives the four bytes 0x40 0x23 0xC1 0xAB.
  c.push_back(static_cast<BYTE>(((pi.blockNumber >> 12) & 0x0F) | ((pi.features & 0x0F) << 4)));
  c.push_back(static_cast<BYTE>(pi.features >> 4));
  c.push_back(static_cast<BYTE>(pi.network));
  // Start time (BCD minute, BCD hour), start date (MJD), stop time.
  c.push_back(static_cast<BYTE>(Bcd(pi.startMinute)));
  c.push_back(static_cast<BYTE>(Bcd(pi.startHour)));
  c.push_back(static_cast<BYTE>(pi.mjd));
  c.push_back(static_cast<BYTE>(pi.mjd >> 8));
  c.push_back(static_cast<BYTE>(Bcd(pi.stopMinute)));
  c.push_back(static_cast<BYTE>(Bcd(pi.stopHour)));
  // Programme identification label (20 bits), parental rating.
  c.push_back(static_cast<BYTE>(pi.label));
  c.push_back(static_cast<BYTE>(pi.label >> 8));
  // Label 0x12345 with rating 8 gives 0x45 0x23 0x81.
  c.push_back(static_cast<BYTE>(((pi.label >> 16) & 0x0F) | ((pi.parentalRating & 0x0F) << 4)));
  const unsigned themes = static_cast<unsigned>(pi.themes.size());
  const unsigned sorts = static_cast<unsigned>(pi.sortCriteria.size());
  // The count of sort criteria straddles two bytes: its low two bits sit at the top of this one
  // and its third bit at the bottom of the next. Editorial rating 3, two themes and five criteria
  // give 0x53, then a byte with bit 0 set. Both lists are written in full below, so more than
  // seven entries would not match their count.
  c.push_back(static_cast<BYTE>((pi.editorialRating & 7) | ((themes & 7) << 3) | ((sorts & 3) << 6)));
  c.push_back(static_cast<BYTE>(((sorts >> 2) & 1) | ((pi.descriptors & 0x3F) << 1) | (pi.backgroundReuse ? 0x80 : 0)));
  for (unsigned theme : pi.themes) c.push_back(static_cast<BYTE>(theme));
  for (unsigned sort : pi.sortCriteria) c.push_back(static_cast<BYTE>(sort));
  // Descriptors: 20 bits each, sent here as zeros.
  c.insert(c.end(), (5 * pi.descriptors + 1) / 2, 0);
  // The zeros before this round up to whole bytes: three descriptors need 60 bits and take (15 +
  // 1) / 2 = 8 bytes.
  PutEscapes(c, pi.titleEscapes);
  c.push_back(static_cast<BYTE>(pi.title.size()));
  parts.texts = pi.title;
  // A reused background replaces the short and long information with a 16-bit reference, low byte
  // first, so the block ends here and the information texts are not sent.
  if (pi.backgroundReuse) {
    c.push_back(static_cast<BYTE>(pi.backgroundRef));
    c.push_back(static_cast<BYTE>(pi.backgroundRef >> 8));
    return parts;
  }
  PutEscapes(c, 0);
  c.push_back(static_cast<BYTE>(pi.shortInfo.size()));
  parts.texts += pi.shortInfo;
  // Codings other than 0 and 1 end the block after this byte, without a length or text.
  c.push_back(static_cast<BYTE>(pi.longInfoCoding & 7));
  if (pi.longInfoCoding == 0) {
    PutEscapes(c, 0);
    c.push_back(static_cast<BYTE>(pi.longInfo.size()));
    parts.texts += pi.longInfo;
  } else if (pi.longInfoCoding == 1) {
    // A 10-bit length.
    PutEscapes(c, 0);
    c.push_back(static_cast<BYTE>(pi.longInfo.size()));
    // A length of 600 is 0x258 and goes out as 0x58 0x02; coding 0 has just the one length byte.
    c.push_back(static_cast<BYTE>((pi.longInfo.size() >> 8) & 3));
    parts.texts += pi.longInfo;
  }
  return parts;
}

namespace {

// Gives the byte that brings the sum of the nibbles back to 0 modulo 256: a sum of 0x123 yields
// 0xDD. The checksum byte itself must be 0 while this runs.
BYTE NibbleSum(const std::vector<BYTE>& bytes) {
  unsigned sum = 0;
  for (BYTE b : bytes) sum += (b & 0x0F) + (b >> 4);
  return static_cast<BYTE>(0x100 - (sum & 0xFF));
}

// A control byte becomes two coded bytes, low nibble first, and a character becomes one. The size
// fields rely on this ratio.
std::vector<BYTE> CodeAndAppend(const std::vector<BYTE>& control, const std::string& texts) {
  std::vector<BYTE> raw;
  for (BYTE b : control) {
    raw.push_back(Ham(b & 0x0F));
    raw.push_back(Ham(b >> 4));
  }
  for (char ch : texts) raw.push_back(Par(static_cast<unsigned char>(ch)));
  return raw;
}

}  // namespace

// Reserves bytes 0-4 in front of the parts, fills in the lengths and computes the checksum last,
// because it covers them. The texts are not part of the checksum. Overrides in `options` are
// written as given, which lets a test make a block whose header disagrees with its content.
std::vector<BYTE> FinishBlock(const SEpgBlockParts& parts, const SEpgFinishOptions& options) {
  std::vector<BYTE> control(5, 0);
  control.insert(control.end(), parts.control.begin(), parts.control.end());
  // Just the two flag bits are replaced; the upper bits already hold data such as the low nibble
  // of a programme's block number.
  if (control.size() > 5) control[5] = static_cast<BYTE>((control[5] & 0xFC) | (parts.flags & 3));
  // Counts control bytes before coding, without the two of the structure header. The field has 10
  // bits: eight in byte 3 and two in byte 4, below the block type.
  const unsigned blockLength = options.blockLength.value_or(static_cast<unsigned>(control.size() - 2));
  control[3] = static_cast<BYTE>(blockLength);
  control[4] = static_cast<BYTE>(((blockLength >> 8) & 3) | (parts.blockType << 2));
  // Counts coded bytes after the structure header, whose two bytes take four once coded. With 35
  // control bytes and 18 characters the size is 70 - 4 + 18 = 84, written with application 1 as
  // 0x81 0x0A.
  const unsigned size =
      options.size.value_or(static_cast<unsigned>(2 * control.size() - 4 + parts.texts.size()));
  // The size field has 11 bits, three in byte 0 and eight in byte 1. The limit applies to a size
  // from `options` too.
  if (size > 0x7FF) throw std::runtime_error("guide block larger than a structure header holds");
  control[0] = static_cast<BYTE>((parts.applicationId & 0x1F) | ((size & 7) << 5));
  control[1] = static_cast<BYTE>(size >> 3);
  control[2] = 0;
  control[2] = static_cast<BYTE>(NibbleSum(control) + options.checksumDelta);
  return CodeAndAppend(control, parts.texts);
}

std::vector<BYTE> ApplicationBlock(const SEpgApplication& ai) { return FinishBlock(ApplicationParts(ai)); }
std::vector<BYTE> ProgrammeBlock(const SEpgProgramme& pi) { return FinishBlock(ProgrammeParts(pi)); }

// Unlike FinishBlock's layout, this one has no block length or type: the entry count follows the
// checksum directly. Two entries make 8 control bytes and a size of 12, sent as 0x80 0x01.
std::vector<BYTE> BundleInventoryBlock(const std::vector<SEpgBundleEntry>& entries, int checksumDelta) {
  std::vector<BYTE> control(4, 0);
  control[3] = static_cast<BYTE>(entries.size());
  for (const SEpgBundleEntry& entry : entries) {
    control.push_back(static_cast<BYTE>(entry.applicationId));
    control.push_back(static_cast<BYTE>(entry.value));
  }
  const unsigned size = static_cast<unsigned>(2 * control.size() - 4);
  control[0] = static_cast<BYTE>((size & 7) << 5);  // application 0
  control[1] = static_cast<BYTE>(size >> 3);
  control[2] = 0;
  control[2] = static_cast<BYTE>(NibbleSum(control) + checksumDelta);
  return CodeAndAppend(control, "");
}

// ---- pages -------------------------------------------------------------------------------------

int GuideSubcode(int continuity, int rows, int stream) {
  // The row count is split because S2 has three bits and S4 two. Continuity 3 with 23 rows on
  // stream 0 gives 0x2073. The continuity index wraps after 15.
  return (continuity & 0x0F) | ((rows & 7) << 4) | ((stream & 0x0F) << 8) | (((rows >> 3) & 3) << 12);
}

std::vector<SEpgPage> PackGuidePages(const std::vector<std::vector<BYTE>>& blocks, const SEpgPageOptions& options) {
  // The rows of the stream one after another; a page is cut every
  // `rowsPerPage` rows.
  std::vector<EpgRow> rows;
  std::vector<bool> pointerSet;
  // A row starts out as fillers with the pointer at 13, so bytes that are never written need no
  // further care, and a row lying wholly inside a long block is already right.
  auto newRow = [&] {
    EpgRow row;
    row.fill(Ham(kFillerNibble));
    row[0] = Ham(kNoBlockStart);
    rows.push_back(row);
    pointerSet.push_back(false);
  };
  // The first row must exist before `put` and the block loop use rows.back(). It also means that
  // an empty list of blocks still gives one page of fillers.
  newRow();
  int at = 1;  // the next byte of the last row
  // Blocks run on across rows, and so across pages; byte 0 of a new row is skipped because it is
  // the pointer.
  auto put = [&](BYTE byte) {
    if (at >= kRowDataBytes) {
      newRow();
      at = 1;
    }
    rows.back()[static_cast<std::size_t>(at++)] = byte;
  };
  for (const std::vector<BYTE>& block : blocks) {
    // The next block position, with the gap's fillers before it.
    int position = 1 + 3 * ((at - 1 + 2) / 3) + 3 * options.blockGap;
    // The position is rounded up to the next 1 + 3k: byte 5 gives 7, while 7 stays 7, and a gap of
    // 1 adds 3 more. From byte 38 on the result is 40, past the last position, so the block opens
    // the next row.
    if (position > kLastBlockPosition) {
      newRow();
      position = 1;
    }
    at = position;
    // Later blocks in the same row leave the pointer alone, as it names the first start. Position
    // 7 is sent as 2.
    if (!pointerSet.back()) {
      rows.back()[0] = Ham(static_cast<unsigned>((position - 1) / 3));
      pointerSet.back() = true;
    }
    put(Ham(kSeparatorNibble));
    for (BYTE byte : block) put(byte);
  }
  // Whole pages: filler rows to the end of the last one.
  const std::size_t perPage = static_cast<std::size_t>(std::max(1, options.rowsPerPage));
  while (rows.size() % perPage != 0) newRow();

  std::vector<SEpgPage> pages;
  // Grows without a limit here; GuideSubcode reduces it to four bits.
  int continuity = options.firstContinuity;
  for (std::size_t first = 0; first < rows.size(); first += perPage) {
    SEpgPage page;
    page.rows.assign(rows.begin() + static_cast<std::ptrdiff_t>(first),
                     rows.begin() + static_cast<std::ptrdiff_t>(first + perPage));
    page.subcode = GuideSubcode(continuity++, static_cast<int>(perPage), options.stream);
    pages.push_back(std::move(page));
  }
  return pages;
}

// The data goes in after the two address bytes as it stands, so it must already be Hamming or
// parity coded.
TtxPacket GuideRowPacket(int magazine, int row, const EpgRow& data) {
  TtxPacket packet{};
  PutAddress(packet, magazine, row);
  std::copy(data.begin(), data.end(), packet.begin() + 2);
  return packet;
}

// Also serves as the opening header of a page in GuidePagePackets; a header closes the page before
// it in either role.
TtxPacket GuideClosingHeader(int subcode, int magazine, int pageByte) {
  SHeaderFields header;
  header.magazine = magazine;
  header.page = pageByte;
  header.subcode = subcode;
  header.text = "GUIDE";
  return MakeHeader(header);
}

std::vector<TtxPacket> GuidePagePackets(const SEpgPage& page, int magazine, int pageByte) {
  std::vector<TtxPacket> packets;
  packets.push_back(GuideClosingHeader(page.subcode, magazine, pageByte));
  for (std::size_t i = 0; i < page.rows.size(); ++i) {
    packets.push_back(GuideRowPacket(magazine, static_cast<int>(i + 1), page.rows[i]));
  }
  return packets;
}

std::vector<SlicedFrame> GuideFrames(const std::vector<TtxPacket>& packets, unsigned linesPerFrame) {
  std::vector<SlicedFrame> frames;
  const unsigned perField = linesPerFrame / 2;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    const unsigned slot = static_cast<unsigned>(i % linesPerFrame);
    if (slot == 0) frames.emplace_back();
    const unsigned line = slot < perField ? 7 + slot : 320 + (slot - perField);
    frames.back().push_back(TeletextLine(packets[i], line));
  }
  return frames;
}

// ---- a guide -------------------------------------------------------------------------------------

SEpgGuide MakeGuide(int networks, int programmes, unsigned mjd) {
  SEpgGuide guide;
  guide.ai.version = 5;
  guide.ai.version2 = 9;
  guide.ai.counters = {1, 2, 3, 4, 5, 6};
  guide.ai.thisNetwork = 0;
  guide.ai.serviceName = "Guide Service";
  for (int i = 0; i < networks; ++i) {
    SEpgNetwork network;
    network.cni = 0x1D00u + static_cast<unsigned>(i);
    network.localTimeOffset = 2;
    network.days = 7;
    char name[16];
    std::snprintf(name, sizeof name, "Net %d", i + 1);
    network.name = name;
    network.alphabet = 0;
    network.firstBlock = 1;
    // Each network is given the same range, 1 to `programmes`, because block numbers below run
    // through the whole guide and not per network.
    network.lastBlock = static_cast<unsigned>(programmes);
    guide.ai.networks.push_back(network);
  }
  for (int p = 0; p < programmes; ++p) {
    SEpgProgramme pi;
    // Programmes go round the networks in turn: with three networks, index 7 is on network 1 in
    // slot 2 and starts at 08:00. With no networks they all use network 0, one hour after another.
    const int network = networks ? p % networks : 0;
    const int slot = networks ? p / networks : p;
    const int hour = 6 + slot;
    pi.blockNumber = static_cast<unsigned>(p + 1);
    pi.features = static_cast<unsigned>((p % 4) | ((p % 3 == 0) ? 0x04 : 0));
    pi.network = static_cast<unsigned>(network);
    // Hours past midnight move to the following date: slot 20 is hour 26, so 02:00 on mjd + 1.
    pi.mjd = mjd + static_cast<unsigned>(hour / 24);
    pi.startHour = static_cast<unsigned>(hour % 24);
    pi.startMinute = 0;
    pi.stopHour = static_cast<unsigned>((hour + 1) % 24);
    pi.stopMinute = 0;
    pi.label = 0x12345u + static_cast<unsigned>(p);
    pi.parentalRating = static_cast<unsigned>(p % 9);
    pi.themes = {static_cast<unsigned>(0x10 + p % 8)};
    char text[64];
    std::snprintf(text, sizeof text, "Programme %d", p + 1);
    pi.title = text;
    std::snprintf(text, sizeof text, "About programme %d on net %d", p + 1, network + 1);
    pi.shortInfo = text;
    // Other programmes keep an empty long information, which is still sent with coding 0 and
    // length 0.
    if (p % 3 == 0) {
      std::snprintf(text, sizeof text, "More about programme %d, at length.", p + 1);
      pi.longInfo = text;
    }
    guide.programmes.push_back(pi);
  }
  return guide;
}

std::vector<std::vector<BYTE>> GuideBlocks(const SEpgGuide& guide) {
  std::vector<std::vector<BYTE>> blocks;
  blocks.push_back(ApplicationBlock(guide.ai));
  for (const SEpgProgramme& pi : guide.programmes) blocks.push_back(ProgrammeBlock(pi));
  return blocks;
}

std::vector<TtxPacket> GuidePackets(const std::vector<std::vector<BYTE>>& blocks, bool withTime, unsigned mjd,
                                    int hour, int minute) {
  std::vector<TtxPacket> packets;
  if (withTime) {
    S8301Fields time;
    // Equals the cni of the first network that MakeGuide creates.
    time.networkId = 0x1D00;
    time.mjd = mjd;
    time.hour = hour;
    time.minute = minute;
    // Packet 8/30 is taken while magazine 8 has a page open.
    SHeaderFields header;
    header.magazine = 8;
    header.page = 0xFF;
    header.text = "TIME";
    packets.push_back(MakeHeader(header));
    packets.push_back(MakePacket830Format1(time));
  }
  SEpgPageOptions options;
  options.rowsPerPage = 23;
  const std::vector<SEpgPage> pages = PackGuidePages(blocks, options);
  for (const SEpgPage& page : pages) {
    const std::vector<TtxPacket> pagePackets = GuidePagePackets(page);
    packets.insert(packets.end(), pagePackets.begin(), pagePackets.end());
  }
  // Continues the continuity index: after three pages numbered 0, 1 and 2 it carries 3. Without it
  // the last page would stay open, since a page ends when the next header of its magazine arrives.
  packets.push_back(GuideClosingHeader(GuideSubcode(static_cast<int>(pages.size()), 0, 0)));
  return packets;
}

// Rows seen before the first matching header are dropped. The result includes that header as row
// 0, and the data bytes stay coded as received, so they compare directly with packed rows.
std::vector<SGuideRow> GuideRowsOf(const std::vector<SlicedFrame>& frames, int magazine, int pageByte) {
  std::vector<SGuideRow> rows;
  bool inPage = false;
  for (const SlicedFrame& frame : frames) {
    for (const vbi_sliced& line : frame) {
      if (!(line.id & VBI_SLICED_TELETEXT_B)) continue;
      const int address = vbi_unham16p(line.data);
      // A negative address means a Hamming error that can't be corrected, and the line is skipped.
      if (address < 0) continue;
      // The low three bits hold the magazine, with 0 standing for 8, and the five above them the
      // row.
      const int lineMagazine = (address & 7) == 0 ? 8 : (address & 7);
      const int row = address >> 3;
      // Checked before the row so that headers of other magazines don't end the page.
      if (lineMagazine != magazine) continue;
      if (row == 0) {
        // An uncorrectable page number is negative and matches no page byte, so the rows up to the
        // magazine's next header are left out.
        const int page = vbi_unham16p(line.data + 2);
        inPage = page == pageByte;
      }
      if (!inPage) continue;
      SGuideRow guideRow{row, {}};
      std::copy(line.data + 2, line.data + 42, guideRow.data.begin());
      rows.push_back(guideRow);
    }
  }
  return rows;
}
