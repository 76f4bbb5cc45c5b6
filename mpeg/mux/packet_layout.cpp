/*
 * Lays out multiplexer sectors byte by byte: pack header, system header, one packet with its
 * stamps and data, padding and trailing zeros. The header builders fill caller-owned buffers, and
 * BuildSector later copies those buffers in by fixed lengths, so both sides must agree on the
 * sizes. Within a sector the packet header has a constant size per stream kind; optional fields
 * that are absent become stuffing, which keeps the data at a predictable offset.
 * BuildNavigationPack is separate and produces a whole sector of its own.
 */
#include "mpeg/mux/packet_layout.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "mpeg/encoder/elementary_stream_buffer.h"

namespace {

// Appends to the sector's fixed buffer. Each write passes through Room first, so an overflow or a
// negative count throws before any byte of that write is stored.
class CSectorWriter {
 public:
  explicit CSectorWriter(SSector& sector) : m_sector(sector) {}
  void Byte(int value) {
    Room(1);
    m_sector.bytes[static_cast<std::size_t>(m_pos++)] = static_cast<std::uint8_t>(value);
  }
  void Bytes(const std::uint8_t* data, int count) {
    Room(count);
    if (count > 0) std::memcpy(m_sector.bytes.data() + m_pos, data, static_cast<std::size_t>(count));
    m_pos += count;
  }
  void Fill(int value, int count) {
    Room(count);
    if (count > 0) std::memset(m_sector.bytes.data() + m_pos, value, static_cast<std::size_t>(count));
    m_pos += count;
  }
  // Reserves count bytes and moves past them at once; the caller must fill them all, since
  // whatever the buffer held before stays there otherwise.
  std::uint8_t* Here(int count) {
    Room(count);
    std::uint8_t* p = m_sector.bytes.data() + m_pos;
    m_pos += count;
    return p;
  }
  void Word16(int value) {
    Byte((value >> 8) & 0xFF);
    Byte(value & 0xFF);
  }
  int Position() const { return m_pos; }

 private:
  void Room(int count) {
    if (count < 0 || m_pos + count > kSectorBufferSize) throw std::length_error("sector passes the 4096-byte sector buffer");
  }
  SSector& m_sector;
  int m_pos = 0;
};

}  // namespace

// Five bytes: the prefix in the top four bits, then the 33-bit value cut into 3, 15 and 15 bits,
// each piece followed by a marker bit of 1. The extension is not written.
void WriteTimestamp(std::uint8_t* out, const MuxTimecode& code, int prefix) {
  const std::uint32_t low = code.low;
  out[0] = static_cast<std::uint8_t>(prefix << 4 | (code.high & 1) << 3 | ((low >> 30) & 3) << 1 | 1);
  out[1] = static_cast<std::uint8_t>(low >> 22);
  out[2] = static_cast<std::uint8_t>(((low >> 15) & 0x7F) << 1 | 1);
  out[3] = static_cast<std::uint8_t>(low >> 7);
  out[4] = static_cast<std::uint8_t>((low & 0x7F) << 1 | 1);
}

// Six bytes with the same 3, 15 and 15 bit split, but after a two-bit 01 prefix, so the pieces
// straddle bytes differently; the nine-bit extension follows before the last marker.
void WriteMpeg2Scr(std::uint8_t* out, const MuxTimecode& code) {
  const std::uint32_t low = code.low;
  const int ext = code.extension;
  out[0] = static_cast<std::uint8_t>(0x40 | (code.high & 1) << 5 | ((low >> 30) & 3) << 3 | 4 | ((low >> 28) & 3));
  out[1] = static_cast<std::uint8_t>(low >> 20);
  out[2] = static_cast<std::uint8_t>(((low >> 15) & 0x1F) << 3 | 4 | ((low >> 13) & 3));
  out[3] = static_cast<std::uint8_t>(low >> 5);
  out[4] = static_cast<std::uint8_t>((low & 0x1F) << 3 | 4 | ((ext >> 7) & 3));
  out[5] = static_cast<std::uint8_t>((ext & 0x7F) << 1 | 1);
}

int BuildPackHeader(std::uint8_t* out, const MuxTimecode& scr, int muxRate, bool mpeg1) {
  out[0] = 0, out[1] = 0, out[2] = 1, out[3] = 0xBA;
  if (mpeg1) {
    WriteTimestamp(out + 4, scr, 2);
    out[9] = static_cast<std::uint8_t>(muxRate >> 15 | 0x80);
    out[10] = static_cast<std::uint8_t>(muxRate >> 7);
    out[11] = static_cast<std::uint8_t>(muxRate << 1 | 1);
    return 12;
  }
  WriteMpeg2Scr(out + 4, scr);
  // The 22-bit rate is followed by two marker bits: 25200 (0x6270) gives 01 89 C3.
  out[10] = static_cast<std::uint8_t>(muxRate >> 14);
  out[11] = static_cast<std::uint8_t>(muxRate >> 6);
  out[12] = static_cast<std::uint8_t>(muxRate << 2 | 3);
  out[13] = 0xF8;
  return 14;
}

