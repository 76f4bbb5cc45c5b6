/*
 * Loads, edits and saves the table of tag fields, each with its forest of values, and answers
 * lookups on it. Load parses the file through a checked reader, refuses links that do not form a
 * forest, and records for each field the lowest number a new value may take. Edits keep three
 * things in step: the sibling and child links, the running field and value counts, and the columns
 * of the media table when one is attached. Save writes the whole table to a temporary file that
 * replaces the target only on success. Built-in fields live in a separate list that is rebuilt
 * after a load and is not saved.
 */
#include "library/storage/tag_table.h"

#include <cstring>
#include <unordered_set>

#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_record.h"
#include "imaging/settings/path_helpers.h"
#include "library/storage/media_table.h"
#include "library/storage/storage_io.h"
#include "platform/win/message_box.h"
#include "platform/win/text.h"

namespace {

constexpr int kTagHeaderBytes = 256;

// Flags of the built-in fields 256 to 270.
constexpr std::int32_t kBuiltinFlags[] = {473, 465, 465, 465, 465, 449, 145, 401,
                                          205, 449, 475, 477, 475, 451, 473};

// Load catches this error type, and when the stream itself failed it raises the unreadable-file
// error instead, because a failed read looks like a short file to the parser.
[[noreturn]] void ThrowTagTableDamaged(const std::string& path, const char* what) {
  EMyUserDataError error;
  error.FormatMessage("The tag table %s is damaged: %s", path.c_str(), what);
  throw error;
}

// The name in a 256-byte field, whose last byte counts as its end.
std::string ReadName(const char* field) {
  // The search stops at 255 bytes, so a field without any NUL gives a 255-byte name and the read
  // stays inside the field.
  return std::string(field, strnlen(field, kTagNameBytes - 1));
}

// Reads an icon (image record). A record the image reader refuses gives no
// icon, and its declared bytes are skipped so the next field reads in step;
// a record that runs past the end of the file is damaged.
std::unique_ptr<CBaseImage> ReadIcon(CStorageReader& reader, const std::string& path) {
  // The record's header is read here first to learn where the record ends, then the reader goes
  // back to start because the image reader wants the whole record. The header takes 10 bytes, so a
  // record at position 1000 that declares 64 bytes ends at 1074.
  const std::int64_t start = reader.Position();
  std::uint16_t width = 0, height = 0, bits = 0;
  std::uint32_t bytes = 0;
  std::int64_t end = 0;
  if (!reader.ReadU16(width)) ThrowTagTableDamaged(path, "icon cut short");
  // An empty icon is its width alone, so only 2 bytes are consumed here; a zero height below ends
  // the record after 4.
  if (width == 0 || width == 0xFFFF) return nullptr;
  if (!reader.ReadU16(height)) ThrowTagTableDamaged(path, "icon cut short");
  if (height == 0) return nullptr;
  if (!reader.ReadU16(bits) || !reader.ReadU32(bytes)) ThrowTagTableDamaged(path, "icon cut short");
  if (bytes > static_cast<std::uint64_t>(reader.Remaining())) ThrowTagTableDamaged(path, "icon runs past the end");
  end = reader.Position() + static_cast<std::int64_t>(bytes);
  reader.SeekTo(start);
  // A damaged icon record reads as no icon; the next record starts at end.
  std::unique_ptr<CBaseImage> icon = ReadImageFromStream(reader.Stream());
  // Moves to the declared end whatever the image reader consumed. This also brings the reader's
  // own position back in line after the stream was read directly.
  reader.SeekTo(end);
  return icon;
}

}  // namespace

CTagTable::CTagTable(std::string path) : m_path(std::move(path)) {
  // Until a file brings its own table, slot s shows field s.
  for (int s = 0; s < 256; ++s) m_slotTable[static_cast<std::size_t>(s)] = s;
}

// Empties fields, built-ins, counts and value floors, but leaves the path and the slot table as
// they are. The fields go before the block is released because their values may live in its
// memory.
void CTagTable::Clear() {
  m_fields.RemoveAll();
  // No value is left in the block.
  m_valueBlock.Release();
  m_builtins.RemoveAll();
  // The counts follow the emptied table: a table cleared and then filled by
  // the default hook (its file gone) must not write the old count with the
  // new fields.
  m_fieldCount = 0;
  m_valueCount = 0;
  m_valueFloor.fill(0);
}

void CTagTable::BuildBuiltins() {
  m_builtins.RemoveAll();
  // Without a name provider the list stays empty, and GetBuiltinField finds nothing.
  if (!m_nameProvider) return;
  for (int id = kFirstBuiltinField; id <= kLastBuiltinField; ++id) {
    auto record = std::make_unique<CBuiltinField>();
    m_nameProvider(id, record->m_name);
    record->m_name = CutTagName(record->m_name);
    record->m_id = id;
    // Flags are looked up by distance from the first id: id 258 takes entry 2, which is 465. The
    // array needs an entry for each id in the range, so extend both together.
    record->m_flags = kBuiltinFlags[id - kFirstBuiltinField];
    m_builtins.SetAtGrow(std::move(record), id - kFirstBuiltinField);
  }
}

