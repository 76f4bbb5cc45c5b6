// The library object's metadata steps of an add: file type, dates and Exif,
// caption, year, audio tags, import history, disc label, folders and film
// rolls, and writing a picture's texts back into its JPEG file.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string_view>

#include "imaging/codecs/exif_info.h"
#include "imaging/codecs/image_files.h"
#include "imaging/core/stream.h"
#include "platform/win/trace_file.h"
#include "library/default_field_table.h"
#include "library/items/audio_item.h"
#include "library/items/image_item.h"
#include "library/items/iptc_jpeg.h"
#include "library/media_library.h"
#include "library/storage/iptc_info.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/whole_file_buffer.h"
#include "platform/win/module_path.h"
#include "platform/win/text.h"
#include "platform/win/time.h"

namespace {

// Fills a record's tag values and texts from the item's path, file times, Exif data and audio
// tags, and writes a picture's texts back into its JPEG file. Most steps turn a text into a tag
// value through SetValueByName, which adds the value when it is missing, and store its number in
// the record. Import history, disc label, folder and film roll values are remembered between
// calls, so files added in a row can share one lookup. ExtractDates leaves the chosen date in the
// item, where SetYearValue reads it, so it has to run first.
constexpr char kUnknownCamera[] = "Unknown camera";

// The separator a path uses: its last one ("/" when it has none).
char SeparatorOf(std::string_view path) {
  const std::size_t at = path.find_last_of("/\\");
  return at == std::string_view::npos ? '/' : path[at];
}

// The path without its file name and without a trailing separator.
std::string FolderOf(std::string_view path) {
  const std::size_t at = path.find_last_of("/\\");
  if (at == std::string_view::npos) return std::string();
  // The cut at the last separator may leave more of them behind: "a/b//c.jpg" gives "a/b/" and
  // then "a/b". For "/c.jpg" the folder is empty.
  std::string folder(path.substr(0, at));
  while (folder.size() > 1 && IsPathSeparator(folder.back())) folder.pop_back();
  return folder;
}

std::string LastComponent(std::string_view folder) {
  // A text without a separator comes back whole, and one that ends in a separator gives an empty
  // name.
  const std::size_t at = folder.find_last_of("/\\");
  return std::string(at == std::string_view::npos ? folder : folder.substr(at + 1));
}

std::uint64_t Ticks(const FILETIME& time) {
  // The two halves joined make dates comparable as plain numbers; 0 stands for no date in the
  // checks below.
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// A date counts as unset when its day of month is at most 1 and its hour,
// minute and millisecond are 0 (zero dates and dates without a time).
bool IsDateSet(const FILETIME& time) {
  SYSTEMTIME calendar{};
  if (!FileTimeToSystemTime(&time, &calendar)) return false;
  // Midnight on 1 May counts as unset, midnight on 2 May as set.
  return !(calendar.wDay <= 1 && calendar.wHour == 0 && calendar.wMinute == 0 && calendar.wMilliseconds == 0);
}

// Length of the common folder prefix of two folder texts at a component
// boundary (compared byte by byte with case).
std::size_t CommonFolderPrefix(const std::string& a, const std::string& b) {
  const std::size_t shorter = std::min(a.size(), b.size());
  std::size_t matched = 0;
  while (matched < shorter && a[matched] == b[matched]) ++matched;
  // One folder may lie inside the other: "a/b" and "a/b/c" match for 3 characters and the longer
  // goes on with a separator, so all 3 count. "a/b" and "a/bc" fail this test and fall to the loop
  // below.
  if (matched == shorter && a.size() != b.size()) {
    const std::string& longer = a.size() > b.size() ? a : b;
    if (IsPathSeparator(longer[shorter])) return shorter;
  }
  // Two equal texts, or texts that part inside a component: up to the last
  // separator within the matched part.
  for (std::size_t i = matched; i > 0; --i) {
    // "a/bc" and "a/bd" match for 3 characters; the last separator among them is at 1, so the
    // result is 1, the folder "a". Two equal texts "a/b" give 1 as well, their parent.
    if (IsPathSeparator(a[i - 1])) return i - 1;
  }
  return 0;
}

}  // namespace

// ---- value helpers ------------------------------------------------------------

int CMediaLibrary::SetValueByName(int mediaIndex, int slot, const std::string& name, bool topLevelOnly) {
  // No lock is taken here; the methods of this file that call it hold it already.
  const int field = DefaultFieldIndex(slot);
  if (m_tagTable->GetField(field) == nullptr) return -1;
  int value = -1;
  if (topLevelOnly) {
    value = m_tagTable->FindOrAddValue(name, field, -1);
  } else {
    // An existing value of that name is used before a new one is added, so repeated names don't
    // pile up as duplicates.
    value = m_tagTable->FindTagValue(field, name, -1);
    if (value < 0) value = m_tagTable->AddTagValue(field, -1, -1, name);
  }
  if (value < 0) return -1;
  const std::uint16_t stored = static_cast<std::uint16_t>(value);
  // A negative index only finds or makes the value. The import history, disc label and film roll
  // steps use it that way and store the returned number themselves.
  if (mediaIndex >= 0) m_mediaTable->SetValues(mediaIndex, 1, &field, &stored);
  m_modified = 1;
  return value;
}

// ---- file type -------------------------------------------------------------------

int CMediaLibrary::ApplyFileType(int mediaIndex, const CMediaItem& item) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return kNoTagValue;
  const int field = DefaultFieldIndex(kSlotFileType);
  const std::int32_t code = item.GetTypeCode();
  const int high = (code >> 8) & 0xFF;
  const int low = code & 0xFF;
  int value = kNoTagValue;
  // Codes with a standard place are found by position: 257 is high 1 and low 1, so child 1 of
  // group 1. High byte 4 uses group 3.
  if (high <= 2 && low <= 1) {
    value = m_tagTable->GetNthChild(field, high, low);
  } else if (high == 4) {
    value = m_tagTable->GetNthChild(field, 3, low);
  } else {
    static const struct {
      int code;
      const char* name;
    } kNamed[] = {{2, "PGM"},   {3, "PSD"},   {4, "TGA"},   {5, "PCX"},      {16, "GIF"},  {17, "PNG"},
                  {18, "TIF"},  {32, "WMF"},  {33, "EMF"},  {258, "WMV"},    {259, "ASF"}, {288, "MOV"},
                  {289, "QT"},  {290, "DVR-MS"}, {514, "WMA"}};
    for (const auto& named : kNamed) {
      if (named.code == code) {
        // The high byte serves as the parent value, so 258 puts "WMV" under 1 and 514 puts "WMA"
        // under 2. The value is made the first time such a file is met.
        value = m_tagTable->FindOrAddValue(named.name, field, high);
        break;
      }
    }
  }
  // A code that is not in the table, or a failed lookup, is stored as kNoTagValue too, so a type
  // the record had before does not linger.
  if (value < 0) value = kNoTagValue;
  if (m_mediaTable->GetRecord(mediaIndex) != nullptr) {
    const std::uint16_t stored = static_cast<std::uint16_t>(value);
    m_mediaTable->SetValues(mediaIndex, 1, &field, &stored);
    m_modified = 1;
  }
  return value;
}

