/*
 * Holds the details of one media file: path, size, times, dimensions, sound values, three texts
 * and an optional IPTC record. ReadFileTimes takes size and times from an open file, Read and
 * ReadFromSpan restore a stored record, and Write stores one in layout 2. GetFieldText turns a
 * field id into display text and SetFieldText takes edited text back, so the two must agree on the
 * date form. The text providers and the forced date form are shared by the whole process, each
 * under its own mutex.
 */
#include "library/storage/media_file_info.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>

#include "imaging/core/file_descriptor.h"
#include "imaging/core/stream.h"
#include "imaging/settings/duration_format.h"
#include "imaging/settings/path_helpers.h"
#include "library/storage/age_list.h"
#include "library/storage/storage_io.h"
#include "platform/win/ui_language.h"

namespace {

std::mutex g_providerMutex;
CFileInfoTextProviders g_providers;
std::mutex g_dateFormMutex;
// No value means that the system language decides.
std::optional<bool> g_forcedChinese;

// Hands out a copy, so the callbacks run after the lock is released and may themselves call back
// into this code.
CFileInfoTextProviders Providers() {
  std::lock_guard<std::mutex> lock(g_providerMutex);
  return g_providers;
}

// printf-like formatting of a text that came from a string table: only %d
// (each taking the next number), %s (the next text) and %% are expanded;
// any other % sequence is copied as it stands, so a resource text can never
// read arguments that are not there.
std::string FormatResource(const std::string& format, std::initializer_list<long long> numbers,
                           std::initializer_list<std::string> texts = {}) {
  std::string out;
  auto number = numbers.begin();
  auto text = texts.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A % as the last character has no letter after it and is copied like any other.
    if (format[i] != '%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    const char kind = format[i + 1];
    // With the numbers 44100 and 16, "%d Hz %d Bit" gives "44100 Hz 16 Bit"; with one number the
    // second %d stays in the text as it is.
    if (kind == 'd' && number != numbers.end()) {
      out += std::to_string(*number++);
      ++i;
    } else if (kind == 's' && text != texts.end()) {
      out += *text++;
      ++i;
    } else if (kind == '%') {
      out += '%';
      ++i;
    } else {
      // Only the % is copied and the index is not moved past the next character, which the next
      // round handles on its own. "%5d" thus comes out unchanged.
      out += format[i];
    }
  }
  return out;
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  // vsnprintf cuts at 511 characters and always ends the text. The formats used here take only a
  // few numbers and stay far below that.
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return buffer;
}

// Counts bytes, not characters, as the stored string does. SetFieldText asks this first, so a text
// that could not be saved never gets into the object.
bool StoredTextFits(const char* text) {
  return std::strlen(text) <= kMaxCountedStringLength;
}

FILETIME FileTimeFromStat(const struct timespec& ts) {
  FILETIME utc = FileTimeFromTimeT(ts.tv_sec);
  // A FILETIME counts steps of 100 nanoseconds, so half a second, 500,000,000 ns, adds 5,000,000
  // ticks to the whole seconds.
  const ULONGLONG ticks = FileTimeToUInt64(utc) + static_cast<ULONGLONG>(ts.tv_nsec / 100);
  utc = FileTimeFromUInt64(ticks);
  FILETIME local{};
  // The times are kept as local time, which is why FormatFileInfoDate prints them without
  // converting.
  FileTimeToLocalFileTime(&utc, &local);
  return local;
}

}  // namespace

// Gives back the providers that were set before, so a caller can restore them later.
CFileInfoTextProviders SetFileInfoTextProviders(CFileInfoTextProviders providers) {
  std::lock_guard<std::mutex> lock(g_providerMutex);
  CFileInfoTextProviders previous = std::move(g_providers);
  g_providers = std::move(providers);
  return previous;
}

bool UseChineseDateForm() {
  {
    std::lock_guard<std::mutex> lock(g_dateFormMutex);
    // The lock covers only the forced value; the system language is asked for after it is
    // released.
    if (g_forcedChinese) return *g_forcedChinese;
  }
  return IsChineseSystemDefaultLanguage();
}