// Returns 1 after reading a file, or the default hook's result (0 without a hook) when the file is
// missing. Damaged and unreadable files leave by exception. wasVersion10 is written only when a
// file was read, so the caller should set it beforehand.
int CTagTable::Load(bool* wasVersion10) {
  // The file is parsed as it is read, through one small window.
  CFileReadStream stream;
  int error = 0;
  const FileLoad loaded = stream.Open(m_path, &error);
  // A file that cannot be read is neither missing (the default fields would
  // be saved over it) nor damaged (it would be replaced).
  if (loaded == FileLoad::kUnreadable) ThrowUnreadableLibraryFile(m_path, error);
  if (loaded == FileLoad::kMissing) {
    int result = 0;
    if (m_defaultHook) result = m_defaultHook(*this);
    BuildBuiltins();
    return result;
  }
  Clear();
  m_valueCount = 0;
  int version = 0;
  try {
    version = LoadFrom(stream);
  } catch (const EMyUserDataError&) {
    // A read that failed partway ends the data early and so surfaces as damage. Asking the stream
    // tells the two apart, which matters because a damaged table may be replaced and an unreadable
    // one must not be.
    if (stream.Failed()) ThrowUnreadableLibraryFile(m_path, stream.GetError());
    throw;
  }
  // The parse can succeed although a read failed, for example when the failure only made an icon
  // come back as none. Such a table is incomplete and is dropped, so that it cannot be saved over
  // the file.
  if (stream.Failed()) {
    Clear();
    ThrowUnreadableLibraryFile(m_path, stream.GetError());
  }
  if (wasVersion10 != nullptr) *wasVersion10 = version == 1;
  BuildBuiltins();
  return 1;
}

// Fills the table from the default hook without looking at the file on disk. Clearing first keeps
// old fields and counts from mixing with the defaults.
int CTagTable::LoadDefaults() {
  Clear();
  const int result = m_defaultHook ? m_defaultHook(*this) : 0;
  BuildBuiltins();
  return result;
}

// Reads the header, the fields and, in the newer format, the slot table; answers 1 for the older
// format and 2 for the newer. If the fields or the slot table cannot be read, the table is left
// empty and the exception goes on to Load.
int CTagTable::LoadFrom(CStream& stream) {
  CStorageReader reader(stream);
  char header[kTagHeaderBytes];
  if (!reader.ReadBytes(header, kTagHeaderBytes)) ThrowTagTableDamaged(m_path, "header cut short");
  // Forces an end into the header so that strcmp cannot run past the buffer.
  header[kTagHeaderBytes - 1] = '\0';
  int version = 0;
  if (std::strcmp(header, kTagTableHeader10) == 0) {
    version = 1;
  } else if (std::strcmp(header, kTagTableHeader11) == 0) {
    version = 2;
  } else {
    ThrowTagTableDamaged(m_path, "not a tag table file");
  }
  std::uint16_t fieldCount = 0, slotCount = 0;
  if (!reader.ReadU16(fieldCount) || !reader.ReadU16(slotCount)) ThrowTagTableDamaged(m_path, "header cut short");
  // The stored field count is only checked for zero. The loop runs over slotCount, which includes
  // the empty slots, and the count kept afterwards is taken from the fields held.
  if (fieldCount == 0) ThrowTagTableDamaged(m_path, "no fields");
  if (slotCount > kMaxTagFields) ThrowTagTableDamaged(m_path, "field slot count out of range");
  try {
    LoadFields(reader, slotCount);
    if (version == 2) {
      // Read into a local table first, so a file that ends within it leaves the current mapping
      // unchanged.
      std::array<std::int32_t, 256> table{};
      for (auto& entry : table) {
        if (!reader.ReadI32(entry)) ThrowTagTableDamaged(m_path, "slot table cut short");
      }
      m_slotTable = table;
    } else {
      // The older format stores no slot table, so slots map to the fields of the same index.
      for (int s = 0; s < 256; ++s) m_slotTable[static_cast<std::size_t>(s)] = s;
    }
  } catch (...) {
    Clear();
    m_valueCount = 0;
    throw;
  }
  // The count is the number of fields actually held.
  m_fieldCount = m_fields.GetCount();
  // Sets each field's floor to its slot count, which lies above the highest value index held. With
  // values 0, 1 and 4 the floor is at least 5, so the unused 2 and 3 are not handed out in the
  // normal case.
  for (int i = 0; i < kMaxTagFields; ++i) {
    const CTagField* field = m_fields.GetAt(i);
    m_valueFloor[static_cast<std::size_t>(i)] = field != nullptr ? field->m_values.GetUpper() : 0;
  }
  return version;
}

