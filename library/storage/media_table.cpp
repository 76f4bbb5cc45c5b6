#include "library/storage/media_table.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <cstring>

#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "platform/win/drive_model.h"
#include "imaging/settings/path_helpers.h"
#include "library/storage/storage_io.h"
#include "library/storage/tag_table.h"
#include "library/storage/thumbnail_cache.h"
#include "library/storage/thumbnail_payload.h"

namespace {

constexpr int kHeaderBytes = 256;

[[noreturn]] void ThrowDamaged(const std::string& path, const char* what) {
  EMyUserDataError error;
  error.FormatMessage("The media table %s is damaged: %s", path.c_str(), what);
  throw error;
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// The folder part of a path (without its last separator).
std::string_view FolderOf(std::string_view path) {
  const std::string_view name = GetFileNamePart(path);
  std::string_view folder = path.substr(0, path.size() - name.size());
  if (!folder.empty()) folder.remove_suffix(1);
  return folder;
}

// Whether the folder is the watched folder or lies below it: a prefix that
// ends on a separator boundary, compared byte by byte like the path index.
bool IsUnderFolder(std::string_view folder, std::string_view watched) {
  while (!watched.empty() && IsSeparator(watched.back())) watched.remove_suffix(1);
  if (watched.empty() || folder.size() < watched.size()) return false;
  if (folder.compare(0, watched.size(), watched) != 0) return false;
  return folder.size() == watched.size() || IsSeparator(folder[watched.size()]);
}

}  // namespace

CMediaTable::CMediaTable(std::string path, CThumbnailCache* smallCache, std::string mediaFolder)
    : m_path(std::move(path)),
      m_columnOfField(65536, -1),
      m_mediaFolder(std::move(mediaFolder)),
      m_smallCache(smallCache) {
  m_relativePaths = !m_mediaFolder.empty();
}

void CMediaTable::SetPath(const std::string& path) {
  m_path = path;
  m_mediaFolder.clear();
  m_relativePaths = false;
}

CMediaRecord* CMediaTable::GetRecord(int index) const {
  if (index < 0 || index >= m_recordCount) return nullptr;
  return m_records.GetAt(index);
}

const std::string* CMediaTable::GetPath(int index) const {
  const CMediaRecord* record = GetRecord(index);
  return record != nullptr ? &record->GetPath() : nullptr;
}

std::int32_t CMediaTable::GetKind(int index) const {
  const CMediaRecord* record = GetRecord(index);
  return record != nullptr ? record->m_kind : kMediaKindNone;
}

CMediaFileInfo* CMediaTable::GetFileInfo(int index) const {
  CMediaRecord* record = GetRecord(index);
  return record != nullptr ? &record->m_info : nullptr;
}

int CMediaTable::GetColumn(int field) const {
  if (field < 0 || field > 0xFFFF) return -1;
  return m_columnOfField[static_cast<std::size_t>(field)];
}

std::int32_t CMediaTable::GetFieldValue(int index, int field) const {
  const CMediaRecord* record = GetRecord(index);
  if (record == nullptr || !record->m_valid) return -1;
  const int column = GetColumn(field);
  if (column < 0 || column >= record->GetValueCount()) return -1;
  return record->GetValue(column);
}

void CMediaTable::SetValues(int index, int count, const int* fields, const std::uint16_t* values) {
  CMediaRecord* record = GetRecord(index);
  if (record == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const int column = GetColumn(fields[i]);
    if (column >= 0) record->SetValue(column, values[i]);
  }
}

void CMediaTable::SetValueForList(const int* indexes, int count, int field, std::uint16_t value) {
  const int column = GetColumn(field);
  if (column < 0) return;
  for (int i = 0; i < count; ++i) {
    CMediaRecord* record = GetRecord(indexes[i]);
    if (record != nullptr) record->SetValue(column, value);
  }
}

bool CMediaTable::IsHidden(int index) const {
  const CMediaRecord* record = GetRecord(index);
  return record != nullptr && (record->m_flags & 1) != 0;
}

void CMediaTable::SetHidden(int index, bool hidden) {
  CMediaRecord* record = GetRecord(index);
  if (record == nullptr) return;
  record->m_flags = hidden ? (record->m_flags | 1) : (record->m_flags & ~1);
}

std::int32_t CMediaTable::GetMark(int index) const {
  const CMediaRecord* record = GetRecord(index);
  return record != nullptr ? record->m_mark : 0;
}

void CMediaTable::SetMark(int index, std::int32_t value) {
  CMediaRecord* record = GetRecord(index);
  if (record != nullptr) record->m_mark = value;
}

std::int32_t CMediaTable::GetLargeThumbSlot(int index) const {
  const CMediaRecord* record = GetRecord(index);
  return record != nullptr ? record->m_largeThumbId : -1;
}

void CMediaTable::SetLargeThumbSlot(int index, std::int32_t id) {
  CMediaRecord* record = GetRecord(index);
  if (record != nullptr) record->m_largeThumbId = id;
}

void CMediaTable::ResetThumbSlots(bool large, std::int32_t above) {
  for (int i = 0; i < m_recordCount; ++i) {
    CMediaRecord* record = m_records.GetAt(i);
    if (record == nullptr) continue;
    std::int32_t& id = large ? record->m_largeThumbId : record->m_smallThumbId;
    if (id > above) id = -1;
  }
}

void CMediaTable::SetColumns(const std::vector<std::uint16_t>& fields) {
  for (int c = 0; c < m_fieldCount; ++c) m_columnOfField[m_columns[static_cast<std::size_t>(c)]] = -1;
  m_columns.fill(0);
  m_fieldCount = 0;
  for (std::uint16_t field : fields) {
    if (m_fieldCount >= kMaxColumns) break;
    // A field listed twice keeps its first column.
    if (m_columnOfField[field] < 0) m_columnOfField[field] = static_cast<std::int16_t>(m_fieldCount);
    m_columns[static_cast<std::size_t>(m_fieldCount++)] = field;
  }
  m_valueBytes = 2 * m_fieldCount;
}

int CMediaTable::Load() {
  // The file is parsed as it is read, through one small window: a copy of
  // a large table would cost its whole size in fresh memory.
  CFileReadStream stream;
  int error = 0;
  const FileLoad loaded = stream.Open(m_path, &error);
  // Only a file that is not there makes an empty table: one that cannot be
  // read would otherwise be saved over with no records.
  if (loaded == FileLoad::kUnreadable) ThrowUnreadableLibraryFile(m_path, error);
  if (loaded == FileLoad::kMissing) return 0;
  Clear();
  try {
    LoadFrom(stream);
  } catch (const EMyUserDataError&) {
    // Bytes that could not be read are not damage: the file is refused as
    // unreadable and left as it is.
    if (stream.Failed()) ThrowUnreadableLibraryFile(m_path, stream.GetError());
    throw;
  }
  if (stream.Failed()) {
    Clear();
    ThrowUnreadableLibraryFile(m_path, stream.GetError());
  }
  const UINT drive = CDriveModel().GetDriveType(m_path);
  if (drive == DRIVE_CDROM || drive == DRIVE_REMOVABLE) m_readOnly = true;
  return 1;
}

int CMediaTable::LoadReadable(std::string* damage) {
  CFileReadStream stream;
  int error = 0;
  const FileLoad loaded = stream.Open(m_path, &error);
  if (loaded == FileLoad::kUnreadable) ThrowUnreadableLibraryFile(m_path, error);
  if (loaded == FileLoad::kMissing) return 0;
  Clear();
  m_salvageDamage.clear();
  try {
    LoadFrom(stream, true);
  } catch (const EMyUserDataError& failure) {
    // The header itself: no record can be placed.
    Clear();
    m_salvageDamage = failure.what();
  }
  if (stream.Failed()) {
    Clear();
    ThrowUnreadableLibraryFile(m_path, stream.GetError());
  }
  if (damage != nullptr) *damage = m_salvageDamage;
  return GetCount();
}

void CMediaTable::LoadFrom(CStream& stream, bool salvage) {
  CStorageReader reader(stream);
  char header[kHeaderBytes + 1] = {};
  if (!reader.ReadBytes(header, kHeaderBytes)) ThrowDamaged(m_path, "header cut short");
  int version = 0;
  if (std::strcmp(header, kMediaTableHeader10) == 0) {
    version = 1;
  } else if (std::strcmp(header, kMediaTableHeader11) == 0) {
    version = 2;
  } else {
    ThrowDamaged(m_path, "not a media table file");
  }
  std::uint16_t fieldCount = 0;
  std::int32_t valueBytes = 0, slotCount = 0, relative = 0;
  if (!reader.ReadU16(fieldCount) || !reader.ReadI32(valueBytes) || !reader.ReadI32(slotCount)) {
    ThrowDamaged(m_path, "header cut short");
  }
  if (fieldCount == 0xFFFF || fieldCount > kMaxColumns) ThrowDamaged(m_path, "field count out of range");
  if (slotCount < 0) ThrowDamaged(m_path, "negative record count");
  std::vector<std::uint16_t> columns(fieldCount);
  for (auto& column : columns) {
    if (!reader.ReadU16(column)) ThrowDamaged(m_path, "column list cut short");
  }
  if (!reader.ReadI32(relative)) ThrowDamaged(m_path, "header cut short");
  SetColumns(columns);
  if (relative != 0) {
    m_relativePaths = true;
    if (m_mediaFolder.empty()) {
      const std::string_view folder = FolderOf(m_path);
      const char separator = m_path.find('\\') != std::string::npos ? '\\' : '/';
      m_mediaFolder = std::string(folder) + separator + "Medias" + separator;
    }
  }
  try {
    LoadRecords(reader, version, slotCount, salvage);
  } catch (...) {
    Clear();
    throw;
  }
  const int upper = m_records.GetUpper();
  m_recordCount = slotCount < upper ? slotCount : upper;
  NoteLoadedValueBounds();
}

void CMediaTable::NoteLoadedValueBounds() {
  std::vector<std::int32_t> bounds(static_cast<std::size_t>(m_fieldCount), 0);
  for (int i = 0; i < m_records.GetUpper(); ++i) {
    const CMediaRecord* record = m_records.GetAt(i);
    if (record == nullptr) continue;
    const int count = record->GetValueCount() < m_fieldCount ? record->GetValueCount() : m_fieldCount;
    for (int c = 0; c < count; ++c) {
      const std::uint16_t value = record->GetValue(c);
      auto& bound = bounds[static_cast<std::size_t>(c)];
      if (value != kNoTagValue && value + 1 > bound) bound = value + 1;
    }
  }
  m_loadedValueBounds.clear();
  for (int c = 0; c < m_fieldCount; ++c) {
    if (bounds[static_cast<std::size_t>(c)] > 0) {
      m_loadedValueBounds.emplace_back(m_columns[static_cast<std::size_t>(c)], bounds[static_cast<std::size_t>(c)]);
    }
  }
}

int CMediaTable::GetLoadedValueBound(int field) const {
  int bound = 0;
  // A field listed twice in the file has a bound per column: the larger counts.
  for (const auto& [owner, value] : m_loadedValueBounds) {
    if (owner == field && value > bound) bound = value;
  }
  return bound;
}

void CMediaTable::LoadRecords(CStorageReader& reader, int version, std::int32_t slotCount, bool salvage) {
  // Room for every slot at once (each slot takes at least its byte, so a
  // count that the data cannot hold reserves no more than the data).
  const std::int64_t slotsHeld = slotCount < reader.Remaining() ? slotCount : reader.Remaining();
  m_records.Reserve(static_cast<int>(slotsHeld));
  // Each record takes more than kMinRecordBytes of the file: the block
  // holds as many records as the data can.
  constexpr std::int64_t kMinRecordBytes = 300;
  const std::int64_t recordsHeld = reader.Remaining() / kMinRecordBytes;
  const auto blockRecords = static_cast<std::size_t>(recordsHeld < slotsHeld ? recordsHeld : slotsHeld);
  m_block.Reset(blockRecords, sizeof(CMediaRecord));
  // Their values (as many as the columns, the usual count) go into one
  // arena, rounded as the arena rounds them.
  m_valueArena.Reset(blockRecords * ((static_cast<std::size_t>(m_valueBytes) + 7) / 8 * 8));
  std::uint8_t slotByte = 0;
  CHeapGrowthFaulter heap;
  for (std::int32_t i = 0; i < slotCount; ++i) {
    heap.Update();
    if (salvage) {
      // One record at a time: the first that does not read whole ends the
      // records, those before it stay.
      try {
        if (!LoadRecord(reader, version, i, slotByte)) break;
      } catch (const EMyUserDataError& failure) {
        m_salvageDamage = failure.what();
        break;
      }
      continue;
    }
    if (!LoadRecord(reader, version, i, slotByte)) break;
  }
  // The paths go into the index together once every record is read, with
  // room made for all of them at once (a path held twice keeps its first
  // index).
  std::size_t count = 0, keyBytes = 0;
  for (int r = 0; r < m_records.GetUpper(); ++r) {
    if (const CMediaRecord* record = m_records.GetAt(r)) {
      ++count;
      keyBytes += record->GetPath().size();
    }
  }
  m_pathIndex.Reserve(count, keyBytes);
  for (int r = 0; r < m_records.GetUpper(); ++r) {
    if (const CMediaRecord* record = m_records.GetAt(r)) m_pathIndex.Insert(record->GetPath(), r);
  }
}

bool CMediaTable::LoadRecord(CStorageReader& reader, int version, std::int32_t i, std::uint8_t& slotByte) {
  if (!reader.ReadU8(slotByte)) {
    // The file ends: after an empty slot the remaining indexes are empty;
    // after a record the next record is missing.
    if (slotByte != 1) return false;
    ThrowDamaged(m_path, "record cut short");
  }
  if (slotByte != 1) return true;
  {
    std::unique_ptr<CMediaRecord, CMediaRecordDeleter> record;
    if (void* memory = m_block.Take()) {
      record.reset(new (memory) CMediaRecord());
      record->m_inBlock.on = true;
      record->m_values = CTagValues(CArenaAllocator<std::uint16_t>(&m_valueArena));
    } else {
      record.reset(new CMediaRecord());
    }
    // Read in place from the bytes read ahead, or else by the checked reads
    // (a record longer than those bytes, one with an IPTC record, damage).
    if (!ReadRecordInPlace(reader, version, *record)) {
      std::int32_t valueCount = 0;
      if (!reader.ReadI32(record->m_kind) || !reader.ReadI32(record->m_smallThumbId) ||
          !reader.ReadI32(record->m_largeThumbId) || !reader.ReadI32(record->m_faceId) ||
          !reader.ReadI32(valueCount)) {
        ThrowDamaged(m_path, "record cut short");
      }
      if (record->m_kind < 0 || record->m_kind > 255) ThrowDamaged(m_path, "media kind out of range");
      if (valueCount < 0 || valueCount > reader.Remaining() / 2) ThrowDamaged(m_path, "value count out of range");
      record->m_values.resize(static_cast<std::size_t>(valueCount));
      for (auto& value : record->m_values) reader.ReadU16(value);
      if (version == 2 && !reader.ReadI32(record->m_flags)) ThrowDamaged(m_path, "record cut short");
      if (!record->m_info.Read(reader, version)) ThrowDamaged(m_path, "file information damaged");
      if (m_relativePaths) record->m_info.m_path = m_mediaFolder + record->m_info.m_path;
    }
    record->m_valid = true;
    m_records.SetAtGrow(std::move(record), i);
  }
  return true;
}

bool CMediaTable::ReadRecordInPlace(CStorageReader& reader, int version, CMediaRecord& record) const {
  // Most records take far fewer bytes than this; one that takes more, or
  // that ends the data, is read by the checked stream reads instead.
  constexpr std::int64_t kPeekBytes = 4096;
  const std::int64_t available = reader.Remaining() < kPeekBytes ? reader.Remaining() : kPeekBytes;
  const std::uint8_t* bytes = reader.Peek(available);
  if (bytes == nullptr) return false;
  CByteSpanReader span(bytes, static_cast<std::size_t>(available));
  std::int32_t valueCount = 0;
  if (!span.ReadI32(record.m_kind) || !span.ReadI32(record.m_smallThumbId) || !span.ReadI32(record.m_largeThumbId) ||
      !span.ReadI32(record.m_faceId) || !span.ReadI32(valueCount)) {
    return false;
  }
  if (record.m_kind < 0 || record.m_kind > 255) return false;
  if (valueCount < 0) return false;
  const std::uint8_t* values = span.Take(2 * static_cast<std::size_t>(valueCount));
  if (values == nullptr) return false;
  record.m_values.resize(static_cast<std::size_t>(valueCount));
  for (std::size_t v = 0; v < record.m_values.size(); ++v) {
    record.m_values[v] = static_cast<std::uint16_t>(values[2 * v] | (values[2 * v + 1] << 8));
  }
  if (version == 2 && !span.ReadI32(record.m_flags)) return false;
  if (!record.m_info.ReadFromSpan(span, version)) return false;
  if (m_relativePaths) record.m_info.m_path.insert(0, m_mediaFolder);
  return reader.Skip(static_cast<std::int64_t>(span.Used()));
}

bool CMediaTable::Save(const std::string& folder) {
  // The records name small thumbnails by id: an index of the small cache
  // that did not reach the disk fails the save, although the table itself
  // is still written.
  const bool thumbnailsSaved = m_smallCache == nullptr || m_smallCache->Flush();
  std::string target;
  if (folder.empty()) {
    if (m_readOnly) return false;
    target = m_path;
  } else {
    target = folder;
    if (!IsSeparator(target.back())) target += '/';
    target += "Media.hmd";
  }
  CReplaceFile file(target);
  if (!file.Open()) return false;
  CStorageWriter writer(file.Stream());
  writer.WriteTextField(kMediaTableHeader11, kHeaderBytes);
  writer.WriteU16(static_cast<std::uint16_t>(m_fieldCount));
  writer.WriteI32(m_valueBytes);
  writer.WriteI32(m_recordCount);
  for (int c = 0; c < m_fieldCount; ++c) writer.WriteU16(m_columns[static_cast<std::size_t>(c)]);
  writer.WriteI32(0);
  try {
    WriteRecords(writer);
  } catch (const EMyError&) {
    // A record that cannot be stored (a path of a library read with relative
    // paths that is too long once made whole): the file is left as it was
    // and the caller sees the save fail.
    return false;
  }
  return writer.Flush() && file.Commit() && thumbnailsSaved;
}

void CMediaTable::WriteRecords(CStorageWriter& writer) const {
  for (int i = 0; i < m_recordCount && writer.Ok(); ++i) {
    const CMediaRecord* record = m_records.GetAt(i);
    if (record == nullptr) {
      writer.WriteU8(0);
      continue;
    }
    writer.WriteU8(1);
    writer.WriteI32(record->m_kind);
    writer.WriteI32(record->m_smallThumbId);
    writer.WriteI32(record->m_largeThumbId);
    writer.WriteI32(record->m_faceId);
    writer.WriteI32(record->GetValueCount());
    for (std::uint16_t value : record->m_values) writer.WriteU16(value);
    writer.WriteI32(record->m_flags);
    record->m_info.Write(writer, false);
  }
}

int CMediaTable::AddRecord(std::int32_t kind, const CMediaFileInfo& info, CThumbnailPayload* thumbnail) {
  if (!FitsStoredPath(info.m_path)) return -1;
  std::int32_t thumbId = -1;
  if (thumbnail != nullptr && m_smallCache != nullptr) thumbId = m_smallCache->Put(*thumbnail);
  std::unique_ptr<CMediaRecord, CMediaRecordDeleter> record(
      new CMediaRecord(kind, info, m_valueBytes / 2, thumbId));
  CMediaRecord* stored = record.get();
  // The first free index, found from the lowest index ever freed.
  int index = m_freeHint;
  while (index < m_records.GetUpper() && m_records.GetAt(index) != nullptr) ++index;
  m_records.SetAtGrow(std::move(record), index);
  m_freeHint = index + 1;
  m_pathIndex.Insert(stored->GetPath(), index);
  m_recordCount = m_records.GetUpper();
  return index;
}

void CMediaTable::RemoveRecord(int index) {
  CMediaRecord* record = GetRecord(index);
  if (record == nullptr) return;
  if (m_smallCache != nullptr && record->m_smallThumbId >= 0) m_smallCache->Delete(record->m_smallThumbId);
  // Another record of the same path keeps its own index entry.
  if (m_pathIndex.Find(record->GetPath()) == index) m_pathIndex.Erase(record->GetPath());
  m_records.ClearAt(index);
  if (index < m_freeHint) m_freeHint = index;
  m_recordCount = m_records.GetUpper();
}

int CMediaTable::RenameMedia(int index, const std::string& newPath, bool moveFile) {
  CMediaRecord* record = GetRecord(index);
  if (record == nullptr || !FitsStoredPath(newPath)) return 0;
  const std::int32_t holder = m_pathIndex.Find(newPath);
  if (holder >= 0 && holder != index) return 0;
  if (moveFile && ::renameat2(AT_FDCWD, record->GetPath().c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) != 0) {
    return 0;
  }
  if (m_pathIndex.Find(record->GetPath()) == index) m_pathIndex.Erase(record->GetPath());
  record->SetPath(newPath);
  m_pathIndex.Insert(newPath, index);
  return 1;
}

void CMediaTable::Clear() {
  m_records.RemoveAll();
  // No record is left in the block, no values in the arena.
  m_block.Release();
  m_valueArena.Release();
  m_freeHint = 0;
  m_pathIndex.Clear();
  m_recordCount = 0;
}

void CMediaTable::AddColumn(int field) {
  if (field < 0 || field > 0xFFFF || GetColumn(field) >= 0 || m_fieldCount >= kMaxColumns) return;
  m_columnOfField[static_cast<std::size_t>(field)] = static_cast<std::int16_t>(m_fieldCount);
  m_columns[static_cast<std::size_t>(m_fieldCount++)] = static_cast<std::uint16_t>(field);
  m_valueBytes = 2 * m_fieldCount;
  for (int i = 0; i < m_records.GetUpper(); ++i) {
    CMediaRecord* record = m_records.GetAt(i);
    // Records with fewer values than columns are filled up to the new
    // column, so the new value lands in it.
    if (record != nullptr && record->m_valid && record->GetValueCount() < m_fieldCount) {
      record->m_values.resize(static_cast<std::size_t>(m_fieldCount), kNoTagValue);
    }
  }
}

void CMediaTable::ClearColumn(int field) {
  const int column = GetColumn(field);
  if (column < 0) return;
  for (int i = 0; i < m_records.GetUpper(); ++i) {
    CMediaRecord* record = m_records.GetAt(i);
    if (record != nullptr) record->SetValue(column, kNoTagValue);
  }
}

void CMediaTable::ClearTagValues(int field, const std::uint16_t* removed, int count) {
  const int column = GetColumn(field);
  if (column < 0 || removed == nullptr || count <= 0) return;
  std::vector<bool> gone(65536, false);
  for (int i = 0; i < count; ++i) gone[removed[i]] = true;
  gone[kNoTagValue] = false;
  for (int i = 0; i < m_records.GetUpper(); ++i) {
    CMediaRecord* record = m_records.GetAt(i);
    if (record != nullptr && column < record->GetValueCount() && gone[record->GetValue(column)]) {
      record->SetValue(column, kNoTagValue);
    }
  }
}

void CMediaTable::RebuildColumns(const CTagTable& tags) {
  const std::vector<std::int16_t> oldColumnOfField = m_columnOfField;
  std::vector<std::uint16_t> fields;
  for (int slot = 0; slot < tags.GetFieldSlotCount() && static_cast<int>(fields.size()) < kMaxColumns; ++slot) {
    if (tags.GetField(slot) != nullptr) fields.push_back(static_cast<std::uint16_t>(slot));
  }
  SetColumns(fields);
  // Each value moves to its field's new column, so a gap in the field slots
  // cannot shift values into another field.
  for (int i = 0; i < m_records.GetUpper(); ++i) {
    CMediaRecord* record = m_records.GetAt(i);
    if (record == nullptr || !record->m_valid) continue;
    std::vector<std::uint16_t> values(static_cast<std::size_t>(m_fieldCount), kNoTagValue);
    for (int c = 0; c < m_fieldCount; ++c) {
      const int old = oldColumnOfField[m_columns[static_cast<std::size_t>(c)]];
      if (old >= 0) values[static_cast<std::size_t>(c)] = record->GetValue(old);
    }
    record->m_values.assign(values.begin(), values.end());
  }
}

int CMediaTable::FillItem(int index, int what, CThumbnailPayload* thumbnail, CMediaFileInfo* info) {
  CMediaRecord* record = GetRecord(index);
  if (record == nullptr) return 0;
  switch (what) {
    case 0:
    case 2: {
      int result = 0;
      if (thumbnail != nullptr && m_smallCache != nullptr) result = m_smallCache->Get(record->m_smallThumbId, *thumbnail);
      if (what == 2 && info != nullptr) info->Assign(record->m_info);
      return result;
    }
    case 1:
      if (info != nullptr) info->Assign(record->m_info);
      return 1;
    default:
      return 1;
  }
}

void CMediaTable::CompareWithDisk(const CPathIndex& disk, const std::vector<std::string>& watchedFolders,
                                  std::vector<std::int32_t>& missing, std::vector<std::string>& found) const {
  missing.clear();
  found.clear();
  // Each path is looked up in the other index with the hash its own index
  // keeps: one probe per path, whatever the order of either index. Only the
  // differences are sorted, into the byte order of the paths.
  disk.ForEach([&](std::string_view path, std::int32_t, std::uint32_t hash) {
    if (m_pathIndex.FindHashed(path, hash) < 0) found.emplace_back(path);
  });
  std::sort(found.begin(), found.end());
  std::vector<std::pair<std::string_view, std::int32_t>> gone;
  m_pathIndex.ForEach([&](std::string_view path, std::int32_t index, std::uint32_t hash) {
    if (disk.FindHashed(path, hash) < 0) gone.emplace_back(path, index);
  });
  std::sort(gone.begin(), gone.end());
  // A run of library entries in one folder shares one decision.
  std::string_view lastFolder;
  bool haveLast = false;
  bool lastDecision = false;
  for (const auto& [path, index] : gone) {
    const std::string_view folder = FolderOf(path);
    if (!haveLast || folder != lastFolder) {
      lastFolder = folder;
      haveLast = true;
      lastDecision = false;
      for (const auto& watched : watchedFolders) {
        if (IsUnderFolder(folder, watched)) {
          lastDecision = true;
          break;
        }
      }
    }
    if (lastDecision) missing.push_back(index);
  }
}
