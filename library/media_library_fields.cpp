// The library object's fields, tag values and field texts.

#include <vector>

#include "library/default_field_table.h"
#include "library/media_library.h"
#include "library/storage/age_list.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "platform/win/message_box.h"

namespace {

// Edits the library's fields and tag values, and sets and reads what a media item holds in them.
// The field number decides where a value lives: from kFirstBuiltinField to 510 it is a text in the
// item's CMediaFileInfo, otherwise a 16-bit tag value in the media table whose name the tag table
// holds. Methods that touch the tables take the operation lock first and return a neutral result
// when they don't get it. Changes set m_modified, which Flush looks at to decide whether a save is
// due.
bool IsBuiltinField(int field) {
  return field >= kFirstBuiltinField && field <= 510;
}

}  // namespace

int CMediaLibrary::AddField(const std::string& name, std::uint32_t flags, int index) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return -1;
  const int field = m_tagTable->AddField(name, flags, index);
  if (field >= 0) m_modified = 1;
  return field;
}

int CMediaLibrary::DeleteField(int field) {
  {
    COperationLock lock(*this, __func__);
    if (!lock.Owns()) return 0;
    // GetField comes first so that the flag is asked only of a field that exists; an unknown
    // number goes on to the table's DeleteField, whose result is returned.
    const bool refused = m_tagTable->GetField(field) != nullptr && m_tagTable->TestFieldFlag(field, 0x01);
    if (!refused) {
      const int result = m_tagTable->DeleteField(field);
      if (result == 1) m_modified = 1;
      return result;
    }
  }
  // A default field stays. The message box runs a modal loop: it is shown
  // without the lock, so that adds and thumbnail reads of other threads go
  // on meanwhile.
  MessageBox(nullptr, kDefaultFieldMessage, "", MB_OK | MB_ICONEXCLAMATION);
  return 0;
}

int CMediaLibrary::AddTagValue(int field, int parent, int previous, const std::string& name) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return -1;
  const int value = m_tagTable->AddTagValue(field, parent, previous, name);
  if (value >= 0) m_modified = 1;
  return value;
}

int CMediaLibrary::DeleteTagValue(int field, int value) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return 0;
  std::vector<std::uint16_t> removed;
  const int count = m_tagTable->DeleteTagValue(field, value, &removed);
  if (count > 0) {
    // The table lists the values it removed, and the records are cleared of them in the same
    // locked step, so no record keeps the number of a deleted value.
    m_mediaTable->ClearTagValues(field, removed.data(), static_cast<int>(removed.size()));
    m_modified = 1;
  }
  return count;
}

void CMediaLibrary::SetFieldValue(int mediaIndex, int field, int value, const char* text) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  if (m_mediaTable->GetRecord(mediaIndex) == nullptr) return;
  m_modified = 1;
  // Only one of the last two arguments counts: value for a tag field, where it is cut to 16 bits,
  // and text for a built-in one.
  if (!IsBuiltinField(field)) {
    const std::uint16_t stored = static_cast<std::uint16_t>(value);
    m_mediaTable->SetValues(mediaIndex, 1, &field, &stored);
    return;
  }
  CMediaFileInfo* info = m_mediaTable->GetFileInfo(mediaIndex);
  if (info != nullptr) info->SetFieldText(field, text);
}

