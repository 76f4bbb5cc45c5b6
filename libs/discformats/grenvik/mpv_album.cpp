/*
 * AddSimpleAsset files a new asset by the state it finds: an open composite at the end of the list
 * takes it first, then background mode, otherwise the top level, where it also gets a mark. The
 * calls that add a location, a thumbnail or metadata carry no identifier; they work out their
 * receiver from that same state, so the order of calls decides what they change. Asset slots are
 * counted along the way, one per accepted asset, composite or thumbnail.
 */
#include "libs/discformats/grenvik/mpv_album.h"

#include <utility>

#include "idl/grenvik.h"

namespace grenvik {

SSimpleAsset CMpvAlbum::MakeAsset(LONG kind, LONG fileSystem, std::string fileName) {
  SSimpleAsset asset;
  asset.kind = kind;
  asset.id = "IDSimpleAsset" + std::to_string(m_simpleCounter++);
  asset.locations.push_back({fileSystem, std::move(fileName)});
  return asset;
}

// Looks at the last composite only, so preparing another one puts an earlier, unended one out of
// reach. The pointer goes stale once m_composites grows.
SCompositeAsset* CMpvAlbum::OpenLastComposite() {
  if (m_composites.empty() || !m_composites.back().open) return nullptr;
  return &m_composites.back();
}

// Background mode is tested first, so after SetBackground the details go to the background asset
// even while a composite is open. An open composite without members gives null; there is no
// fall-back to the top level.
SSimpleAsset* CMpvAlbum::CurrentAsset() {
  if (m_backgroundMode) return m_background.empty() ? nullptr : &m_background.back();
  if (SCompositeAsset* composite = OpenLastComposite()) {
    return composite->members.empty() ? nullptr : &composite->members.back();
  }
  return m_topLevel.empty() ? nullptr : &m_topLevel.back();
}

const SMark* CMpvAlbum::MarkAt(long long index) const {
  // The sign is tested before the cast, because -1 as std::size_t would be a huge index.
  if (index < 0 || index >= static_cast<long long>(m_marks.size())) return nullptr;
  return &m_marks[static_cast<std::size_t>(index)];
}

HRESULT CMpvAlbum::AddSimpleAsset(LONG kind, LONG fileSystem, std::string fileName) {
  SSimpleAsset asset = MakeAsset(kind, fileSystem, std::move(fileName));
  if (SCompositeAsset* composite = OpenLastComposite()) {
    switch (composite->kind) {
      case Asset_StillWithAudio:
        if (kind != Asset_Still && kind != Asset_Audio) return GRENVIK_E_INVALID_ARG;
        if (kind == Asset_Still) {
          if (composite->hasStill) return GRENVIK_E_INVALID_ARG;
          composite->hasStill = true;
        }
        break;
      case Asset_StillMultishotSequence:
      case Asset_StillPanoramaSequence:
        if (kind != Asset_Still) return GRENVIK_E_INVALID_ARG;
        break;
      default:
        break;
    }
    composite->members.push_back(std::move(asset));
    ++m_assetSlots;
    return S_OK;
  }
  if (m_backgroundMode) {
    m_background.push_back(std::move(asset));
  } else {
    // The mark copies the id before the asset is moved on the next line; after the move asset.id
    // could no longer be relied on.
    m_marks.push_back({kind, asset.id});
    m_topLevel.push_back(std::move(asset));
  }
  ++m_assetSlots;
  return S_OK;
}

HRESULT CMpvAlbum::PrepareCompositeAsset(LONG kind) {
  SCompositeAsset composite;
  composite.kind = kind;
  composite.id = "IDComposite" + std::to_string(m_compositeCounter++);
  m_marks.push_back({kind, composite.id});
  m_composites.push_back(std::move(composite));
  m_backgroundMode = false;
  ++m_assetSlots;
  return S_OK;
}

HRESULT CMpvAlbum::EndCompositeAsset() {
  if (!m_composites.empty()) m_composites.back().open = false;
  return S_OK;
}

HRESULT CMpvAlbum::SetBackground(LONG kind, LONG fileSystem, std::string fileName) {
  m_background.push_back(MakeAsset(kind, fileSystem, std::move(fileName)));
  m_backgroundMode = true;
  ++m_assetSlots;
  return S_OK;
}

HRESULT CMpvAlbum::FinishSetBackground() {
  m_backgroundMode = false;
  return S_OK;
}

HRESULT CMpvAlbum::SetLastURL(LONG fileSystem, std::string fileName) {
  SSimpleAsset* asset = CurrentAsset();
  if (!asset) return E_FAIL;
  asset->locations.push_back({fileSystem, std::move(fileName)});
  return S_OK;
}

HRESULT CMpvAlbum::SetThumbnail(LONG fileSystem, std::string fileName) {
  SSimpleAsset* asset = CurrentAsset();
  if (!asset) return E_FAIL;
  asset->thumbnail.id = "IDThamnail" + std::to_string(m_thumbnailCounter++);
  asset->thumbnail.locations.push_back({fileSystem, std::move(fileName)});
  ++m_assetSlots;
  return S_OK;
}

HRESULT CMpvAlbum::SetMetaData(SMetadata metadata) {
  if (!m_backgroundMode) {
    if (SCompositeAsset* composite = OpenLastComposite(); composite && composite->members.empty()) {
      composite->metadata = std::move(metadata);
      return S_OK;
    }
  }
  SSimpleAsset* asset = CurrentAsset();
  if (!asset) return E_FAIL;
  asset->metadata = std::move(metadata);
  return S_OK;
}

}  // namespace grenvik