int BuildSystemHeader(std::uint8_t* out, const SSystemHeaderFields& f, bool mpeg1) {
  const bool both = f.which == 3;
  out[0] = 0, out[1] = 0, out[2] = 1, out[3] = 0xBB;
  out[4] = 0;
  out[5] = static_cast<std::uint8_t>(both ? 12 : 9);
  // The length counts the bytes after this field: six fixed ones and three per stream. With the
  // six bytes before them the header takes 18 or 15 bytes, the sizes BuildSector copies.
  out[6] = static_cast<std::uint8_t>(f.rateBound >> 15 | 0x80);
  out[7] = static_cast<std::uint8_t>(f.rateBound >> 7);
  out[8] = static_cast<std::uint8_t>(f.rateBound << 1 | 1);
  out[9] = static_cast<std::uint8_t>(f.audioBound << 2 | f.fixed << 1 | f.constrained);
  out[10] = static_cast<std::uint8_t>(f.audioLock << 7 | f.videoLock << 6 | 0x20 | f.videoBound);
  out[11] = mpeg1 ? 0xFF : 0x7F;
  int pos = 12;
  if (f.which & 1) {
    out[pos++] = static_cast<std::uint8_t>(f.videoStreamId);
    out[pos++] = static_cast<std::uint8_t>(0xC0 | f.videoScale << 5 | ((f.videoSize >> 8) & 0x1F));
    out[pos++] = static_cast<std::uint8_t>(f.videoSize);
  }
  if (f.which & 2) {
    out[pos++] = static_cast<std::uint8_t>(f.audioStreamId);
    out[pos++] = static_cast<std::uint8_t>(0xC0 | f.audioScale << 5 | ((f.audioSize >> 8) & 0x1F));
    out[pos++] = static_cast<std::uint8_t>(f.audioSize);
  }
  return pos;
}

void BuildSector(SSector& sector, const SSectorRequest& r) {
  CSectorWriter w(sector);
  const bool mpeg1 = r.mpeg1;
  if (r.packHeader != nullptr) w.Bytes(r.packHeader, mpeg1 ? 12 : 14);
  if (r.systemHeader != nullptr) w.Bytes(r.systemHeader, r.systemKind == 3 ? 18 : 15);
  const bool video = r.streamId == 0xE0;
  const bool audioOnlyHeader = r.systemHeader != nullptr && r.systemKind == 2;
  w.Byte(0), w.Byte(0), w.Byte(1), w.Byte(r.streamId);
  sector.dataCount = 0;
  if (r.streamId == 0xBE) {
    // A padding sector fills the room of a video packet: 12 or 16 header bytes on top of
    // packetSize. The length excludes the six bytes of start code and length field.
    const int length = r.packetSize - (audioOnlyHeader ? 5 : 0) + (mpeg1 ? 12 : 16);
    w.Word16(length);
    if (mpeg1) {
      w.Byte(0x0F);
      w.Fill(0xFF, length - 1);
    } else {
      w.Fill(0xFF, length);
    }
  } else {
    const bool privateStream = r.streamId == 0xBD;
    int shortfall = r.packetSize - r.dataWanted;
    const int want = r.dataWanted - (privateStream ? 4 : 0);
    const std::uint8_t* data = nullptr;
    int got = 0;
    // The data is fetched before the header is written, because the packet length and the stuffing
    // depend on how much the source delivers.
    if (r.source != nullptr && want > 0) got = static_cast<int>(r.source->Read(want, &data));
    shortfall += want - got;
    // A padding packet needs at least seven bytes here, so a smaller shortfall becomes header
    // stuffing. With packetSize and dataWanted 2000, 1995 bytes read give k = 5; 1900 read give k
    // = 0 and a padding packet of 100 bytes, six of header and 94 of content.
    const int k = shortfall < 7 ? shortfall : 0;
    const int payload = got + (privateStream ? 4 : 0);
    const bool pts = r.stamps != EStamp::None;
    const bool dts = r.stamps == EStamp::PtsDts;
    if (mpeg1) {
      w.Word16(k - (video ? 0 : 5) + payload + 12);
      // Stuffing replaces each absent field, and in MPEG-1 it must come before the others. Video
      // without buffer field or stamps and with k = 0 gets 2 + 9 = 11 bytes, which with the single
      // 0x0F make the 12 counted in the length.
      int stuffing = k + (r.bufferFlag ? 0 : 2);
      if (!pts) stuffing += video ? 9 : 4;
      if (video && pts && !dts) stuffing += 5;
      w.Fill(0xFF, stuffing);
      if (r.bufferFlag) {
        w.Byte(0x40 | r.bufferScale << 5 | ((r.bufferSize >> 8) & 0x1F));
        w.Byte(r.bufferSize & 0xFF);
      }
      if (dts) {
        WriteTimestamp(w.Here(5), r.pts, 3);
        WriteTimestamp(w.Here(5), r.dts, 1);
      } else if (pts) {
        WriteTimestamp(w.Here(5), r.pts, 2);
      } else {
        w.Byte(0x0F);
      }
    } else {
      w.Word16(k - (video ? 0 : 5) + payload + 16);
      w.Byte(r.originalOrCopy ? 0x81 : 0x80);
      const int code = dts ? 3 : pts ? 2 : 0;
      w.Byte(code << 6 | (r.bufferFlag ? 1 : 0));
      // Header data length: 13 bytes hold two stamps and the three-byte extension, 8 hold one
      // stamp and the extension. Outside video there is thus no room reserved for a DTS.
      w.Byte(k + (video ? 13 : 8));
      if (dts) {
        WriteTimestamp(w.Here(5), r.pts, 3);
        WriteTimestamp(w.Here(5), r.dts, 1);
      } else if (pts) {
        WriteTimestamp(w.Here(5), r.pts, 2);
      }
      if (r.bufferFlag) {
        w.Byte(0x1E);
        w.Byte(0x40 | r.bufferScale << 5 | ((r.bufferSize >> 8) & 0x1F));
        w.Byte(r.bufferSize & 0xFF);
      }
      // Here the stuffing follows the optional fields. Video with only a PTS, no buffer field and
      // k = 0 gets 5 + 3 = 8 bytes, and with the five of the stamp these make 13.
      int stuffing = k;
      if (!pts) stuffing += video ? 10 : 5;
      if (video && pts && !dts) stuffing += 5;
      if (!r.bufferFlag) stuffing += 3;
      w.Fill(0xFF, stuffing);
    }
    // Without a stamp the sector keeps its earlier lastStamp.
    if (pts) sector.lastStamp = dts ? r.dts : r.pts;
    if (privateStream) {
      // Sub-header: the count of AC-3 sync words in the data and the
      // position of the first one's second byte.
      int syncWords = 0, first = 0;
      // A sync word split between two sectors is counted in neither. The position counts from one,
      // so 0 means that none was found.
      for (int i = 0; i + 1 < got; ++i) {
        if (data[i] == 0x0B && data[i + 1] == 0x77) {
          if (syncWords == 0) first = i + 1;
          ++syncWords;
        }
      }
      w.Byte(0x80);
      w.Byte(std::min(syncWords, 255));
      w.Word16(first);
    }
    w.Bytes(data, got);
    sector.dataCount = got;
    if (shortfall >= 7) {
      w.Byte(0), w.Byte(0), w.Byte(1), w.Byte(0xBE);
      w.Word16(shortfall - 6);
      if (mpeg1) {
        w.Byte(0x0F);
        w.Fill(0xFF, shortfall - 7);
      } else {
        w.Fill(0xFF, shortfall - 6);
      }
    }
  }
  w.Fill(0, r.zeroBytes);
  // Set last, so a sector that throws midway keeps its old length.
  sector.length = w.Position();
}

