#pragma once
// CUdfVolume: the files of a UDF volume in an image, read by our own walk
// of its structures, so that what other writers record reads too: file
// entries and extended file entries, allocation descriptors short, long,
// embedded in the entry (small files and folders) and continued in further
// allocation extents.
//
// The anchor is looked for at sector 256, then at N-256 and N (N the image's
// last sector), where a volume records at least two of the three. The main
// volume descriptor sequence gives the partition (start sector) and the
// logical volume (its file set descriptor, 2048-byte blocks, one physical
// partition map); the file set gives the root folder. Every length read
// from the image is checked against the block holding it; walks are bounded
// (descriptor sequences, folder depth, continued allocation extents).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CUdfVolume {
 public:
  // Reads `bytes` at byte `offset` of the image into `buffer`; false when
  // they are not all there.
  using ReadAt = std::function<bool(std::uint64_t offset, void* buffer, std::size_t bytes)>;

  // One piece of a file: `sector` an absolute sector of the image, or none
  // for a piece that reads as zeros (allocated or not, but not recorded).
  struct Extent {
    std::optional<std::uint64_t> sector;
    std::uint64_t bytes = 0;
  };
  struct File {
    bool directory = false;
    std::uint64_t size = 0;
    std::vector<Extent> extents;             // data in sectors
    std::vector<std::uint8_t> embedded;      // or the data held in the entry itself
    bool isEmbedded = false;
  };

  // Opens the volume of an image of `imageBytes` bytes; none when the image
  // holds no UDF volume this reader takes.
  static std::optional<CUdfVolume> Open(ReadAt read, std::uint64_t imageBytes);

  // The file or folder of a path below the root ('/' between names, names
  // matched exactly; "" the root); none when missing or unreadable.
  std::optional<File> Find(const std::string& path) const;

  // The volume identifier of the primary volume descriptor.
  const std::string& VolumeId() const { return m_volumeId; }

 private:
  CUdfVolume() = default;

  struct Entry;  // a file entry's facts
  bool ReadBlock(std::uint64_t sector, std::vector<std::uint8_t>& block) const;
  std::optional<File> ReadEntry(std::uint32_t block) const;
  bool ReadAll(const File& file, std::vector<std::uint8_t>& bytes) const;
  // The entry block of the name in a folder's data, or none.
  std::optional<std::uint32_t> Lookup(const std::vector<std::uint8_t>& folder, const std::string& name) const;

  ReadAt m_read;
  std::uint64_t m_sectors = 0;
  std::uint64_t m_partitionStart = 0;
  std::uint64_t m_partitionLength = 0;
  std::uint32_t m_rootBlock = 0;
  std::string m_volumeId;
};
