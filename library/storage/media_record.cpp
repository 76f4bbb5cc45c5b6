/*
 * Builds and edits one media's in-memory record and tests its tag values against a search. The
 * setters skip out-of-range input instead of reporting it, so a caller can pass on values it
 * doesn't have. Nothing here touches the disk or the table's path index.
 */
#include "library/storage/media_record.h"

CMediaRecord::CMediaRecord(std::int32_t kind, const CMediaFileInfo& info, int valueCount,
                           std::int32_t smallThumbId)
    : m_valid(true),
      m_kind(kind),
      m_info(info),
      m_smallThumbId(smallThumbId),
      m_values(static_cast<std::size_t>(valueCount > 0 ? valueCount : 0), kNoTagValue) {}

void CMediaRecord::SetValue(int column, std::uint16_t value) {
  // The value list is not grown here; a record gains columns through CMediaTable::AddColumn or
  // RebuildColumns.
  if (!m_valid || column < 0 || column >= static_cast<int>(m_values.size())) return;
  m_values[static_cast<std::size_t>(column)] = value;
}

void CMediaRecord::SetTimes(std::int32_t start, std::int32_t duration, std::int32_t length,
                            std::int32_t thumbnailOffset) {
  if (start >= 0) m_info.m_start = start;
  if (duration >= 0) m_info.m_duration = duration;
  if (length > 0) m_info.m_length = length;
  if (thumbnailOffset >= 0) m_info.m_thumbnailOffset = thumbnailOffset;
}

void CMediaRecord::SetModified(const FILETIME& time) {
  if (time.dwLowDateTime == 0 && time.dwHighDateTime == 0) return;
  m_info.m_modified = time;
}

void CMediaRecord::SetDimensions(int width, int height) {
  // The cast keeps the low 16 bits: 65536 passes the test but stores 0.
  if (width > 0) m_info.m_width = static_cast<std::uint16_t>(width);
  if (height > 0) m_info.m_height = static_cast<std::uint16_t>(height);
}

bool CMediaRecord::MatchValues(const std::uint16_t* columnList, int columnCount, int count, const int* fields,
                               const std::uint16_t* wanted, const std::uint8_t* selection) const {
  // A count of 0 matches any valid record.
  if (!m_valid || count < 0 || GetValueCount() < count) return false;
  // Keeps the column found below the record's own value count: with 5 columns and 3 values only
  // columns 0 to 2 are searched.
  const int searchable = columnCount < GetValueCount() ? columnCount : GetValueCount();
  for (int i = 0; i < count; ++i) {
    int column = -1;
    for (int c = 0; c < searchable; ++c) {
      if (columnList[c] == fields[i]) {
        column = c;
        break;
      }
    }
    if (column < 0) return false;
    const std::uint16_t value = m_values[static_cast<std::size_t>(column)];
    if (selection != nullptr) {
      // With i = 1 and value 5 this reads byte 65541; `wanted` is not read and may be null.
      if (selection[static_cast<std::size_t>(i) * 65536 + value] == 0) return false;
    } else if (value != wanted[i]) {
      return false;
    }
  }
  return true;
}
