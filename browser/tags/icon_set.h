#pragma once
// Icon set packages: small pictures with a name, an order index and two
// values for their users, stored one a slot in a thumbnail-cache package
// (private naming, "<folder>/Icons/<name>.tlb"). The program's own sets
// ("FieldIcon" of the tag icons) are written at build time by the skin
// packer from resources/skin.
//
// One record, little-endian: an image record (imaging/model/image_record.h);
// u16 name length n; n name bytes; int32 order index; int32 first value;
// int32 second value. The name length is checked against the bytes the
// record holds, and a name longer than the entry's 39 bytes is cut on a
// UTF-8 character boundary.
//
// Plain C++ over the library's thumbnail cache.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/storage/thumbnail_payload.h"

class CBaseImage;
class CImageBuffer;

// Bytes a name keeps (the entry's 40 characters with the terminator).
constexpr std::size_t kIconSetNameBytes = 39;
// Slots per file of an icon set package.
constexpr int kIconSetSlotBits = 10;
constexpr int kIconSetEntrySlotBits = 9;
// Order indexes a placed set keeps (those of one package file's slots);
// an entry with another index is dropped, as is one with a negative index.
constexpr int kIconSetMaxIndex = 1 << kIconSetSlotBits;

class CIconSetEntry : public CThumbnailPayload {
 public:
  CIconSetEntry();
  ~CIconSetEntry() override;

  // 1 when the record was read whole (with or without an image), 0 when it
  // was cut short or damaged; the entry then holds no image.
  int Load(CStream& stream) override;
  // Writes the record (the packer's side; the program never writes).
  std::int64_t Save(CStream& stream) override;

  std::int32_t m_value1 = 0;
  std::int32_t m_value2 = 0;
  std::int32_t m_order = 0;
  std::unique_ptr<CImageBuffer> m_image;
  std::string m_name;
};

using IconSet = std::vector<std::unique_ptr<CIconSetEntry>>;

// The package "<iconsFolder>/<name>": entries from slot 0 up to the first
// without an image; rearranged by order index when the first two differ
// (placeByIndex: each at its index below kIconSetMaxIndex, gaps empty, a
// later equal index wins, other indexes dropped; otherwise sorted by index
// 0 .. count - 1, equal indexes in package order, others dropped). Empty
// when the package cannot be opened.
IconSet LoadIconSet(const std::string& iconsFolder, const std::string& name, bool placeByIndex);
// One entry of a package opened with 2^9 slots per file; null when the
// package cannot be opened or the slot cannot be read.
std::unique_ptr<CIconSetEntry> LoadIconSetEntry(const std::string& iconsFolder, const std::string& name, int index);

// Writes a package in the layout read-only caches read (the header with the
// record count at 252, the used count at 256, 2^10 four-byte offsets at
// 260, then the records); false when it could not be written.
bool WriteIconSetPackage(const std::string& iconsFolder, const std::string& name,
                         const std::vector<CIconSetEntry*>& entries);

// The two arrangements on their own.
IconSet PlaceIconSetByIndex(IconSet entries);
IconSet SortIconSetByIndex(IconSet entries);