void ForceChineseDateForm(std::optional<bool> chinese) {
  std::lock_guard<std::mutex> lock(g_dateFormMutex);
  g_forcedChinese = chinese;
}

// The short form is always 16 characters for a four-digit year: "2024-03-05 14:07" or "03/05/2024
// 14:07". SetFieldText reads the parts back from these fixed positions, so the two have to change
// together. The long form adds seconds and has two spaces before the time.
std::string FormatFileInfoDate(const FILETIME& time, bool shortForm) {
  SYSTEMTIME t{};
  FileTimeToSystemTime(&time, &t);
  if (UseChineseDateForm()) {
    return shortForm ? Printf("%d-%02d-%02d %02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute)
                     : Printf("%d-%02d-%02d  %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                              t.wSecond);
  }
  return shortForm ? Printf("%02d/%02d/%04d %02d:%02d", t.wMonth, t.wDay, t.wYear, t.wHour, t.wMinute)
                   : Printf("%02d/%02d/%04d  %02d:%02d:%02d", t.wMonth, t.wDay, t.wYear, t.wHour, t.wMinute,
                            t.wSecond);
}

// Only stores the path; the file itself is not opened.
CMediaFileInfo::CMediaFileInfo(const std::string& path) {
  Clear();
  m_path = path;
}

void CMediaFileInfo::Clear() {
  m_size = 0;
  m_created = {};
  m_modified = {};
  m_time = {};
  m_start = m_duration = m_length = m_thumbnailOffset = 0;
  m_width = m_height = 0;
  m_sampleRate = m_channels = m_bitsPerSample = 0;
  // -1 stands for no frame rate, the same value a layout 1 record gets.
  m_frameRate = -1;
  m_audioFormat = 0;
  m_path.clear();
  FreeStrings();
}

bool CMediaFileInfo::ReadFileTimes(CStream& stream) {
  const int fd = stream.GetHandle();
  struct stat info {};
  // Descriptor 0 is treated like a missing one. On false no member has been changed.
  if (fd <= 0 || ::fstat(fd, &info) != 0) return false;
  m_size = static_cast<std::int32_t>(static_cast<std::uint32_t>(stream.GetSize()));
  m_modified = FileTimeFromStat(info.st_mtim);
  // The modification time stands in for the creation time until a birth time is found below.
  m_created = m_modified;
#ifdef STATX_BTIME
  struct statx extended {};
  // The empty path with AT_EMPTY_PATH asks about the open descriptor itself. The call can succeed
  // on a file system that keeps no birth time, so the mask has to be tested as well.
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &extended) == 0 && (extended.stx_mask & STATX_BTIME) != 0) {
    struct timespec birth {};
    birth.tv_sec = extended.stx_btime.tv_sec;
    birth.tv_nsec = extended.stx_btime.tv_nsec;
    m_created = FileTimeFromStat(birth);
  }
#endif
  return true;
}

// The three counted strings and, in layout 2, the sound and frame-rate
// fields (layout 1 has none: no sound, frame rate -1), read the same from a
// stream and from bytes in memory.
template <class Reader>
bool CMediaFileInfo::ReadTextsAndSound(Reader& reader, int layout) {
  // The || chain reads strictly from left to right and stops at the first failure, so its order is
  // the stored order.
  if (!reader.ReadCountedString(m_caption) || !reader.ReadCountedString(m_description) ||
      !reader.ReadCountedString(m_keyword)) {
    return false;
  }
  if (layout != 1) {
    // The 16-bit values go through locals of the stored width and reach the members only when the
    // whole group has been read.
    std::uint16_t rate = 0, channels = 0, bits = 0, frameRate = 0;
    if (!reader.ReadU16(rate) || !reader.ReadU16(channels) || !reader.ReadU16(bits) ||
        !reader.ReadU8(m_audioFormat) || !reader.ReadU16(frameRate)) {
      return false;
    }
    m_sampleRate = rate;
    m_channels = channels;
    m_bitsPerSample = bits;
    m_frameRate = frameRate;
  } else {
    m_sampleRate = m_channels = m_bitsPerSample = 0;
    m_frameRate = -1;
    m_audioFormat = 0;
  }
  return true;
}

