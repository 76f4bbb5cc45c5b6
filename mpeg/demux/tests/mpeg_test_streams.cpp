/*
 * Builds small MPEG streams byte by byte, serves them through a file-like stream, and parses them
 * back so that tests have expected results to compare with. A video elementary stream is written
 * first, then cut into packets with pack headers and audio around them, while the file offset of
 * each video byte is recorded. The parsing side undoes this: it takes the video payload out of the
 * packets, then lists the picture and group headers in it. Builder and parser share the bit
 * layouts, so a change to a header written here must be matched where it is read.
 */
#include "mpeg/demux/tests/mpeg_test_streams.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace mpegtest {

// ---- CSparseTestStream ---------------------------------------------------------

std::int64_t CSparseTestStream::Read(void* buffer, std::int64_t count) {
  // Seek accepts positions past the end, so the position may lie beyond m_size here; such a read
  // delivers 0 bytes.
  if (count <= 0 || m_position >= m_size) return 0;
  std::int64_t n = std::min(count, m_size - m_position);
  if (m_maxChunk > 0) n = std::min(n, m_maxChunk);
  auto* out = static_cast<std::uint8_t*>(buffer);
  // The whole range is cleared first, so gaps between pieces read as zero without further work.
  std::memset(out, 0, static_cast<std::size_t>(n));
  const std::int64_t begin = m_position;
  const std::int64_t end = m_position + n;
  // upper_bound gives the first piece that starts after begin; one step back reaches the piece
  // that may already cover begin. A single step is enough as long as placed pieces do not overlap.
  auto it = m_pieces.upper_bound(begin);
  if (it != m_pieces.begin()) --it;
  for (; it != m_pieces.end() && it->first < end; ++it) {
    const std::int64_t pieceBegin = it->first;
    const std::int64_t pieceEnd = pieceBegin + static_cast<std::int64_t>(it->second.size());
    const std::int64_t from = std::max(begin, pieceBegin);
    const std::int64_t to = std::min(end, pieceEnd);
    // A piece that ends before the read begins gives from >= to and is passed over.
    if (from < to) {
      std::memcpy(out + (from - begin), it->second.data() + (from - pieceBegin), static_cast<std::size_t>(to - from));
    }
  }
  m_position = end;
  return n;
}

std::uint8_t CSparseTestStream::ReadByte() {
  std::uint8_t b = 0;
  Read(&b, 1);
  return b;
}

