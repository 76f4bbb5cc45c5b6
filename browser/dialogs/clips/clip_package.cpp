/*
 * Reads pictures from slot-indexed thumbnail files and writes files of the same kind.
 * LoadClipPackagePicture opens a cache for a single picture, while CClipPackageReader keeps one
 * open for many; both build the path with ClipPackageBase and fetch through ReadClipPackageSlot.
 * WriteClipPackage assembles the header, offset table and image records in memory before it
 * touches the disk.
 */
#include "browser/dialogs/clips/clip_package.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "imaging/core/stream.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_record.h"
#include "library/storage/thumbnail_cache.h"
#include "library/storage/thumbnail_file.h"
#include "library/storage/thumbnail_payloads.h"
#include "platform/win/module_path.h"

namespace {

constexpr int kPackageSlotBits = 10;

std::string& PackageFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

// Affects packages opened afterwards; a reader that already exists keeps the path it was built
// with.
void SetClipPackageFolder(std::string folder) { PackageFolder() = std::move(folder); }

namespace {

std::string ClipPackageBase(const std::string& package) {
  const std::string folder = PackageFolder().empty() ? GetProgramFolder() + "/AlbumRes" : PackageFolder();
  return folder + "/" + package;
}

std::unique_ptr<CBaseImage> ReadClipPackageSlot(CThumbnailCache& cache, int slot) {
  if (slot < 0) return nullptr;
  CSmallThumbnailPayload payload;
  if (cache.Get(slot, payload) != 1) return nullptr;
  // The payload is a local, so its image is moved out and the caller becomes the owner.
  return std::move(payload.m_image);
}

}  // namespace

std::unique_ptr<CBaseImage> LoadClipPackagePicture(const std::string& package, int slot) {
  // Checked here as well so that a type of -1 does not open the package at all.
  if (slot < 0) return nullptr;
  // Opened for the one picture and closed again at once.
  CThumbnailCache cache(ClipPackageBase(package), false, false, kPackageSlotBits, true);
  return ReadClipPackageSlot(cache, slot);
}

// Every read seeks to its slot: the package's records are read in any
// order, and a record's reader may stop short of the next record.
CClipPackageReader::CClipPackageReader(const std::string& package)
    : m_cache(std::make_unique<CThumbnailCache>(ClipPackageBase(package), true, false, kPackageSlotBits, true)) {}

CClipPackageReader::~CClipPackageReader() = default;

std::unique_ptr<CBaseImage> CClipPackageReader::Read(int slot) {
  ++m_reads;
  return ReadClipPackageSlot(*m_cache, slot);
}


bool WriteClipPackage(const std::string& basePath, const std::vector<const CBaseImage*>& pictures) {
  constexpr std::size_t kSlots = std::size_t{1} << kPackageSlotBits;
  if (pictures.size() > kSlots) return false;
  // The table takes 1024 * 4 = 4096 bytes after the index offset. Slots without a picture keep
  // offset 0.
  std::vector<std::uint8_t> file(static_cast<std::size_t>(kThumbnailIndexOffset) + kSlots * 4, 0);
  std::memcpy(file.data(), kThumbnailFileHeader, sizeof kThumbnailFileHeader);
  const auto put32 = [&file](std::size_t at, std::size_t value) {
    // Stores the low byte first whatever the host's byte order: 0x1234 becomes 34 12 00 00.
    for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put32(252, pictures.size());
  put32(256, pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    if (pictures[i] == nullptr) return false;
    CMemoryStream stream(nullptr, 4096);
    const std::int64_t bytes = WriteImageToStream(const_cast<CBaseImage*>(pictures[i]), stream);
    // Keeps the file size, and with it each offset, within a signed 32-bit value.
    if (bytes <= 0 || file.size() + static_cast<std::size_t>(bytes) > 0x7FFFFFFF) return false;
    void* block = nullptr;
    stream.GetBuffer(&block);
    // The offset must be taken before the record is appended, while the file's size is still the
    // record's start.
    put32(static_cast<std::size_t>(kThumbnailIndexOffset) + i * 4, file.size());
    const auto* data = static_cast<const std::uint8_t*>(block);
    file.insert(file.end(), data, data + bytes);
  }
  // Opened after all pictures are encoded, so a picture that fails leaves an existing file
  // untouched.
  std::FILE* out = std::fopen((basePath + ".tlb").c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  // fclose stands first so that it runs even after a short write; its own failure, such as a
  // failed flush, also counts.
  return std::fclose(out) == 0 && written;
}