// ---- dates, camera and Exif texts -------------------------------------------------

void CMediaLibrary::ExtractDates(CMediaItem& item, int mediaIndex) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  CMediaFileInfo* info = m_mediaTable->GetFileInfo(mediaIndex);
  if (info == nullptr) return;
  if (IsDateSet(info->m_modified)) {
    // The creation time wins only when it is set and not later than the modification time. A
    // copied file often has a newer creation time than its contents, and then the modification
    // time is the better date.
    const bool createdFirst = IsDateSet(info->m_created) && Ticks(info->m_created) <= Ticks(info->m_modified);
    info->m_time = createdFirst ? info->m_created : info->m_modified;
  } else {
    info->m_time = info->m_created;
  }
  // The item's copy has to follow the record's, as SetYearValue works from the item.
  item.m_info.m_time = info->m_time;

  auto* image = dynamic_cast<CImageItem*>(&item);
  const CExifInfo* exif = image != nullptr && item.GetKind() == kMediaKindPicture ? image->GetExif() : nullptr;
  if (exif == nullptr || !exif->HasData()) return;
  SYSTEMTIME taken{};
  exif->GetDateTaken(&taken);
  FILETIME takenTime{};
  if (taken.wYear >= 1900 && taken.wYear <= 2099 && SystemTimeToFileTime(&taken, &takenTime)) {
    // The Exif date only moves the date back or fills an empty one: with a file time in 2010, a
    // picture taken in 2008 becomes 2008, while one marked 2012 stays at 2010.
    if (Ticks(info->m_time) == 0 || Ticks(takenTime) < Ticks(info->m_time)) info->m_time = takenTime;
    item.m_info.m_time = info->m_time;
  }

  static const struct {
    int kind;
    int slot;
  } kCameraFields[] = {{kExifMakeModel, kSlotCameraModel}, {kExifFocalLength, kSlotFocalLength},
                       {kExifExposureTime, kSlotExposureTime}, {kExifFNumber, kSlotFNumber},
                       {kExifFlash, kSlotFlash}, {kExifIsoSpeed, kSlotIsoSpeed}};
  for (const auto& camera : kCameraFields) {
    std::string text;
    if (exif->GetTagText(camera.kind, &text) && !text.empty()) {
      SetValueByName(mediaIndex, camera.slot, text, false);
    } else if (camera.kind == kExifMakeModel) {
      SetValueByName(mediaIndex, camera.slot, kUnknownCamera, false);
    }
  }

  if ((m_options & kOptionExifTextTags) == 0) return;
  std::string text;
  // Title, keywords and comment are plain texts and are passed on even when empty. Subject and
  // author become tag values, so empty ones are skipped rather than made into a nameless value.
  if (exif->GetTagText(kExifXpTitle, &text)) info->SetFieldText(kFieldCaption, text.c_str());
  if (exif->GetTagText(kExifXpSubject, &text) && !text.empty()) SetValueByName(mediaIndex, kSlotSubject, text, false);
  if (exif->GetTagText(kExifXpAuthor, &text) && !text.empty()) SetValueByName(mediaIndex, kSlotArtist, text, false);
  if (exif->GetTagText(kExifXpKeywords, &text)) info->SetFieldText(kFieldKeyword, text.c_str());
  if (exif->GetTagText(kExifXpComment, &text)) info->SetFieldText(kFieldDescription, text.c_str());
}

