// The guide block decoder: page rows to blocks, blocks to records.

#include "libs/teletext/guide/epg_block_decoder.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "libs/teletext/core/hamming.h"

namespace {

constexpr int kRowBytes = kTextpageColumns;
constexpr int kMaxRows = 24;
constexpr BYTE kSeparatorNibble = 12;

// The busy flag is one for the process.
std::atomic<BYTE> g_busy{0};

// `width` bits from bit `start` of a nibble sequence (bit 0 of nibble n is
// bit 4n).
DWORD NibbleBits(const std::vector<BYTE>& nibbles, std::size_t start, int width) {
  DWORD value = 0;
  for (int bit = 0; bit < width; ++bit) {
    const std::size_t at = start + static_cast<std::size_t>(bit);
    // There is no bounds check: the caller makes sure that start + width stays within four times
    // the nibble count. Nibbles 4 and 3 read from bit 2 with width 4 give the bits 1, 0, 1, 1,
    // lowest first, so 13.
    value |= static_cast<DWORD>((nibbles[at / 4] >> (at % 4)) & 1) << bit;
  }
  return value;
}

// The code page 1252 form of a German national character, or the byte.
constexpr char NationalCharacter(BYTE c) {
  switch (c) {
    case '[': return static_cast<char>(0xC4);
    case '\\': return static_cast<char>(0xD6);
    case ']': return static_cast<char>(0xDC);
    case '{': return static_cast<char>(0xE4);
    case '|': return static_cast<char>(0xF6);
    case '}': return static_cast<char>(0xFC);
    case '~': return static_cast<char>(0xDF);
    default: return static_cast<char>(c);
  }
}

// NationalCharacter of every byte without its parity bit.
constexpr std::array<char, 256> MakeNationalMap() {
  std::array<char, 256> map{};
  // All 256 values are filled, so raw bytes can index the table directly. 0x5B and 0xDB differ
  // only in the parity bit and both give 0xC4.
  for (int c = 0; c < 256; ++c) map[static_cast<std::size_t>(c)] = NationalCharacter(static_cast<BYTE>(c & 0x7F));
  return map;
}
constexpr std::array<char, 256> kNationalMap = MakeNationalMap();

}  // namespace

CEPGBlockDecoder::CEPGBlockDecoder() : m_sendBuffer(kEpgSendBufferBytes) {}

CEPGBlockDecoder::~CEPGBlockDecoder() {
  CEPGBlockDecoder::Reset();
  m_sendBuffer.clear();
}

void CEPGBlockDecoder::ReleaseBlock(SStream& stream) {
  // The storage stays for the next block of the stream (Reset frees it).
  stream.block.clear();
  // `phase` is not touched here; callers that want the stream to look for a separator again set it
  // themselves. With `expected` at 0, AssemblePage cannot take the empty block for a complete one.
  stream.collecting = false;
  stream.expected = 0;
  stream.filled = 0;
}

HRESULT CEPGBlockDecoder::Reset() {
  const std::lock_guard<std::mutex> lock(m_feedMutex);
  for (SStream& stream : m_streams) {
    ReleaseAI(stream);
    ReleaseBI(stream);
    ReleasePI(stream);
    ReleaseBlock(stream);
    stream.block.shrink_to_fit();
    stream.phase = 0;
  }
  // An empty page makes PutRow refuse rows until SetCallback allocates the buffer again.
  m_page.clear();
  m_page.shrink_to_fit();
  return S_OK;
}

HRESULT CEPGBlockDecoder::SetCallback(EPGDecoderCallback callback, std::uintptr_t user) {
  const std::lock_guard<std::mutex> lock(m_feedMutex);
  m_callback = callback;
  m_user = user;
  m_page.assign(static_cast<std::size_t>(kTextpageDataBytes), 0);
  return S_OK;
}

