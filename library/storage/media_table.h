#pragma once
// CMediaTable: the list of every media of the library, one CMediaRecord per
// media index, with a path index, kept in Media.hmd.
//
// Media.hmd (little-endian, int32 unless stated):
//   0    256  "Vantro 1.1 media tag file" NUL-padded ("Vantro 1.0 ..." in
//             files of the previous version)
//   256  2    field count F (u16)        258 4 value bytes (2 F)
//   262  4    record count N             266 2F column list (u16 field indexes)
//   266+2F 4  relative-paths flag
//   then N slots: byte 1 and a record, or another byte for an empty index.
//   Record: kind, small id, large id, face id, value count V, V u16 values,
//   flags (1.1 only), the file information (layout 1 in 1.0, 2 in 1.1).
// The writer writes 1.1 with relative-paths flag 0, through a temporary
// file renamed into place.
//
// Columns: column i holds the values of field column list [i]. Every access
// by field looks the column up, so values stay with their field whatever
// the order of the columns.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/core/owned_ptr_array.h"
#include "library/storage/media_record.h"
#include "library/storage/path_index.h"

class CTagTable;
class CThumbnailCache;
class CThumbnailPayload;

inline constexpr char kMediaTableHeader10[] = "Vantro 1.0 media tag file";
inline constexpr char kMediaTableHeader11[] = "Vantro 1.1 media tag file";
// Columns the column list can hold.
inline constexpr int kMaxColumns = 256;

class CMediaTable {
 public:
  // `mediaFolder` (may be empty) makes every stored path relative to it.
  CMediaTable(std::string path, CThumbnailCache* smallCache, std::string mediaFolder = {});

  void SetPath(const std::string& path);
  const std::string& GetFilePath() const { return m_path; }
  // 0 when the file cannot be opened, 1 when read; EMyUserDataError when it
  // is damaged (the table is then empty).
  int Load();
  // Loads a damaged file as far as it reads: the records read whole before
  // the damage are kept (none when the header itself is damaged) and their
  // number returned; `damage` (when given) gets what was wrong. A missing
  // file gives 0; one that cannot be read raises EMyUserDataError
  // (kUnreadableLibraryFileCode) as Load does.
  int LoadReadable(std::string* damage = nullptr);
  // Flushes the small thumbnail cache, then writes Media.hmd in `folder` (or
  // at the table's path when empty). Nothing is written for a read-only
  // table saving to its own path. True when the file was replaced and the
  // small cache was flushed whole.
  bool Save(const std::string& folder = {});

  int GetCount() const { return m_records.GetCount(); }
  int GetRecordCount() const { return m_recordCount; }
  CMediaRecord* GetRecord(int index) const;
  const std::string* GetPath(int index) const;
  std::int32_t GetKind(int index) const;
  CMediaFileInfo* GetFileInfo(int index) const;
  std::int32_t FindByPath(const std::string& path) const { return m_pathIndex.Find(path); }
  // The value as an unsigned 16-bit number (0xFFFF none); -1 when there is
  // no valid record or the field has no column within its values.
  std::int32_t GetFieldValue(int index, int field) const;
  void SetValues(int index, int count, const int* fields, const std::uint16_t* values);
  void SetValueForList(const int* indexes, int count, int field, std::uint16_t value);
  bool IsHidden(int index) const;
  void SetHidden(int index, bool hidden);
  std::int32_t GetMark(int index) const;
  void SetMark(int index, std::int32_t value);
  std::int32_t GetLargeThumbSlot(int index) const;
  void SetLargeThumbSlot(int index, std::int32_t id);
  // Every small (large = false) or large thumbnail id above `above` -> -1.
  void ResetThumbSlots(bool large, std::int32_t above);

  // Adds a media: its thumbnail (when given) goes into the small cache.
  // Returns the media index; -1 when the path cannot be stored (longer
  // than 259 bytes).
  int AddRecord(std::int32_t kind, const CMediaFileInfo& info, CThumbnailPayload* thumbnail);
  void RemoveRecord(int index);
  // With moveFile the file is renamed first (an existing target is not
  // replaced). A path that another record holds is refused (nothing moved,
  // nothing changed): one file has one record. 1 on success, 0 otherwise.
  int RenameMedia(int index, const std::string& newPath, bool moveFile);
  void Clear();