void CMediaLibrary::CaptionFromName(int mediaIndex, const CMediaItem& item) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  CMediaFileInfo* info = m_mediaTable->GetFileInfo(mediaIndex);
  // A caption already present is kept, for example an Exif title that ExtractDates stored earlier.
  if (info == nullptr || info->m_caption) return;
  std::string name = LastComponent(item.GetPath());
  // Only the last extension goes: "trip.day1.jpg" becomes "trip.day1".
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  info->SetFieldText(kFieldCaption, name.c_str());
  m_modified = 1;
}

void CMediaLibrary::SetYearValue(int mediaIndex, const CMediaItem& item) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  // A zero FILETIME converts without error to 1 January 1601, so without this test undated items
  // would be given the year 1601.
  if (Ticks(item.m_info.m_time) == 0) return;
  SYSTEMTIME calendar{};
  if (!FileTimeToSystemTime(&item.m_info.m_time, &calendar)) return;
  SetValueByName(mediaIndex, kSlotYear, std::to_string(calendar.wYear), false);
}

void CMediaLibrary::SetAudioTags(int mediaIndex, CMediaItem& item) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  auto* audio = dynamic_cast<CAudioItem*>(&item);
  if (audio == nullptr) return;
  if (!audio->GetArtist().empty()) SetValueByName(mediaIndex, kSlotArtist, audio->GetArtist(), true);
  if (!audio->GetAlbum().empty()) SetValueByName(mediaIndex, kSlotAudioAlbum, audio->GetAlbum(), true);
  if (!audio->GetGenre().empty()) SetValueByName(mediaIndex, kSlotGenre, audio->GetGenre(), true);
  const std::string& year = audio->GetYear();
  if (!year.empty()) {
    // The number serves only for the range check; text that doesn't start with digits gives 0 and
    // is dropped. The value is named by the tag's own text.
    const int number = std::atoi(year.c_str());
    if (number >= 1700 && number <= 2099) SetValueByName(mediaIndex, kSlotYear, year, true);
  }
}