HRESULT CEPGBlockDecoder::SerialiseNetwork(const tAINetwork* network, BYTE* buffer, std::size_t size,
                                           std::size_t& offset) {
  if (!network) return S_FALSE;
  // Works in two modes: with a null buffer only the size is added to `offset`, with a buffer the
  // same bytes are also written. The lengths come from the record's length fields plus a
  // terminator, and a part without name length or text takes no space at all.
  const std::size_t nameBytes = network->nameLength ? std::size_t{network->nameLength} + 1 : 0;
  const std::size_t textBytes = network->text ? std::size_t{network->addInfo} + 1 : 0;
  const std::size_t total = kAINetworkFileBytes + nameBytes + textBytes;
  if (buffer) {
    // `offset` is compared first so that the subtraction cannot wrap. On failure neither the
    // buffer nor the offset has changed.
    if (offset > size || size - offset < total) return E_FAIL;
    BYTE* at = buffer + offset;
    WriteAINetworkFileForm(*network, at);
    at += kAINetworkFileBytes;
    if (nameBytes) {
      std::memset(at, 0, nameBytes);
      // The field keeps its announced width even when the name ends early, because the memset has
      // filled it with zeros. Length 5 with the name "ABC" gives six bytes: the three letters and
      // three zeros.
      for (std::size_t i = 0; i + 1 < nameBytes && i < kGuideTextChars && network->name[i]; ++i) {
        at[i] = static_cast<BYTE>(network->name[i]);
      }
      at += nameBytes;
    }
    if (textBytes) {
      std::memset(at, 0, textBytes);
      for (std::size_t i = 0; i + 1 < textBytes && network->text[i]; ++i) at[i] = static_cast<BYTE>(network->text[i]);
    }
  }
  offset += total;
  return S_OK;
}

HRESULT CEPGBlockDecoder::SerialiseAI(const tAI* ai, BYTE* buffer, std::size_t size, std::size_t& offset) {
  if (!ai) return S_FALSE;
  // Unlike a network's name, the service name is written even when its length is 0, as a single
  // terminator. The networks are not part of this form; SerialiseNetwork writes them.
  const std::size_t nameBytes = std::size_t{ai->serviceNameLength} + 1;
  const std::size_t total = kAIFileBytes + nameBytes;
  if (buffer) {
    if (offset > size || size - offset < total) return E_FAIL;
    BYTE* at = buffer + offset;
    WriteAIFileForm(*ai, at);
    at += kAIFileBytes;
    std::memset(at, 0, nameBytes);
    for (std::size_t i = 0; i + 1 < nameBytes && i < kGuideTextChars && ai->serviceName[i]; ++i) {
      at[i] = static_cast<BYTE>(ai->serviceName[i]);
    }
  }
  offset += total;
  return S_OK;
}

HRESULT CEPGBlockDecoder::SendPI(const tPI* pi) {
  if (!pi || !m_callback) return S_FALSE;
  const BYTE lengths[3] = {pi->titleLength, pi->shortInfoLength, pi->longInfoLength};
  const char* texts[3] = {pi->title, pi->shortInfo, pi->longInfo};
  std::size_t total = kPIFileBytes;
  for (BYTE length : lengths) total += length ? std::size_t{length} + 1 : 0;

  // Holds a record too big for the shared send buffer and lives until the callback has returned.
  // In both cases the pointer handed over is good only during the call, as the next SendPI reuses
  // the send buffer.
  std::vector<BYTE> large;
  BYTE* buffer;
  if (total <= kEpgSendBufferBytes) {
    if (m_sendBuffer.size() < kEpgSendBufferBytes) return E_FAIL;
    buffer = m_sendBuffer.data();
  } else {
    large.resize(total);
    buffer = large.data();
  }
  WritePIFileForm(*pi, buffer);
  BYTE* at = buffer + kPIFileBytes;
  for (int i = 0; i < 3; ++i) {
    const std::size_t length = lengths[i];
    if (!length) continue;
    std::memset(at, 0, length + 1);
    if (texts[i]) {
      for (std::size_t c = 0; c < length && texts[i][c]; ++c) at[c] = static_cast<BYTE>(texts[i][c]);
    } else {
      // A length without a text is sent as "*", padded with zeros to the announced length, so the
      // texts after it keep their places. Length 3 gives '*' and three zeros.
      at[0] = '*';
    }
    at += length + 1;
  }
  return m_callback(kGuideSerialisedPI, m_identifier, 0, reinterpret_cast<std::uintptr_t>(buffer),
                    static_cast<DWORD>(total));
}

HRESULT CEPGBlockDecoder::SetIdentifier(WORD identifier) {
  const std::lock_guard<std::mutex> lock(m_feedMutex);
  m_identifier = identifier;
  return S_OK;
}

// The leading :: picks the free function; without it the call would find this member and recurse.
BYTE CEPGBlockDecoder::Hamming84(BYTE byte) const { return ::Hamming84(byte); }

