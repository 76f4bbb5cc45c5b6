/*
 * Finds files in a UDF disc image through a caller's function that reads bytes at an offset. Open
 * goes from an anchor to the volume descriptors, takes the partition and the file set from them,
 * and hands out a volume only once the root folder's entry has been read. Find then walks a path
 * from that root: ReadEntry decodes an entry, ReadAll loads a folder's bytes and Lookup gives the
 * block of the next entry. Block numbers in the volume count from the partition start and are
 * checked against its length before they become image sectors. Structures that cannot be read or
 * are not supported end in an empty optional.
 */
#include "components/discdevices/udf_volume.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr std::size_t kUdfBlock = 2048;
constexpr std::uint64_t kUdfAnchorSector = 256;
// Bounds of the walks over what the image says.
constexpr int kUdfMaxDescriptors = 512;          // in a volume descriptor sequence
constexpr int kUdfMaxAllocationExtents = 4096;   // continued allocation descriptors of one entry
// A folder's size comes from the image, so ReadAll checks it against this bound before allocating.
constexpr std::uint64_t kUdfMaxFolderBytes = 64ull << 20;

// Descriptor tag identifiers.
constexpr std::uint16_t kUdfPrimaryVolume = 1;
constexpr std::uint16_t kUdfAnchor = 2;
constexpr std::uint16_t kUdfPartition = 5;
constexpr std::uint16_t kUdfLogicalVolume = 6;
constexpr std::uint16_t kUdfTerminating = 8;
constexpr std::uint16_t kUdfFileSet = 256;
constexpr std::uint16_t kUdfFileIdentifier = 257;
constexpr std::uint16_t kUdfAllocationExtent = 258;
constexpr std::uint16_t kUdfFileEntry = 261;
constexpr std::uint16_t kUdfExtendedFileEntry = 266;

// Assembled byte by byte, so neither alignment nor the host's byte order matters: 05 01 gives
// 0x0105, 261, a file entry.
std::uint16_t UdfGet16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t UdfGet32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t UdfGet64(const std::uint8_t* p) { return UdfGet32(p) | static_cast<std::uint64_t>(UdfGet32(p + 4)) << 32; }

// The tag's identifier when its checksum holds, else 0.
std::uint16_t UdfTagId(const std::uint8_t* tag) {
  // The sum leaves out byte 4, which holds the checksum itself. An all-zero block passes, but its
  // identifier is 0, so callers see it as no descriptor either.
  unsigned sum = 0;
  for (int i = 0; i < 16; ++i) {
    if (i != 4) sum += tag[i];
  }
  return (sum & 0xFF) == tag[4] ? UdfGet16(tag) : 0;
}

// Three bytes are enough because callers pass at most 0xFFFF. For example 0xE9 becomes C3 A9.
void UdfAppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// An OSTA compressed Unicode name (8 or 16 bits a character) as UTF-8.
std::string UdfCs0ToUtf8(const std::uint8_t* bytes, std::size_t length) {
  std::string out;
  if (length == 0) return out;
  // The first byte tells the width of the characters and is not part of the name; an unknown value
  // gives an empty string.
  const std::uint8_t compression = bytes[0];
  if (compression == 8 || compression == 254) {
    for (std::size_t i = 1; i < length; ++i) UdfAppendUtf8(out, bytes[i]);
  } else if (compression == 16 || compression == 255) {
    // The high byte comes first here, unlike the little-endian numbers elsewhere. An odd byte at
    // the end is dropped.
    for (std::size_t i = 1; i + 1 < length; i += 2) UdfAppendUtf8(out, static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]));
  }
  return out;
}

// A dstring field: its last byte holds the used length.
std::string UdfDString(const std::uint8_t* field, std::size_t size) {
  // The length includes the compression byte: "MY_DISC" at 8 bits a character is stored as 8. In a
  // 32-byte field 1 to 31 are valid.
  const std::size_t used = field[size - 1];
  return used == 0 || used > size - 1 ? std::string() : UdfCs0ToUtf8(field, used);
}

}  // namespace

