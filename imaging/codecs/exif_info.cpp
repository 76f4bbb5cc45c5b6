/*
 * Pulls the Exif segment out of a JPEG stream, lets libexif parse it into a tree and answers
 * questions about that tree with bounded UTF-8 text. Load creates the object and notes where the
 * segment lay; the queries then look entries up directory by directory, reading the Windows text
 * tags as UTF-16 here and leaving nearly all other values to libexif. SetTextTag changes the tree
 * in memory only, so an edit reaches a file when WriteApp1 serialises the tree afterwards. The
 * segment offsets keep describing the stream as it was loaded, whatever is edited later.
 */
#include "imaging/codecs/exif_info.h"

#include <libexif/exif-data.h>
#include <libexif/exif-entry.h>
#include <libexif/exif-mem.h>
#include <libexif/exif-tag.h>
#include <libexif/exif-utils.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "imaging/codecs/jpeg_markers.h"
#include "imaging/core/stream.h"
#include "platform/win/text.h"

namespace {

constexpr int kTagMake = 271;
constexpr int kTagModel = 272;
constexpr int kTagImageDescription = 270;
constexpr int kTagDateTime = 306;
constexpr int kTagDateTimeOriginal = 36867;
// The five Windows text tags have consecutive numbers, which lets IsXpTag test a range.
constexpr int kFirstXpTag = 40091;  // XPTitle
constexpr int kLastXpTag = 40095;   // XPSubject
// Tags 256 to 314 (image structure) are listed for IFD 0 only.
constexpr int kFirstStructureTag = 256;
constexpr int kLastStructureTag = 314;
constexpr std::size_t kMaxDateText = 63;

// The tag of a text kind; any other kind is a tag itself.
int TagOfKind(int kind) {
  switch (kind) {
    case kExifFocalLength: return 37386;
    case kExifExposureTime: return 33434;
    case kExifFNumber: return 33437;
    case kExifFlash: return 37385;
    case kExifIsoSpeed: return 34855;
    case kExifMaxAperture: return 37381;
    case kExifShutterSpeed: return 37377;
    case kExifXpTitle: return 40091;
    case kExifXpKeywords: return 40094;
    case kExifXpAuthor: return 40093;
    case kExifXpSubject: return 40095;
    case kExifXpComment: return 40092;
    // Numbers outside the cases pass through, so 271 means tag 271. The small kind numbers hide
    // real tags of the same number: 2 gives the focal length (37386), not tag 2.
    default: return kind;
  }
}

bool IsXpTag(int tag) { return tag >= kFirstXpTag && tag <= kLastXpTag; }

// The text cut to fewer than `bytes` bytes, never inside a UTF-8 character.
std::string Bounded(std::string text, std::size_t bytes) {
  // Without this exit, bytes - 1 below would wrap round to a huge limit.
  if (bytes == 0) return std::string();
  if (text.size() < bytes) return text;
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t next = NextUtf8Char(text, end);
    // One byte is kept back for a terminator. With a limit of 4, "a" followed by two 2-byte
    // characters (5 bytes) gets ends 1 and 3; the next end, 5, is above 3, so 3 bytes stay.
    if (next > bytes - 1) break;
    end = next;
  }
  text.resize(end);
  return text;
}

// Removes trailing spaces; the first character always stays.
void TrimTrailingSpaces(std::string& text) {
  while (text.size() > 1 && text.back() == ' ') text.pop_back();
}

// The UTF-16 text of an entry (little-endian bytes, or 16-bit values in the
// block's byte order), up to its first NUL, as UTF-8 cut to `bytes`.
std::string Utf16EntryText(const ExifEntry& entry, ExifByteOrder order, std::size_t bytes) {
  std::u16string units;
  // Only SHORT values follow the byte order of the Exif block; BYTE data is little-endian in every
  // block.
  const bool bigEndian = entry.format == EXIF_FORMAT_SHORT && order == EXIF_BYTE_ORDER_MOTOROLA;
  if (entry.data) {
    // Testing i + 1 drops an odd last byte instead of reading past the data.
    for (unsigned int i = 0; i + 1 < entry.size; i += 2) {
      const unsigned int lo = bigEndian ? entry.data[i + 1] : entry.data[i];
      const unsigned int hi = bigEndian ? entry.data[i] : entry.data[i + 1];
      // The bytes 41 00 give 0x0041, "A"; in a big-endian SHORT entry the same letter is stored as
      // 00 41.
      const auto unit = static_cast<char16_t>(lo | (hi << 8));
      if (unit == 0) break;
      units.push_back(unit);
    }
  }
  return Bounded(Utf16ToUtf8(units), bytes);
}