// Reads slotCount field slots, each a marker byte followed by the field when the marker is 1. A
// field is checked by ValidateLinks before it joins the table, so the fields stored here have
// links that lead to existing values and chains without loops.
void CTagTable::LoadFields(CStorageReader& reader, int slotCount) {
  // Every value takes at least its slot byte, its record and an empty
  // icon's width: the block holds as many values as the data can.
  constexpr std::int64_t kMinValueBytes = 1 + kTagValueRecordBytes + 2;
  // The size comes from the bytes left and not from a count in the file, so a false count cannot
  // ask for a huge block. With 2710 bytes left there is room for 10 values of at least 271 bytes.
  m_valueBlock.Reset(static_cast<std::size_t>(reader.Remaining() / kMinValueBytes), sizeof(CTagValue));
  for (int i = 0; i < slotCount; ++i) {
    std::uint8_t marker = 0;
    if (!reader.ReadU8(marker)) ThrowTagTableDamaged(m_path, "field cut short");
    if (marker == 0) continue;
    if (marker != 1) ThrowTagTableDamaged(m_path, "bad field marker");
    auto field = std::make_unique<CTagField>();
    char name[kTagNameBytes];
    if (!reader.ReadBytes(name, kTagNameBytes)) ThrowTagTableDamaged(m_path, "field cut short");
    field->m_name = ReadName(name);
    field->m_icon = ReadIcon(reader, m_path);
    std::uint16_t valueSlots = 0;
    if (!reader.ReadU16(valueSlots) || !reader.ReadU32(field->m_flags) || !reader.ReadU16(field->m_firstTop)) {
      ThrowTagTableDamaged(m_path, "field cut short");
    }
    // Room for every value slot at once (each takes at least its byte).
    field->m_values.Reserve(static_cast<int>(valueSlots < reader.Remaining() ? valueSlots : reader.Remaining()));
    for (int j = 0; j < valueSlots; ++j) {
      // Most values have no icon: their slot byte, record and icon width
      // are read in place, in one step.
      const std::uint8_t* slot = reader.Peek(kMinValueBytes);
      const std::uint8_t* record = nullptr;
      std::uint8_t copy[kTagValueRecordBytes];
      bool iconFollows = true;
      // Peek gives null when fewer than 271 bytes are left, as can happen with empty slots at the
      // end of the data. The other branch then reads the same layout piece by piece and reports a
      // short read.
      if (slot != nullptr) {
        // A value marker other than 1 means an empty slot of one byte, whereas a field marker must
        // be 0 or 1.
        if (slot[0] != 1) {
          reader.Skip(1);
          continue;
        }
        const auto width = static_cast<std::uint16_t>(slot[1 + kTagValueRecordBytes] |
                                                      (slot[2 + kTagValueRecordBytes] << 8));
        record = slot + 1;
        if (width == 0 || width == 0xFFFF) {
          iconFollows = false;
        } else {
          // The peeked bytes lie in the stream's window, which may move while the icon is read.
          // The record is copied out first, and the reader is left on the icon's width, where
          // ReadIcon starts.
          std::memcpy(copy, record, sizeof copy);
          record = copy;
          reader.Skip(1 + kTagValueRecordBytes);
        }
      } else {
        std::uint8_t valueMarker = 0;
        if (!reader.ReadU8(valueMarker)) ThrowTagTableDamaged(m_path, "value cut short");
        if (valueMarker != 1) continue;
        if (!reader.ReadBytes(copy, kTagValueRecordBytes)) ThrowTagTableDamaged(m_path, "value cut short");
        record = copy;
      }
      CTagValuePtr value;
      // Values come from the block while it has room and from plain new otherwise. The mark
      // records which, since both kinds are owned through the same pointer type.
      if (void* memory = m_valueBlock.Take()) {
        value.reset(new (memory) CTagValue());
        value->m_inBlock.on = true;
      } else {
        value.reset(new CTagValue());
      }
      const char* name = reinterpret_cast<const char*>(record);
      value->m_name.assign(name, strnlen(name, kTagNameBytes - 1));
      // Assembles the little-endian links byte by byte, which works at any alignment. The offsets
      // follow the 256-byte name and the 4 bytes without meaning.
      auto u16 = [&](int at) { return static_cast<std::uint16_t>(record[at] | (record[at + 1] << 8)); };
      value->m_ownIndex = u16(260);
      value->m_parent = u16(262);
      value->m_next = u16(264);
      value->m_firstChild = u16(266);
      if (iconFollows) {
        value->m_icon = ReadIcon(reader, m_path);
      } else {
        // Consumes slot byte, record and icon width together, only after the last use of the
        // peeked record.
        reader.Skip(kMinValueBytes);
      }
      const int own = value->m_ownIndex;
      // The value is stored under the index in its record, not under its place in the file. An
      // index of 0xFFFF or one already taken is refused, because links could not name it or would
      // be ambiguous.
      if (own == kNoValue || field->m_values.GetAt(own) != nullptr) ThrowTagTableDamaged(m_path, "bad value index");
      field->m_values.SetAtGrow(std::move(value), own);
    }
    ValidateLinks(*field);
    m_valueCount += field->m_values.GetCount();
    m_fields.SetAtGrow(std::move(field), i);
  }
}