HRESULT CEPGBlockDecoder::IsBusy() { return Lock(0, true); }

HRESULT CEPGBlockDecoder::Lock(BYTE value, bool test) {
  if (test) return g_busy.load() ? E_FAIL : S_OK;
  // The value is stored whatever the flag held before. The result describes the flag as it is now,
  // so setting a non-zero value returns E_FAIL just as testing a busy flag does.
  g_busy.store(value);
  return value ? E_FAIL : S_OK;
}

HRESULT CEPGBlockDecoder::ConvertText(std::unique_ptr<char[]>& out, const BYTE* source, std::size_t length,
                                      std::ptrdiff_t remaining) {
  out.reset();
  if (!source || remaining < 0 || static_cast<std::size_t>(remaining) < length) return S_FALSE;
  // The extra byte stays zero and terminates the text.
  out = std::make_unique<char[]>(length + 1);  // zero-filled
  for (std::size_t i = 0; i < length; ++i) out[i] = kNationalMap[source[i]];
  return S_OK;
}

HRESULT CEPGBlockDecoder::ReleaseAI(SStream& stream) {
  const bool hadTable = stream.ai.Get().networks != nullptr;
  stream.ai.Clear();
  return hadTable ? S_OK : S_FALSE;
}

HRESULT CEPGBlockDecoder::ReleaseBI(SStream& stream) {
  // bi.entries points into this vector's storage, so both are reset together and no pointer to old
  // entries remains.
  stream.biEntries.clear();
  stream.bi = tBI{};
  return S_OK;
}

HRESULT CEPGBlockDecoder::ReleasePI(SStream& stream) {
  stream.pi.ReleaseTexts();
  return S_OK;
}

HRESULT CEPGBlockDecoder::DecodeBlockHeader(const BYTE* raw, std::size_t count, tEPGBlockHeader* header,
                                            BYTE* applicationId, WORD* size) const {
  if (!raw || count < 4) return E_FAIL;
  BYTE h[4];
  for (int i = 0; i < 4; ++i) {
    h[i] = Hamming84(raw[i]);
    if (h[i] == 0xFF) return E_FAIL;
  }
  const BYTE application = static_cast<BYTE>(h[0] + 16 * (h[1] & 1));
  // Eleven bits: three from the second nibble, four from each of the next two, so 2047 at most.
  // The nibbles 1, 5, 2, 1 give application 1 + 16 = 17 and size 2 + 16 + 128 = 146.
  const WORD blockSize = static_cast<WORD>((h[1] >> 1) + 8 * h[2] + 128 * h[3]);
  if (header) {
    // The full header takes 12 more raw bytes, two for each decoded byte. b[0] is byte 2 of the
    // block as DecodeCodedPart counts them, the checksum. Nothing is written to the outputs until
    // all of them have decoded.
    if (count < 16) return E_FAIL;
    BYTE b[6];
    for (int i = 0; i < 6; ++i) {
      const BYTE low = Hamming84(raw[4 + 2 * i]);
      const BYTE high = Hamming84(raw[5 + 2 * i]);
      if (low == 0xFF || high == 0xFF) return E_FAIL;
      b[i] = static_cast<BYTE>(low | high << 4);
    }
    header->applicationId = application;
    header->size = blockSize;
    header->checksum = b[0];
    // A ten-bit length whose top two bits share a byte with the type. b[1] = 0x2C and b[2] = 0x09
    // give length 44 + 256 = 300 and type 2.
    header->blockLength = static_cast<WORD>(b[1] + 256 * (b[2] & 3));
    header->blockType = static_cast<BYTE>(b[2] >> 2);
    header->lengthHigh = static_cast<BYTE>(b[2] & 3);
    header->flag1 = b[3] & 1;
    header->flag2 = (b[3] >> 1) & 1;
  }
  if (applicationId) *applicationId = application;
  if (size) *size = blockSize;
  return S_OK;
}

BYTE CEPGBlockDecoder::Checksum(const BYTE* bytes, std::size_t count) const {
  unsigned sum = 0;
  // Nibbles are summed, not bytes, and the result is the negated sum modulo 256: 0x12 and 0x34 add
  // up to 10 and give 0xF6.
  for (std::size_t i = 0; i < count; ++i) sum += (bytes[i] & 0x0F) + (bytes[i] >> 4);
  return static_cast<BYTE>(0u - sum);
}