std::vector<std::uint8_t> BuildNavigationPack(const MuxTimecode& scr, int muxRate, int sectorSize,
                                              bool navigationPacks) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(sectorSize), 0);
  std::uint8_t* p = out.data();
  int pos = BuildPackHeader(p, scr, muxRate, false);
  const std::uint8_t head[] = {0, 0, 1, 0xBB, 0x00, 0x12};
  std::memcpy(p + pos, head, 6);
  pos += 6;
  p[pos++] = static_cast<std::uint8_t>(muxRate >> 15 | 0x80);
  p[pos++] = static_cast<std::uint8_t>(muxRate >> 7);
  p[pos++] = static_cast<std::uint8_t>(muxRate << 1 | 1);
  const std::uint8_t rest[] = {0x04, 0xE1, 0x7F, 0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02};
  std::memcpy(p + pos, rest, sizeof rest);
  pos += static_cast<int>(sizeof rest);
  // Appends one packet of constant fill at pos and advances past it; length excludes the six
  // header bytes.
  auto packet = [&](int id, int length, std::uint8_t fill) {
    p[pos] = 0, p[pos + 1] = 0, p[pos + 2] = 1, p[pos + 3] = static_cast<std::uint8_t>(id);
    p[pos + 4] = static_cast<std::uint8_t>(length >> 8), p[pos + 5] = static_cast<std::uint8_t>(length);
    std::memset(p + pos + 6, fill, static_cast<std::size_t>(length));
    pos += 6 + length;
  };
  // The pack header (14) and system header (24) take 38 bytes, and a packet header six more, hence
  // 44. With two packets, 38 + 986 + 6 = 1030 bytes are spent before the second one's content: a
  // 2048-byte sector leaves it 1018.
  if (!navigationPacks) {
    packet(0xBE, sectorSize - 44, 0xFF);
  } else if (sectorSize - 44 <= 980) {
    packet(0xBF, sectorSize - 44, 0);
  } else {
    packet(0xBF, 980, 0);
    packet(0xBF, sectorSize - 1030, 0);
  }
  return out;
}
