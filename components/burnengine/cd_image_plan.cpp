/*
 * Produces CD content as files: raw audio for a burn, or a bin image with its cue sheet.
 * WriteCueBin sends each track through WriteAudioTrack or WriteDataTrack into one BinFile, whose
 * sector count serves both as the next track's position and as progress. Data blocks become full
 * raw sectors in EncodeMode1Sector, with checksum and parity from tables built once. Errors come
 * back as text, an empty string meaning success, and the abort flag is looked at between blocks.
 */
#include "components/burnengine/cd_image_plan.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "components/media/pcm_stream_reader.h"
#include "platform/win/text.h"

namespace {

// Lookup tables for sector parity and checksum. eccF doubles a value in the field GF(256) with
// polynomial 0x11D, eccB divides by 3 in it, and edc holds the checksum step for one byte.
struct CdTables {
  std::array<std::uint8_t, 256> eccF{};
  std::array<std::uint8_t, 256> eccB{};
  std::array<std::uint32_t, 256> edc{};
  CdTables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      // Doubling 0x80 overflows the byte and is reduced: 0x100 ^ 0x11D = 0x1D. As i ^ j is three
      // times i, eccB[0x9D] becomes 0x80.
      const std::uint32_t j = (i << 1) ^ ((i & 0x80) != 0 ? 0x11D : 0);
      eccF[i] = static_cast<std::uint8_t>(j);
      eccB[i ^ j] = static_cast<std::uint8_t>(i);
      std::uint32_t value = i;
      for (int bit = 0; bit < 8; ++bit) value = (value >> 1) ^ ((value & 1) != 0 ? 0xD8018001u : 0);
      edc[i] = value;
    }
  }
};

const CdTables& Tables() {
  static const CdTables tables;
  return tables;
}

// One Reed-Solomon product code block (P: 86 x 24, Q: 52 x 43) over the
// sector from its header on.
void EccBlock(const std::uint8_t* source, int majorCount, int minorCount, int majorMult, int minorInc,
              std::uint8_t* dest) {
  const CdTables& tables = Tables();
  const int size = majorCount * minorCount;
  for (int major = 0; major < majorCount; ++major) {
    // Bytes are taken in pairs, since the code runs over 16-bit words. For P this gives `major`
    // itself; for Q, major 3 starts at 1 * 86 + 1 = 87.
    int index = (major >> 1) * majorMult + (major & 1);
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    for (int minor = 0; minor < minorCount; ++minor) {
      const std::uint8_t value = source[index];
      index += minorInc;
      // Q's diagonals run past the end and wrap: major 51 starts at 2151, and the next index,
      // 2239, becomes 3 with size 2236. One subtraction is enough because the step is smaller than
      // the size.
      if (index >= size) index -= size;
      a ^= value;
      b ^= value;
      a = tables.eccF[a];
    }
    // Here `a` is the weighted sum and `b` the plain XOR of the bytes. The first parity byte is
    // (2a ^ b) / 3 and the second is that XOR b, which brings both sums to zero over data and
    // parity together.
    a = tables.eccB[tables.eccF[a] ^ b];
    dest[major] = a;
    dest[major + majorCount] = a ^ b;
  }
}

// Holds for 0 to 99: 59 becomes 0x59.
std::uint8_t Bcd(int value) { return static_cast<std::uint8_t>(((value / 10) << 4) | (value % 10)); }

std::string Msf(std::uint64_t frames) {
  char text[16];
  // 75 frames make a second and 4500 a minute, so 10000 frames give 02:13:25.
  std::snprintf(text, sizeof(text), "%02u:%02u:%02u", static_cast<unsigned>(frames / 4500),
                static_cast<unsigned>(frames / 75 % 60), static_cast<unsigned>(frames % 75));
  return text;
}

std::string Quoted(const std::string& utf8) {
  std::string out = "\"";
  for (char c : CdTextLatin1(utf8)) {
    // Done after the conversion, which turns curly double quotes into straight ones; a straight
    // one left in would end the cue field early.
    if (c == '"') c = '\'';
    if (c == '\r' || c == '\n') c = ' ';
    out += c;
  }
  return out + "\"";
}

void TextLines(std::string& cue, const char* indent, const std::vector<std::pair<const char*, std::string>>& texts) {
  for (const auto& [keyword, value] : texts) {
    if (!value.empty()) cue += std::string(indent) + keyword + " " + Quoted(value) + "\n";
  }
}