bool CEPGBlockDecoder::DecodeCodedPart(const SStream& stream, const tEPGBlockHeader& header,
                                       std::vector<BYTE>& bytes) const {
  // The block length leaves out the first two decoded bytes. Each decoded byte takes two raw ones,
  // so a length of 42 means 44 decoded bytes and needs 88 raw bytes.
  const std::size_t coded = std::size_t{header.blockLength} + 2;
  // Byte 2 holds the checksum: a coded part without it is no block.
  if (coded < 3 || stream.block.size() < stream.filled || stream.filled < 2 * coded) return false;
  bytes.resize(coded);
  // Two table lookups a byte; a Hamming error (0xFF) shows in the high
  // bits of either nibble. The checksum sums every nibble but byte 2's.
  const BYTE* raw = stream.block.data();
  BYTE* out = bytes.data();
  unsigned sum = 0;
  for (std::size_t i = 0; i < coded; ++i) {
    const BYTE low = kHamming84Decode[raw[2 * i]];
    const BYTE high = kHamming84Decode[raw[2 * i + 1]];
    if ((low | high) & 0xF0) return false;
    out[i] = static_cast<BYTE>(low | high << 4);
    sum += low + high;
  }
  sum -= (out[2] & 0x0F) + (out[2] >> 4);
  return static_cast<BYTE>(0u - sum) == out[2];
}

HRESULT CEPGBlockDecoder::DecodeBI(SStream& stream) {
  if (stream.block.empty() || stream.filled != stream.expected || stream.filled < 12) return E_FAIL;
  const std::size_t count = stream.filled / 2;
  std::vector<BYTE> bytes(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Errors are taken as they come: the checksum tells.
    const BYTE low = Hamming84(stream.block[2 * i]) & 0x0F;
    const BYTE high = Hamming84(stream.block[2 * i + 1]) & 0x0F;
    bytes[i] = static_cast<BYTE>(low | high << 4);
  }
  const BYTE sent = bytes[2];
  // The checksum is taken over the block with its own byte as 0, so that byte is saved and cleared
  // before summing.
  bytes[2] = 0;
  const bool good = Checksum(bytes.data(), count) == sent;
  ReleaseBI(stream);
  stream.bi.checksum = sent;
  stream.bi.count = bytes[3];
  for (std::size_t i = 0; i < stream.bi.count && 5 + 2 * i < count; ++i) {
    stream.biEntries.push_back(static_cast<WORD>(bytes[4 + 2 * i] | bytes[5 + 2 * i] << 4));
  }
  // Taken after the last push_back, which may have moved the storage.
  stream.bi.entries = stream.biEntries.empty() ? nullptr : stream.biEntries.data();
  NotifyLocked(kGuideBundleInventory, &stream.bi);
  return good ? S_OK : E_FAIL;
}

