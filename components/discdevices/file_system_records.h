#pragma once
// The structures a disc's file system is written as: the ISO 9660 primary
// volume descriptor, path table records and directory records, and the UDF
// descriptors (volume descriptor sequence, integrity, anchor, file set,
// file entries, file identifiers), each with its fields by name and a Write
// that puts it at its place in a sector buffer the caller zeroed.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

inline constexpr std::uint32_t kFsSector = 2048;

// The time every structure of one image records (UTC, taken once).
struct FsRecordTime {
  std::tm utc{};
  FsRecordTime();
};

// ISO 9660 (ECMA-119) directory record: 33 bytes and the identifier, padded
// to an even size.
struct IsoDirectoryRecord {
  std::string identifier;  // "\0" for ".", "\1" for ".."
  std::uint32_t extent = 0;
  std::uint32_t dataLength = 0;
  std::uint8_t flags = 0;  // 2 directory, 0x80 not the last extent
  static std::uint32_t SizeFor(std::size_t identifierLength) {
    return static_cast<std::uint32_t>(33 + identifierLength + (identifierLength % 2 == 0));
  }
  std::uint32_t Size() const { return SizeFor(identifier.size()); }
  void Write(std::uint8_t* at, const FsRecordTime& time) const;
};

// One folder's path table record, written into the little-endian and the
// big-endian table; answers its size.
struct IsoPathTableRecord {
  std::string identifier;  // "\0" for the root
  std::uint32_t extent = 0;
  std::uint16_t parent = 0;  // the parent's number in the table, from 1
  static std::uint32_t SizeFor(std::size_t identifierLength) {
    return static_cast<std::uint32_t>(8 + identifierLength + identifierLength % 2);
  }
  std::uint32_t Write(std::uint8_t* little, std::uint8_t* big) const;
};

struct IsoPrimaryVolumeDescriptor {
  std::string volumeId;  // d-characters, at most 32
  std::uint32_t volumeSectors = 0;
  std::uint32_t pathTableBytes = 0;
  std::uint32_t littlePathTable = 0;
  std::uint32_t bigPathTable = 0;
  IsoDirectoryRecord root;
  void Write(std::uint8_t* sector, const FsRecordTime& time) const;
};
void WriteIsoTerminator(std::uint8_t* sector);
// The volume recognition sequence's descriptor "BEA01", "NSR02", "NSR03"
// or "TEA01".
void WriteVolumeStructure(std::uint8_t* sector, const char* identifier);

// What every UDF descriptor of one image shares.
struct UdfContext {
  bool udf102 = true;  // UDF 1.02 bridged with ISO 9660; else UDF 2.00
  FsRecordTime time;
  unsigned TagVersion() const { return udf102 ? 2 : 3; }
  unsigned Revision() const { return udf102 ? 0x102 : 0x200; }
};

// A UDF descriptor tag over `size` bytes at `at` (tag included), recorded
// at `location` (a partition block, or a volume sector outside it).
void FinishUdfTag(std::uint8_t* at, unsigned identifier, unsigned version, std::uint32_t location, std::size_t size);

// The volume descriptor sequence (primary, implementation use, partition,
// logical volume, unallocated space, terminator) at `first` and on.
struct UdfVolumeDescriptorSequence {
  std::string label;
  std::uint32_t partitionStart = 0;
  std::uint32_t partitionLength = 0;
  std::uint32_t fileSetBlock = 0;       // the file set descriptor's partition block
  std::uint32_t integritySector = 0;    // two sectors: the integrity descriptor, a terminator
  void Write(std::uint8_t* first, std::uint32_t location, const UdfContext& context) const;  // six sectors
};

struct UdfLogicalVolumeIntegrity {
  std::uint64_t nextUniqueId = 0;
  std::uint32_t partitionLength = 0;  // free space 0, size this
  std::uint32_t fileCount = 0;
  std::uint32_t folderCount = 0;
  void Write(std::uint8_t* sector, std::uint32_t location, const UdfContext& context) const;  // and its terminator
};

struct UdfAnchor {
  std::uint32_t mainSequence = 0;
  std::uint32_t reserveSequence = 0;
  void Write(std::uint8_t* sector, std::uint32_t location, const UdfContext& context) const;
};

struct UdfFileSetDescriptor {
  std::string label;
  std::uint32_t rootEntryBlock = 0;
  void Write(std::uint8_t* block, std::uint32_t location, const UdfContext& context) const;  // and its terminator
};

// A short allocation descriptor: bytes recorded from a partition block.
struct UdfShortAd {
  std::uint32_t block = 0;
  std::uint32_t bytes = 0;
};

struct UdfFileEntry {
  bool directory = false;
  unsigned links = 1;
  std::uint64_t bytes = 0;
  std::uint64_t uniqueId = 0;
  std::vector<UdfShortAd> extents;
  static constexpr std::size_t kFixedBytes = 176;
  void Write(std::uint8_t* block, std::uint32_t location, const UdfContext& context) const;
};

struct UdfFileIdentifier {
  std::string name;  // UDF's 8-bit compressed form; empty for the parent
  std::uint8_t characteristics = 0;  // 0x02 directory, 0x08 parent
  std::uint32_t entryBlock = 0;
  std::uint32_t uniqueId = 0;
  static std::uint32_t SizeFor(std::size_t nameLength) {
    const std::size_t raw = 38 + (nameLength ? nameLength + 1 : 0);
    return static_cast<std::uint32_t>((raw + 3) & ~std::size_t{3});
  }
  std::uint32_t Size() const { return SizeFor(name.size()); }
  void Write(std::uint8_t* at, std::uint32_t location, const UdfContext& context) const;
};
