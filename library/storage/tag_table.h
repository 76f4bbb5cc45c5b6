#pragma once
// CTagTable: the fields of the library with their value forests, names,
// icons and flags, the built-in fields (ids 256-270) whose texts come from
// each media's file information, and the default-field slot table that says
// where each of the 22 default fields lives. Kept in Tag.tab.
//
// Tag.tab (little-endian):
//   0    256  "Vantro 1.1 tag table file", NUL-padded ("Vantro 1.0 ..." in
//             files of the previous version)
//   256  2    field count (u16, not 0)   258 2 field slot count S (u16)
//   260  ...  S field slots: byte 0 (empty) or 1, then name (256), icon
//             (image record), value slot count VS (u16), flags (u32), first
//             top-level value (u16), VS value slots: byte 0 (empty) or 1,
//             the 268-byte value record and its icon (image record)
//   then (1.1 only) the slot table: 256 int32.
// The writer writes 1.1 through a temporary file renamed into place.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/owned_ptr_array.h"
#include "library/storage/tag_field.h"

class CMediaTable;
class CStorageReader;
class CStorageWriter;

inline constexpr char kTagTableHeader10[] = "Vantro 1.0 tag table file";
inline constexpr char kTagTableHeader11[] = "Vantro 1.1 tag table file";
inline constexpr char kDefaultFieldMessage[] = "This field is default, could not be deleted.";
// Fields a table holds: indexes 0 to 255 (each has a media table column).
inline constexpr int kMaxTagFields = 256;
inline constexpr int kFirstBuiltinField = 256;
inline constexpr int kLastBuiltinField = 270;
// Built-in fields named in code (values of the file information record).
inline constexpr int kFieldCreated = 259;
inline constexpr int kFieldModified = 260;
inline constexpr int kFieldDuration = 263;
inline constexpr int kFieldResolution = 264;
inline constexpr int kFieldDescription = 266;
inline constexpr int kFieldTime = 267;
inline constexpr int kFieldCaption = 268;
inline constexpr int kFieldKeyword = 269;
inline constexpr int kFieldAge = 270;
// The flags of a field the user creates (every bit from 0x02 to 0x200).
inline constexpr std::uint32_t kUserFieldFlags = 0x3FE;

// Default slots.
enum DefaultFieldSlot : int {
  kSlotFileType = 0,
  kSlotArtist = 1,
  kSlotYear = 2,
  kSlotLocation = 3,
  kSlotRating = 4,
  kSlotSubject = 5,
  kSlotPeople = 6,
  kSlotFolder = 7,
  kSlotFilmRoll = 8,
  kSlotStatus = 9,
  kSlotCameraModel = 10,
  kSlotFocalLength = 11,
  kSlotExposureTime = 12,
  kSlotFlash = 13,
  kSlotFNumber = 14,
  kSlotIsoSpeed = 15,
  kSlotCdLabel = 16,
  kSlotImportHistory = 17,
  kSlotAudioAlbum = 18,
  kSlotGenre = 19,
  kSlotAutoCategorize = 20,
  kSlotFaceCount = 21,
};

struct CBuiltinField {
  std::string m_name;
  std::int32_t m_id = 0;
  std::int32_t m_flags = 0;
};

class CTagTable {
 public:
  // Fills a built-in field's name for an id (256-270); leaving it empty is
  // allowed.
  using NameProvider = std::function<void(int id, std::string& name)>;
  // Creates the default fields of a new table; returns 1 when it did.
  using DefaultHook = std::function<int(CTagTable& table)>;

  explicit CTagTable(std::string path);

  void SetMediaTable(CMediaTable* table) { m_mediaTable = table; }
  void SetNameProvider(NameProvider provider) { m_nameProvider = std::move(provider); }
  void SetDefaultHook(DefaultHook hook) { m_defaultHook = std::move(hook); }

  // 1 when loaded (wasVersion10 tells a 1.0 file); for a missing file the
  // default hook's result (0 without a hook). EMyUserDataError when the file
  // is damaged or cannot be opened; the table is then empty.
  int Load(bool* wasVersion10 = nullptr);
  // The table of a file that is not used (a damaged one): emptied, then the
  // default hook's fields as for a missing file; the hook's result.
  int LoadDefaults();
  // Writes Tag.tab in `folder` (or at the table's path when empty); true
  // when the file was replaced. A table without fields is not written (its
  // file could not be read back).
  bool Save(const std::string& folder = {});
  void SetPath(const std::string& path) { m_path = path; }
  const std::string& GetPath() const { return m_path; }
  // Deletes every field and built-in record; the counts become 0; path and
  // slot table stay.
  void Clear();