HRESULT CEPGBlockDecoder::DecodeAI(SStream& stream, const tEPGBlockHeader& header) {
  if (stream.block.empty() || stream.filled != stream.expected || stream.filled < 22) return E_FAIL;
  std::vector<BYTE>& b = m_coded;
  if (!DecodeCodedPart(stream, header, b)) return E_FAIL;
  if (b.size() < 22) return E_FAIL;  // the fixed fields
  const std::size_t total = stream.filled;
  const std::size_t codedNibbles = 2 * b.size();
  const BYTE count = b[19];
  std::ptrdiff_t remaining = static_cast<std::ptrdiff_t>(total) - 46;
  // A rough check of the network count against the block size, made before the old record is
  // released: up to here a bad block leaves the previous record intact.
  if (remaining < 13 * static_cast<std::ptrdiff_t>(count)) return E_FAIL;

  ReleaseAI(stream);
  CAIRecord& record = stream.ai;
  tAI& ai = record.Get();
  // The version straddles two bytes: four bits from b[5], two from b[6]. With b[5] = 0x30 and b[6]
  // = 0x0A it is 3 + 2 * 16 = 35, and the second version is 2.
  ai.version = static_cast<BYTE>(((b[5] >> 4) | (b[6] & 3) << 4) & 0x3F);
  ai.version2 = static_cast<BYTE>((b[6] >> 2) & 0x3F);
  for (std::size_t i = 0; i < 6; ++i) ai.counters[i] = static_cast<WORD>(b[7 + 2 * i] | b[8 + 2 * i] << 8);
  ai.thisNetwork = b[20];
  ai.serviceNameLength = b[21] & 0x1F;

  // The networks: 25 nibbles (100 bits) each from byte 22, back to back.
  std::vector<BYTE> nibbles(codedNibbles);
  for (std::size_t i = 0; i < b.size(); ++i) {
    nibbles[2 * i] = b[i] & 0x0F;
    nibbles[2 * i + 1] = b[i] >> 4;
  }
  record.ResizeNetworks(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t first = 44 + 25 * i;
    // Nibble 44 is the start of byte 22, but 25 nibbles are an odd number, so every second entry
    // starts in the middle of a byte (44, 69, 94). The cost is charged as 24 and 26 in turn, 50
    // for each pair.
    const std::ptrdiff_t needed = (i % 2 == 0) ? 24 : 26;
    if (first + 25 > codedNibbles || remaining < needed) {
      ReleaseAI(stream);
      return E_FAIL;
    }
    remaining -= needed;
    const std::size_t bit = first * 4;
    tAINetwork& network = record.Network(i);
    network.cni = NibbleBits(nibbles, bit + 0, 16);
    network.localTimeOffset = static_cast<BYTE>(NibbleBits(nibbles, bit + 16, 8));
    network.days = static_cast<BYTE>(NibbleBits(nibbles, bit + 24, 5));
    network.nameLength = static_cast<BYTE>(NibbleBits(nibbles, bit + 29, 5));
    network.alphabet = static_cast<BYTE>(NibbleBits(nibbles, bit + 34, 7));
    network.firstBlock = static_cast<WORD>(NibbleBits(nibbles, bit + 41, 16));
    network.lastBlock = static_cast<WORD>(NibbleBits(nibbles, bit + 57, 16));
    network.secondLastBlock = static_cast<WORD>(NibbleBits(nibbles, bit + 73, 16));
    network.addInfo = static_cast<WORD>(NibbleBits(nibbles, bit + 89, 11));
  }

  // The texts follow the coded part, one character a byte: the service
  // name, then the networks' names while the bytes last.
  std::size_t at = codedNibbles;
  std::size_t left = total - codedNibbles;
  if (left < ai.serviceNameLength) {
    ReleaseAI(stream);
    return E_FAIL;
  }
  for (std::size_t i = 0; i < ai.serviceNameLength && i + 1 < kGuideTextChars; ++i) {
    ai.serviceName[i] = static_cast<char>(stream.block[at + i] & 0x7F);
  }
  // Moves on by the full announced length even when the copy above was cut to the record's
  // storage; otherwise the networks' names would be read from the wrong place.
  at += ai.serviceNameLength;
  left -= ai.serviceNameLength;
  for (std::size_t i = 0; i < count; ++i) {
    tAINetwork& network = record.Network(i);
    // Running out of names is no error: the networks from here on get none and the record is still
    // reported.
    if (left < network.nameLength) break;
    for (std::size_t c = 0; c < network.nameLength && c + 1 < kGuideTextChars; ++c) {
      // The mask also keeps the argument within 0-127, a range std::toupper accepts.
      network.name[c] = static_cast<char>(std::toupper(stream.block[at + c] & 0x7F));
    }
    at += network.nameLength;
    left -= network.nameLength;
  }
  NotifyLocked(kGuideApplicationInfo, &ai);
  // Opens the way for DecodePI. The flag belongs to the decoder, so a record on one stream also
  // admits programme blocks on the other.
  m_aiReceived = true;
  return S_OK;
}