std::optional<std::string> CMediaLibrary::GetFieldText(std::int32_t id, int field, int option,
                                                       std::int32_t* value) const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return std::nullopt;
  // A scene has its own time and duration. Its other fields are read from the record that
  // RecordIndexOf gives for its id.
  if (IsSceneId(id) && (field == kSceneTimeField || field == kSceneDurationField)) {
    return GetSceneFieldText(id, field, option);
  }
  const std::int32_t index = RecordIndexOf(id);
  if (!IsBuiltinField(field)) {
    const std::int32_t stored = m_mediaTable->GetFieldValue(index, field);
    // No result means the item has no value here. A value whose name the tag table lacks gives an
    // empty string instead, and value is written only for tag fields.
    if (stored < 0 || stored == kNoTagValue) return std::nullopt;
    if (value != nullptr) *value = stored;
    const std::string* name = m_tagTable->GetTagValueName(field, stored);
    return name != nullptr ? *name : std::string();
  }
  const CMediaFileInfo* info = index >= 0 ? m_mediaTable->GetFileInfo(index) : nullptr;
  if (info == nullptr) return std::nullopt;
  int form = option;
  if (field == kFieldAge) {
    // The age is counted from the first person of the age list.
    SYSTEMTIME birth{};
    if (m_ageList->GetCount() > 0) birth = m_ageList->GetBirthDate(0);
    // The birth date replaces the caller's option, packed with the day in bits 0 to 4, the month
    // in bits 5 to 8 and the years since 1700 above them. 15 March 1980 gives 15 + 3 * 32 + 280 *
    // 512 = 143471.
    form = static_cast<int>((birth.wMonth & 0xFu) << 5) | ((static_cast<int>(birth.wYear) - 1700) * 512) |
           static_cast<int>(birth.wDay & 0x1Fu);
  }
  std::string text;
  info->GetFieldText(field, text, form, 0);
  return text;
}

bool CMediaLibrary::GetFieldText(int media, int field, std::string& text) const {
  std::optional<std::string> found = GetFieldText(media, field, 0);
  // On false the caller's text is left as it was.
  if (!found) return false;
  text = std::move(*found);
  return true;
}

// These are the five fields whose texts SaveMetadataToFile can put into the Exif block, so the
// SetFieldValue with write-back flags touches the picture's file only for them.
bool CMediaLibrary::IsTextField(int field) const {
  return field == DefaultFieldIndex(kSlotArtist) || field == DefaultFieldIndex(kSlotSubject) ||
         field == kFieldDescription || field == kFieldCaption || field == kFieldKeyword;
}

int CMediaLibrary::ApplyFileTypeTag(std::int32_t typeCode, int mediaIndex) {
  // Other codes touch neither the lock nor the record and return their low byte, so 258 gives 2.
  // For the four handled here the high byte picks the group and the low byte the child: 257 asks
  // for child 1 of group 1.
  if (typeCode != 0 && typeCode != 1 && typeCode != 256 && typeCode != 257) return typeCode & 0xFF;
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return -1;
  const int field = DefaultFieldIndex(kSlotFileType);
  const int value = m_tagTable->GetNthChild(field, typeCode >> 8, typeCode & 0xFF);
  if (value >= 0 && value != kNoTagValue && m_mediaTable->GetRecord(mediaIndex) != nullptr) {
    const std::uint16_t stored = static_cast<std::uint16_t>(value);
    m_mediaTable->SetValues(mediaIndex, 1, &field, &stored);
    m_modified = 1;
  }
  return value;
}

void CMediaLibrary::ClearDefaultFieldValues(const std::int32_t* mediaIndexes, int count) {
  if (mediaIndexes == nullptr || count <= 0) return;
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  std::vector<int> indexes(mediaIndexes, mediaIndexes + count);
  for (int field = 0; field < m_tagTable->GetFieldSlotCount(); ++field) {
    // Field slots can be empty, hence the null test before the flag is read.
    if (m_tagTable->GetField(field) == nullptr || !m_tagTable->TestFieldFlag(field, 0x20)) continue;
    m_mediaTable->SetValueForList(indexes.data(), count, field, kNoTagValue);
    m_modified = 1;
  }
}

int CMediaLibrary::CompareFaceCount(int a, int b) const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return 0;
  const int field = DefaultFieldIndex(kSlotFaceCount);
  // The stored value numbers are compared, not their names: 5 against 3 gives 2. Without the lock
  // the result is 0, which reads as equal.
  return m_mediaTable->GetFieldValue(a, field) - m_mediaTable->GetFieldValue(b, field);
}