// Starts from a cleared object, but on false keeps what was read up to then, so the caller must
// not use it after a failure.
bool CMediaFileInfo::Read(CStorageReader& reader, int layout) {
  Clear();
  char path[kPathBytes];
  std::int32_t size = -1;
  if (!reader.ReadBytes(path, kPathBytes) || !reader.ReadI32(size)) return false;
  // Every stored path ends with a NUL inside its field; a field without one
  // is damage, and its 260-byte path could never be saved again.
  if (std::memchr(path, '\0', kPathBytes) == nullptr) return false;
  m_path = ReadPathField(path, kPathBytes);
  m_size = size;
  // Three times of two halves each, low half first, in the order created, modified, m_time.
  std::uint32_t halves[6];
  for (auto& half : halves) {
    if (!reader.ReadU32(half)) return false;
  }
  m_created = {halves[0], halves[1]};
  m_modified = {halves[2], halves[3]};
  m_time = {halves[4], halves[5]};
  if (!reader.ReadI32(m_start) || !reader.ReadI32(m_duration) || !reader.ReadI32(m_length) ||
      !reader.ReadI32(m_thumbnailOffset) || !reader.ReadU16(m_width) || !reader.ReadU16(m_height)) {
    return false;
  }
  // Layout 1 has 8 more bytes between the dimensions and the texts; they are skipped, not kept.
  if (layout == 1 && !reader.Skip(8)) return false;
  if (!ReadTextsAndSound(reader, layout)) return false;
  std::uint8_t hasIptc = 0;
  if (!reader.ReadU8(hasIptc)) return false;
  m_iptc.reset();
  // Only the value 1 announces a record. It is read into a separate object and handed over when
  // complete, so m_iptc never points to half a record.
  if (hasIptc == 1) {
    auto record = std::make_unique<CIptcInfo>();
    if (!record->Read(reader)) return false;
    m_iptc = std::move(record);
  }
  return true;
}

// The same layout as Read, taken straight from bytes in memory. It does not clear the object
// first, and on false some members may already be overwritten.
bool CMediaFileInfo::ReadFromSpan(CByteSpanReader& reader, int layout) {
  // The fixed part first: path field, size, three times, the four numbers
  // and the two dimensions.
  constexpr std::size_t kFixedBytes = kPathBytes + 4 + 24 + 16 + 4;
  // One length test covers the whole fixed part: after the 260-byte path field come 4 + 24 + 16 +
  // 4 = 48 bytes, 308 together.
  const std::uint8_t* fixed = reader.Take(kFixedBytes);
  if (fixed == nullptr) return false;
  const auto* path = reinterpret_cast<const char*>(fixed);
  const void* nul = std::memchr(path, '\0', kPathBytes);
  if (nul == nullptr) return false;
  m_path.assign(path, static_cast<std::size_t>(static_cast<const char*>(nul) - path));
  // This reader spans exactly the 48 bytes that the calls below use up, so their results need no
  // test.
  CByteSpanReader numbers(fixed + kPathBytes, kFixedBytes - kPathBytes);
  std::uint32_t halves[6];
  numbers.ReadI32(m_size);
  for (auto& half : halves) numbers.ReadU32(half);
  m_created = {halves[0], halves[1]};
  m_modified = {halves[2], halves[3]};
  m_time = {halves[4], halves[5]};
  numbers.ReadI32(m_start);
  numbers.ReadI32(m_duration);
  numbers.ReadI32(m_length);
  numbers.ReadI32(m_thumbnailOffset);
  numbers.ReadU16(m_width);
  numbers.ReadU16(m_height);
  if (layout == 1 && reader.Take(8) == nullptr) return false;
  if (!ReadTextsAndSound(reader, layout)) return false;
  std::uint8_t hasIptc = 0;
  // A record with IPTC texts is refused here too, because CIptcInfo::Read works only on a
  // CStorageReader. False therefore does not prove damage; such a record has to go through Read.
  if (!reader.ReadU8(hasIptc) || hasIptc == 1) return false;
  m_iptc.reset();
  return true;
}