  int GetFieldCount() const { return m_fieldCount; }
  const std::uint16_t* GetColumnList() const { return m_columns.data(); }
  // The column of a field, -1 when it has none.
  int GetColumn(int field) const;
  void AddColumn(int field);
  void ClearColumn(int field);
  void ClearTagValues(int field, const std::uint16_t* removed, int count);
  // One column per field of the tag table in index order; every record's
  // values move to their field's new column.
  void RebuildColumns(const CTagTable& tags);

  // what 0: the thumbnail is read into `thumbnail` (its result returned);
  // 2: the same and the file info copied into `info`; 1: only the file
  // info (1); others: nothing (1). 0 when there is no record.
  int FillItem(int index, int what, CThumbnailPayload* thumbnail, CMediaFileInfo* info);

  // Compares the library with the paths found on disk below the watched
  // folders: `missing` gets media indexes whose files are gone from a
  // watched folder, `found` the disk paths the library does not hold.
  void CompareWithDisk(const CPathIndex& disk, const std::vector<std::string>& watchedFolders,
                       std::vector<std::int32_t>& missing, std::vector<std::string>& found) const;

  // One above the highest tag value that any record of the file carried in
  // the field when the table was last loaded (0: none did). The file on
  // disk may still hold those numbers, whatever the tag table says of them.
  int GetLoadedValueBound(int field) const;

  bool IsReadOnly() const { return m_readOnly; }
  void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
  const std::string& GetMediaFolder() const { return m_mediaFolder; }
  bool UsesRelativePaths() const { return m_relativePaths; }
  const CPathIndex& GetPathIndex() const { return m_pathIndex; }

 private:
  void SetColumns(const std::vector<std::uint16_t>& fields);
  // Reads the file's data (Load opened it); EMyUserDataError when damaged.
  // With `salvage` a damaged record ends the records instead of the load.
  void LoadFrom(class CStream& stream, bool salvage = false);
  void LoadRecords(class CStorageReader& reader, int version, std::int32_t slotCount, bool salvage);
  // Reads slot i (its byte, then a record when it holds one); false at an
  // end of the data that ends the slots; EMyUserDataError when damaged.
  bool LoadRecord(class CStorageReader& reader, int version, std::int32_t i, std::uint8_t& slotByte);
  // Reads the record after its slot byte from the bytes the reader holds in
  // memory, as the checked reads would; false (nothing consumed, the record
  // to be read again) when it cannot be finished there.
  bool ReadRecordInPlace(class CStorageReader& reader, int version, CMediaRecord& record) const;
  // What ended a salvaging load.
  std::string m_salvageDamage;
  void NoteLoadedValueBounds();
  void WriteRecords(class CStorageWriter& writer) const;

  std::string m_path;
  int m_fieldCount = 0;
  std::int32_t m_valueBytes = 0;
  std::int32_t m_recordCount = 0;
  std::array<std::uint16_t, kMaxColumns> m_columns{};
  std::vector<std::int16_t> m_columnOfField;  // field index -> column, -1 none
  // The records read by a load live in one block, made for as many records
  // as the file can hold: one allocation instead of one per record, on
  // large pages where the system gives them (far fewer page faults). It is
  // declared before the records, so it outlives them.
  CRecordBlock m_block;
  // The values of the records a load reads, likewise (declared before the
  // records too).
  CByteArena m_valueArena;
  COwnedPtrArray<CMediaRecord, CMediaRecordDeleter> m_records{1000};
  CPathIndex m_pathIndex{false};
  std::string m_mediaFolder;
  bool m_relativePaths = false;
  bool m_readOnly = false;
  CThumbnailCache* m_smallCache = nullptr;
  // No slot below this index is free (adds look for a free slot from here).
  int m_freeHint = 0;
  // GetLoadedValueBound by field index; set by every successful load only.
  std::vector<std::pair<std::uint16_t, std::int32_t>> m_loadedValueBounds;
};
