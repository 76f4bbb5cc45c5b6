/*
 * Answers the collection view's questions about media by asking the media library, and gives a
 * fixed fallback when no library is set. Facts and paths are copied out, so callers hold nothing
 * that belongs to the library. Most calls just read, but the missing-file test can also clear a
 * missing mark.
 */
#include "browser/collection/library_collection_media.h"

#include <filesystem>

#include "browser/collection/collection_item.h"
#include "library/helpers/library_pictures.h"
#include "library/helpers/media_links.h"
#include "library/items/media_item.h"
#include "library/media_library.h"

std::int32_t CLibraryCollectionMedia::GetMediaKind(std::int32_t id) {
  return m_library ? m_library->GetMediaKind(id) : kCollectionKindNone;
}

bool CLibraryCollectionMedia::GetMediaFacts(std::int32_t id, CollectionMediaFacts* facts) {
  if (!m_library) return false;
  std::unique_ptr<CMediaItem> item = m_library->CreateItem(id);
  if (!item) return false;
  facts->path = item->GetPath();
  // An item without its own path gets the one the library keeps for the id.
  if (facts->path.empty()) {
    if (const std::string* path = m_library->GetMediaPath(id)) facts->path = *path;
  }
  facts->kind = m_library->GetMediaKind(id);
  facts->fileSize = static_cast<std::uint32_t>(item->m_info.m_size);
  facts->typeCode = item->GetTypeCode();
  facts->width = item->m_info.m_width;
  facts->height = item->m_info.m_height;
  facts->durationMs = item->m_info.m_duration;
  return true;
}

std::string CLibraryCollectionMedia::GetMediaPath(std::int32_t id) {
  if (!m_library) return {};
  const std::string* path = m_library->GetMediaPath(id);
  return path ? *path : std::string();
}

bool CLibraryCollectionMedia::CheckMissing(std::int32_t id) {
  // Without a library every media counts as missing.
  if (!m_library) return true;
  const std::string path = GetMediaPath(id);
  std::error_code error;
  // The mark is cleared before the link check below, so that check sees the current state. The
  // error_code overload keeps an unreadable path from throwing; it counts as not existing.
  if (!path.empty() && std::filesystem::exists(path, error)) {
    // A media marked missing whose file is back again.
    ClearMissingState(*m_library, id, true, false);
  }
  return CheckMediaLink(*m_library, id, path.empty() ? nullptr : path.c_str()) == 1;
}

int CLibraryCollectionMedia::GetViewSource() { return m_library ? m_library->GetViewSource() : -1; }

std::unique_ptr<CBaseImage> CLibraryCollectionMedia::GetItemThumbnail(const CCollectionItem& item, int width,
                                                                       int height, bool* missing) {
  *missing = false;
  if (!m_library) return nullptr;
  const std::string path = item.GetPath();
  std::unique_ptr<CBaseImage> thumbnail;
  // Items with a negative id skip the link check and leave *missing false; their thumbnail comes
  // from the path alone.
  if (item.libraryId >= 0) {
    *missing = CheckMediaLink(*m_library, item.libraryId, path.c_str()) == 1;
    thumbnail = m_library->GetThumbnailImage(item.libraryId);
  }
  // Also the fallback when the library has no thumbnail for the id. The requested size is used
  // only here.
  if (!thumbnail) thumbnail = GetMediaThumbnail(*m_library, path.c_str(), width, height);
  return thumbnail;
}