// The buffer is resized here, so callers can reuse one vector; its content counts only when true
// is returned.
bool CUdfVolume::ReadBlock(std::uint64_t sector, std::vector<std::uint8_t>& block) const {
  block.resize(kUdfBlock);
  return sector < m_sectors && m_read(sector * kUdfBlock, block.data(), kUdfBlock);
}

std::optional<CUdfVolume> CUdfVolume::Open(ReadAt read, std::uint64_t imageBytes) {
  CUdfVolume volume;
  volume.m_read = std::move(read);
  volume.m_sectors = imageBytes / kUdfBlock;
  if (volume.m_sectors <= kUdfAnchorSector) return std::nullopt;
  std::vector<std::uint8_t> block;

  // The anchor: at 256, else at N-256 or N.
  const std::uint64_t last = volume.m_sectors - 1;
  std::uint32_t sequence = 0;
  std::uint32_t sequenceBytes = 0;
  bool anchored = false;
  // An image of 1000 sectors is tried at 256, 743 and 999. With 400 sectors N-256 would fall below
  // 256, so 256 simply stands in again.
  for (const std::uint64_t at : {kUdfAnchorSector, last >= 512 ? last - 256 : kUdfAnchorSector, last}) {
    // The tag also records its own sector, which must equal the one just read; a descriptor moved
    // from elsewhere is passed over.
    if (!volume.ReadBlock(at, block) || UdfTagId(block.data()) != kUdfAnchor || UdfGet32(block.data() + 12) != at) continue;
    sequenceBytes = UdfGet32(block.data() + 16);
    sequence = UdfGet32(block.data() + 20);
    anchored = true;
    break;
  }
  if (!anchored) return std::nullopt;

  // The main volume descriptor sequence.
  bool havePartition = false;
  bool haveLogical = false;
  std::uint16_t partitionNumber = 0;
  // Number, then start and length. Collected first and matched after the loop, because the
  // partition descriptor may come before or after the logical volume that refers to it.
  std::vector<std::pair<std::uint16_t, std::pair<std::uint32_t, std::uint32_t>>> partitions;
  std::uint32_t fileSetBlock = 0;
  const std::uint64_t count = std::min<std::uint64_t>(sequenceBytes / kUdfBlock, kUdfMaxDescriptors);
  for (std::uint64_t i = 0; i < count; ++i) {
    // An unreadable sector fails the whole Open, whereas a block without a valid tag merely ends
    // the sequence.
    if (!volume.ReadBlock(std::uint64_t{sequence} + i, block)) return std::nullopt;
    const std::uint8_t* d = block.data();
    const std::uint16_t id = UdfTagId(d);
    if (id == kUdfTerminating || id == 0) break;
    if (id == kUdfPrimaryVolume && volume.m_volumeId.empty()) {
      volume.m_volumeId = UdfDString(d + 24, 32);
    } else if (id == kUdfPartition) {
      partitions.push_back({UdfGet16(d + 22), {UdfGet32(d + 188), UdfGet32(d + 192)}});
      havePartition = true;
    } else if (id == kUdfLogicalVolume) {
      if (UdfGet32(d + 212) != kUdfBlock) return std::nullopt;  // 2048-byte blocks only
      fileSetBlock = UdfGet32(d + 252);
      const std::uint32_t mapBytes = UdfGet32(d + 264);
      // The first partition map: type 1 (physical) only; virtual, sparable
      // and metadata partitions are not read.
      if (UdfGet32(d + 268) < 1 || mapBytes < 6 || mapBytes > kUdfBlock - 440 || d[440] != 1 || d[441] != 6) {
        return std::nullopt;
      }
      // The number sits in the last two bytes of the six-byte map that starts at 440.
      partitionNumber = UdfGet16(d + 444);
      haveLogical = true;
    }
  }
  if (!havePartition || !haveLogical) return std::nullopt;
  bool matched = false;
  // No break: if several descriptors carry the number, the last one counts.
  for (const auto& [number, place] : partitions) {
    if (number != partitionNumber) continue;
    volume.m_partitionStart = place.first;
    volume.m_partitionLength = place.second;
    matched = true;
  }
  if (!matched || volume.m_partitionStart >= volume.m_sectors) return std::nullopt;

  // The file set names the root folder.
  if (fileSetBlock >= volume.m_partitionLength ||
      !volume.ReadBlock(volume.m_partitionStart + fileSetBlock, block) || UdfTagId(block.data()) != kUdfFileSet) {
    return std::nullopt;
  }
  volume.m_rootBlock = UdfGet32(block.data() + 404);
  // Read only to prove that the root is a folder; Find reads it again for each path.
  const std::optional<File> root = volume.ReadEntry(volume.m_rootBlock);
  if (!root || !root->directory) return std::nullopt;
  return volume;
}