// Throws unless each link is 0xFFFF or names a value that exists, and unless the chains reach each
// value at most once. Parent links are checked for existence only, not against the chains.
void CTagTable::ValidateLinks(const CTagField& field) const {
  const auto& values = field.m_values;
  auto valid = [&](std::uint16_t link) { return link == kNoValue || values.GetAt(link) != nullptr; };
  if (!valid(field.m_firstTop)) ThrowTagTableDamaged(m_path, "bad value link");
  for (int i = 0; i < values.GetUpper(); ++i) {
    const CTagValue* v = values.GetAt(i);
    if (v == nullptr) continue;
    if (!valid(v->m_parent) || !valid(v->m_next) || !valid(v->m_firstChild)) {
      ThrowTagTableDamaged(m_path, "bad value link");
    }
  }
  // The chains must form a forest: no value is reached twice.
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(values.GetUpper()), 0);
  std::vector<std::uint16_t> pending;
  if (field.m_firstTop != kNoValue) pending.push_back(field.m_firstTop);
  while (!pending.empty()) {
    std::uint16_t current = pending.back();
    pending.pop_back();
    while (current != kNoValue) {
      // A second visit means either a loop or two chains that share a value. Both would break
      // Unlink and RemoveSubtree, which rely on a value having one place in the forest.
      if (seen[current] != 0) ThrowTagTableDamaged(m_path, "value links form a loop");
      seen[current] = 1;
      const CTagValue* v = values.GetAt(current);
      if (v->m_firstChild != kNoValue) pending.push_back(v->m_firstChild);
      current = v->m_next;
    }
  }
}

// Writes to the given folder's Tag.tab, or to the table's own path when the folder is empty. The
// newer format is used whatever format was loaded. False means that the target was not replaced.
bool CTagTable::Save(const std::string& folder) {
  // A table without fields would make a file that no reader takes.
  if (m_fieldCount <= 0) return false;
  std::string target;
  if (folder.empty()) {
    target = m_path;
  } else {
    target = folder;
    if (target.back() != '/' && target.back() != '\\') target += '/';
    target += "Tag.tab";
  }
  CReplaceFile file(target);
  if (!file.Open()) return false;
  // Declared after file, so on an early exit the writer is destroyed first and its final flush
  // still finds an open stream.
  CStorageWriter writer(file.Stream());
  writer.WriteTextField(kTagTableHeader11, kTagHeaderBytes);
  writer.WriteU16(static_cast<std::uint16_t>(m_fieldCount));
  const int slotCount = m_fields.GetUpper();
  writer.WriteU16(static_cast<std::uint16_t>(slotCount));
  for (int i = 0; i < slotCount && writer.Ok(); ++i) {
    const CTagField* field = m_fields.GetAt(i);
    if (field == nullptr) {
      writer.WriteU8(0);
      continue;
    }
    writer.WriteU8(1);
    writer.WriteTextField(CutTagName(field->m_name), kTagNameBytes);
    // The image is written past the buffer, straight to the stream. Stream() flushes the buffer
    // first to keep the bytes in order, and a failed image is reported by hand because the writer
    // does not see it.
    if (WriteImageToStream(field->m_icon.get(), writer.Stream()) < 0) writer.MarkFailed();
    const int valueSlots = field->m_values.GetUpper();
    writer.WriteU16(static_cast<std::uint16_t>(valueSlots));
    writer.WriteU32(field->m_flags);
    writer.WriteU16(field->m_firstTop);
    for (int j = 0; j < valueSlots; ++j) {
      const CTagValue* value = field->m_values.GetAt(j);
      if (value == nullptr) {
        writer.WriteU8(0);
        continue;
      }
      writer.WriteU8(1);
      writer.WriteTextField(CutTagName(value->m_name), kTagNameBytes);
      writer.WriteU32(0);
      // The slot number is written as the value's own index, which is what Load stores the value
      // under.
      writer.WriteU16(static_cast<std::uint16_t>(j));
      writer.WriteU16(value->m_parent);
      writer.WriteU16(value->m_next);
      writer.WriteU16(value->m_firstChild);
      if (WriteImageToStream(value->m_icon.get(), writer.Stream()) < 0) writer.MarkFailed();
    }
  }
  for (std::int32_t entry : m_slotTable) writer.WriteI32(entry);
  // Flush has to come first: Commit replaces the target, and that must not happen while buffered
  // bytes are missing or a write has failed.
  return writer.Flush() && file.Commit();
}

