/*
 * Reads and writes icon set packages, in which each slot holds one entry made of an image, a name
 * and three numbers. Loading walks the slots through the thumbnail cache, which fills an entry by
 * way of CIconSetEntry::Load, and may then rearrange the entries by the order index stored in
 * them. Writing goes the other way: the header, the offset table and each entry's Save output are
 * put together in memory and written to disk in one go. Load and Save must keep to the same field
 * order.
 */
#include "browser/tags/icon_set.h"

#include <algorithm>
#include <filesystem>

#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_record.h"
#include "library/storage/storage_io.h"
#include "library/storage/thumbnail_cache.h"
#include "library/storage/thumbnail_file.h"
#include "platform/win/text.h"

#include <cstdio>
#include <cstring>

namespace {

std::string PackageBase(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / name).string();
}

bool PackageExists(const std::string& base) {
  std::error_code ec;
  return std::filesystem::is_regular_file(base + ".tlb", ec);
}

}  // namespace

CIconSetEntry::CIconSetEntry() = default;
CIconSetEntry::~CIconSetEntry() = default;

// Reads into local variables and fills the entry only when the whole record is there, so a record
// cut short leaves no image and no name. A record without an image still counts as read; callers
// that need the picture must test m_image.
int CIconSetEntry::Load(CStream& stream) {
  m_image.reset();
  m_name.clear();
  std::unique_ptr<CImageBuffer> image = ReadImageFromStream(stream);
  CStorageReader reader(stream);
  std::uint16_t length = 0;
  if (!reader.ReadU16(length)) return 0;
  // The length must fit the record's bytes (name, then three int32).
  if (static_cast<std::int64_t>(length) + 12 > reader.Remaining()) return 0;
  std::string name(length, '\0');
  if (!reader.ReadBytes(name.data(), length)) return 0;
  // The stored length may cover a terminator or padding; the name ends at the first zero byte.
  if (const std::size_t nul = name.find('\0'); nul != std::string::npos) name.resize(nul);
  std::int32_t order = 0;
  std::int32_t first = 0;
  std::int32_t second = 0;
  if (!reader.ReadI32(order) || !reader.ReadI32(first) || !reader.ReadI32(second)) return 0;
  m_name = CutUtf8(std::move(name), kIconSetNameBytes);
  m_order = order;
  m_value1 = first;
  m_value2 = second;
  m_image = std::move(image);
  return 1;
}

// Returns the bytes of the image record and of the fields after it together, or -1. The name is
// cut here as well, since m_name can be set directly to a text of any length.
std::int64_t CIconSetEntry::Save(CStream& stream) {
  const std::int64_t imageBytes = WriteImageToStream(m_image.get(), stream);
  if (imageBytes < 0) return -1;
  const std::string name = CutUtf8(m_name, kIconSetNameBytes);
  CStorageWriter writer(stream);
  writer.WriteU16(static_cast<std::uint16_t>(name.size()));
  writer.WriteBytes(name.data(), static_cast<std::int64_t>(name.size()));
  writer.WriteI32(m_order);
  writer.WriteI32(m_value1);
  writer.WriteI32(m_value2);
  if (!writer.Flush()) return -1;
  return imageBytes + writer.Written();
}

// Makes the position in the result equal to the order index, so callers can look an icon up by
// number. Orders 3 and 0 give four places, with 1 and 2 null. The entries passed in must not be
// null.
IconSet PlaceIconSetByIndex(IconSet entries) {
  IconSet placed;
  for (auto& entry : entries) {
    const int index = entry->m_order;
    // The index comes from the file: one past the slots of a package names
    // no icon, and placing it would make a set of up to 2^31 entries.
    if (index < 0 || index >= kIconSetMaxIndex) continue;
    if (static_cast<std::size_t>(index) >= placed.size()) placed.resize(static_cast<std::size_t>(index) + 1);
    placed[static_cast<std::size_t>(index)] = std::move(entry);
  }
  return placed;
}