class BinFile {
 public:
  explicit BinFile(const std::string& path) : m_file(std::fopen(path.c_str(), "wb")) {
    if (m_file) std::setvbuf(m_file, nullptr, _IOFBF, 1 << 20);
  }
  ~BinFile() {
    if (m_file) std::fclose(m_file);
  }
  bool Ok() const { return m_file != nullptr; }
  bool Write(const std::uint8_t* data, std::size_t size) {
    if (std::fwrite(data, 1, size, m_file) != size) return false;
    // Counts whole sectors per call, so callers pass multiples of a sector; a remainder would be
    // lost from the count.
    m_sectors += size / kCdSectorBytes;
    return true;
  }
  bool Close() {
    // Buffered data may reach the disk only here, so a full disk can show up as a failed close.
    // Clearing the pointer keeps the destructor from closing twice.
    const bool ok = std::fclose(m_file) == 0;
    m_file = nullptr;
    return ok;
  }
  std::uint32_t Sectors() const { return static_cast<std::uint32_t>(m_sectors); }

 private:
  std::FILE* m_file;
  std::uint64_t m_sectors = 0;
};

// Decodes one track into the bin, padded to whole sectors.
std::string WriteAudioTrack(const CdAudioTrack& track, BinFile& bin, const CdImageProgress& progress,
                            std::uint32_t tracksDone) {
  // Every source is decoded to CD audio: 44,100 Hz, 16 bits, more than two
  // channels mixed down to stereo; a mono source goes to both channels at
  // its own level.
  CPcmStreamReader reader;
  if (FAILED(reader.Open(track.sourcePath, nullptr, kCdSampleRate, 2))) {
    return "audio source cannot be read: " + track.sourcePath;
  }
  const WAVEFORMATEX& format = reader.Format();
  if (format.nSamplesPerSec != kCdSampleRate || format.wBitsPerSample != 16 ||
      (format.nChannels != 1 && format.nChannels != 2)) {
    return "audio source cannot be converted to CD audio: " + track.sourcePath;
  }
  const bool mono = format.nChannels == 1;
  std::vector<std::uint8_t> block(1 << 16);
  // Holds decoded bytes that do not yet fill a sector, carried over to the next read.
  std::vector<std::uint8_t> pending;
  pending.reserve(kCdSectorBytes * 64);
  std::uint32_t written = 0;
  for (;;) {
    if (progress.abort && progress.abort->load()) return "aborted";
    int bytes = 0;
    const HRESULT read = reader.Read(block.data(), static_cast<int>(block.size()), &bytes);
    if (read != S_OK) {
      if (FAILED(read)) return "audio source cannot be decoded: " + track.sourcePath;
      break;
    }
    if (mono) {
      for (int at = 0; at + 1 < bytes; at += 2) {
        // Each 16-bit sample is written twice, for left and right: bytes 01 02 become 01 02 01 02.
        pending.insert(pending.end(), {block[at], block[at + 1], block[at], block[at + 1]});
      }
    } else {
      pending.insert(pending.end(), block.begin(), block.begin() + bytes);
    }
    // Rounds down to whole sectors: of 65536 bytes 27 sectors, or 63504 bytes, are written and
    // 2032 wait.
    const std::size_t whole = pending.size() / kCdSectorBytes * kCdSectorBytes;
    if (whole > 0) {
      if (!bin.Write(pending.data(), whole)) return "image cannot be written";
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(whole));
      written += static_cast<std::uint32_t>(whole / kCdSectorBytes);
      if (progress.report) progress.report(bin.Sectors(), tracksDone);
    }
  }
  // The rest is filled with silence so that the next track starts on a sector boundary. A source
  // without any samples still gets one silent sector, so no track has length zero.
  if (!pending.empty() || written == 0) {
    pending.resize(kCdSectorBytes, 0);
    if (!bin.Write(pending.data(), pending.size())) return "image cannot be written";
  }
  return {};
}