std::optional<CUdfVolume::File> CUdfVolume::ReadEntry(std::uint32_t entryBlock) const {
  std::vector<std::uint8_t> block;
  if (entryBlock >= m_partitionLength || !ReadBlock(m_partitionStart + entryBlock, block)) return std::nullopt;
  const std::uint8_t* e = block.data();
  const std::uint16_t id = UdfTagId(e);
  if (id != kUdfFileEntry && id != kUdfExtendedFileEntry) return std::nullopt;
  // The two entry kinds differ in the length of their fixed part, whose last eight bytes hold the
  // sizes of the attributes and of the descriptor area that follow.
  const std::size_t fixed = id == kUdfFileEntry ? 176 : 216;
  const std::uint32_t attributes = UdfGet32(e + fixed - 8);
  const std::uint32_t descriptors = UdfGet32(e + fixed - 4);
  // Subtracting instead of adding keeps large values from wrapping; the first test ensures that
  // the second subtraction cannot go below zero.
  if (attributes > kUdfBlock - fixed || descriptors > kUdfBlock - fixed - attributes) return std::nullopt;

  File file;
  const std::uint8_t fileType = e[27];
  file.directory = fileType == 4;
  file.size = UdfGet64(e + 56);
  // The low three bits choose the form: 0 for 8-byte descriptors, 1 for 16-byte ones, 3 for data
  // held in the entry.
  const unsigned adType = UdfGet16(e + 34) & 7u;
  const std::uint8_t* area = e + fixed + attributes;
  if (adType == 3) {
    // The data is the descriptor area itself.
    if (file.size > descriptors) return std::nullopt;
    file.isEmbedded = true;
    file.embedded.assign(area, area + file.size);
    return file;
  }
  if (adType != 0 && adType != 1) return std::nullopt;  // extended descriptors: not read
  const std::size_t step = adType == 0 ? 8 : 16;

  // A copy, so the loop handles the entry's own descriptors and the continued ones alike, while
  // `block` is reused for reading.
  std::vector<std::uint8_t> current(area, area + descriptors);
  // The bound ends a chain that leads back to itself.
  for (int hops = 0; hops <= kUdfMaxAllocationExtents; ++hops) {
    std::optional<std::uint32_t> next;
    for (std::size_t at = 0; at + step <= current.size(); at += step) {
      const std::uint32_t field = UdfGet32(current.data() + at);
      const std::uint32_t position = UdfGet32(current.data() + at + 4);
      // The upper two bits are the type, the lower 30 the length: 0x40000800 is type 1 with 2048
      // bytes.
      const std::uint64_t bytes = field & 0x3FFFFFFFu;
      const unsigned type = field >> 30;
      if (bytes == 0) break;
      if (step == 16 && UdfGet16(current.data() + at + 8) != 0) return std::nullopt;  // another partition
      if (type == 3) {  // the descriptors go on in another block
        next = position;
        break;
      }
      Extent extent;
      extent.bytes = bytes;
      // Only type 0 has recorded data. Other extents keep no sector but still count towards the
      // file's length, and ReadAll leaves zeros for them.
      if (type == 0) {
        if (position >= m_partitionLength) return std::nullopt;
        extent.sector = m_partitionStart + position;
      }
      file.extents.push_back(extent);
    }
    if (!next) return file;
    if (*next >= m_partitionLength || !ReadBlock(m_partitionStart + *next, block) ||
        UdfTagId(block.data()) != kUdfAllocationExtent) {
      return std::nullopt;
    }
    // The block begins with a 24-byte header whose last four bytes give the length of the
    // descriptors behind it.
    const std::uint32_t length = UdfGet32(block.data() + 20);
    if (length > kUdfBlock - 24) return std::nullopt;
    current.assign(block.data() + 24, block.data() + 24 + length);
  }
  return std::nullopt;  // continued past the bound
}