HRESULT CEPGBlockDecoder::DecodePI(SStream& stream, const tEPGBlockHeader& header) {
  if (!m_aiReceived) return E_FAIL;
  if (stream.block.empty() || stream.filled != stream.expected || stream.filled < 12) return E_FAIL;
  std::vector<BYTE>& b = m_coded;
  if (!DecodeCodedPart(stream, header, b)) return E_FAIL;
  const std::size_t coded = b.size();
  if (coded < 21) return E_FAIL;  // the fixed fields
  const std::size_t total = stream.filled;
  std::ptrdiff_t remaining = static_cast<std::ptrdiff_t>(total) - 44;

  ReleasePI(stream);
  // Fields are gathered in a local and copied to the stream's record only after all lengths have
  // been checked, so a block that fails halfway does not leave its fields there.
  tPI pi{};
  pi.blockNumber = static_cast<WORD>((b[5] >> 4) | b[6] << 4 | (b[7] & 0x0F) << 12);
  pi.featureFlags = static_cast<WORD>((b[7] >> 4) | b[8] << 4);
  pi.network = b[9];
  pi.start = GetLE32(&b[10]);
  pi.stop = GetLE16(&b[14]);
  pi.label = static_cast<DWORD>(b[16] | b[17] << 8 | (b[18] & 0x0F) << 16);
  pi.parentalRating = b[18] >> 4;
  pi.editorialRating = b[19] & 7;
  pi.themeCount = (b[19] >> 3) & 7;
  // The sort count is split over two bytes. b[19] = 0x91 and b[20] = 0x07 give editorial rating 1,
  // two themes, 2 + 4 = 6 sort criteria, three descriptors and no background reuse.
  pi.sortCount = static_cast<BYTE>((b[19] >> 6) | (b[20] & 1) << 2);
  pi.descriptorCount = (b[20] >> 1) & 0x3F;
  pi.backgroundReuse = b[20] >> 7;

  // Every part must lie in the coded part and in the remaining count.
  std::size_t at = 21;
  // Steps over `bytes` decoded bytes and charges `cost` to the remaining raw count. On failure
  // neither has moved; on success the part just taken ends at `at`, so its last byte is b[at - 1].
  // A cost of 0 checks the coded part alone, provided the count is not already negative.
  auto take = [&](std::size_t bytes, std::ptrdiff_t cost) {
    if (at + bytes > coded || remaining < cost) return false;
    at += bytes;
    remaining -= cost;
    return true;
  };
  for (std::size_t i = 0; i < pi.themeCount; ++i) {
    if (!take(1, 2)) return E_FAIL;
    // The three-bit counts go up to 7 but the record keeps four. The others are still stepped
    // over, so that the next part is read from its right place.
    if (i < 4) pi.themes[i] = b[at - 1];
  }
  for (std::size_t i = 0; i < pi.sortCount; ++i) {
    if (!take(1, 2)) return E_FAIL;
    if (i < 4) pi.sortCriteria[i] = b[at - 1];
  }
  // A descriptor takes two and a half bytes, rounded up over the whole list: three of them take 8.
  // Their contents are skipped.
  const std::size_t descriptorBytes = (5 * std::size_t{pi.descriptorCount} + 1) / 2;
  if (!take(descriptorBytes, static_cast<std::ptrdiff_t>(descriptorBytes))) return E_FAIL;
  // A count of three-byte entries, the entries, then a length.
  auto lengthAfterEntries = [&](BYTE& length) {
    // With a count of 2 this steps over 1 + 6 + 1 bytes, and the last of them is the length.
    if (!take(1, 0)) return false;
    if (!take(3 * std::size_t{b[at - 1]}, 0)) return false;
    if (!take(1, 0)) return false;
    length = b[at - 1];
    return true;
  };
  if (!lengthAfterEntries(pi.titleLength)) return E_FAIL;
  if (pi.backgroundReuse) {
    if (!take(2, 0)) return E_FAIL;
    pi.backgroundRef = GetLE16(&b[at - 2]);
  } else {
    if (!lengthAfterEntries(pi.shortInfoLength)) return E_FAIL;
    if (!take(1, 0)) return E_FAIL;
    // Only codings 0 and 1 are followed by a length; with the others the length stays 0 and no
    // long text is read.
    pi.longInfoCoding = b[at - 1] & 7;
    if (pi.longInfoCoding <= 1 && !lengthAfterEntries(pi.longInfoLength)) return E_FAIL;
  }
  remaining -= std::ptrdiff_t{pi.titleLength} + pi.shortInfoLength + pi.longInfoLength;
  if (remaining < 0) return E_FAIL;

  // The texts follow the coded part: title, short, long information.
  CPIRecord& record = stream.pi;
  record.Get() = pi;
  std::size_t textAt = 2 * coded;
  const std::pair<CPIRecord::EText, BYTE> texts[] = {{CPIRecord::kTitle, pi.titleLength},
                                                     {CPIRecord::kShortInfo, pi.shortInfoLength},
                                                     {CPIRecord::kLongInfo, pi.longInfoLength}};
  for (const auto& [which, length] : texts) {
    if (pi.backgroundReuse && which != CPIRecord::kTitle) break;
    if (length == 0) continue;  // no text
    // As ConvertText, into the record's own storage: a text that does not
    // fit in what is left of the block is none.
    const std::ptrdiff_t left = static_cast<std::ptrdiff_t>(total) - static_cast<std::ptrdiff_t>(textAt);
    if (left >= 0 && static_cast<std::size_t>(left) >= length) {
      char* text = record.TextBuffer(which, length);
      const BYTE* source = stream.block.data() + textAt;
      for (std::size_t i = 0; i < length; ++i) text[i] = kNationalMap[source[i]];
    } else {
      record.SetText(which, nullptr);
    }
    // Advances by the announced length even when the text did not fit, so `textAt` can pass the
    // end of the block. That is why `left` is signed.
    textAt += length;
  }
  NotifyLocked(kGuideProgrammeInfo, &record.Get());
  return S_OK;
}