// Low byte first: 34 12 gives 0x1234. Bytes missing at the end of the stream stay zero, with no
// error reported.
std::uint16_t CSparseTestStream::ReadWord() {
  std::uint8_t b[2] = {0, 0};
  Read(b, 2);
  return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::uint32_t CSparseTestStream::ReadDword() {
  std::uint8_t b[4] = {0, 0, 0, 0};
  Read(b, 4);
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// Origin 1 counts from the current position, 2 from the end, and other values from the start. A
// negative target returns -1 and leaves the position as it was.
std::int64_t CSparseTestStream::Seek(std::int64_t offset, int origin) {
  std::int64_t base = 0;
  if (origin == 1) base = m_position;
  if (origin == 2) base = m_size;
  const std::int64_t target = base + offset;
  if (target < 0) return -1;
  m_position = target;
  return m_position;
}

// ---- Elementary streams ----------------------------------------------------------

std::uint32_t GopBits(int hours, int minutes, int seconds, int pictures, bool closedGop) {
  // Hours go to bits 30-26, minutes to 25-20, a marker to 19, seconds to 18-13, pictures to 12-7
  // and the closed flag to 6. For 1:02:03 and picture 4, closed, that is 0x04286240.
  return static_cast<std::uint32_t>(hours & 31) << 26 | static_cast<std::uint32_t>(minutes & 63) << 20 |
         1u << 19 | static_cast<std::uint32_t>(seconds & 63) << 13 |
         static_cast<std::uint32_t>(pictures & 63) << 7 | (closedGop ? 1u : 0u) << 6;
}

int GopValue(int hours, int minutes, int seconds, int pictures) {
  // Same fields as GopBits, each 5 bits lower, with the marker and the closed flag left out:
  // 1:02:03 and picture 4 gives 0x210310.
  return (hours & 31) << 21 | (minutes & 63) << 15 | (seconds & 63) << 8 | (pictures & 63) << 2;
}

void EsBuilder::StartCode(std::uint8_t code) {
  bytes_.insert(bytes_.end(), {0x00, 0x00, 0x01, code});
}

void EsBuilder::SequenceHeader(bool mpeg2) {
  StartCode(0xB3);
  Raw({0x0B, 0x00, 0x90, 0x13, 0xFF, 0xFF, 0xE0, 0x18});
  if (mpeg2) {
    StartCode(0xB5);
    Raw({0x14, 0x8A, 0x00, 0x01, 0x00, 0x00});
  }
}

void EsBuilder::GopRaw(std::uint32_t bits) {
  // Taken before the start code is written, so the offset points at its first zero byte.
  gopOffsets.push_back(static_cast<std::int64_t>(bytes_.size()));
  StartCode(0xB8);
  Raw({static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
       static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)});
}

void EsBuilder::Gop(int hours, int minutes, int seconds, int pictures) {
  GopRaw(GopBits(hours, minutes, seconds, pictures));
}

void EsBuilder::Picture(int temporalReference, int type, int structure, int sliceBytes) {
  pictureOffsets.push_back(static_cast<std::int64_t>(bytes_.size()));
  StartCode(0x00);
  // The 10-bit temporal reference is split 8 + 2 over two bytes, with the type in the three bits
  // after it. Reference 5 with type 2 gives 01 57, which ListEvents puts together again.
  const auto b0 = static_cast<std::uint8_t>(temporalReference >> 2);
  const auto b1 = static_cast<std::uint8_t>((temporalReference & 3) << 6 | (type & 7) << 3 | 0x07);
  if (type == 1) {
    Raw({b0, b1, 0xFF, 0xF8});
  } else if (type == 2) {
    // P pictures carry a forward motion code after the common fields, and the last branch adds a
    // backward one, so the header length depends on the type.
    Raw({b0, b1, 0xFF, 0xFB, 0x80});
  } else {
    Raw({b0, b1, 0xFF, 0xFB, 0xB8});
  }
  if (structure != kNoExtension) {
    StartCode(0xB5);
    // The structure sits in the low two bits of the third byte after the start code, where
    // ListEvents looks for it.
    Raw({0x8F, 0xFF, static_cast<std::uint8_t>(0xF0 | (structure & 3)), 0x80, 0x80});
  }
  StartCode(0x01);
  // The values run from 17 to 216, so no filler byte is zero and no prefix can form.
  for (int i = 0; i < sliceBytes; ++i) bytes_.push_back(static_cast<std::uint8_t>(0x11 + (i * 7) % 200));
}

void EsBuilder::SequenceEnd() { StartCode(0xB7); }

// ---- Program streams ---------------------------------------------------------------

namespace {

void Append(Bytes& out, std::initializer_list<std::uint8_t> bytes) { out.insert(out.end(), bytes); }

void AppendPts(Bytes& out, std::int64_t pts, std::uint8_t prefix) {
  // The 33 bits are split 3 + 15 + 15, and a marker bit of 1 ends each group. A pts of 3600 with
  // prefix 0x20 gives 21 00 01 1C 21.
  out.push_back(static_cast<std::uint8_t>(prefix | ((pts >> 29) & 0x0E) | 1));
  out.push_back(static_cast<std::uint8_t>(pts >> 22));
  out.push_back(static_cast<std::uint8_t>(((pts >> 14) & 0xFE) | 1));
  out.push_back(static_cast<std::uint8_t>(pts >> 7));
  out.push_back(static_cast<std::uint8_t>(((pts << 1) & 0xFE) | 1));
}

// Overwrites two bytes that must already be in out, high byte first. Only the low 16 bits are
// kept, so a packet must stay below 65536 bytes after its length field.
void AppendLength(Bytes& out, std::size_t at, std::size_t length) {
  out[at] = static_cast<std::uint8_t>(length >> 8);
  out[at + 1] = static_cast<std::uint8_t>(length);
}

// Audio filler that holds start code patterns of the video layer, which a
// demultiplexer must never take for video.
Bytes AudioFiller(int n) {
  static const std::uint8_t kTrap[] = {0x00, 0x00, 0x01, 0xB8, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0xE0};
  Bytes out;
  for (int i = 0; i < n; ++i) {
    // Each run of 64 bytes starts with the 12 trap bytes; the rest are 0xAC to 0xDF and form no
    // prefix of their own.
    const int k = i % 64;
    out.push_back(k < 12 ? kTrap[k] : static_cast<std::uint8_t>(0xA0 + k));
  }
  return out;
}

}  // namespace

Bytes VideoPes(const Bytes& payload, std::int64_t pts) {
  Bytes out = {0x00, 0x00, 0x01, 0xE0, 0, 0};
  if (pts >= 0) {
    Append(out, {0x81, 0x80, 0x05});
    AppendPts(out, pts, 0x20);
  } else {
    Append(out, {0x81, 0x00, 0x00});
  }
  out.insert(out.end(), payload.begin(), payload.end());
  // The length counts what follows the length field, hence minus 6: ten payload bytes without a
  // PTS make 19 bytes and a length of 13.
  AppendLength(out, 4, out.size() - 6);
  return out;
}

Bytes AudioPes(int n) {
  Bytes out = {0x00, 0x00, 0x01, 0xC0, 0, 0, 0x81, 0x00, 0x00};
  const Bytes filler = AudioFiller(n);
  out.insert(out.end(), filler.begin(), filler.end());
  AppendLength(out, 4, out.size() - 6);
  return out;
}

// Each round writes one pack: pack header, optional extras, a video packet and perhaps an audio
// packet. payloadPerPacket must be positive, or the loop makes no progress. An empty es gives just
// the end code.
BuiltStream BuildProgramStream(const Bytes& es, const PsOptions& options) {
  BuiltStream built;
  Bytes& out = built.bytes;
  std::size_t done = 0;
  std::size_t packet = 0;
  std::int64_t pts = 3600;
  while (done < es.size()) {
    std::size_t take = static_cast<std::size_t>(options.payloadPerPacket);
    // With firstPayloads {10, 5}, payloadPerPacket 2000 and 3000 bytes of es, the payloads are 10,
    // 5, 2000 and 985 bytes.
    if (packet < options.firstPayloads.size()) take = static_cast<std::size_t>(options.firstPayloads[packet]);
    take = std::min(take, es.size() - done);

    // Pack header (the first one followed by a system header).
    if (options.mpeg1) {
      Append(out, {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01});
    } else if (options.packStuffing) {
      // The low three bits of 0xFB announce the 3 stuffing bytes that follow; 0xF8 in the plain
      // header announces none.
      Append(out, {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xFB, 0xFF, 0xFF, 0xFF});
    } else {
      Append(out, {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8});
    }
    if (packet == 0) {
      Append(out, {0x00, 0x00, 0x01, 0xBB, 0x00, 0x0C, 0x80, 0x1E, 0xFF, 0xFE, 0xE1, 0xFF, 0xE0, 0xE0, 0xE8, 0xC0, 0xC0, 0x20});
    }
    if (options.navPackets) {
      Append(out, {0x00, 0x00, 0x01, 0xBF, 0x00, 0x08, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77});
    }

    // Video packet.
    built.videoPackets.push_back(static_cast<std::int64_t>(out.size()));
    // The length is known only after the payload is written, so its place is remembered and filled
    // in later.
    const std::size_t lengthAt = out.size() + 4;
    Append(out, {0x00, 0x00, 0x01, 0xE0, 0x00, 0x00});
    if (options.mpeg1) {
      if (options.ptsInHeaders) {
        Append(out, {0xFF, 0xFF, 0x42, 0x00});  // stuffing, STD buffer
        AppendPts(out, pts, 0x20);
      } else {
        Append(out, {0x0F});
      }
    } else if (options.ptsInHeaders) {
      Append(out, {0x81, 0x80, 0x05});
      AppendPts(out, pts, 0x20);
    } else {
      Append(out, {0x81, 0x00, 0x00});
    }
    for (std::size_t i = 0; i < take; ++i) {
      // Recorded before the push, so entry k is the file offset of elementary stream byte k,
      // across packet boundaries too.
      built.esToFile.push_back(static_cast<std::int64_t>(out.size()));
      out.push_back(es[done + i]);
    }
    AppendLength(out, lengthAt, out.size() - lengthAt - 2);
    done += take;
    // 3600 ticks of the 90 kHz clock are 1/25 s; the step is made per packet, not per picture.
    pts += 3600;
    ++packet;

    // Audio packet.
    if (options.audioBetween) {
      built.audioPackets.push_back(static_cast<std::int64_t>(out.size()));
      const std::size_t audioLengthAt = out.size() + 4;
      Append(out, {0x00, 0x00, 0x01, 0xC0, 0x00, 0x00});
      if (options.mpeg1) {
        Append(out, {0x0F});
      } else {
        Append(out, {0x81, 0x00, 0x00});
      }
      const Bytes filler = AudioFiller(300);
      out.insert(out.end(), filler.begin(), filler.end());
      AppendLength(out, audioLengthAt, out.size() - audioLengthAt - 2);
    }
  }
  Append(out, {0x00, 0x00, 0x01, 0xB9});
  return built;
}

// ---- Reference parser ------------------------------------------------------------

namespace {

// The position of the next 00 00 01 at or after from, or npos.
std::size_t FindPrefix(const Bytes& b, std::size_t from) {
  // Written as i + 3 <= size because size - 3 would wrap around for fewer than three bytes.
  for (std::size_t i = from; i + 3 <= b.size(); ++i) {
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) return i;
  }
  return std::string::npos;
}

}  // namespace