// Writes the data track at the bin's end, its file system and sector
// headers addressed for `start`, the track's first sector on the disc.
std::string WriteDataTrack(const CdDataSource& source, BinFile& bin, std::uint32_t start,
                           const CdImageProgress& progress, std::uint32_t tracksDone, std::uint32_t* sectors) {
  CdDataReader reader;
  if (!source(start, &reader, sectors) || !reader) return "data track cannot be made";
  constexpr int kBlocks = 64;
  std::vector<std::uint8_t> data(kCdDataBytes * kBlocks);
  std::vector<std::uint8_t> raw(kCdSectorBytes * kBlocks);
  std::uint32_t done = 0;
  while (done < *sectors) {
    if (progress.abort && progress.abort->load()) return "aborted";
    const int blocks = reader(data.data(), kBlocks);
    if (blocks < 0) return "data track cannot be read";
    if (blocks == 0) break;
    for (int index = 0; index < blocks; ++index) {
      // The address in the header counts from `start`, not from the position in the bin, as the
      // two differ for a second session.
      EncodeMode1Sector(raw.data() + index * kCdSectorBytes, data.data() + index * kCdDataBytes,
                        static_cast<std::int32_t>(start + done + index));
    }
    if (!bin.Write(raw.data(), static_cast<std::size_t>(blocks) * kCdSectorBytes)) return "image cannot be written";
    done += static_cast<std::uint32_t>(blocks);
    if (progress.report) progress.report(bin.Sectors(), tracksDone);
  }
  // The count promised by the source must be met exactly, since the track was announced with it.
  if (done != *sectors) return "data track ended early";
  return {};
}

}  // namespace

std::uint32_t CdEdc(const std::uint8_t* data, std::size_t size) {
  const CdTables& tables = Tables();
  // The checksum starts at 0 and is not inverted at the end, unlike the common CRC-32.
  std::uint32_t edc = 0;
  for (std::size_t index = 0; index < size; ++index) edc = (edc >> 8) ^ tables.edc[(edc ^ data[index]) & 0xFF];
  return edc;
}

void EncodeMode1Sector(std::uint8_t* sector, const std::uint8_t* data, std::int32_t lba) {
  sector[0] = 0;
  std::memset(sector + 1, 0xFF, 10);
  sector[11] = 0;
  // Disc addresses begin two seconds, or 150 frames, before block 0, so block 0 carries 00:02:00.
  const std::int32_t address = lba + 150;
  sector[12] = Bcd(address / 4500);
  sector[13] = Bcd(address / 75 % 60);
  sector[14] = Bcd(address % 75);
  sector[15] = 1;
  std::memcpy(sector + 16, data, kCdDataBytes);
  // Covers sync, header and data, the first 2064 bytes, and is stored low byte first.
  const std::uint32_t edc = CdEdc(sector, 0x810);
  sector[0x810] = static_cast<std::uint8_t>(edc);
  sector[0x811] = static_cast<std::uint8_t>(edc >> 8);
  sector[0x812] = static_cast<std::uint8_t>(edc >> 16);
  sector[0x813] = static_cast<std::uint8_t>(edc >> 24);
  // These bytes lie within the range the parity covers, so they must be cleared before it is
  // computed.
  std::memset(sector + 0x814, 0, 8);
  EccBlock(sector + 0xC, 86, 24, 2, 86, sector + 0x81C);
  // Q also covers the P parity just written, from 0xC up to 0x8C8, so the two calls cannot change
  // places.
  EccBlock(sector + 0xC, 52, 43, 86, 88, sector + 0x8C8);
}

std::string WriteCdAudioFile(const CdAudioTrack& track, const std::string& path, const CdImageProgress& progress) {
  BinFile file(path);
  if (!file.Ok()) return "audio file cannot be made: " + path;
  if (std::string error = WriteAudioTrack(track, file, progress, 0); !error.empty()) return error;
  return file.Close() ? std::string() : "audio file cannot be written";
}

std::string CdTextLatin1(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    bool valid = true;
    // Decoding moves `pos` on past the character read.
    const char32_t c = DecodeUtf8(utf8, pos, &valid);
    if (!valid) {
      out += '?';
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      out += ' ';
    } else if (c <= 0xFF) {
      // Code points up to 0xFF equal their ISO-8859-1 byte: U+00E9 becomes 0xE9. The result is
      // therefore no longer UTF-8.
      out += static_cast<char>(static_cast<unsigned char>(c));
    } else {
      switch (c) {
        case 0x2018: case 0x2019: case 0x201A: case 0x2032: out += '\''; break;
        case 0x201C: case 0x201D: case 0x201E: case 0x2033: out += '"'; break;
        case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: out += '-'; break;
        case 0x2026: out += "..."; break;
        case 0x2002: case 0x2003: case 0x2009: case 0x200A: case 0x202F: case 0x3000: out += ' '; break;
        default: out += '?'; break;
      }
    }
  }
  return out;
}

