#pragma once
// CExifInfo: the Exif block of a JPEG file, read and rewritten through
// libexif, for the media library (tag list, camera fields, date taken, and
// the Windows text tags that the metadata writer changes).
//
// Load finds the file's Exif APP1 segment by walking the JPEG markers
// (jpeg_markers.h), hands its payload to libexif and remembers where the
// segment lies in the file, so that the writer can replace it with
// WriteApp1. Texts are UTF-8 (the program's code page); the Windows text
// tags (XPTitle and friends) hold UTF-16LE.
//
// Nothing raises. A file without an Exif block gives an object with no data,
// on which every query finds nothing (false, empty text, zero date).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win/time.h"

class CStream;
struct _ExifData;

// Text kinds of GetTagText and SetTextTag; any other kind is a tag number.
enum ExifTextKind : int {
  kExifMakeModel = 1,     // Make (271) and Model (272) combined
  kExifFocalLength = 2,   // 37386
  kExifExposureTime = 3,  // 33434
  kExifFNumber = 4,       // 33437
  kExifFlash = 5,         // 37385
  kExifIsoSpeed = 6,      // 34855
  kExifMaxAperture = 7,   // 37381
  kExifShutterSpeed = 8,  // 37377
  kExifXpTitle = 10,      // 40091
  kExifXpKeywords = 11,   // 40094
  kExifXpAuthor = 12,     // 40093
  kExifXpSubject = 13,    // 40095
  kExifXpComment = 14,    // 40092
};

// The text buffer of a query: texts are cut to kExifTextBytes - 1 bytes
// (never inside a UTF-8 character).
constexpr std::size_t kExifTextBytes = 260;
// Values of the UTF-16 tags in the tag list are cut to this many bytes - 1.
constexpr std::size_t kExifListUtf16Bytes = 256;
// Other values in the tag list are cut to this many bytes - 1.
constexpr std::size_t kExifListValueBytes = 1024;

class CExifInfo {
 public:
  // Reads the Exif block of the JPEG on `stream` (from its current
  // position; not deleted) or, when the stream is null, of the file at
  // `path` (UTF-8). Null only when the file cannot be opened.
  static std::unique_ptr<CExifInfo> Load(const char* path, CStream* stream);

  ~CExifInfo();
  CExifInfo(const CExifInfo&) = delete;
  CExifInfo& operator=(const CExifInfo&) = delete;

  // Releases the Exif data.
  void Free();
  bool HasData() const { return m_data != nullptr; }

  // The text of a kind into `text` (at most kExifTextBytes - 1 bytes);
  // whether there is one. Kind 1 joins Make and Model: Make without its
  // trailing spaces, then, unless Model begins with it, one space and Model;
  // Model alone when it begins with Make or Make is absent.
  bool GetTagText(int kind, std::string* text) const;

  // Sets a text tag (kinds 10 to 14, or a tag number) to `text` stored as
  // UTF-16LE with its terminator (format BYTE), adding the entry to IFD 0
  // when no directory has it, and removes ImageDescription from IFD 0.
  // False without data, and for the sub-directory pointer tags.
  bool SetTextTag(int kind, std::string_view text);

  // Appends one line per entry, "name:  value\n", for IFD 0, IFD 1, EXIF,
  // GPS and Interoperability in that order; tags 256 to 314 are listed for
  // IFD 0 only.
  void FormatAllTags(std::string* buffer) const;

  // The earlier of DateTimeOriginal and DateTime (as text, case-insensitive),
  // parsed with ParseExifDate; a zero record when there is neither.
  void GetDateTaken(SYSTEMTIME* date) const;

  // Writes a complete APP1 segment: FF E1, the big-endian length (data + 2),
  // the saved Exif data. False, writing nothing, without data or when the
  // data does not fit one segment (65,533 bytes); false after a short write.
  bool WriteApp1(CStream& stream) const;

  // Stream offset of the Exif APP1 marker's FF byte, 0 when none was found;
  // the offset just past the segment, 0 when none was found.
  std::int64_t GetApp1Start() const { return m_app1Start; }
  std::int64_t GetApp1End() const { return m_app1End; }

 private:
  CExifInfo() = default;

  _ExifData* m_data = nullptr;
  std::int64_t m_app1Start = 0;
  std::int64_t m_app1End = 0;
};

// Parses "YYYY:MM:DD hh:mm:ss" into a zeroed record (day of week and
// milliseconds stay 0). The text before the first ':' is the year (0 gives
// a zero record); then ':' ends the month, ' ' the day, ':' the hour, ':' the
// minute, and the rest is the second. A separator that is missing leaves its
// field 0 and the next field is read from the same place. Only the first 63
// characters count; a null or empty text, or one without ':', gives a zero
// record.
void ParseExifDate(const char* text, SYSTEMTIME* date);