// ResolutionUnit and FocalPlaneResolutionUnit: 1 no absolute unit, 2 inch,
// 3 centimetre. libexif names only 2 and 3 and calls any other value an
// internal error, which is no text for the user.
constexpr int kTagResolutionUnit = 296;
constexpr int kTagFocalPlaneResolutionUnit = 41488;

bool IsResolutionUnitTag(int tag) { return tag == kTagResolutionUnit || tag == kTagFocalPlaneResolutionUnit; }

// The text of a resolution unit value that libexif does not name; nothing
// for the values it names.
std::optional<std::string> ResolutionUnitText(const ExifEntry& entry, ExifByteOrder order) {
  // An entry of another shape is left to libexif, and the size test guarantees the two bytes that
  // exif_get_short reads.
  if (entry.format != EXIF_FORMAT_SHORT || entry.components < 1 || entry.data == nullptr || entry.size < 2) {
    return std::nullopt;
  }
  const ExifShort value = exif_get_short(entry.data, order);
  // An empty result tells ValueText to use the library's own wording.
  if (value == 2 || value == 3) return std::nullopt;
  if (value == 1) return std::string("No absolute unit");
  return "Unknown value " + std::to_string(value);
}

// The library's value text of an entry, cut to `bytes`.
std::string ValueText(ExifEntry& entry, ExifByteOrder order, std::size_t bytes) {
  if (IsResolutionUnitTag(static_cast<int>(entry.tag))) {
    if (auto text = ResolutionUnitText(entry, order)) return Bounded(*text, bytes);
  }
  // The buffer has one byte more than libexif is told about, so the terminator set after the call
  // is within bounds. The zero fill makes the text empty if the library writes nothing.
  std::vector<char> buffer(bytes + 1, '\0');
  exif_entry_get_value(&entry, buffer.data(), static_cast<unsigned int>(bytes));
  buffer[bytes] = '\0';
  return Bounded(std::string(buffer.data()), bytes);
}

// The first entry with the tag: directories IFD 0, IFD 1, EXIF, GPS,
// Interoperability, entries in stored order.
ExifEntry* FindEntry(ExifData* data, int tag) {
  if (!data) return nullptr;
  // The order matters when a tag occurs twice: an entry in IFD 0 hides one with the same number in
  // IFD 1.
  for (int ifd = 0; ifd < EXIF_IFD_COUNT; ++ifd) {
    ExifContent* content = data->ifd[ifd];
    if (!content) continue;
    for (unsigned int i = 0; i < content->count; ++i) {
      if (content->entries[i] && static_cast<int>(content->entries[i]->tag) == tag) return content->entries[i];
    }
  }
  return nullptr;
}

// The value text of a tag; false when the tag is absent or has no text.
bool TagText(ExifData* data, int tag, std::size_t bytes, std::string* text) {
  text->clear();
  ExifEntry* entry = FindEntry(data, tag);
  // Null data ends here too, because FindEntry then finds nothing; GetDateTaken relies on this and
  // calls without testing m_data.
  if (!entry) return false;
  *text = IsXpTag(tag) ? Utf16EntryText(*entry, exif_data_get_byte_order(data), bytes)
                       : ValueText(*entry, exif_data_get_byte_order(data), bytes);
  // An entry whose value is empty counts as absent.
  return !text->empty();
}

// A decimal field: leading blanks, an optional sign, digits; limited to
// 0..65535.
WORD ParseField(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Clamping at each digit keeps the value from overflowing however many digits follow: "70000"
    // runs 7, 70, 700, 7000 and then stops at 65535.
    value = std::min<long>(value * 10 + (text[i] - '0'), 65535);
    ++i;
  }
  return negative ? 0 : static_cast<WORD>(value);
}

}  // namespace

// ---- CExifInfo --------------------------------------------------------------------

std::unique_ptr<CExifInfo> CExifInfo::Load(const char* path, CStream* stream) {
  // Holds a stream opened here until the function returns; a stream passed in by the caller stays
  // the caller's.
  std::unique_ptr<CStream> owned;
  if (!stream) {
    if (!path) return nullptr;
    owned = std::make_unique<CCrtFileStream>(std::string(path), 0);
    if (owned->GetHandle() < 1) return nullptr;
    stream = owned.get();
  }
  std::unique_ptr<CExifInfo> info(new CExifInfo());
  JpegSegment segment;
  std::vector<BYTE> payload;
  // A JPEG without the segment still yields an object, with null data and both offsets 0.
  if (FindExifApp1(*stream, &segment, &payload)) {
    info->m_app1Start = segment.start;
    info->m_app1End = segment.End();
    ExifData* data = exif_data_new();
    if (data) {
      // The call reports no result, so a non-null m_data does not prove that any entry was parsed.
      // The payload can go at return because libexif keeps its own copies of the values.
      exif_data_load_data(data, payload.data(), static_cast<unsigned int>(payload.size()));
      info->m_data = data;
    }
  }
  return info;
}

