/*
 * Turns the bytes of an ASF header into fields and answers attribute queries by name from them.
 * ReadFile loads just the header object and hands it to Parse, which walks the contained objects,
 * passes the known ones to their readers and steps over the rest by their size. The readers fill
 * the members that Duration, GetAudioFormat and GetAttributeByName use later. Parsing starts from
 * a reset object and a failed parse resets it again, so no half-read header stays behind.
 */
#include "components/media/asf_header.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/com/guid.h"

namespace {

constexpr GUID kAsfHeaderObject = MakeGuid("{75B22630-668E-11CF-A6D9-00AA0062CE6C}");
constexpr GUID kAsfFileProperties = MakeGuid("{8CABDCA1-A947-11CF-8EE4-00C00C205365}");
constexpr GUID kAsfStreamProperties = MakeGuid("{B7DC0791-A9B7-11CF-8EE6-00C00C205365}");
constexpr GUID kAsfContentDescription = MakeGuid("{75B22633-668E-11CF-A6D9-00AA0062CE6C}");
constexpr GUID kAsfExtendedContentDescription = MakeGuid("{D2D0A440-E307-11D2-97F0-00A0C95EA850}");
constexpr GUID kAsfContentEncryption = MakeGuid("{2211B3FB-BD23-11D2-B4B7-00A0C955FC6E}");
constexpr GUID kAsfExtendedContentEncryption = MakeGuid("{298AE614-2622-4C17-B935-DAE07EE9289C}");
constexpr GUID kAsfAudioMedia = MakeGuid("{F8699E40-5B4D-11CF-A8FD-00805F5C442B}");

// The header object's own fields: GUID, size, object count, two reserved
// bytes. Every object begins with its GUID and 64-bit size.
constexpr std::size_t kAsfHeaderFixedBytes = 30;
// 16 bytes of GUID and 8 of size.
constexpr std::size_t kAsfObjectBytes = 24;
// Bodies (after GUID and size) of the objects read here.
constexpr std::size_t kAsfFilePropertiesBody = 80;
// The fixed fields before the two data blocks: 16 + 16 + 8 + 4 + 4 + 2 + 4 = 54.
constexpr std::size_t kAsfStreamPropertiesBody = 54;
// Five 16-bit text lengths.
constexpr std::size_t kAsfContentDescriptionBody = 10;

// These readers assemble numbers from single bytes, so neither the host's byte order nor the
// alignment of `p` matters.
std::uint16_t AsfU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t AsfU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t AsfU64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(AsfU32(p)) | (static_cast<std::uint64_t>(AsfU32(p + 4)) << 32);
}