  CTagField* GetField(int index) const;
  CTagField* GetFieldBySlot(int slot) const;
  int GetFieldIndexBySlot(int slot) const;
  int GetFieldSlotCount() const { return m_fields.GetUpper(); }
  int GetFieldCount() const { return m_fieldCount; }
  int GetValueCount() const { return m_valueCount; }
  std::int32_t GetSlotEntry(int slot) const { return slot >= 0 && slot < 256 ? m_slotTable[slot] : -1; }
  void SetSlotEntry(int slot, std::int32_t field) {
    if (slot >= 0 && slot < 256) m_slotTable[slot] = field;
  }
  // The name of a field or built-in id (256-510); null when absent.
  const std::string* GetFieldName(int fieldOrId) const;
  CBaseImage* GetFieldIcon(int field) const;
  const std::string* GetTagValueName(int field, int value) const;
  int FindFieldByName(const std::string& name) const;
  int FindTagValue(int field, const std::string& name, int parent) const;
  int GetNthChild(int field, int parent, int n) const;
  int GetValueParent(int field, int value) const;
  const CBuiltinField* GetBuiltinField(int id) const;

  // The new field index; -1 when the table holds 256 fields already or the
  // given index is taken or out of range.
  int AddField(const std::string& name, std::uint32_t flags, int index = -1);
  // 1 when deleted; 0 for a default field (after the message) or an absent
  // field or without a media table.
  int DeleteField(int field);
  void RenameField(int field, const std::string& name);
  void RenameTagValue(int field, int value, const std::string& name);
  // The new value index; -1 when the field is absent, the parent or the
  // previous sibling names no value of the field (or the previous sibling is
  // not the parent's child), or the field is full.
  int AddTagValue(int field, int parent, int previous, const std::string& name);
  int FindOrAddValue(const std::string& name, int field, int parent);
  int AddFolderPath(int field, const std::string& path, char separator, bool* changed);
  // Removes a value with its descendants (value -1: every value and the
  // field itself; refused for a default field). Returns how many values went
  // and their indexes, descendants before ancestors.
  int DeleteTagValue(int field, int value, std::vector<std::uint16_t>* removed);
  // Re-links a value as the last child of a new parent (-1 / 0xFFFF: top
  // level). Nothing when the new parent is the value or lies below it.
  void MoveTagValue(int field, int value, int newParent);
  // Removes every value of the field; its value numbers start again (the
  // caller has cleared the records).
  void RemoveValues(int field);

  // Flag tests: 0x01 and 0x20 look at user fields only (an index that names
  // no field reads 0x01 as set and 0x20 as clear); the other bits read
  // built-in ids from the built-in list.
  bool TestFieldFlag(int fieldOrId, std::uint32_t flag) const;

 private:
  void BuildBuiltins();
  // Reads the file's data (Load opened it): its version (1 or 2);
  // EMyUserDataError when damaged.
  int LoadFrom(class CStream& stream);
  void LoadFields(CStorageReader& reader, int slotCount);
  void ValidateLinks(const CTagField& field) const;
  void RemoveSubtree(CTagField& field, int value, std::vector<std::uint16_t>& removed);
  void Unlink(CTagField& field, int value);
  // The number a new value of the field gets; -1 when none is left.
  int NextValueNumber(int index, const CTagField& field) const;

  std::string m_path;
  std::array<std::int32_t, 256> m_slotTable{};
  int m_valueCount = 0;
  int m_fieldCount = 0;
  // The values a load reads live in one block; declared before the
  // fields, so it outlives them.
  CRecordBlock m_valueBlock;
  COwnedPtrArray<CTagField> m_fields{50};
  COwnedPtrArray<CBuiltinField> m_builtins{10};
  CMediaTable* m_mediaTable = nullptr;
  // Per field index: no value number below it is handed out (again) while
  // the table lives; raised by loads and by every value added.
  std::array<std::int32_t, kMaxTagFields> m_valueFloor{};
  NameProvider m_nameProvider;
  DefaultHook m_defaultHook;
};