CExifInfo::~CExifInfo() { Free(); }

void CExifInfo::Free() {
  if (m_data) exif_data_unref(m_data);
  // Clearing the pointer makes a second Free, or the destructor after Free, do nothing. The
  // segment offsets are kept.
  m_data = nullptr;
}

bool CExifInfo::GetTagText(int kind, std::string* text) const {
  if (!text) return false;
  text->clear();
  if (!m_data) return false;
  if (kind != kExifMakeModel) return TagText(m_data, TagOfKind(kind), kExifTextBytes, text);

  std::string make, model;
  // The result is ignored on purpose: an absent Make leaves the string empty, which the comparison
  // below handles.
  TagText(m_data, kTagMake, kExifTextBytes, &make);
  TrimTrailingSpaces(make);
  if (TagText(m_data, kTagModel, kExifTextBytes, &model)) {
    // An empty Make matches every Model, so Model is then used alone. Make "Acme " with Model "X1"
    // gives "Acme X1"; with Model "Acme X1" the name is not repeated.
    if (model.compare(0, make.size(), make) != 0) {
      make += ' ';
      make += model;
      TrimTrailingSpaces(make);
    } else {
      make = model;
    }
  }
  *text = Bounded(std::move(make), kExifTextBytes);
  return !text->empty();
}

bool CExifInfo::SetTextTag(int kind, std::string_view text) {
  if (!m_data) return false;
  const int tag = TagOfKind(kind);
  // Tag numbers are 16 bits wide in the file. The pointer tags hold the offsets of
  // sub-directories, so text written there would cut those directories off.
  if (tag <= 0 || tag > 0xFFFF || tag == EXIF_TAG_EXIF_IFD_POINTER || tag == EXIF_TAG_GPS_INFO_IFD_POINTER ||
      tag == EXIF_TAG_INTEROPERABILITY_IFD_POINTER) {
    return false;
  }
  ExifContent* ifd0 = m_data->ifd[EXIF_IFD_0];
  // This has to precede the FindEntry below: when the tag being set is ImageDescription itself,
  // the lookup must not return the entry removed here.
  if (ExifEntry* description = exif_content_get_entry(ifd0, static_cast<ExifTag>(kTagImageDescription))) {
    exif_content_remove_entry(ifd0, description);
  }

  const std::u16string units = Utf8ToUtf16(text);
  // Two bytes for each UTF-16 unit plus a two-byte NUL: "Hi" takes 2 * 2 + 2 = 6 bytes, 48 00 69
  // 00 00 00. An empty text still stores the NUL.
  const std::size_t size = 2 * units.size() + 2;
  if (size > 0xFFFF) return false;  // more than one APP1 segment could hold
  // The block must come from libexif's allocator, since the entry that receives it will release it
  // through libexif.
  ExifMem* mem = exif_mem_new_default();
  if (!mem) return false;
  auto* bytes = static_cast<unsigned char*>(exif_mem_alloc(mem, static_cast<ExifLong>(size)));
  if (!bytes) {
    exif_mem_unref(mem);
    return false;
  }
  // Splitting each unit by hand gives little-endian bytes whatever the order of the machine or of
  // the Exif block.
  for (std::size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i] = static_cast<unsigned char>(units[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
  }
  bytes[size - 2] = 0;
  bytes[size - 1] = 0;

  // An entry found in another directory is rewritten where it is; only a missing one is added to
  // IFD 0.
  ExifEntry* entry = FindEntry(m_data, tag);
  ExifEntry* made = nullptr;
  if (!entry) {
    made = exif_entry_new();
    if (!made) {
      // No entry owns the new block yet, so it has to be freed by hand on this path.
      exif_mem_free(mem, bytes);
      exif_mem_unref(mem);
      return false;
    }
    // The tag must be set before the entry is added, because libexif checks the directory for a
    // duplicate by tag.
    made->tag = static_cast<ExifTag>(tag);
    exif_content_add_entry(ifd0, made);
    entry = made;
  }
  // The default allocator made the old block too.
  if (entry->data) exif_mem_free(mem, entry->data);
  // From here the entry owns the block and frees it with itself.
  entry->data = bytes;
  entry->format = EXIF_FORMAT_BYTE;
  entry->components = static_cast<unsigned long>(size);
  entry->size = static_cast<unsigned int>(size * static_cast<std::size_t>(exif_format_get_size(EXIF_FORMAT_BYTE)));
  // This gives up only the local reference to the allocator; the block stays with the entry.
  exif_mem_unref(mem);
  if (made) exif_entry_unref(made);  // IFD 0 holds its own reference
  return true;
}

void CExifInfo::FormatAllTags(std::string* buffer) const {
  if (!buffer || !m_data) return;
  const ExifByteOrder order = exif_data_get_byte_order(m_data);
  for (int ifd = 0; ifd < EXIF_IFD_COUNT; ++ifd) {
    ExifContent* content = m_data->ifd[ifd];
    if (!content) continue;
    for (unsigned int i = 0; i < content->count; ++i) {
      ExifEntry* entry = content->entries[i];
      if (!entry) continue;
      const int tag = static_cast<int>(entry->tag);
      // IFD 1 describes the thumbnail, whose width, height or compression would otherwise appear
      // as a second set beside those of the main picture.
      if (ifd != EXIF_IFD_0 && tag >= kFirstStructureTag && tag <= kLastStructureTag) continue;
      const char* name = exif_tag_get_name(entry->tag);
      // Declared outside the if because name may point into it until the append. Tag 50000 becomes
      // "0xC350", 7 bytes with its NUL.
      char unknown[16];
      if (!name) {
        std::snprintf(unknown, sizeof(unknown), "0x%04X", static_cast<unsigned int>(tag));
        name = unknown;
      }
      buffer->append(name);
      buffer->append(":  ");
      buffer->append(IsXpTag(tag) ? Utf16EntryText(*entry, order, kExifListUtf16Bytes)
                                  : ValueText(*entry, order, kExifListValueBytes));
      buffer->push_back('\n');
    }
  }
}

void CExifInfo::GetDateTaken(SYSTEMTIME* date) const {
  if (!date) return;
  std::string original, modified;
  const bool hasOriginal = TagText(m_data, kTagDateTimeOriginal, kExifTextBytes, &original);
  const bool hasModified = TagText(m_data, kTagDateTime, kExifTextBytes, &modified);
  // Exif dates have fixed width with the year first, so text order is time order: "2019:05:01
  // 10:00:00" sorts before "2020:01:01 00:00:00". DateTimeOriginal wins only when strictly
  // earlier; on a tie both texts give the same date.
  if (hasOriginal && (!hasModified || CompareNoCase(modified, original) > 0)) {
    ParseExifDate(original.c_str(), date);
  } else {
    ParseExifDate(hasModified ? modified.c_str() : nullptr, date);
  }
}

bool CExifInfo::WriteApp1(CStream& stream) const {
  if (!m_data) return false;
  unsigned char* bytes = nullptr;
  unsigned int count = 0;
  // libexif allocates the buffer, which has to be freed on every path below. The data already
  // begins with the Exif identifier, so only the marker and the length go in front.
  exif_data_save_data(m_data, &bytes, &count);
  if (!bytes) return false;
  // The length field counts itself and must fit 16 bits.
  if (count + 2u > 0xFFFFu) {
    std::free(bytes);
    return false;
  }
  // 1000 bytes of data give 1002, 0x03EA, written as 03 EA.
  const unsigned int length = count + 2;
  const BYTE head[4] = {0xFF, kJpegMarkerApp1, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length & 0xFF)};
  // A short write of the head skips the data, and the buffer is freed in either case.
  const bool ok = stream.Write(head, sizeof(head)) == static_cast<std::int64_t>(sizeof(head)) &&
                  stream.Write(bytes, count) == static_cast<std::int64_t>(count);
  std::free(bytes);
  return ok;
}