// UTF-16LE text of `bytes` bytes, up to its first terminator.
std::u16string AsfText(const std::uint8_t* p, std::size_t bytes) {
  std::u16string text;
  // An odd last byte is ignored: of 5 bytes the loop reads the units at 0 and 2, then stops.
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    const char16_t c = static_cast<char16_t>(AsfU16(p + i));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

// Writes the low `bytes` bytes of the number, lowest first: 0x0102 in 4 bytes becomes 02 01 00 00.
void AsfPut(std::vector<std::uint8_t>* value, std::uint64_t number, int bytes) {
  value->clear();
  for (int i = 0; i < bytes; ++i) value->push_back(static_cast<std::uint8_t>(number >> (8 * i)));
}

void AsfPutText(std::vector<std::uint8_t>* value, const std::u16string& text) {
  value->clear();
  for (const char16_t c : text) {
    value->push_back(static_cast<std::uint8_t>(c & 0xFF));
    value->push_back(static_cast<std::uint8_t>(c >> 8));
  }
  value->push_back(0);
  value->push_back(0);
}

// Closes the file on every return path of ReadFile; unique_ptr does not call it for the null of a
// failed fopen.
struct AsfFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// Assigning a fresh object returns the members to their default initializers, so a new member
// needs only an initializer to be reset too.
void CAsfHeader::Reset() { *this = CAsfHeader(); }

HRESULT CAsfHeader::Parse(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize) {
  Reset();
  if (data == nullptr || size < kAsfHeaderFixedBytes) return NS_E_INVALID_INPUT_FORMAT;
  if (GuidFromBytes(data) != kAsfHeaderObject) return NS_E_INVALID_INPUT_FORMAT;
  const std::uint64_t headerSize = AsfU64(data + 16);
  // Checked in 64 bits before the cast to size_t below. As the header fits in `size`, offsets kept
  // below `end` stay inside `data`.
  if (headerSize < kAsfHeaderFixedBytes || headerSize > fileSize || headerSize > size) {
    return NS_E_INVALID_INPUT_FORMAT;
  }
  const std::uint32_t count = AsfU32(data + 24);
  std::size_t at = kAsfHeaderFixedBytes;
  const auto end = static_cast<std::size_t>(headerSize);
  bool ok = true;
  for (std::uint32_t i = 0; i < count && ok; ++i) {
    // `at` never passes `end`, because each object is checked against what is left, so this
    // subtraction cannot wrap.
    if (end - at < kAsfObjectBytes) {
      ok = false;
      break;
    }
    const GUID id = GuidFromBytes(data + at);
    const std::uint64_t objectSize = AsfU64(data + at + 16);
    // The lower bound keeps bodySize from wrapping and makes the walk advance. Comparing with the
    // remainder avoids an `at + objectSize` that could overflow for a huge size.
    if (objectSize < kAsfObjectBytes || objectSize > end - at) {
      ok = false;
      break;
    }
    const std::uint8_t* body = data + at + kAsfObjectBytes;
    const auto bodySize = static_cast<std::size_t>(objectSize) - kAsfObjectBytes;
    if (id == kAsfFileProperties) {
      ok = ParseFileProperties(body, bodySize);
    } else if (id == kAsfStreamProperties) {
      ok = ParseStreamProperties(body, bodySize);
    } else if (id == kAsfContentDescription) {
      ok = ParseContentDescription(body, bodySize);
    } else if (id == kAsfExtendedContentDescription) {
      ok = ParseExtendedContentDescription(body, bodySize);
    } else if (id == kAsfContentEncryption || id == kAsfExtendedContentEncryption) {
      // The encryption details are not read; the object's presence is enough.
      m_protected = true;
    }
    // Advances by the declared size, not by what a reader used, so unknown objects and spare bytes
    // at the end of a body are passed over.
    at += static_cast<std::size_t>(objectSize);
  }
  // A sound header always tells its play duration.
  if (ok && !m_haveFileProperties) ok = false;
  // Drops whatever earlier objects had already stored.
  if (!ok) {
    Reset();
    return NS_E_INVALID_INPUT_FORMAT;
  }
  return S_OK;
}

bool CAsfHeader::ParseFileProperties(const std::uint8_t* body, std::size_t size) {
  // A second File Properties object fails the parse. The offsets count from the body's start: the
  // file id (16) and three 8-byte fields put the play duration at 40, and the send duration at 48
  // puts the preroll at 56.
  if (size < kAsfFilePropertiesBody || m_haveFileProperties) return false;
  // File id (16), file size, creation date, data packets, play duration,
  // send duration, preroll (ms), flags, packet sizes, bit rate.
  m_playDuration = AsfU64(body + 40);
  m_preroll = AsfU64(body + 56);
  m_flags = AsfU32(body + 64);
  m_maxBitrate = AsfU32(body + 76);
  m_haveFileProperties = true;
  return true;
}

bool CAsfHeader::ParseStreamProperties(const std::uint8_t* body, std::size_t size) {
  if (size < kAsfStreamPropertiesBody) return false;
  // Stream type (16), error correction type (16), time offset (8),
  // type-specific length (4), error correction length (4), flags (2),
  // reserved (4), then the two data blocks.
  const std::uint64_t typeBytes = AsfU32(body + 40);
  const std::uint64_t correctionBytes = AsfU32(body + 44);
  // Added in 64 bits: lengths of 0xFFFFFFFF and 1 would wrap to 0 in 32 bits and pass.
  if (typeBytes + correctionBytes > size - kAsfStreamPropertiesBody) return false;
  // The stream number is the low seven bits of the flags, so 0x8001 gives 1.
  const int number = AsfU16(body + 48) & 0x7F;
  // Only the first audio stream is kept. Later ones and streams of other kinds are accepted once
  // their lengths have been checked.
  if (m_audioStream != 0 || GuidFromBytes(body) != kAsfAudioMedia) return true;
  // The audio format: format tag, channels, rate, byte rate, block
  // alignment, bits per sample, extra size (absent in the oldest form).
  if (typeBytes < 16 || number == 0) return false;
  const std::uint8_t* format = body + kAsfStreamPropertiesBody;
  m_audioFormat.wFormatTag = AsfU16(format);
  m_audioFormat.nChannels = AsfU16(format + 2);
  m_audioFormat.nSamplesPerSec = AsfU32(format + 4);
  m_audioFormat.nAvgBytesPerSec = AsfU32(format + 8);
  m_audioFormat.nBlockAlign = AsfU16(format + 12);
  m_audioFormat.wBitsPerSample = AsfU16(format + 14);
  m_audioFormat.cbSize = typeBytes >= 18 ? AsfU16(format + 16) : 0;
  // The extra bytes must fit behind the 18 fixed ones: with 20 type-specific bytes, cbSize may be
  // at most 2.
  if (typeBytes >= 18 && m_audioFormat.cbSize > typeBytes - 18) return false;
  // Set last, since a nonzero number is what marks m_audioFormat as valid.
  m_audioStream = number;
  return true;
}

bool CAsfHeader::ParseContentDescription(const std::uint8_t* body, std::size_t size) {
  if (size < kAsfContentDescriptionBody) return false;
  const std::size_t title = AsfU16(body);
  const std::size_t author = AsfU16(body + 2);
  const std::size_t copyright = AsfU16(body + 4);
  const std::size_t description = AsfU16(body + 6);
  const std::size_t rating = AsfU16(body + 8);
  // Five 16-bit lengths add up to at most 327675, so the sum cannot wrap.
  if (title + author + copyright + description + rating > size - kAsfContentDescriptionBody) return false;
  const std::uint8_t* text = body + kAsfContentDescriptionBody;
  // The texts lie back to back in the order of their lengths, so each starts where the previous
  // one ends. The description and rating are measured but not kept.
  m_title = AsfText(text, title);
  m_author = AsfText(text + title, author);
  m_copyright = AsfText(text + title + author, copyright);
  return true;
}

bool CAsfHeader::ParseExtendedContentDescription(const std::uint8_t* body, std::size_t size) {
  // Descriptor count, then per descriptor: name length (bytes), name,
  // value type, value length (bytes), value. Only texts (type 0) are kept.
  if (size < 2) return false;
  const std::size_t count = AsfU16(body);
  std::size_t at = 2;
  for (std::size_t i = 0; i < count; ++i) {
    // Each step forward is checked first, so `at` stays within `size` and the subtraction cannot
    // wrap.
    if (size - at < 2) return false;
    const std::size_t nameBytes = AsfU16(body + at);
    at += 2;
    // The 4 covers the value type and value length that follow the name.
    if (size - at < nameBytes + 4) return false;
    std::u16string name = AsfText(body + at, nameBytes);
    at += nameBytes;
    const int valueType = AsfU16(body + at);
    const std::size_t valueBytes = AsfU16(body + at + 2);
    at += 4;
    if (size - at < valueBytes) return false;
    // Other value types are stepped over by their length, as are texts without a name.
    if (valueType == 0 && !name.empty()) {
      std::u16string text = AsfText(body + at, valueBytes);
      if (!text.empty()) m_extendedTexts.emplace_back(std::move(name), std::move(text));
    }
    at += valueBytes;
  }
  return true;
}

HRESULT CAsfHeader::ReadFile(const std::string& path) {
  Reset();
  std::unique_ptr<std::FILE, AsfFileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return NS_E_FILE_NOT_FOUND;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return NS_E_FILE_READ;
  const long fileEnd = std::ftell(file.get());
  if (fileEnd < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return NS_E_FILE_READ;
  const auto fileSize = static_cast<std::uint64_t>(fileEnd);
  std::uint8_t fixed[kAsfHeaderFixedBytes];
  if (fileSize < sizeof fixed) return NS_E_INVALID_INPUT_FORMAT;
  // Reading the fixed fields first lets the declared size be checked before the buffer is
  // allocated, so a damaged size cannot ask for more than kAsfMaxHeaderBytes.
  if (std::fread(fixed, 1, sizeof fixed, file.get()) != sizeof fixed) return NS_E_FILE_READ;
  if (GuidFromBytes(fixed) != kAsfHeaderObject) return NS_E_INVALID_INPUT_FORMAT;
  const std::uint64_t headerSize = AsfU64(fixed + 16);
  if (headerSize < sizeof fixed || headerSize > fileSize || headerSize > kAsfMaxHeaderBytes) {
    return NS_E_INVALID_INPUT_FORMAT;
  }
  std::vector<std::uint8_t> header(static_cast<std::size_t>(headerSize));
  // The bytes already read are copied in, because Parse expects the header from its GUID on.
  std::memcpy(header.data(), fixed, sizeof fixed);
  const std::size_t rest = header.size() - sizeof fixed;
  if (std::fread(header.data() + sizeof fixed, 1, rest, file.get()) != rest) return NS_E_FILE_READ;
  return Parse(header.data(), header.size(), fileSize);
}

std::uint64_t CAsfHeader::Duration() const {
  // The preroll is in milliseconds; a damaged one past what 100-ns units
  // can hold leaves nothing to play (rather than wrapping round).
  if (m_preroll > UINT64_MAX / 10000) return 0;
  const std::uint64_t preroll = m_preroll * 10000;
  // A play duration of 50,000,000 with a preroll of 3000 ms gives 50,000,000 - 30,000,000 =
  // 20,000,000, or 2 seconds.
  return m_playDuration > preroll ? m_playDuration - preroll : 0;
}

bool CAsfHeader::GetAudioFormat(WAVEFORMATEX* format) const {
  if (m_audioStream == 0) return false;
  // `format` may be null when the caller only asks whether there is an audio stream.
  if (format) *format = m_audioFormat;
  return true;
}

HRESULT CAsfHeader::GetAttributeByName(int stream, std::u16string_view name, WMT_ATTR_DATATYPE* type,
                                       std::vector<std::uint8_t>* value) const {
  if (value == nullptr) return E_POINTER;
  // Emptied before the lookup, so a name that is not found leaves no old bytes; `type` is written
  // only on success.
  value->clear();
  WMT_ATTR_DATATYPE kind = WMT_TYPE_BINARY;
  if (stream != 0 || !m_haveFileProperties) return ASF_E_NOTFOUND;
  if (name == u"Duration") {
    kind = WMT_TYPE_QWORD;
    AsfPut(value, Duration(), 8);
  } else if (name == u"Seekable") {
    kind = WMT_TYPE_BOOL;
    // A BOOL takes four bytes: true is 01 00 00 00.
    AsfPut(value, IsSeekable() ? 1 : 0, 4);
  } else if (name == u"Broadcast") {
    kind = WMT_TYPE_BOOL;
    AsfPut(value, IsBroadcast() ? 1 : 0, 4);
  } else if (name == u"Is_Protected") {
    kind = WMT_TYPE_BOOL;
    AsfPut(value, m_protected ? 1 : 0, 4);
  } else if (name == u"Title" && !m_title.empty()) {
    kind = WMT_TYPE_STRING;
    AsfPutText(value, m_title);
  } else if (name == u"Author" && !m_author.empty()) {
    kind = WMT_TYPE_STRING;
    AsfPutText(value, m_author);
  } else if (name == u"Copyright" && !m_copyright.empty()) {
    kind = WMT_TYPE_STRING;
    AsfPutText(value, m_copyright);
  } else if (name == u"Bitrate") {
    kind = WMT_TYPE_DWORD;
    AsfPut(value, m_maxBitrate, 4);
  } else if (const std::u16string* text = ExtendedText(name)) {
    kind = WMT_TYPE_STRING;
    AsfPutText(value, *text);
  } else {
    return ASF_E_NOTFOUND;
  }
  if (type) *type = kind;
  return S_OK;
}

const std::u16string* CAsfHeader::ExtendedText(std::u16string_view name) const {
  // Names must match exactly, including case, and the first of several equal names wins. The
  // returned pointer refers into m_extendedTexts, so it does not outlive the next Parse or
  // ReadFile.
  for (const auto& [key, text] : m_extendedTexts) {
    if (key == name) return &text;
  }
  return nullptr;
}