// The order of the calls is the file format and must match Read and ReadFromSpan with layout 2.
// Returns the number of bytes this record added to the writer.
std::int64_t CMediaFileInfo::Write(CStorageWriter& writer, bool storePathFromLastFolder) const {
  const std::int64_t before = writer.Written();
  // The shortened path is only written out; m_path itself stays whole.
  const std::string_view path = storePathFromLastFolder ? GetLastFolderAndName(m_path) : std::string_view(m_path);
  writer.WriteTextField(path, kPathBytes);
  writer.WriteI32(m_size);
  for (const FILETIME* t : {&m_created, &m_modified, &m_time}) {
    writer.WriteU32(t->dwLowDateTime);
    writer.WriteU32(t->dwHighDateTime);
  }
  writer.WriteI32(m_start);
  writer.WriteI32(m_duration);
  writer.WriteI32(m_length);
  writer.WriteI32(m_thumbnailOffset);
  writer.WriteU16(m_width);
  writer.WriteU16(m_height);
  writer.WriteCountedString(m_caption ? &*m_caption : nullptr);
  writer.WriteCountedString(m_description ? &*m_description : nullptr);
  writer.WriteCountedString(m_keyword ? &*m_keyword : nullptr);
  writer.WriteU16(static_cast<std::uint16_t>(m_sampleRate));
  writer.WriteU16(static_cast<std::uint16_t>(m_channels));
  writer.WriteU16(static_cast<std::uint16_t>(m_bitsPerSample));
  writer.WriteU8(m_audioFormat);
  writer.WriteU16(static_cast<std::uint16_t>(m_frameRate));
  // The flag tells Read whether the eighteen IPTC texts follow; without a record nothing comes
  // after it.
  writer.WriteU8(m_iptc ? 1 : 0);
  if (m_iptc) m_iptc->Write(writer);
  return writer.Written() - before;
}

void CMediaFileInfo::Assign(const CMediaFileInfo& other) {
  if (this == &other) return;
  AssignValues(other);
  AssignStrings(other);
}

// Leaves the texts, the IPTC record and m_time of this object alone; those belong to
// AssignStrings.
void CMediaFileInfo::AssignValues(const CMediaFileInfo& other) {
  m_size = other.m_size;
  m_created = other.m_created;
  m_modified = other.m_modified;
  m_start = other.m_start;
  m_duration = other.m_duration;
  m_length = other.m_length;
  m_thumbnailOffset = other.m_thumbnailOffset;
  m_width = other.m_width;
  m_height = other.m_height;
  m_sampleRate = other.m_sampleRate;
  m_channels = other.m_channels;
  m_bitsPerSample = other.m_bitsPerSample;
  m_frameRate = other.m_frameRate;
  m_path = other.m_path;
}

void CMediaFileInfo::AssignStrings(const CMediaFileInfo& other) {
  // m_time travels with the texts: like them it can be edited through SetFieldText, while the
  // other two times come from the file.
  m_time = other.m_time;
  m_caption = other.m_caption;
  m_description = other.m_description;
  m_keyword = other.m_keyword;
  // The record is copied, not shared, so a later change to one object does not show in the other.
  m_iptc = other.m_iptc ? std::make_unique<CIptcInfo>(*other.m_iptc) : nullptr;
}

void CMediaFileInfo::FreeStrings() {
  m_caption.reset();
  m_description.reset();
  m_keyword.reset();
  m_iptc.reset();
}

// Takes over the record and frees the one held before; null leaves the object without IPTC texts.
void CMediaFileInfo::SetIptcRecord(std::unique_ptr<CIptcInfo> record) {
  m_iptc = std::move(record);
}