CTagField* CTagTable::GetField(int index) const {
  if (index < 0 || index >= kMaxTagFields) return nullptr;
  return m_fields.GetAt(index);
}

// The entry is returned as stored, and a loaded file may hold any number there. GetFieldBySlot
// passes it through GetField, which turns one out of range into null.
int CTagTable::GetFieldIndexBySlot(int slot) const {
  if (slot < 0 || slot >= 256) return -1;
  return m_slotTable[static_cast<std::size_t>(slot)];
}

CTagField* CTagTable::GetFieldBySlot(int slot) const {
  return GetField(GetFieldIndexBySlot(slot));
}

const CBuiltinField* CTagTable::GetBuiltinField(int id) const {
  if (id < kFirstBuiltinField || id > 510) return nullptr;
  return m_builtins.GetAt(id - kFirstBuiltinField);
}

// Ids from the first built-in one to 510 are looked up among the built-ins, other numbers among
// the fields. The pointer leads into the table and is good only until the field is removed or the
// table is cleared.
const std::string* CTagTable::GetFieldName(int fieldOrId) const {
  if (fieldOrId >= kFirstBuiltinField && fieldOrId <= 510) {
    const CBuiltinField* builtin = GetBuiltinField(fieldOrId);
    return builtin != nullptr ? &builtin->m_name : nullptr;
  }
  const CTagField* field = GetField(fieldOrId);
  return field != nullptr ? &field->m_name : nullptr;
}

CBaseImage* CTagTable::GetFieldIcon(int index) const {
  const CTagField* field = GetField(index);
  return field != nullptr ? field->m_icon.get() : nullptr;
}

const std::string* CTagTable::GetTagValueName(int index, int value) const {
  const CTagField* field = GetField(index);
  const CTagValue* v = field != nullptr ? field->GetValue(value) : nullptr;
  return v != nullptr ? &v->m_name : nullptr;
}

int CTagTable::FindFieldByName(const std::string& name) const {
  for (int i = 0; i < m_fields.GetUpper(); ++i) {
    const CTagField* field = m_fields.GetAt(i);
    if (field != nullptr && EqualsNoCase(field->m_name, name)) return i;
  }
  return -1;
}

int CTagTable::FindTagValue(int index, const std::string& name, int parent) const {
  const CTagField* field = GetField(index);
  return field != nullptr ? field->FindValue(name, parent) : -1;
}

// For a chain of 4 and 7, n = 1 gives 7 and n = 2 gives -1. Asking for child 0 of a parent without
// children gives 0xFFFF, which differs from the -1 for a missing field or parent.
int CTagTable::GetNthChild(int index, int parent, int n) const {
  const CTagField* field = GetField(index);
  if (field == nullptr || n < 0) return -1;
  if (parent != -1 && parent != kNoValue && field->GetValue(parent) == nullptr) return -1;
  const auto chain = field->Children(parent);
  if (n < static_cast<int>(chain.size())) return chain[static_cast<std::size_t>(n)];
  return chain.empty() && n == 0 ? kNoValue : -1;
}

int CTagTable::GetValueParent(int index, int value) const {
  const CTagField* field = GetField(index);
  return field != nullptr ? field->GetValueParent(value) : -1;
}

// A negative index leaves the choice of slot to the array, while an index already in use is
// refused. An attached media table gets a column under the index where the field was really
// stored, so use the returned index and not the one passed in.
int CTagTable::AddField(const std::string& name, std::uint32_t flags, int index) {
  if (m_fields.GetCount() >= kMaxTagFields) return -1;
  if (index >= kMaxTagFields || (index >= 0 && m_fields.GetAt(index) != nullptr)) return -1;
  auto field = std::make_unique<CTagField>();
  field->m_name = CutTagName(name);
  field->m_flags = flags;
  const int stored = m_fields.SetAtGrow(std::move(field), index < 0 ? -1 : index);
  ++m_fieldCount;
  if (m_mediaTable != nullptr) m_mediaTable->AddColumn(stored);
  return stored;
}