ExtractedEs ExtractVideoEs(const Bytes& file) {
  ExtractedEs result;
  const std::size_t first = FindPrefix(file, 0);
  // The first start code decides: unless it is a pack header or a video packet, the input counts
  // as an elementary stream and each byte maps to its own offset.
  if (first == std::string::npos || first + 3 >= file.size() || (file[first + 3] != 0xBA && file[first + 3] != 0xE0)) {
    result.es = file;
    for (std::size_t i = 0; i < file.size(); ++i) result.esToFile.push_back(static_cast<std::int64_t>(i));
    return result;
  }
  result.systemStream = true;
  const std::size_t n = file.size();
  std::size_t i = 0;
  for (;;) {
    const std::size_t at = FindPrefix(file, i);
    if (at == std::string::npos || at + 4 > n) break;
    const int code = file[at + 3];
    i = at + 4;
    if (code == 0xBA) {
      // The top bits 01 mark an MPEG-2 pack header, with 10 more bytes plus the stuffing count in
      // the last one; an MPEG-1 header has 8 more.
      if (i < n && (file[i] & 0xC0) == 0x40) {
        i += 10 + (i + 9 < n ? (file[i + 9] & 7) : 0);
      } else {
        i += 8;
      }
      continue;
    }
    // These codes have no length field, so the search goes on right behind them.
    if (code < 0xBB) continue;
    if (i + 2 > n) break;
    const std::size_t length = static_cast<std::size_t>(file[i] << 8 | file[i + 1]);
    i += 2;
    // A packet cut off by the end of the file yields the bytes that are there.
    const std::size_t end = std::min(i + length, n);
    if (code == 0xE0) {
      std::size_t k = i;
      if (k < n && (file[k] & 0xC0) == 0x80) {
        // Three fixed bytes, the third of which holds the length of the optional fields: 5 when a
        // PTS is present, so 8 bytes are skipped.
        k += 3 + (k + 2 < n ? file[k + 2] : 0);
      } else {
        while (k < n && file[k] == 0xFF) ++k;
        // An MPEG-1 header is variable: stuffing, an optional 2-byte buffer field, then 10 bytes
        // for two time stamps, 5 for one or a single byte for none. FF FF 42 00 plus a PTS takes 9
        // bytes.
        if (k < n && (file[k] & 0xC0) == 0x40) k += 2;
        if (k < n && (file[k] & 0xF0) == 0x30) {
          k += 10;
        } else if (k < n && (file[k] & 0xF0) == 0x20) {
          k += 5;
        } else {
          k += 1;
        }
      }
      for (std::size_t j = k; j < end; ++j) {
        result.es.push_back(file[j]);
        result.esToFile.push_back(static_cast<std::int64_t>(j));
      }
    }
    // Jumping to the packet's end keeps start code patterns inside audio payload from being taken
    // for packets.
    i = end;
  }
  return result;
}