// Answers 0 only for ids outside 256 to 510. An id in that range without a case of its own answers
// 1 and leaves the text as the caller passed it. What form means depends on the field: the short
// date, a label in front, or for the age field a packed birth date.
int CMediaFileInfo::GetFieldText(int id, std::string& text, int form, int /*unused*/) const {
  if (id < 256 || id > 510) return 0;
  const CFileInfoTextProviders providers = Providers();
  auto label = [&](int fieldId) {
    std::string value;
    // Without a provider the label is empty.
    if (providers.fieldLabel) providers.fieldLabel(fieldId, value);
    return value;
  };
  switch (id) {
    case 256:
      text = std::string(GetFileNamePart(m_path));
      break;
    case 257: {
      const std::string_view name = GetFileNamePart(m_path);
      std::string_view folder(m_path.data(), m_path.size() - name.size());
      // What is left after the name is cut off still ends in the separator, which goes too. A path
      // with only a name has no folder and gives an empty text.
      if (!folder.empty()) folder.remove_suffix(1);
      text = std::string(folder);
      break;
    }
    case 258:
      // Rounds up to whole KB: 1 byte and 1024 bytes both give 1KB, 1025 bytes give 2KB. The sum
      // is made in 64 bits, so adding 1023 cannot overflow.
      text = Printf("%lldKB", (static_cast<long long>(m_size) + 1023) / 1024);
      break;
    case 259:
      text = FormatFileInfoDate(m_created, form != 0);
      break;
    case 260:
      text = FormatFileInfoDate(m_modified, form != 0);
      break;
    case 261: {
      std::string format, mono, stereo, noAudio, audioLabel;
      if (providers.audioText) providers.audioText(format, mono, stereo, noAudio, audioLabel);
      std::string value;
      // A sample rate of 0 is how a file without sound is recorded.
      if (m_sampleRate == 0) {
        value = noAudio;
      } else {
        value = FormatResource(format, {m_sampleRate, m_bitsPerSample}) + "," + (m_channels < 2 ? mono : stereo);
      }
      text = form != 0 ? audioLabel + ":   " + value : value;
      break;
    }
    case 262:
      // Converted to 32 bits unsigned first: a stored -1 becomes 4,294,967,295 instead of being
      // sign-extended to a huge 64-bit number.
      text = FormatDurationMs(static_cast<std::uint64_t>(static_cast<std::uint32_t>(m_start)), false);
      break;
    case 263:
      if (m_duration == 0) {
        text.clear();
      } else {
        const std::string value =
            FormatDurationMs(static_cast<std::uint64_t>(static_cast<std::uint32_t>(m_duration)), false);
        text = form != 0 ? label(263) + ":  " + value : value;
      }
      break;
    case 264:
      // A width of 0 means the dimensions are not known, so not even the label is shown.
      if (m_width == 0) {
        text.clear();
      } else {
        const std::string value = Printf("%dx%d", m_width, m_height);
        text = form != 0 ? label(264) + ":  " + value : value;
      }
      break;
    case 266:
      text = m_description.value_or(std::string());
      break;
    case 267:
      text = FormatFileInfoDate(m_time, form != 0);
      break;
    case 268:
      text = m_caption.value_or(std::string());
      break;
    case 269:
      text = m_keyword.value_or(std::string());
      break;
    case kAgeFieldId: {
      std::string years, yearsOld, monthsWord, daysWord;
      if (providers.ageText) providers.ageText(years, yearsOld, monthsWord, daysWord);
      // Seven bits of year in the low 16 bits reach only 1827: the year is
      // taken from bit 9 upward of the whole value, which reads the same for
      // every date that fits the short form.
      const unsigned packed = static_cast<unsigned>(form);
      // The day has the low 5 bits, the month the next 4, and the years since 1700 lie above.
      // 161481 gives 161481 >> 9 = 315, so 2015, then month 6 and day 9.
      SYSTEMTIME birth{};
      birth.wYear = static_cast<WORD>(((packed >> 9) & 0x7FFF) + 1700);
      birth.wMonth = static_cast<WORD>((packed >> 5) & 0x0F);
      birth.wDay = static_cast<WORD>(packed & 0x1F);
      SYSTEMTIME when{};
      FileTimeToSystemTime(&m_time, &when);
      const CAgeParts age = CAgeList::AgeAt(birth, when);
      // A negative part means there is no usable age at m_time, and the date is shown instead.
      if (age.years < 0 || age.months < 0 || age.days < 0) {
        text = FormatFileInfoDate(m_time, true);
      } else if (age.years >= 1) {
        // From one year on at most two parts are shown. 3 years exactly uses the yearsOld wording
        // alone, 3 years 2 months 5 days drops the days, and 3 years 0 months 5 days shows years
        // and days. Below one year months and days are both shown, even when one is 0.
        if (age.months < 1 && age.days < 1) {
          text = Printf("%d", age.years) + yearsOld;
        } else if (age.months >= 1) {
          text = Printf("%d", age.years) + years + " " + Printf("%d", age.months) + monthsWord;
        } else {
          text = Printf("%d", age.years) + years + " " + Printf("%d", age.days) + daysWord;
        }
      } else {
        text = Printf("%d", age.months) + monthsWord + " " + Printf("%d", age.days) + daysWord;
      }
      break;
    }
    case 271: {
      std::string landscape, portrait;
      if (providers.orientationText) providers.orientationText(landscape, portrait);
      // Equal sides count as landscape.
      text = m_width < m_height ? portrait : landscape;
      break;
    }
    default:
      // The range goes past the last IPTC field: GetText refuses 434 to 446 and leaves the text
      // unchanged, as happens when there is no record.
      if (id >= 416 && id <= 446 && m_iptc) m_iptc->GetText(id, text);
      break;
  }
  return 1;
}