bool CUdfVolume::ReadAll(const File& file, std::vector<std::uint8_t>& bytes) const {
  if (file.size > kUdfMaxFolderBytes) return false;
  if (file.isEmbedded) {
    bytes = file.embedded;
    return true;
  }
  bytes.assign(static_cast<std::size_t>(file.size), 0);
  std::uint64_t at = 0;
  for (const Extent& extent : file.extents) {
    if (at >= file.size) break;
    // An extent may be longer than what is left of the file: of 4096 bytes for a 3000-byte file,
    // 3000 are read.
    const std::uint64_t take = std::min(extent.bytes, file.size - at);
    if (extent.sector && !m_read(*extent.sector * kUdfBlock, bytes.data() + at, static_cast<std::size_t>(take))) {
      return false;
    }
    at += take;
  }
  // False when the extents cover less than the stated size.
  return at == file.size;
}

std::optional<std::uint32_t> CUdfVolume::Lookup(const std::vector<std::uint8_t>& folder,
                                                const std::string& name) const {
  std::size_t at = 0;
  while (at + 38 <= folder.size()) {
    const std::uint8_t* f = folder.data() + at;
    if (UdfTagId(f) != kUdfFileIdentifier) return std::nullopt;
    const std::uint8_t characteristics = f[18];
    const std::size_t nameBytes = f[19];
    const std::size_t implementation = UdfGet16(f + 36);
    // 38 bytes of fixed fields, then the implementation's own bytes, then the name.
    const std::size_t used = 38 + implementation + nameBytes;
    if (used > folder.size() - at) return std::nullopt;
    const bool deleted = (characteristics & 0x04) != 0;
    const bool parent = (characteristics & 0x08) != 0;
    // Deleted entries and the link to the parent folder are passed over. The comparison is of
    // exact UTF-8 bytes, so case matters.
    if (!deleted && !parent && UdfCs0ToUtf8(f + 38 + implementation, nameBytes) == name) {
      if (UdfGet16(f + 28) != 0) return std::nullopt;  // another partition
      return UdfGet32(f + 24);
    }
    // Records are padded to four bytes: "VIDEO_TS" at 8 bits takes 38 + 9 = 47, so the next begins
    // 48 further on.
    at += (used + 3) & ~std::size_t{3};
  }
  return std::nullopt;
}

// Empty parts are skipped, so "/A//B" equals "A/B" and an empty path gives the root folder.
std::optional<CUdfVolume::File> CUdfVolume::Find(const std::string& path) const {
  std::optional<File> current = ReadEntry(m_rootBlock);
  std::size_t start = 0;
  while (current && start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    std::vector<std::uint8_t> folder;
    // A file in the middle of the path ends the search here, since only folders can be looked
    // into.
    if (!current->directory || !ReadAll(*current, folder)) return std::nullopt;
    const std::optional<std::uint32_t> block = Lookup(folder, name);
    if (!block) return std::nullopt;
    current = ReadEntry(*block);
  }
  return current;
}