IconSet SortIconSetByIndex(IconSet entries) {
  const int count = static_cast<int>(entries.size());
  IconSet sorted;
  for (int index = 0; index < count; ++index) {
    for (auto& entry : entries) {
      // An entry already taken is null after the move, hence the first test. With three entries of
      // order 2, 0 and 5 the result is 0, 2; order 5 is not below the count and is dropped.
      if (entry && entry->m_order == index) sorted.push_back(std::move(entry));
    }
  }
  return sorted;
}

IconSet LoadIconSet(const std::string& iconsFolder, const std::string& name, bool placeByIndex) {
  IconSet entries;
  const std::string base = PackageBase(iconsFolder, name);
  if (!PackageExists(base)) return entries;
  CThumbnailCache package(base, false, false, kIconSetSlotBits, true);
  const int count = package.GetTotalCount();
  for (int slot = 0; slot < count; ++slot) {
    auto entry = std::make_unique<CIconSetEntry>();
    // The count may take in slots that hold no icon, so the first slot that cannot be read or has
    // no image ends the set.
    if (package.Get(slot, *entry) <= 0 || !entry->m_image) break;
    entries.push_back(std::move(entry));
  }
  package.Close();
  // Equal indexes in the first two entries are taken to mean that the set has no order of its own,
  // and package order stays. A single entry is not moved either, whatever its index.
  if (entries.size() > 1 && entries[0]->m_order != entries[1]->m_order) {
    entries = placeByIndex ? PlaceIconSetByIndex(std::move(entries)) : SortIconSetByIndex(std::move(entries));
  }
  return entries;
}

// The index is the slot in the package, not the order index stored in the entry.
std::unique_ptr<CIconSetEntry> LoadIconSetEntry(const std::string& iconsFolder, const std::string& name, int index) {
  const std::string base = PackageBase(iconsFolder, name);
  if (index < 0 || !PackageExists(base)) return nullptr;
  CThumbnailCache package(base, false, false, kIconSetEntrySlotBits, true);
  auto entry = std::make_unique<CIconSetEntry>();
  if (package.Get(index, *entry) <= 0) return nullptr;
  return entry;
}

bool WriteIconSetPackage(const std::string& iconsFolder, const std::string& name,
                         const std::vector<CIconSetEntry*>& entries) {
  constexpr int kSlots = 1 << kIconSetSlotBits;
  if (entries.size() > static_cast<std::size_t>(kSlots)) return false;
  // The offset table starts as zeros, and slots past the last entry keep them. Records are
  // appended behind the table, so the file's size at each step is the next record's offset.
  std::vector<std::uint8_t> file(static_cast<std::size_t>(kThumbnailIndexOffset) + kSlots * 4, 0);
  std::memcpy(file.data(), kThumbnailFileHeader, sizeof kThumbnailFileHeader);
  const auto put32 = [&file](std::size_t at, std::int64_t value) {
    // Offsets are stored as signed 32-bit numbers, lowest byte first; a package that grows past
    // that range is refused.
    if (value < 0 || value > INT32_MAX) return false;
    for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    return true;
  };
  const auto count = static_cast<std::int64_t>(entries.size());
  put32(252, count);
  put32(256, count);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    CMemoryStream stream(nullptr, 4096);
    const std::int64_t bytes = entries[i]->Save(stream);
    // Nothing has been written to disk yet, so an entry that cannot be saved leaves an existing
    // package as it was.
    if (bytes <= 0) return false;
    void* block = nullptr;
    stream.GetBuffer(&block);
    if (!put32(static_cast<std::size_t>(kThumbnailIndexOffset) + i * 4, static_cast<std::int64_t>(file.size()))) {
      return false;
    }
    const auto* data = static_cast<const std::uint8_t*>(block);
    file.insert(file.end(), data, data + bytes);
  }
  const std::string path = PackageBase(iconsFolder, name) + ".tlb";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  // Buffered bytes may reach the disk only on closing, so the result of fclose counts too. It
  // stands first so that the file is closed even after a short write.
  return std::fclose(out) == 0 && written;
}