std::vector<StreamEvent> ListEvents(const Bytes& es, std::vector<std::int64_t>* offsets) {
  std::vector<StreamEvent> events;
  std::size_t i = 0;
  for (;;) {
    const std::size_t at = FindPrefix(es, i);
    if (at == std::string::npos || at + 4 > es.size()) break;
    const int code = es[at + 3];
    i = at + 4;
    // A header cut off by the end of the data gives no event.
    if (code == 0xB8 && at + 8 <= es.size()) {
      const std::uint32_t v = static_cast<std::uint32_t>(es[at + 4]) << 24 | static_cast<std::uint32_t>(es[at + 5]) << 16 |
                              static_cast<std::uint32_t>(es[at + 6]) << 8 | es[at + 7];
      StreamEvent e;
      e.code = 0x1B8;
      e.timeCode = GopValue(static_cast<int>(v >> 26 & 31), static_cast<int>(v >> 20 & 63),
                            static_cast<int>(v >> 13 & 63), static_cast<int>(v >> 7 & 63));
      events.push_back(e);
      if (offsets) offsets->push_back(static_cast<std::int64_t>(at));
    } else if (code == 0x00 && at + 6 <= es.size()) {
      StreamEvent e;
      e.code = 0x100;
      e.temporalReference = es[at + 4] << 2 | es[at + 5] >> 6;
      e.codingType = (es[at + 5] >> 3) & 7;
      const std::size_t next = FindPrefix(es, at + 6);
      // Only the very next start code is examined, so an extension of a later picture is not
      // credited to this one. Without a match, structure keeps its default of 3.
      if (next != std::string::npos && next + 7 <= es.size() && es[next + 3] == 0xB5 && (es[next + 4] >> 4) == 8) {
        e.structure = es[next + 6] & 3;
      }
      events.push_back(e);
      if (offsets) offsets->push_back(static_cast<std::int64_t>(at));
    }
  }
  return events;
}