// ---- dates ------------------------------------------------------------------------

void ParseExifDate(const char* text, SYSTEMTIME* date) {
  if (!date) return;
  *date = SYSTEMTIME{};
  if (!text || !*text) return;
  // strnlen stops at 63 characters, so a longer text is neither scanned nor copied beyond that.
  const std::string copy(text, strnlen(text, kMaxDateText));
  const std::size_t colon = copy.find(':');
  if (colon == std::string::npos) return;
  const WORD year = ParseField(std::string_view(copy).substr(0, colon));
  // An unset date such as "0000:00:00 00:00:00" ends here as a zero record.
  if (year == 0) return;

  std::size_t position = colon + 1;
  // Reads up to the separator and moves position past it; position never exceeds the length of the
  // copy, so substr cannot throw.
  auto field = [&](char separator) -> WORD {
    const std::size_t end = copy.find(separator, position);
    if (end == std::string::npos) return 0;
    const WORD value = ParseField(std::string_view(copy).substr(position, end - position));
    position = end + 1;
    return value;
  };
  SYSTEMTIME result;
  result.wYear = year;
  // These calls must stay in this order, since each starts where the last one stopped. For
  // "2024:05:17 08:30:09" position runs 5, 8, 11, 14, 17, and the rest, "09", is the second.
  result.wMonth = field(':');
  result.wDay = field(' ');
  result.wHour = field(':');
  result.wMinute = field(':');
  result.wSecond = ParseField(std::string_view(copy).substr(position));
  *date = result;
}