// ---- import history and disc labels ------------------------------------------------

int CMediaLibrary::NewImportHistoryValue() {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return -1;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char text[64];
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute);
  // The name stops at the minute, as in "2024-03-05 09:07", so two imports started within one
  // minute share a value.
  return SetValueByName(-1, kSlotImportHistory, text, false);
}

void CMediaLibrary::SetImportHistory(int mediaIndex, bool inBatch) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  // Files of one batch share the remembered value. A call outside a batch makes a new one, which
  // batch calls after it then go on using, so a batch that wants its own value must begin with
  // such a call.
  if (!inBatch || m_importHistoryValue < 0) m_importHistoryValue = NewImportHistoryValue();
  if (m_importHistoryValue < 0) return;
  const int field = DefaultFieldIndex(kSlotImportHistory);
  const std::uint16_t stored = static_cast<std::uint16_t>(m_importHistoryValue);
  m_mediaTable->SetValues(mediaIndex, 1, &field, &stored);
  m_modified = 1;
}

void CMediaLibrary::SetCdLabel(int mediaIndex, const std::string& label) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  // The same label in a row, whatever its case, needs no new lookup. A lookup that failed left a
  // negative value and is tried again on the next call.
  if (m_lastCdLabelValue < 0 || !EqualsNoCase(label, m_lastCdLabelText)) {
    m_lastCdLabelText = label;
    m_lastCdLabelValue = SetValueByName(-1, kSlotCdLabel, label, false);
  }
  if (m_lastCdLabelValue < 0) return;
  const int field = DefaultFieldIndex(kSlotCdLabel);
  const std::uint16_t stored = static_cast<std::uint16_t>(m_lastCdLabelValue);
  m_mediaTable->SetValues(mediaIndex, 1, &field, &stored);
  m_modified = 1;
}

// ---- folders and film rolls ----------------------------------------------------------

int CMediaLibrary::ComputeFolderValue(const std::string& path, const std::string& folder) {
  const CPathIndex::Map& entries = m_mediaTable->GetPathIndex().Entries();
  const auto at = entries.find(path);
  // The path must already be in the index, because its neighbours there are what the folder is
  // compared with. The caller holds the lock.
  if (at == entries.end()) return -1;
  const int field = DefaultFieldIndex(kSlotFolder);
  const char separator = SeparatorOf(path);
  // The neighbours in the index order share the longest folder prefixes.
  std::size_t prefix = 0;
  if (at != entries.begin()) prefix = std::max(prefix, CommonFolderPrefix(FolderOf(std::prev(at)->first), folder));
  if (std::next(at) != entries.end()) {
    // The longer of the two prefixes counts. With "p/2004/a" as the folder and "p/2004/b" as a
    // neighbour's, it is 6 characters, "p/2004".
    prefix = std::max(prefix, CommonFolderPrefix(FolderOf(std::next(at)->first), folder));
  }
  std::string common = folder.substr(0, prefix);
  while (!common.empty() && IsPathSeparator(common.back())) common.pop_back();
  int value = -1;
  bool moved = false;
  if (!common.empty()) {
    // The shared parent is added before the folder itself, so it has a value of its own under
    // which the neighbours can meet. If the folder is that shared part, this value is the result
    // and the second step is skipped.
    value = m_tagTable->AddFolderPath(field, common, separator, &moved);
    // Checked after each of the two calls, so a move reported by the first is not lost when the
    // second one reuses the variable.
    if (moved) m_treeRegroup = 1;
  }
  if (folder.size() > common.size()) {
    value = m_tagTable->AddFolderPath(field, folder, separator, &moved);
    if (moved) m_treeRegroup = 1;
  }
  m_modified = 1;
  return value;
}