std::string CdBinPathOf(const std::string& cuePath) {
  // A dot counts as an extension only after the last slash: "/a.b/disc" becomes "/a.b/disc.bin",
  // and "/a/disc.cue" becomes "/a/disc.bin".
  const std::size_t slash = cuePath.find_last_of('/');
  const std::size_t dot = cuePath.find_last_of('.');
  const std::string base =
      dot != std::string::npos && (slash == std::string::npos || dot > slash) ? cuePath.substr(0, dot) : cuePath;
  return base + ".bin";
}

std::string WriteCueBin(const CdImagePlan& plan, const std::string& cuePath, const CdDataSource& data, int layout,
                        const CdImageProgress& progress) {
  const std::string binPath = CdBinPathOf(cuePath);
  // Without a slash the search gives npos, and adding 1 wraps to 0, so the whole path is taken as
  // the name.
  const std::string binName = binPath.substr(binPath.find_last_of('/') + 1);
  BinFile bin(binPath);
  if (!bin.Ok()) return "image cannot be made: " + binPath;

  // The sheet is gathered in memory and written after the bin is closed, so a failed track leaves
  // no new cue sheet behind.
  std::string cue;
  if (plan.cdText) {
    TextLines(cue, "", {{"TITLE", plan.text.title},
                        {"PERFORMER", plan.text.artist},
                        {"SONGWRITER", plan.text.copyright},
                        {"ARRANGER", plan.text.producer},
                        {"UPC_EAN", plan.text.code},
                        {"MESSAGE", plan.text.comment}});
  }
  cue += "FILE \"" + binName + "\" BINARY\n";
  int number = 1;
  std::uint32_t tracksDone = 0;
  // An empty `data` function means audio only, whatever the layout says.
  const bool dataFirst = data && layout == 1;
  const bool dataLast = data && layout != 1;
  if (dataFirst) {
    char line[64];
    std::snprintf(line, sizeof(line), "  TRACK %02d MODE1/2352\n", number++);
    cue += line;
    cue += "    INDEX 01 00:00:00\n";
    std::uint32_t sectors = 0;
    if (std::string error = WriteDataTrack(data, bin, bin.Sectors(), progress, tracksDone, &sectors);
        !error.empty()) {
      return error;
    }
    ++tracksDone;
  }
  for (const CdAudioTrack& track : plan.tracks) {
    char line[64];
    std::snprintf(line, sizeof(line), "  TRACK %02d AUDIO\n", number);
    cue += line;
    if (plan.cdText) TextLines(cue, "    ", {{"TITLE", track.title}, {"PERFORMER", track.artist}});
    // The pause is declared, not stored: it takes no sectors in the bin, so INDEX 01 stays the
    // plain file position.
    if (number > 1) cue += "    PREGAP 00:02:00\n";
    // Has to be read before the track is written, while the sector count is still the track's
    // start.
    cue += "    INDEX 01 " + Msf(bin.Sectors()) + "\n";
    ++number;
    if (std::string error = WriteAudioTrack(track, bin, progress, tracksDone); !error.empty()) return error;
    ++tracksDone;
  }
  if (dataLast) {
    cue += "REM SESSION 02\n";
    char line[64];
    std::snprintf(line, sizeof(line), "  TRACK %02d MODE1/2352\n", number++);
    cue += line;
    cue += "    INDEX 01 " + Msf(bin.Sectors()) + "\n";
    // The bin holds the sessions back to back; on a disc the second one
    // starts after the first one's lead-out and its own lead-in and
    // pregap, and its file system points there.
    std::uint32_t sectors = 0;
    if (std::string error = WriteDataTrack(data, bin, bin.Sectors() + kCdSecondSessionGap, progress, tracksDone,
                                           &sectors);
        !error.empty()) {
      return error;
    }
    ++tracksDone;
  }
  if (!bin.Close()) return "image cannot be written";
  std::FILE* file = std::fopen(cuePath.c_str(), "wb");
  if (!file) return "cue sheet cannot be made: " + cuePath;
  const bool written = std::fwrite(cue.data(), 1, cue.size(), file) == cue.size();
  if (std::fclose(file) != 0 || !written) return "cue sheet cannot be written";
  return {};
}