HRESULT CEPGBlockDecoder::DecodeType4(SStream&) { return E_FAIL; }
HRESULT CEPGBlockDecoder::DecodeType5(SStream&) { return E_FAIL; }

HRESULT CEPGBlockDecoder::Notify(DWORD code, const void* record) {
  const std::lock_guard<std::mutex> lock(m_feedMutex);
  return NotifyLocked(code, record);
}

// For callers that already hold m_feedMutex, as the decoders do under PutRow. The callback runs
// with that mutex held, so it must not call PutRow, SetCallback, Notify, SetIdentifier or Reset on
// this object: the mutex is not recursive.
HRESULT CEPGBlockDecoder::NotifyLocked(DWORD code, const void* record) {
  if (!record || !m_callback) return S_FALSE;
  return m_callback(code, m_identifier, 0, reinterpret_cast<std::uintptr_t>(record), kEpgRecordValue);
}

HRESULT CEPGBlockDecoder::PutRow(const BYTE* data, int, int, int row, int subcode) {
  const std::lock_guard<std::mutex> lock(m_feedMutex);
  m_rowsReceived = true;
  if (m_page.empty() || !data) return E_FAIL;
  if (row == 0) {
    // Stream number in S3, row count in S2 (bits 0-2) and S4 (bits 3-4).
    const int stream = (subcode >> 8) & 0x0F;
    // Subcode 0x2150 gives stream 1 and 5 + 16 = 21 rows.
    const int rows = ((subcode >> 4) & 7) | ((subcode >> 9) & 0x18);
    // The rows of the page before are complete now; they are assembled
    // with the stream and row count their own header gave.
    if (!m_firstHeader) AssemblePage(m_page.data(), m_pageStream, m_pageRows);
    m_pageStream = stream;
    m_pageRows = rows;
    m_rowCounter = 0;
    m_firstHeader = false;
    // Rows that do not arrive for the new page must not show the contents of the page before.
    std::fill(m_page.begin(), m_page.end(), BYTE{0});
  }
  // Rows of other streams are dropped here, after the header has been noted, so they cannot mix
  // with a page of stream 0 or 1.
  if (m_pageStream >= 2 || row < 0 || row > kMaxRows) return E_FAIL;
  ++m_rowCounter;
  std::memcpy(m_page.data() + kRowBytes * row, data, kRowBytes);
  return S_OK;
}

