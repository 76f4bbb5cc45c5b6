#pragma once
// CMediaFileInfo: the file information record of a media (size, times, clip
// start and duration, picture size, audio and frame-rate properties, path,
// caption, description, keyword and an optional IPTC record), carried by
// every media item and stored in every media record of Media.hmd.
//
// Stored form (little-endian; counted strings are a u16 byte count with the
// NUL, then the bytes and the NUL, 0 or 0xFFFF meaning none):
//   0    260  path, NUL-padded
//   260  4    size          264 8 created     272 8 modified   280 8 time
//   288  4    start         292 4 duration    296 4 length     300 4 thumb offset
//   304  2    width         306 2 height
//   [layout 1 only: 8 bytes skipped]
//   caption, description, keyword (counted strings)
//   [layout 2 only: u16 sample rate, u16 channels, u16 bits, u8 audio
//    format, u16 frame rate]
//   u8 IPTC present, then (when 1) the eighteen IPTC texts.
// Layout 2 is the one written; layout 1 (files of version 1.0) is read only.
// The 16-bit fields keep the low 16 bits: a frame rate of -1 reads back as
// 65535.
//
// Field texts: the labels and words come from process-wide text providers
// that the application installs (a provider not installed leaves its words
// empty).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "library/storage/iptc_info.h"
#include "platform/win/time.h"

class CByteSpanReader;
class CStorageReader;
class CStorageWriter;
class CStream;

// Providers of the words of the field texts. Each fills its strings; one
// that is not set leaves them empty.
struct CFileInfoTextProviders {
  // (field id, label): 263 "Duration", 264 "Resolution".
  std::function<void(int, std::string&)> fieldLabel;
  // ("%dHZ,%dBits", "Mono", "Stereo", "No Audio", "Audio").
  std::function<void(std::string&, std::string&, std::string&, std::string&, std::string&)> audioText;
  // ("Years", "Years Old", "Months", "Days").
  std::function<void(std::string&, std::string&, std::string&, std::string&)> ageText;
  // ("Landscape", "Portrait").
  std::function<void(std::string&, std::string&)> orientationText;
};

// Installs the providers for the whole process (the previous ones are
// replaced) and returns the previous set.
CFileInfoTextProviders SetFileInfoTextProviders(CFileInfoTextProviders providers);

// Whether date texts use the year-first form of Chinese systems. Decided
// by the system's default language (platform/win/ui_language.h, the rule
// the date entries follow too) unless a value was forced; std::nullopt
// returns to it.
bool UseChineseDateForm();
void ForceChineseDateForm(std::optional<bool> chinese);

class CMediaFileInfo {
 public:
  static constexpr std::size_t kPathBytes = 260;
  static constexpr int kAgeFieldId = 270;

  CMediaFileInfo() { Clear(); }
  explicit CMediaFileInfo(const std::string& path);
  CMediaFileInfo(const CMediaFileInfo& other) { Clear(); Assign(other); m_audioFormat = other.m_audioFormat; }
  CMediaFileInfo& operator=(const CMediaFileInfo& other) {
    if (this != &other) {
      Assign(other);
      m_audioFormat = other.m_audioFormat;
    }
    return *this;
  }

  // Every number 0, frame rate -1, empty path, no strings, no IPTC record.
  void Clear();

  // Size from the stream's size; created and modified from the open file's
  // times, in local time. False when the stream has no file.
  bool ReadFileTimes(CStream& stream);

  // Reads the stored form in layout 1 or 2. False when nothing is left to
  // read (the size field cannot be read) and also when the record is cut
  // short or holds a damaged string (the record is then incomplete).
  bool Read(CStorageReader& reader, int layout);
  // Read from bytes in memory: true when the record was read whole, as Read
  // reads it. False when it cannot be finished from those bytes (they end
  // first, the record is damaged, or an IPTC record follows): the info is
  // then in no defined state and the caller reads the record with Read.
  bool ReadFromSpan(CByteSpanReader& reader, int layout);
  // Writes layout 2 and returns the bytes written. With the last-folder flag
  // the path field holds the path from its last folder on. A path that does
  // not fit the 260-byte field (259 bytes and its NUL) is refused with
  // EMyError, never cut.
  std::int64_t Write(CStorageWriter& writer, bool storePathFromLastFolder) const;

  // AssignValues then AssignStrings. The audio format is not copied: the
  // target keeps its own.
  void Assign(const CMediaFileInfo& other);
  void AssignValues(const CMediaFileInfo& other);
  void AssignStrings(const CMediaFileInfo& other);
  void FreeStrings();
  // Takes the record (null removes it).
  void SetIptcRecord(std::unique_ptr<CIptcInfo> record);
  const CIptcInfo* GetIptcRecord() const { return m_iptc.get(); }

  // The text of a built-in field (256-510) into `text`: 0 for other ids,
  // else 1 (an id without a text leaves `text` as it was). `form` is the
  // short form flag, or for field 270 (Age) the packed birth date (bits 0-4
  // day, bits 5-8 month, bits 9 and up year - 1700).
  int GetFieldText(int id, std::string& text, int form, int unused = 0) const;
  // Takes an edited text for fields 266, 267, 268, 269 and 416-446; a null
  // text does nothing. Texts too long for the file (over 65,533 bytes) are
  // refused.
  void SetFieldText(int id, const char* text);

  // ---- fields ----
  std::int32_t m_size = 0;
  FILETIME m_created{};
  FILETIME m_modified{};
  FILETIME m_time{};
  std::int32_t m_start = 0;
  std::int32_t m_duration = 0;
  std::int32_t m_length = 0;
  std::int32_t m_thumbnailOffset = 0;
  std::uint16_t m_width = 0;
  std::uint16_t m_height = 0;
  std::int32_t m_sampleRate = 0;
  std::int32_t m_channels = 0;
  std::int32_t m_bitsPerSample = 0;
  std::int32_t m_frameRate = -1;
  std::uint8_t m_audioFormat = 0;
  std::string m_path;
  std::optional<std::string> m_caption;
  std::optional<std::string> m_description;
  std::optional<std::string> m_keyword;

 private:
  template <class Reader>
  bool ReadTextsAndSound(Reader& reader, int layout);
  std::unique_ptr<CIptcInfo> m_iptc;
};

// Date text of a FILETIME taken as a calendar time: "%02d/%02d/%04d
// %02d:%02d:%02d" (two blanks), or the year-first form on Chinese systems;
// the short form has no seconds and one blank.
std::string FormatFileInfoDate(const FILETIME& time, bool shortForm);
