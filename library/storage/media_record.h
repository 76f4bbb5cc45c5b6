#pragma once
// CMediaRecord: one media of the media table: kind, thumbnail and face ids,
// one tag value per column (0xFFFF none), flags and the file information.

#include <cstdint>
#include <memory>
#include <vector>

#include "library/storage/media_file_info.h"
#include "library/storage/media_kind.h"
#include "library/storage/record_block.h"

inline constexpr std::uint16_t kNoTagValue = 0xFFFF;

class CMediaRecord;

// The tag values of a record, one per column. A table's load takes their
// memory from its arena (see CMediaTable); any other record's from the heap.
using CTagValues = std::vector<std::uint16_t, CArenaAllocator<std::uint16_t>>;

// Deletes a record of the media table: one made in the table's record
// block is only destroyed (the block frees its memory), any other is
// deleted.
using CMediaRecordDeleter = CBlockDeleter<CMediaRecord>;

class CMediaRecord {
 public:
  // An empty record: not valid, kind 255, ids -1, no values.
  CMediaRecord() = default;
  // A record of a new media: `valueCount` values of 0xFFFF; valid.
  CMediaRecord(std::int32_t kind, const CMediaFileInfo& info, int valueCount, std::int32_t smallThumbId);

  const std::string& GetPath() const { return m_info.m_path; }
  void SetPath(const std::string& path) { m_info.m_path = path; }
  // Ignored when the record is not valid or the column is out of range.
  void SetValue(int column, std::uint16_t value);
  std::uint16_t GetValue(int column) const {
    return column >= 0 && column < static_cast<int>(m_values.size()) ? m_values[static_cast<std::size_t>(column)]
                                                                     : kNoTagValue;
  }
  int GetValueCount() const { return static_cast<int>(m_values.size()); }
  void SetThumbSlot(std::int32_t id) { m_smallThumbId = id; }
  // Each set only when 0 or more (the length only when above 0).
  void SetTimes(std::int32_t start, std::int32_t duration, std::int32_t length, std::int32_t thumbnailOffset);
  // Ignored when both halves are 0.
  void SetModified(const FILETIME& time);
  // Each set only when above 0.
  void SetDimensions(int width, int height);
  void SetFileSize(std::int32_t size) { m_info.m_size = size; }
  void SetFrameRate(std::int32_t rate) { m_info.m_frameRate = rate; }

  // Whether the record has, for every i below count, the wanted value of
  // field i in that field's column (among its first value count columns)
  // or, with a selection table, a non-zero byte at i * 65536 + value.
  bool MatchValues(const std::uint16_t* columnList, int columnCount, int count, const int* fields,
                   const std::uint16_t* wanted, const std::uint8_t* selection) const;

  // Set on a record that the table made in its record block.
  CBlockMark m_inBlock;

  bool m_valid = false;
  std::int32_t m_kind = kMediaKindNone;
  CMediaFileInfo m_info;
  std::int32_t m_smallThumbId = -1;
  std::int32_t m_largeThumbId = -1;
  std::int32_t m_faceId = -1;
  CTagValues m_values;
  std::int32_t m_mark = 0;
  std::int32_t m_flags = 0;
};
