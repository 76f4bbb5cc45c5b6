// The library object's records, link states, marks and hidden media.

#include "library/default_field_table.h"
#include "library/media_library.h"
#include "library/recognition/face_index.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"

// An answer of kNoMediaId doesn't prove that the path has no record: a caller also gets it when
// the operation lock is not owned.
std::int32_t CMediaLibrary::FindMedia(const std::string& path) const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return kNoMediaId;
  return m_mediaTable->FindByPath(path);
}

// The lock covers only the lookup and is released on return, so it does not cover the caller's
// later use of the pointer.
const std::string* CMediaLibrary::GetMediaPath(std::int32_t id) const {
  if (id == kNoMediaId) return nullptr;
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return nullptr;
  return m_mediaTable->GetPath(RecordIndexOf(id));
}

std::int32_t CMediaLibrary::GetMediaKind(std::int32_t id) const {
  // Negative ids are answered as scenes before the lock is tried, so kMediaKindNone for a lock not
  // owned can only come back for ids from 0 up.
  if (id < 0) return kMediaKindScene;
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return kMediaKindNone;
  return m_mediaTable->GetKind(id);
}

CMediaFileInfo* CMediaLibrary::GetFileInfo(std::int32_t id) const {
  if (id == kNoMediaId) return nullptr;
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return nullptr;
  return m_mediaTable->GetFileInfo(RecordIndexOf(id));
}

int CMediaLibrary::RenameMediaFile(std::int32_t id, const std::string& newPath, bool moveFile) {
  // The path index changes: never while another thread adds or looks up.
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return 0;
  const int result = m_mediaTable->RenameMedia(RecordIndexOf(id), newPath, moveFile);
  // Only a result of 1 marks the library as changed; other results go to the caller as they are,
  // and 0 also stands for a lock not owned.
  if (result == 1) m_modified = 1;
  return result;
}

void CMediaLibrary::CompareWithDisk(const CPathIndex& disk, const std::vector<std::string>& watchedFolders,
                                    std::vector<std::int32_t>& missing, std::vector<std::string>& found) const {
  COperationLock lock(*this, __func__);
  // Both output lists stay as the caller passed them here, so empty lists are no proof that the
  // library and the disk agree.
  if (!lock.Owns()) return;
  m_mediaTable->CompareWithDisk(disk, watchedFolders, missing, found);
}

int CMediaLibrary::GetLinkState(std::int32_t id) const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return kLinkNoRecord;
  const std::int32_t index = RecordIndexOf(id);
  if (index < 0 || m_mediaTable->GetRecord(index) == nullptr) return kLinkNoRecord;
  // The link state is kept as a value of the status field: 0 is missing, 1 is offline, and any
  // other value reads as normal.
  switch (m_mediaTable->GetFieldValue(index, DefaultFieldIndex(kSlotStatus))) {
    case 0:
      return kLinkMissing;
    case 1:
      return kLinkOffline;
    default:
      return kLinkNormal;
  }
}

// Takes a record index, where GetLinkState takes an id and converts it first.
void CMediaLibrary::SetLinkState(std::int32_t mediaIndex, int state) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  if (mediaIndex < 0 || m_mediaTable->GetRecord(mediaIndex) == nullptr) return;
  const int field = DefaultFieldIndex(kSlotStatus);
  // Stored one lower than the state: state 1 becomes 0, which GetLinkState reads as kLinkMissing,
  // and state 2 becomes 1, read as kLinkOffline. The normal state is stored as no value.
  const std::uint16_t value = state == kLinkNormal ? kNoTagValue : static_cast<std::uint16_t>(state - 1);
  m_mediaTable->SetValues(mediaIndex, 1, &field, &value);
  m_modified = 1;
}

bool CMediaLibrary::IsMediaHidden(std::int32_t mediaIndex) const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return false;
  return mediaIndex >= 0 && m_mediaTable->IsHidden(mediaIndex);
}

void CMediaLibrary::SetMediaListHidden(const std::int32_t* list, bool hidden) {
  // The first element is the count and the indexes follow it: {2, 7, -1} changes record 7 and
  // skips the negative entry.
  if (list == nullptr || list[0] <= 0) return;
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  for (std::int32_t i = 1; i <= list[0]; ++i) {
    if (list[i] >= 0) m_mediaTable->SetHidden(list[i], hidden);
  }
  // Updated once, after the whole list has its new flags, instead of once for each media.
  m_tree->UpdateVisibility(true);
  m_modified = 1;
}

void CMediaLibrary::SetNodeMediaHidden(int node, bool hidden) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  if (m_tree->GetNode(node) == nullptr) return;
  for (std::int32_t media : m_tree->GetNodeMedia(node)) {
    // Media that the current filters keep out retain their hidden flag, so the change reaches only
    // part of the node when a filter is active.
    if (media >= 0 && m_filters->Passes(m_tagTable.get(), m_mediaTable.get(), media)) {
      m_mediaTable->SetHidden(media, hidden);
    }
  }
  m_tree->UpdateVisibility(true);
  m_modified = 1;
}

bool CMediaLibrary::IsMediaMarked(std::int32_t id) const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return false;
  // Scene ids are sorted out before the sign test below, which would answer false for a negative
  // one.
  if (IsSceneId(id)) return IsSceneMarked(id);
  return id >= 0 && m_mediaTable->GetMark(id) != 0;
}

void CMediaLibrary::SetMediaMark(std::int32_t id, std::int32_t value) {
  if (id == kNoMediaId) return;
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  if (IsSceneId(id)) {
    SetSceneMark(id, value);
    return;
  }
  m_mediaTable->SetMark(id, value);
}

bool CMediaLibrary::HasFace(std::int32_t mediaIndex) const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return false;
  const CMediaRecord* record = mediaIndex >= 0 ? m_mediaTable->GetRecord(mediaIndex) : nullptr;
  // A record's face id alone is not enough: the face index must exist and still confirm that id.
  if (record == nullptr || !m_faceIndex || record->m_faceId < 0) return false;
  return m_faceIndex->HasFace(record->m_faceId);
}
