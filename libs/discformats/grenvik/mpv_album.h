#pragma once
// The in-memory description of one MPV album, built call by call by the
// writer object: simple assets with their disc locations, composites that
// group them, background assets, thumbnails, the presentation order (the
// mark list) and the number of asset slots the manifest reserves.
//
// Identifiers are a prefix and a counter in decimal: "IDSimpleAsset<n>"
// (shared by top-level, member and background assets; a rejected asset
// still uses its number), "IDComposite<n>", "IDThamnail<n>". Strings are
// UTF-8. Nothing is ever removed from an album.

#include <string>
#include <vector>

#include "platform/win/types.h"

namespace grenvik {

struct SLocation {
  LONG fileSystem = 0;  // an FSType value
  std::string fileName;
};

struct SMetadata {
  std::string creator, description, title, format, createdTime, modifiedTime;
};

struct SThumbnail {
  std::vector<SLocation> locations;
  std::string id;  // empty until set
};

struct SSimpleAsset {
  LONG kind = 0;  // a Simple_AssetType value
  std::string id;
  std::vector<SLocation> locations;
  SMetadata metadata;
  SThumbnail thumbnail;
};

struct SCompositeAsset {
  LONG kind = 0;  // a Composite_AssetType value, stored as given
  std::string id;
  std::vector<SSimpleAsset> members;
  SMetadata metadata;
  bool open = true;
  bool hasStill = false;
};

struct SMark {
  LONG kind = 0;  // simple kind of a top-level asset, or composite kind
  std::string id;
};

class CMpvAlbum {
 public:
  // The change operations; results as the writer's methods answer them.
  HRESULT AddSimpleAsset(LONG kind, LONG fileSystem, std::string fileName);
  HRESULT PrepareCompositeAsset(LONG kind);
  HRESULT EndCompositeAsset();
  HRESULT SetBackground(LONG kind, LONG fileSystem, std::string fileName);
  HRESULT FinishSetBackground();
  // E_FAIL when there is no current asset.
  HRESULT SetLastURL(LONG fileSystem, std::string fileName);
  // E_FAIL (and no identifier used) when there is no current asset.
  HRESULT SetThumbnail(LONG fileSystem, std::string fileName);
  // E_FAIL when there is neither a current asset nor an open composite
  // without members (which takes the strings itself).
  HRESULT SetMetaData(SMetadata metadata);

  // What the manifest builder reads.
  const std::vector<SCompositeAsset>& Composites() const { return m_composites; }
  const std::vector<SSimpleAsset>& TopLevel() const { return m_topLevel; }
  const std::vector<SSimpleAsset>& Background() const { return m_background; }
  const std::vector<SMark>& Marks() const { return m_marks; }
  // The mark at `index`; null when out of range.
  const SMark* MarkAt(long long index) const;
  LONG AssetSlots() const { return m_assetSlots; }
  bool InBackgroundMode() const { return m_backgroundMode; }

 private:
  SSimpleAsset MakeAsset(LONG kind, LONG fileSystem, std::string fileName);
  // The asset SetLastURL, SetThumbnail and SetMetaData apply to; null when none.
  SSimpleAsset* CurrentAsset();
  SCompositeAsset* OpenLastComposite();

  LONG m_simpleCounter = 0;
  LONG m_compositeCounter = 0;
  LONG m_thumbnailCounter = 0;
  std::vector<SCompositeAsset> m_composites;
  std::vector<SSimpleAsset> m_topLevel;
  std::vector<SSimpleAsset> m_background;
  bool m_backgroundMode = false;
  LONG m_assetSlots = 0;
  std::vector<SMark> m_marks;
};

}  // namespace grenvik