std::string ToString(const std::vector<StreamEvent>& events) {
  std::ostringstream out;
  for (const auto& e : events) {
    if (e.code == 0x1B8) {
      // std::hex stays in force on the stream, so it is reset before decimal numbers follow.
      out << "G" << std::hex << e.timeCode << std::dec << " ";
    } else {
      out << "IPBD"[std::clamp(e.codingType, 1, 4) - 1] << e.temporalReference;
      if (e.structure != 3) out << "/" << e.structure;
      out << " ";
    }
  }
  return out.str();
}

::testing::AssertionResult IsEsThenEndCodes(const Bytes& video, const Bytes& es, std::size_t padding) {
  // Rounded down to whole words: 10 bytes of es with 256 of padding give 264, not 266.
  const std::size_t expected = (es.size() + padding) / 4 * 4;
  if (video.size() != expected) {
    return ::testing::AssertionFailure() << video.size() << " bytes read, " << expected << " expected";
  }
  for (std::size_t i = 0; i < video.size(); ++i) {
    static const std::uint8_t kEnd[4] = {0x00, 0x00, 0x01, 0xB7};
    // The end codes start right after the last es byte, with no alignment to a word.
    const std::uint8_t want = i < es.size() ? es[i] : kEnd[(i - es.size()) % 4];
    if (video[i] != want) return ::testing::AssertionFailure() << "byte " << i << " differs";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace mpegtest