void CMediaLibrary::SetFolderValues(int mediaIndex, const std::string& path, bool filmRollFromName) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  const std::string folder = FolderOf(path);
  if (m_lastFolderValue < 0 || !EqualsNoCase(folder, m_lastFolderText)) {
    m_lastFolderText = folder;
    // Files of one folder that come in a row reuse this result. A failed computation leaves a
    // negative value, so the next file tries again.
    m_lastFolderValue = ComputeFolderValue(path, folder);
    if (filmRollFromName) m_lastFilmRollValue = FilmRollFromFolder(folder);
  } else if (filmRollFromName && m_lastFilmRollValue < 0) {
    m_lastFilmRollValue = FilmRollFromFolder(folder);
  }
  if (m_lastFolderValue >= 0) {
    const int field = DefaultFieldIndex(kSlotFolder);
    const std::uint16_t stored = static_cast<std::uint16_t>(m_lastFolderValue);
    m_mediaTable->SetValues(mediaIndex, 1, &field, &stored);
  }
  if (filmRollFromName && m_lastFilmRollValue >= 0) {
    const int field = DefaultFieldIndex(kSlotFilmRoll);
    const std::uint16_t stored = static_cast<std::uint16_t>(m_lastFilmRollValue);
    m_mediaTable->SetValues(mediaIndex, 1, &field, &stored);
  }
  m_modified = 1;
}

int CMediaLibrary::FilmRollFromFolder(const std::string& folder) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return -1;
  std::string name = LastComponent(folder);
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  if (name.size() >= 4 && digit(name[0]) && digit(name[1]) && digit(name[2]) && digit(name[3])) {
    const int year = std::atoi(name.substr(0, 4).c_str());
    if (year >= 1900 && year <= 2099) {
      // A leading date is cut from the folder's name. In "2004-05-17 Rome" the 7 characters
      // "-05-17 " follow the year, so "Rome" remains. "2004 Rome" has only 1 such character and
      // stays whole, as does "2004-05-17", where nothing would be left. At most 20 characters are
      // looked at.
      std::size_t counted = 0;
      while (counted < 20 && 4 + counted < name.size()) {
        const char c = name[4 + counted];
        if (!digit(c) && c != ' ' && c != '-' && c != '_') break;
        ++counted;
      }
      if (counted > 3 && 4 + counted < name.size()) name = name.substr(4 + counted);
    }
  }
  // A file without a folder in its path gives no film roll.
  if (name.empty()) return -1;
  return SetValueByName(-1, kSlotFilmRoll, name, true);
}

void CMediaLibrary::RebuildFolderValues() {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  const int field = DefaultFieldIndex(kSlotFolder);
  const CTagField* folders = m_tagTable->GetField(field);
  // Runs only while the folder field has no top value, so existing folder values are never
  // doubled.
  if (folders == nullptr || folders->m_firstTop != kNoValue) return;
  std::string previous;
  int value = -1;
  for (const auto& [path, index] : m_mediaTable->GetPathIndex().Entries()) {
    const std::string name = LastComponent(FolderOf(path));
    // Entries come in index order, so a run of files whose folders have the same last name shares
    // one value; a different name starts the next. After a failed add the next entry tries again.
    if (value < 0 || !EqualsNoCase(name, previous)) {
      previous = name;
      value = m_tagTable->AddTagValue(field, -1, -1, name);
    }
    if (value < 0) continue;
    const std::uint16_t stored = static_cast<std::uint16_t>(value);
    m_mediaTable->SetValues(index, 1, &field, &stored);
  }
  m_modified = 1;
}

// ---- writing texts back ---------------------------------------------------------------