// Needs an attached media table, because the records' column has to be cleared along with the
// field. Fields with flag 0x01 are kept and the user is told. The value floor of this index is
// left standing, so a field added here later does not reuse the old numbers.
int CTagTable::DeleteField(int index) {
  CTagField* field = GetField(index);
  if (m_mediaTable == nullptr || field == nullptr) return 0;
  if ((field->m_flags & 0x01) != 0) {
    MessageBox(nullptr, kDefaultFieldMessage, "", MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  // Counted before ClearAt, which takes the field and its values away.
  m_valueCount -= field->m_values.GetCount();
  m_fields.ClearAt(index);
  --m_fieldCount;
  m_mediaTable->ClearColumn(index);
  return 1;
}

void CTagTable::RenameField(int index, const std::string& name) {
  CTagField* field = GetField(index);
  if (field != nullptr) field->m_name = CutTagName(name);
}

void CTagTable::RenameTagValue(int index, int value, const std::string& name) {
  CTagField* field = GetField(index);
  CTagValue* v = field != nullptr ? field->GetValue(value) : nullptr;
  if (v != nullptr) v->m_name = CutTagName(name);
}

// Adds a value below parent and directly after the sibling previous, or last when previous is -1
// or 0xFFFF. Returns the new number, or -1 with nothing changed. The checks all come before the
// first change, so keep new ones there too.
int CTagTable::AddTagValue(int index, int parent, int previous, const std::string& name) {
  CTagField* field = GetField(index);
  if (field == nullptr) return -1;
  const std::uint16_t parentLink = (parent == -1 || parent == kNoValue) ? kNoValue : static_cast<std::uint16_t>(parent);
  if (parentLink != kNoValue && field->GetValue(parentLink) == nullptr) return -1;
  if (previous == -1 || previous == kNoValue) {
    previous = field->GetLastChild(parentLink);
  } else {
    const CTagValue* prev = field->GetValue(previous);
    // The sibling must have the same parent, otherwise the new value would be linked into one
    // chain and name the parent of another.
    if (prev == nullptr || prev->m_parent != parentLink) return -1;
  }
  if (field->m_values.GetCount() >= kNoValue) return -1;
  const int slot = NextValueNumber(index, *field);
  if (slot < 0 || slot >= kNoValue) return -1;
  // Raising the floor here keeps the number from being given out again after this value is
  // deleted.
  m_valueFloor[static_cast<std::size_t>(index)] = slot + 1;
  CTagValuePtr value(new CTagValue());
  value->m_name = CutTagName(name);
  value->m_ownIndex = static_cast<std::uint16_t>(slot);
  value->m_parent = parentLink;
  CTagValue* added = value.get();
  field->m_values.SetAtGrow(std::move(value), slot);
  // The first value of an empty chain becomes its head, at the top level here or below the parent
  // in the next step. Otherwise the head stays, as a new value goes after an existing one.
  if (field->m_firstTop == kNoValue && parentLink == kNoValue) field->m_firstTop = static_cast<std::uint16_t>(slot);
  if (parentLink != kNoValue) {
    CTagValue* p = field->GetValue(parentLink);
    if (p->m_firstChild == kNoValue) p->m_firstChild = static_cast<std::uint16_t>(slot);
  }
  // Usual list insertion: with a chain of 2 then 5, previous 2 and slot 9, value 9 takes over the
  // link to 5 and 2 then points to 9.
  if (previous >= 0 && previous != kNoValue) {
    CTagValue* prev = field->GetValue(previous);
    added->m_next = prev->m_next;
    prev->m_next = static_cast<std::uint16_t>(slot);
  }
  ++m_valueCount;
  return slot;
}

// A value's number is what records store, and Media.hmd and Tag.tab are
// separate files: after a save that reached one and not the other, records
// on disk carry numbers that the tag table no longer has. Handing such a
// number to a new value would give that value to those records. So a new
// number lies above every number the table holds or held since it was
// loaded, and above every number a record of the media table carried when
// it was loaded; freed numbers below are left unused. This costs one pass
// over the records at load and nothing per add (clearing unknown numbers
// from the records at load instead would not be enough: a later save that
// again reaches Tag.tab alone would pair the reused number with the old
// records). Only when the numbers run out is a free number taken that no
// record in memory carries.
int CTagTable::NextValueNumber(int index, const CTagField& field) const {
  // Takes the largest of three bounds. With a floor of 5, a highest held value of 2 and a loaded
  // bound of 12, the new number is 12. Empty slots at the end of the array are not counted as
  // held.
  int next = m_valueFloor[static_cast<std::size_t>(index)];
  int held = field.m_values.GetUpper();
  while (held > 0 && field.m_values.GetAt(held - 1) == nullptr) --held;
  if (held > next) next = held;
  if (m_mediaTable != nullptr && m_mediaTable->GetLoadedValueBound(index) > next) {
    next = m_mediaTable->GetLoadedValueBound(index);
  }
  if (next < kNoValue) return next;
  // Reached only when the bounds arrive at 0xFFFF, which cannot be a number. This costs a pass
  // over the records, and -1 is returned when each number is in a record or in the field.
  std::vector<bool> taken(kNoValue, false);
  if (m_mediaTable != nullptr) {
    for (int i = 0; i < m_mediaTable->GetRecordCount(); ++i) {
      const std::int32_t value = m_mediaTable->GetFieldValue(i, index);
      if (value >= 0 && value < kNoValue) taken[static_cast<std::size_t>(value)] = true;
    }
  }
  for (int number = 0; number < kNoValue; ++number) {
    if (!taken[static_cast<std::size_t>(number)] && field.m_values.GetAt(number) == nullptr) return number;
  }
  return -1;
}

// Looks only among the direct children of parent, ignoring case, so the same name may exist
// elsewhere in the field. A parent that does not exist has no children, and AddTagValue then
// refuses it.
int CTagTable::FindOrAddValue(const std::string& name, int index, int parent) {
  CTagField* field = GetField(index);
  if (field == nullptr) return -1;
  for (std::uint16_t child : field->Children(parent)) {
    if (EqualsNoCase(field->GetValue(child)->m_name, name)) return child;
  }
  return AddTagValue(index, parent, -1, name);
}

// Finds or adds a folder path in a tree where one value may hold several folder names at once.
// With C:/Photos/2020 as a top-level value, adding C:/Photos creates that value and moves the old
// one below it as 2020. Adding C:/Photos/Trip then descends to C:/Photos and adds only Trip.
// changed reports such regrouping of old values, not the adding of a new one.
int CTagTable::AddFolderPath(int index, const std::string& path, char separator, bool* changed) {
  if (changed != nullptr) *changed = false;
  CTagField* field = GetField(index);
  if (field == nullptr) return -1;
  int found = -1;
  std::string prefix;
  // Each round goes down one level to a child whose full path starts the wanted path, and stops at
  // an exact match or when no child fits.
  for (bool descended = true; descended;) {
    descended = false;
    for (std::uint16_t child : field->Children(found)) {
      const std::string& name = field->GetValue(child)->m_name;
      const std::string candidate = prefix.empty() ? name : prefix + separator + name;
      if (candidate.empty() || path.size() < candidate.size()) continue;
      if (!EqualsNoCase(std::string_view(path).substr(0, candidate.size()), candidate)) continue;
      // The match must end at a separator, so that C:/Photos is not taken for the parent of
      // C:/Photos2.
      if (path.size() != candidate.size() && path[candidate.size()] != separator) continue;
      found = child;
      prefix = candidate;
      descended = path.size() != candidate.size();
      break;
    }
  }
  std::string rest = path.substr(prefix.size());
  // Drops the separator between the matched part and the rest. A path that only ends in a
  // separator leaves nothing here and gives the folder already found.
  if (!prefix.empty() && !rest.empty() && rest[0] == separator) rest.erase(0, 1);
  if (rest.empty()) return found;
  const int added = FindOrAddValue(rest, index, found);
  if (added < 0) return -1;
  const std::string lead = rest + separator;
  // Siblings that lie below the new folder move under it with the shared lead cut from their
  // names. Children returns a copy of the chain, so moving values does not disturb this loop.
  for (std::uint16_t child : field->Children(found)) {
    if (child == added) continue;
    CTagValue* v = field->GetValue(child);
    if (v->m_name.size() > lead.size() && v->m_name.compare(0, lead.size(), lead) == 0) {
      v->m_name = v->m_name.substr(lead.size());
      MoveTagValue(index, child, added);
      if (changed != nullptr) *changed = true;
    }
  }
  return added;
}

// Takes a value out of its sibling chain. Its m_parent is still the old parent afterwards, and its
// children stay attached. The chain is found through m_parent, so callers must unlink before they
// change that link.
void CTagTable::Unlink(CTagField& field, int value) {
  CTagValue* v = field.GetValue(value);
  if (v == nullptr) return;
  std::uint16_t* first = &field.m_firstTop;
  if (v->m_parent != kNoValue) {
    CTagValue* parent = field.GetValue(v->m_parent);
    if (parent == nullptr) return;
    first = &parent->m_firstChild;
  }
  // The head of a chain has no sibling before it, so the parent's link, or the field's for a
  // top-level value, is moved on instead.
  if (*first == value) {
    *first = v->m_next;
  } else {
    const auto chain = field.Children(v->m_parent);
    for (std::uint16_t sibling : chain) {
      CTagValue* s = field.GetValue(sibling);
      if (s->m_next == value) {
        s->m_next = v->m_next;
        break;
      }
    }
  }
  v->m_next = kNoValue;
}

// Deletes a value with all that hangs below it and appends the numbers to removed. For value 3
// with children 5 and 6, where 5 has child 8, the order is 8, 5, 6, 3. The caller must unlink the
// value first or discard the whole field, since links to it are not mended here.
void CTagTable::RemoveSubtree(CTagField& field, int value, std::vector<std::uint16_t>& removed) {
  // Depth first, every descendant before its ancestor, children in chain
  // order.
  struct Frame {
    std::uint16_t value;
    std::vector<std::uint16_t> children;
    std::size_t next;
  };
  // An explicit stack keeps a deep tree from using up the call stack. Each frame holds a copy of
  // its children, taken before any of them is deleted.
  std::vector<Frame> stack;
  stack.push_back({static_cast<std::uint16_t>(value), field.Children(value), 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.children.size()) {
      const std::uint16_t child = top.children[top.next++];
      // The push may move the frames in memory, so top must not be used after it; the loop starts
      // over and fetches it again.
      stack.push_back({child, field.Children(child), 0});
      continue;
    }
    const std::uint16_t done = top.value;
    stack.pop_back();
    field.m_values.ClearAt(done);
    --m_valueCount;
    removed.push_back(done);
  }
}

// Deletes one value with its descendants, or with -1 the whole field and its media column. Returns
// how many values were removed through the chains. For a single value the records are not touched
// here: removedOut gives the caller the numbers. It is left unwritten when the call is refused.
int CTagTable::DeleteTagValue(int index, int value, std::vector<std::uint16_t>* removedOut) {
  CTagField* field = GetField(index);
  std::vector<std::uint16_t> removed;
  if (field == nullptr) return 0;
  if (value == -1) {
    // Default fields stay, as DeleteField keeps them.
    if ((field->m_flags & 0x01) != 0) return 0;
    for (std::uint16_t top : field->Children(-1)) RemoveSubtree(*field, top, removed);
    // RemoveSubtree has already counted down the values it deleted, so this takes off only those
    // that no chain reached.
    m_valueCount -= field->m_values.GetCount();
    m_fields.ClearAt(index);
    --m_fieldCount;
    if (m_mediaTable != nullptr) m_mediaTable->ClearColumn(index);
  } else {
    if (field->GetValue(value) == nullptr) return 0;
    Unlink(*field, value);
    RemoveSubtree(*field, value, removed);
  }
  const int count = static_cast<int>(removed.size());
  if (removedOut != nullptr) *removedOut = std::move(removed);
  return count;
}

// Moves a value, with its descendants, to the end of the new parent's children. If the parent is
// already the right one nothing happens, so this cannot reorder siblings.
void CTagTable::MoveTagValue(int index, int value, int newParent) {
  CTagField* field = GetField(index);
  if (field == nullptr) return;
  CTagValue* v = field->GetValue(value);
  const std::uint16_t parentLink = (newParent == -1 || newParent == kNoValue) ? kNoValue
                                                                              : static_cast<std::uint16_t>(newParent);
  if (v == nullptr || v->m_parent == parentLink) return;
  if (parentLink != kNoValue) {
    // A value cannot move below itself.
    if (field->GetValue(parentLink) == nullptr || parentLink == value || field->IsValueUnder(parentLink, value)) return;
  }
  // Unlinked while m_parent still names the old chain. The end of the new chain is looked up after
  // that, and m_parent is changed last.
  Unlink(*field, value);
  const int last = field->GetLastChild(parentLink);
  if (last == kNoValue || last < 0) {
    if (parentLink == kNoValue) {
      field->m_firstTop = static_cast<std::uint16_t>(value);
    } else {
      field->GetValue(parentLink)->m_firstChild = static_cast<std::uint16_t>(value);
    }
  } else {
    field->GetValue(last)->m_next = static_cast<std::uint16_t>(value);
  }
  v->m_parent = parentLink;
  v->m_next = kNoValue;
}

// Empties a field but keeps the field itself, its name and its flags. The media table is not
// changed here.
void CTagTable::RemoveValues(int index) {
  CTagField* field = GetField(index);
  if (field == nullptr) return;
  m_valueCount -= field->m_values.GetCount();
  field->m_values.RemoveAll();
  field->m_firstTop = kNoValue;
  // The field is emptied together with the records (the library clears
  // its media table first and saves both at once), so its numbers start
  // again: only those that the loaded Media.hmd's records carried stay
  // taken (NextValueNumber).
  m_valueFloor[static_cast<std::size_t>(index)] = 0;
}

// For 0x01 and 0x20 only the ordinary fields are asked, and a field that GetField does not find
// counts as having 0x01 but not 0x20. Other flags are looked up among the built-ins from the first
// built-in id on. There a mask of several bits is met by any one of them.
bool CTagTable::TestFieldFlag(int fieldOrId, std::uint32_t flag) const {
  if (flag == 0x01 || flag == 0x20) {
    const CTagField* field = GetField(fieldOrId);
    if (field == nullptr) return flag == 0x01;
    return (field->m_flags & flag) != 0;
  }
  if (fieldOrId >= kFirstBuiltinField) {
    const CBuiltinField* builtin = GetBuiltinField(fieldOrId);
    return builtin != nullptr && (static_cast<std::uint32_t>(builtin->m_flags) & flag) != 0;
  }
  const CTagField* field = GetField(fieldOrId);
  return field != nullptr && (field->m_flags & flag) != 0;
}
