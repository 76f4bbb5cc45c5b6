#pragma once
// CLibraryCollectionMedia: the collection's view of the media library (the
// media kind, the media item's facts, the missing-file test, the view
// source and the thumbnails of collection items).
//
// UI thread only.

#include "browser/collection/collection_host.h"

class CMediaLibrary;

class CLibraryCollectionMedia : public ICollectionMedia {
 public:
  // The library must outlive the object; null: no media is known.
  explicit CLibraryCollectionMedia(CMediaLibrary* library) : m_library(library) {}
  void SetLibrary(CMediaLibrary* library) { m_library = library; }

  std::int32_t GetMediaKind(std::int32_t id) override;
  bool GetMediaFacts(std::int32_t id, CollectionMediaFacts* facts) override;
  std::string GetMediaPath(std::int32_t id) override;
  bool CheckMissing(std::int32_t id) override;
  int GetViewSource() override;
  std::unique_ptr<CBaseImage> GetItemThumbnail(const CCollectionItem& item, int width, int height,
                                               bool* missing) override;

 private:
  CMediaLibrary* m_library;
};