bool CMediaLibrary::SaveMetadataToFile(int mediaIndex, int flags) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return false;
  const CMediaRecord* record = m_mediaTable->GetRecord(mediaIndex);
  // Only JPEG pictures are written to; everything else returns false before its file is opened.
  if (record == nullptr || record->m_kind != kMediaKindPicture) return false;
  if (GetImageTypeFromName(record->GetPath()) != kImageTypeJpeg) return false;
  const CMediaFileInfo& info = record->m_info;

  CWholeFileBuffer file(record->GetPath());
  CStream* input = file.Load();
  if (input == nullptr) return false;

  // The Exif block with the library's texts.
  std::unique_ptr<CExifInfo> exif;
  if ((flags & 1) != 0) {
    // The readers share one stream, so it is set back to the start before each of them.
    input->Seek(0, 0);
    exif = CExifInfo::Load(record->GetPath().c_str(), input);
    // Only an Exif block the file already has is rewritten; a file without one does not gain one.
    if (exif && exif->HasData() && exif->GetApp1Start() > 0) {
      auto text = [&](int field) -> std::optional<std::string> {
        // Artist and subject are tag values, so their names are fetched through GetFieldText; the
        // other three texts lie in the record itself.
        return GetFieldText(mediaIndex, field, 0);
      };
      const std::pair<int, std::optional<std::string>> kTexts[] = {
          {kExifXpAuthor, text(DefaultFieldIndex(kSlotArtist))},
          {kExifXpKeywords, info.m_keyword},
          {kExifXpTitle, info.m_caption},
          {kExifXpSubject, text(DefaultFieldIndex(kSlotSubject))},
          {kExifXpComment, info.m_description},
      };
      for (const auto& [kind, value] : kTexts) {
        // A text the library doesn't have leaves the file's tag as it is.
        if (value) exif->SetTextTag(kind, *value);
      }
    } else {
      exif.reset();
    }
  }
  // The IPTC record and where the old block lies.
  const CIptcInfo* iptc = (flags & 2) != 0 ? info.GetIptcRecord() : nullptr;
  // Neither part is wanted or available, so the file stays untouched.
  if (exif == nullptr && iptc == nullptr) return false;

  std::int64_t appEnd = 0;
  if (exif == nullptr || iptc != nullptr) {
    input->Seek(0, 0);
    appEnd = GetJpegApp01End(*input);
  }
  // Segments replaced: [start, end) of the file gives way to new bytes.
  struct CEdit {
    std::int64_t start;
    std::int64_t end;
    bool exif;
  };
  std::vector<CEdit> edits;
  if (exif != nullptr) edits.push_back({exif->GetApp1Start(), exif->GetApp1End(), true});
  if (iptc != nullptr) {
    CIptcInfo old;
    input->Seek(0, 0);
    std::int64_t start = 0, end = 0;
    // An old IPTC segment is replaced where it lies. Without one, the new segment goes right after
    // the Exif block being rewritten, or else after the leading segments measured by
    // GetJpegApp01End. In these two cases start equals end, so nothing of the file is dropped.
    if (ReadIptcFromJpeg(old, *input) && old.m_app13Start >= 4) {
      // The recorded start is the payload's; the segment starts 4 bytes
      // before it (marker and length).
      start = old.m_app13Start - 4;
      end = old.m_app13End;
    } else if (exif != nullptr) {
      start = end = exif->GetApp1End();
    } else {
      if (appEnd <= 0) return false;
      start = end = appEnd;
    }
    edits.push_back({start, end, false});
  }
  // The copy below runs forward through the file only, so the edits must be in file order
  // whichever segment comes first.
  std::sort(edits.begin(), edits.end(), [](const CEdit& a, const CEdit& b) { return a.start < b.start; });
  for (std::size_t i = 1; i < edits.size(); ++i) {
    if (edits[i].start < edits[i - 1].end) return false;  // overlapping segments: leave the file
  }

  // The whole picture goes to a new file that replaces the old one only
  // when every byte was written.
  std::int64_t position = 0;
  // Each round copies the bytes up to the edit, writes the new segment and jumps over the old one.
  // With Exif at [2, 1000) and IPTC inserted at 1000, bytes 0 to 2 are copied, both new segments
  // follow, and the tail starts at 1000.
  for (const CEdit& edit : edits) {
    if (!file.WriteRange(position, edit.start)) return false;
    if (edit.exif) {
      if (!exif->WriteApp1(file.Output())) return false;
    } else if (WriteIptcApp13(*iptc, file.Output()) == 0) {
      return false;
    }
    position = edit.end;
  }
  if (!file.WriteTail(position)) return false;
  if (!file.Commit()) {
    WriteTrace(0, "The texts of %s could not be written\n", record->GetPath().c_str());
    return false;
  }
  return true;
}

// The value is stored first because SaveMetadataToFile takes its texts from the library. The lock
// is held across both steps, and the calls inside take it again on the same thread, so it must
// allow nesting. A failed write to the file is not reported here, and the library keeps the new
// value.
void CMediaLibrary::SetFieldValue(int mediaIndex, int field, int value, const char* text, int writeBackFlags) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  SetFieldValue(mediaIndex, field, value, text);
  if (writeBackFlags != 0 && IsTextField(field)) SaveMetadataToFile(mediaIndex, writeBackFlags);
}
