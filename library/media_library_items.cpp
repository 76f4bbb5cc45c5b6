// The library object's media items.
//
// (The item classes and the media table's records both name the media
// kinds, so this file reaches records only through the media table.)

#include "library/items/media_item_factory.h"
#include "library/media_library.h"
#include "library/storage/media_table.h"

std::unique_ptr<CMediaItem> CMediaLibrary::CreateItem(std::int32_t id) const {
  if (id == kNoMediaId) return nullptr;
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return nullptr;
  const std::int32_t index = RecordIndexOf(id);
  const std::string* path = m_mediaTable->GetPath(index);
  const CMediaFileInfo* info = m_mediaTable->GetFileInfo(index);
  if (path == nullptr || info == nullptr) return nullptr;
  std::unique_ptr<CMediaItem> item = CreateMediaItem(*path, 0, 0, 0);
  if (!item) return nullptr;
  item->m_mediaId = id;
  item->m_info = *info;
  if (IsSceneId(id)) {
    std::int32_t start = 0, length = 0, offset = 0;
    if (!FindScene(id, start, length, offset)) return nullptr;
    item->SetKind(kMediaKindScene);
    item->m_info.m_start = start;
    item->m_info.m_duration = length;
    item->m_info.m_thumbnailOffset = offset;
  }
  return item;
}