void CMediaFileInfo::SetFieldText(int id, const char* text) {
  // Null changes nothing here, unlike in CIptcInfo::SetText, where it removes the text. To blank a
  // field the caller passes an empty string.
  if (text == nullptr) return;
  if (id >= 416 && id <= 446) {
    // Tested before the record is made, so a refused text does not leave an empty IPTC record
    // behind.
    if (!StoredTextFits(text)) return;
    if (!m_iptc) m_iptc = std::make_unique<CIptcInfo>();
    m_iptc->SetText(id, text);
    return;
  }
  switch (id) {
    case 266:
    case 268:
    case 269: {
      if (!StoredTextFits(text)) return;
      std::optional<std::string>& target = id == 266 ? m_description : (id == 268 ? m_caption : m_keyword);
      target = std::string(text);
      return;
    }
    case 267: {
      // Exactly the length of the short date form. The test also keeps the fixed positions read
      // below, up to index 15, inside the text.
      if (std::strlen(text) != 16) return;
      // Reads a fixed number of digits at a position and fails on anything else, so blanks and
      // signs are not accepted.
      auto number = [&](int at, int digits, int& value) {
        value = 0;
        for (int i = 0; i < digits; ++i) {
          const char c = text[at + i];
          if (c < '0' || c > '9') return false;
          value = value * 10 + (c - '0');
        }
        return true;
      };
      int year = 0, month = 0, day = 0, hour = 0, minute = 0;
      bool ok;
      if (UseChineseDateForm()) {
        // In "2024-03-05 14:07" the year is at 0, the month at 5 and the day at 8; in "03/05/2024
        // 14:07" the month is at 0, the day at 3 and the year at 6. Hour and minute are at 11 and
        // 14 in both.
        ok = number(0, 4, year) && number(5, 2, month) && number(8, 2, day);
      } else {
        ok = number(0, 2, month) && number(3, 2, day) && number(6, 4, year);
      }
      ok = ok && number(11, 2, hour) && number(14, 2, minute);
      if (!ok || year < 1000 || year > 9990 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
          minute > 59) {
        return;
      }
      // The text has no seconds, so an edited time gets second 0.
      SYSTEMTIME t{};
      t.wYear = static_cast<WORD>(year);
      t.wMonth = static_cast<WORD>(month);
      t.wDay = static_cast<WORD>(day);
      t.wHour = static_cast<WORD>(hour);
      t.wMinute = static_cast<WORD>(minute);
      FILETIME result{};
      // The range test lets through days a month does not have, such as 30 February. The
      // conversion refuses those, and m_time then keeps its old value.
      if (SystemTimeToFileTime(&t, &result)) m_time = result;
      return;
    }
    default:
      return;
  }
}