// Walks the rows as one byte stream per stream number. Outside a block, phase 0 is idle, phase 1
// expects a separator, and phases 2 to 5 collect the four header bytes. `collecting` then takes
// the block's bytes until the expected count is reached. All of this is kept in the stream, so a
// block or a header can continue in the next row and on the next page.
HRESULT CEPGBlockDecoder::AssemblePage(const BYTE* page, int streamIndex, int rows) {
  if (streamIndex != 0 && streamIndex != 1) return E_FAIL;
  SStream& stream = m_streams[static_cast<std::size_t>(streamIndex)];
  if (!page) {
    stream.collecting = false;
    stream.phase = 0;
    return E_FAIL;
  }
  if (rows < 2) return E_FAIL;
  rows = std::min(rows, kMaxRows);
  int budget = kRowBytes * rows;

  for (int row = 1; row <= rows; ++row) {
    const BYTE* data = page + kRowBytes * row;
    const BYTE pointer = Hamming84(data[0]);
    // Pointer 0 means a block starts at byte 1, pointer 12 at byte 37. Larger values, including
    // the 0xFF of a Hamming error, mean that no block starts in this row.
    const int blockStart = pointer <= 12 ? 3 * pointer + 1 : -1;
    int at = 1;
    // With nothing under way, the bytes before the row's block start belong to a block whose
    // beginning was missed. They are skipped, and so is a row without a block start.
    if (!stream.collecting && stream.phase < 2) {
      if (blockStart < 0) continue;
      at = blockStart;
      stream.phase = 1;
    }
    for (; at < kRowBytes; ++at) {
      if (stream.collecting && stream.filled < stream.expected && stream.block.size() >= stream.expected) {
        // The bytes inside a block are taken as a run: every one up to the
        // byte that completes the block, the block pointer's byte or the
        // end of the row or budget would only be stored one by one below.
        int run = kRowBytes - at;
        if (blockStart >= at) run = blockStart - at;
        // One byte short of completion, so that the last byte goes through the loop below, where
        // the block is dispatched.
        run = std::min({run, stream.expected - stream.filled - 1, budget});
        if (run > 0) {
          std::memcpy(stream.block.data() + stream.filled, data + at, static_cast<std::size_t>(run));
          stream.filled = static_cast<WORD>(stream.filled + run);
          budget -= run;
          at += run;
          if (at >= kRowBytes) break;
        }
      }
      if (--budget < 0) break;
      const BYTE byte = data[at];
      if (stream.collecting) {
        if (stream.filled < stream.expected) {
          if (stream.block.size() < stream.expected) {
            stream.filled = stream.expected;
          } else {
            stream.block[stream.filled++] = byte;
          }
        }
      } else if (stream.phase == 0) {
        // idle
      } else if (stream.phase == 1) {
        if (Hamming84(byte) == kSeparatorNibble) {
          stream.phase = 2;
        } else if (at > 1 && Hamming84(data[at - 1]) == kSeparatorNibble) {
          // The separator went into the block before as its last byte:
          // this byte is the first of the header.
          stream.phase = 2;
          // Together with the loop's increment this visits the same byte again, now as the first
          // header byte.
          --at;
          continue;
        } else {
          break;  // no separator where one must be: the rest of the row is skipped
        }
      } else {
        stream.header[static_cast<std::size_t>(stream.phase - 2)] = byte;
        ++stream.phase;
        if (stream.phase == 6) {
          BYTE application = 0;
          WORD size = 0;
          if (DecodeBlockHeader(stream.header.data(), stream.header.size(), nullptr, &application, &size) == S_OK) {
            // The size does not count the four header bytes, which are kept at the front of the
            // block: size 146 makes a block of 150 raw bytes.
            stream.expected = static_cast<WORD>(size + 4);
            stream.block.assign(stream.expected, 0);
            std::copy(stream.header.begin(), stream.header.end(), stream.block.begin());
            stream.filled = 4;
            stream.collecting = true;
          }
          stream.phase = 1;
        }
      }

      // A block ends with its last byte or at the row's block start, where the pointer says a new
      // one begins. An incomplete block is dropped there without being dispatched, which puts the
      // stream back in step after lost rows. In phase 2 or later the separator has already been
      // read, so the state is left alone.
      if ((stream.expected != 0 && stream.filled == stream.expected) || at == blockStart) {
        if (stream.collecting && stream.expected != 0 && stream.filled == stream.expected &&
            stream.block.size() == stream.expected) {
          DispatchBlock(stream);
          while (at + 1 < kRowBytes && data[at + 1] == kEpgFiller) ++at;
        }
        if (stream.phase < 2) {
          ReleaseBlock(stream);
          stream.phase = 1;
        }
      }
    }
  }
  return E_FAIL;
}

HRESULT CEPGBlockDecoder::DispatchBlock(SStream& stream) {
  if (stream.block.empty()) return E_FAIL;
  BYTE application = 0;
  // Only the first four bytes are decoded at this point: application 0 is an inventory whatever
  // its type bits say, and the longer header is needed only to tell the other blocks apart.
  if (DecodeBlockHeader(stream.block.data(), stream.filled, nullptr, &application, nullptr) != S_OK) return E_FAIL;
  if (application == 0) return DecodeBI(stream);
  tEPGBlockHeader header{};
  if (DecodeBlockHeader(stream.block.data(), stream.filled, &header, nullptr, nullptr) != S_OK) return E_FAIL;
  switch (header.blockType) {
    case 0: return DecodeBI(stream);
    case 1: return DecodeAI(stream, header);
    case 2: return DecodePI(stream, header);
    case 4: return DecodeType4(stream);
    case 5: return DecodeType5(stream);
    default: return E_FAIL;
  }
}
