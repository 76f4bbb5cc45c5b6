/*
 * Builds the metadata of a UDF volume, on request bridged with ISO 9660, as sectors in a caller's
 * buffer. File contents are not copied: a file is known only by the extents SetFileExtents gives
 * it, and these must lie behind the metadata. The Add and Set methods fill a tree of Nodes through
 * Find. Build then first assigns every sector number, storing it in the Nodes, and afterwards
 * writes the descriptors that refer to those numbers. Build is const but changes the Nodes, so two
 * builds of one object must not overlap.
 */
#include "components/discdevices/file_system_image.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <set>
#include <string_view>
#include <utility>

#include "components/discdevices/file_system_records.h"
#include "idl/disc_devices.h"

namespace {

constexpr std::uint32_t kSector = kFsSector;
constexpr std::uint32_t kIsoPvdSector = 16;
constexpr std::uint32_t kMainVds = 32;
// The two copies of the descriptor sequence start 16 sectors apart, so the main one must not grow
// beyond that.
constexpr std::uint32_t kReserveVds = 48;
constexpr std::uint32_t kIntegritySector = 64;
// Sector 256 is one of the places where UDF readers look for the anchor, so it cannot move with
// the layout.
constexpr std::uint32_t kAnchorSector = 256;
// The partition begins right behind the anchor. UDF block numbers count from here: block 0 is
// sector 257.
constexpr std::uint32_t kPartitionStart = 257;
// The longest extent one UDF allocation descriptor records (30 bits, whole
// sectors).
constexpr std::uint32_t kMaxUdfExtent = (1u << 30) - kSector;

// UDF names are recorded as 8-bit compressed Unicode: characters above
// 255 become '_'.
std::string UdfName(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    unsigned code = lead;
    std::size_t length = 1;
    if (lead >= 0xC0 && lead < 0xE0 && i + 1 < utf8.size()) {
      // For "é", bytes C3 A9, this gives 3 << 6 | 0x29 = 0xE9, which fits in 8 bits. Bytes C4 80
      // give 256, which becomes '_' below.
      code = ((lead & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
      length = 2;
    } else if (lead >= 0xE0) {
      // Sequences of three or four bytes stand for characters above 255, so the whole sequence is
      // skipped and leaves a single '_'.
      length = lead >= 0xF0 ? 4 : 3;
      code = '_';
    }
    out.push_back(static_cast<char>(code <= 0xFF ? code : '_'));
    i += length;
  }
  // A UDF identifier's length is held in one byte and includes the compression code in front,
  // which leaves 254 for the name.
  return out.substr(0, 254);
}

// ISO 9660 d-characters: upper-case letters, digits and '_'; anything else
// becomes '_'.
std::string DCharacters(std::string_view text) {
  // Works byte by byte, so a character of two UTF-8 bytes becomes "__". The test for ASCII comes
  // first, so that no locale lets other letters through.
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    out.push_back(u < 0x80 && std::isalnum(u) ? static_cast<char>(std::toupper(u)) : '_');
  }
  return out;
}

constexpr std::size_t kIsoFileNameLimit = 28;  // name, '.' and extension, before ";1"
constexpr std::size_t kIsoFolderNameLimit = 31;
constexpr std::size_t kIsoExtensionLimit = 8;

// A file's ISO 9660 name and extension (without '.' and ";1") or a
// folder's name (extension empty): d-characters, the extension after the
// last '.' kept (up to 8), the name cut so that both fit.
std::pair<std::string, std::string> IsoNameParts(const std::string& name, bool directory) {
  if (directory) return {DCharacters(name).substr(0, kIsoFolderNameLimit), std::string()};
  // Only the last '.' separates: "a.tar.gz" gives "A_TAR" and "GZ", and ".profile" an empty name
  // with the extension "PROFILE".
  const std::size_t dot = name.rfind('.');
  std::string base = DCharacters(dot == std::string::npos ? std::string_view(name) : std::string_view(name).substr(0, dot));
  std::string extension =
      dot == std::string::npos ? std::string() : DCharacters(std::string_view(name).substr(dot + 1)).substr(0, kIsoExtensionLimit);
  // One place is kept for the '.', so an 8-character extension leaves 19 for the name and a
  // missing one 27.
  base = base.substr(0, kIsoFileNameLimit - 1 - extension.size());
  return {base, extension};
}

// A file without an extension keeps its dot, as in "README.;1"; a folder gets neither dot nor
// version.
std::string JoinIsoName(const std::string& base, const std::string& extension, bool directory) {
  return directory ? base : base + "." + extension + ";1";
}

// Empty names are dropped, so leading, doubled and trailing separators make no difference:
// "/a//b\" gives "a" and "b".
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> names;
  std::string current;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) names.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) names.push_back(current);
  return names;
}

// Makes the key of a folder's children, so names that differ only in ASCII case mean the same
// entry.
std::string Upper(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// One file or folder. A folder owns its children through the map, while `parent` is a plain
// pointer back that stays valid because the parent outlives them. The map's key order decides the
// order of numbering in Build.
struct CFileSystemImage::Node {
  std::string name;
  bool directory = false;
  std::vector<DiscFileExtent> extents;
  std::map<std::string, std::unique_ptr<Node>> children;  // by upper-case name
  Node* parent = nullptr;

  // Laid out by Build.
  std::string isoName;              // unique within its folder
  // The ISO fields hold sectors counted from the start of the volume, while the UDF block fields
  // below count from kPartitionStart; the two must not be mixed.
  std::uint32_t isoSector = 0;      // a folder's ISO directory
  std::uint32_t isoSectors = 0;
  std::uint32_t pathNumber = 0;     // a folder's path table number
  std::uint32_t udfEntry = 0;       // the file entry's partition block
  std::uint32_t udfDataBlock = 0;   // a folder's identifiers
  std::uint32_t udfDataBytes = 0;
  std::uint64_t uniqueId = 0;

  // Summed in 64 bits, as the extents of one file together may pass 4 GiB.
  std::uint64_t Size() const {
    std::uint64_t size = 0;
    for (const DiscFileExtent& extent : extents) size += extent.bytes;
    return size;
  }
};

CFileSystemImage::CFileSystemImage(Kind kind, std::string label, std::uint32_t volumeSectors)
    : m_kind(kind), m_label(std::move(label)), m_volumeSectors(volumeSectors), m_root(std::make_unique<Node>()) {
  m_root->directory = true;
  // The root is its own parent, so the "..", path table and UDF parent entries of the root need no
  // special case.
  m_root->parent = m_root.get();
}

// Defined here because destroying the tree needs the complete Node type, which the header does not
// have.
CFileSystemImage::~CFileSystemImage() = default;

// Walks the path from the root. makeParents lets it add missing folders on the way, `create` the
// last name. For "a/b/c.txt" with both set, "a" and "a/b" become folders and "c.txt" takes the
// wanted kind. An entry that exists is returned as it is, with its first spelling. Folders already
// added stay when a later name is refused.
CFileSystemImage::Node* CFileSystemImage::Find(const std::string& path, bool makeParents, bool wantDirectory,
                                               bool create) {
  const std::vector<std::string> names = SplitPath(path);
  if (names.empty()) return nullptr;
  Node* node = m_root.get();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    if (names[i] == "." || names[i] == "..") return nullptr;
    auto found = node->children.find(Upper(names[i]));
    if (found == node->children.end()) {
      if (!(last ? create : makeParents)) return nullptr;
      auto child = std::make_unique<Node>();
      child->name = names[i];
      child->directory = last ? wantDirectory : true;
      child->parent = node;
      found = node->children.emplace(Upper(names[i]), std::move(child)).first;
    }
    node = found->second.get();
    // A file stands where the path needs a folder.
    if (!last && !node->directory) return nullptr;
  }
  // An entry of the other kind does not count as found, so a file cannot be added over a folder of
  // the same name, nor a folder over a file.
  return node->directory == wantDirectory ? node : nullptr;
}

// Adding a folder twice succeeds and changes nothing. An empty path fails, as the root has no name
// to find.
bool CFileSystemImage::AddDirectory(const std::string& path) { return Find(path, true, true, true) != nullptr; }

bool CFileSystemImage::AddFile(const std::string& path) { return Find(path, true, false, true) != nullptr; }

// Replaces the earlier extents; a count of 0 makes the file empty. The sectors are not checked
// here but in Build, once the size of the metadata is known.
bool CFileSystemImage::SetFileExtents(const std::string& path, const DiscFileExtent* extents, std::uint32_t count) {
  Node* node = Find(path, false, false, false);
  if (!node || (count > 0 && !extents)) return false;
  node->extents.assign(extents, extents + count);
  return true;
}

// Returns the number of sectors used, counted from sector 0, or 0 when the layout does not work
// out. The size of `image` sets the room for the metadata, and an incomplete last sector is
// ignored. A return of 0 leaves the buffer untouched, since writing starts only after the last
// check. The buffer is not cleared here, so the gaps skipped between records keep what the caller
// left in them.
std::uint32_t CFileSystemImage::Build(std::vector<std::uint8_t>& image) const {
  const std::uint32_t capacity = static_cast<std::uint32_t>(image.size() / kSector);
  const bool iso = m_kind == Kind::kUdf102Iso;
  UdfContext udf;
  udf.udf102 = iso;

  // Folders in path-table order: by level, then by parent, then by name.
  std::vector<Node*> folders{m_root.get()};
  // Runs by index because the vector grows inside the loop, which would invalidate iterators. Each
  // folder appends its subfolders at the end, which yields level after level.
  for (std::size_t i = 0; i < folders.size(); ++i) {
    for (auto& [key, child] : folders[i]->children) {
      if (child->directory) folders.push_back(child.get());
    }
  }
  std::vector<Node*> files;
  for (Node* folder : folders) {
    for (auto& [key, child] : folder->children) {
      if (!child->directory) files.push_back(child.get());
    }
  }
  // Numbers start at 1 for the root; the path table names each folder's parent by them.
  for (std::size_t i = 0; i < folders.size(); ++i) folders[i]->pathNumber = static_cast<std::uint32_t>(i + 1);

  // ISO 9660 names, unique within each folder: a name taken already gets
  // "_1", "_2", ... at the end of its name part (cut to make room), the
  // extension kept.
  for (Node* folder : folders) {
    std::set<std::string> taken;
    for (auto& [key, child] : folder->children) {
      const auto [base, extension] = IsoNameParts(child->name, child->directory);
      const std::size_t limit = child->directory ? kIsoFolderNameLimit : kIsoFileNameLimit - 1 - extension.size();
      std::string name = JoinIsoName(base, extension, child->directory);
      // "a-b.txt" and "a_b.txt" both map to "A_B.TXT;1". The first in key order keeps it and the
      // second becomes "A_B_1.TXT;1".
      for (unsigned n = 1; taken.contains(name); ++n) {
        const std::string suffix = "_" + std::to_string(n);
        name = JoinIsoName(base.substr(0, limit - suffix.size()) + suffix, extension, child->directory);
      }
      taken.insert(name);
      child->isoName = name;
    }
  }

  // The first free sector from here on; each structure placed below takes its sectors from it and
  // moves it forward.
  std::uint32_t next = kPartitionStart;
  std::uint32_t lowestData = UINT32_MAX;
  std::uint64_t dataEnd = 0;
  for (Node* file : files) {
    for (const DiscFileExtent& extent : file->extents) {
      // An empty extent takes up no sector, so its first sector must not affect the limits.
      if (extent.bytes == 0) continue;
      lowestData = std::min(lowestData, extent.firstSector);
      // One past the last data sector, with a partly filled one counted whole: 2049 bytes at
      // sector 1000 end at 1002.
      dataEnd = std::max<std::uint64_t>(dataEnd, extent.firstSector + (std::uint64_t{extent.bytes} + kSector - 1) / kSector);
    }
  }
  // The volume is declared large enough for the size asked for, the end of the data and the buffer
  // itself, whichever is largest.
  const std::uint32_t volumeSectors =
      static_cast<std::uint32_t>(std::max<std::uint64_t>({m_volumeSectors, dataEnd, capacity}));

  // ISO 9660 path tables and directories.
  std::uint32_t pathTableBytes = 0, lPathTable = 0, mPathTable = 0;
  if (iso) {
    for (Node* folder : folders) {
      // The root's name is a single zero byte, hence the length 1.
      pathTableBytes += IsoPathTableRecord::SizeFor(folder == m_root.get() ? 1 : folder->isoName.size());
    }
    const std::uint32_t tableSectors = (pathTableBytes + kSector - 1) / kSector;
    lPathTable = next;
    mPathTable = next + tableSectors;
    next += 2 * tableSectors;
    for (Node* folder : folders) {
      std::uint32_t used = 2 * IsoDirectoryRecord::SizeFor(1), sectors = 1;
      for (auto& [key, child] : folder->children) {
        const std::uint32_t size = IsoDirectoryRecord::SizeFor(child->isoName.size());
        // An empty file still needs one record to show up in its directory.
        const std::size_t records = child->directory ? 1 : std::max<std::size_t>(1, child->extents.size());
        for (std::size_t r = 0; r < records; ++r) {
          if (used + size > kSector) {
            ++sectors;
            used = 0;
          }
          used += size;
        }
      }
      folder->isoSector = next;
      folder->isoSectors = sectors;
      next += sectors;
    }
  }

  // UDF: file set descriptor and its terminator, then every entry.
  const std::uint32_t fsdBlock = next - kPartitionStart;
  // Without ISO 9660 the file set takes blocks 0 and 1, the root's entry block 2 and the root's
  // identifiers the blocks from 3.
  next += 2;
  // UDF gives the root the id 0 and sets the lower numbers aside, so the others count from 16.
  std::uint64_t uniqueId = 16;
  for (Node* folder : folders) {
    folder->uniqueId = folder == m_root.get() ? 0 : uniqueId++;
    folder->udfEntry = next++ - kPartitionStart;
    std::uint32_t bytes = UdfFileIdentifier::SizeFor(0);
    // Identifiers lie end to end across sector borders, so the plain sum is the size. The names
    // must go through UdfName as in the writing loop, or the lengths would differ.
    for (auto& [key, child] : folder->children) bytes += UdfFileIdentifier::SizeFor(UdfName(child->name).size());
    folder->udfDataBytes = bytes;
    folder->udfDataBlock = next - kPartitionStart;
    next += (bytes + kSector - 1) / kSector;
  }
  for (Node* file : files) {
    file->uniqueId = uniqueId++;
    file->udfEntry = next++ - kPartitionStart;
    std::size_t descriptors = 0;
    for (const DiscFileExtent& extent : file->extents) descriptors += (extent.bytes + kMaxUdfExtent - 1) / kMaxUdfExtent;
    // A short allocation descriptor takes 8 bytes, and the entry has just the one sector given to
    // it above.
    if (UdfFileEntry::kFixedBytes + descriptors * 8 > kSector) return 0;  // more extents than one entry records
  }
  const std::uint32_t used = next;
  // The metadata must fit the buffer and end before the first data sector; data starting exactly
  // at `used` is accepted. UINT32_MAX stands for a tree without data.
  if (used > capacity || (lowestData != UINT32_MAX && lowestData < used)) return 0;
  if (volumeSectors <= kPartitionStart) return 0;
  const std::uint32_t partitionLength = volumeSectors - kPartitionStart;

  std::uint8_t* const base = image.data();
  auto sector = [base](std::uint32_t index) { return base + std::size_t{index} * kSector; };
  // Turns a partition block into its place in the buffer: block 2 is sector 259.
  auto block = [&](std::uint32_t partitionBlock) { return sector(kPartitionStart + partitionBlock); };

  // Volume recognition: ISO 9660 descriptors, then BEA01, NSR0x, TEA01.
  std::uint32_t vrs = kIsoPvdSector;
  if (iso) {
    IsoPrimaryVolumeDescriptor pvd;
    pvd.volumeId = DCharacters(m_label).substr(0, 32);
    pvd.volumeSectors = volumeSectors;
    pvd.pathTableBytes = pathTableBytes;
    pvd.littlePathTable = lPathTable;
    pvd.bigPathTable = mPathTable;
    pvd.root = {std::string(1, '\0'), m_root->isoSector, m_root->isoSectors * kSector, 2};
    pvd.Write(sector(kIsoPvdSector), udf.time);
    WriteIsoTerminator(sector(kIsoPvdSector + 1));
    vrs = kIsoPvdSector + 2;
  }
  // With ISO 9660 these follow its two descriptors, in sectors 18, 19 and 20; without it they take
  // 16, 17 and 18.
  for (const char* ident : {"BEA01", iso ? "NSR02" : "NSR03", "TEA01"}) WriteVolumeStructure(sector(vrs++), ident);

  if (iso) {
    // Path tables, little- and big-endian.
    std::size_t at = 0;
    // The two tables differ only in byte order, so one offset serves both.
    for (Node* folder : folders) {
      const IsoPathTableRecord record{folder == m_root.get() ? std::string(1, '\0') : folder->isoName, folder->isoSector,
                                      static_cast<std::uint16_t>(folder->parent->pathNumber)};
      at += record.Write(sector(lPathTable) + at, sector(mPathTable) + at);
    }
    // Directories: ".", "..", then the children sorted by ISO name; a file
    // of several extents a record for each, all but the last flagged.
    for (Node* folder : folders) {
      std::uint8_t* data = sector(folder->isoSector);
      std::size_t offset = 0;
      auto put = [&](const IsoDirectoryRecord& record) {
        // A directory record must not cross a sector border: one of 44 bytes due at offset 2030
        // goes to 2048 instead.
        if (offset % kSector + record.Size() > kSector) offset = (offset / kSector + 1) * kSector;
        record.Write(data + offset, udf.time);
        offset += record.Size();
      };
      put({std::string(1, '\0'), folder->isoSector, folder->isoSectors * kSector, 2});
      put({std::string(1, '\1'), folder->parent->isoSector, folder->parent->isoSectors * kSector, 2});
      std::vector<std::pair<std::string, Node*>> sorted;
      for (auto& [key, child] : folder->children) sorted.emplace_back(child->isoName, child.get());
      // The map is ordered by the original names, and the conversion can change the order: "A-B"
      // comes before "AAB", but its ISO name "A_B" comes after it.
      std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (auto& [name, child] : sorted) {
        if (child->directory) {
          put({name, child->isoSector, child->isoSectors * kSector, 2});
        } else if (child->extents.empty()) {
          // No data, so neither a sector nor a length is recorded.
          put({name, 0, 0, 0});
        } else {
          for (std::size_t e = 0; e < child->extents.size(); ++e) {
            const bool more = e + 1 < child->extents.size();
            put({name, child->extents[e].firstSector, child->extents[e].bytes, static_cast<std::uint8_t>(more ? 0x80 : 0)});
          }
        }
      }
    }
  }

  // UDF volume descriptor sequence, main and reserve; integrity; anchor.
  UdfVolumeDescriptorSequence sequence;
  sequence.label = m_label;
  sequence.partitionStart = kPartitionStart;
  sequence.partitionLength = partitionLength;
  sequence.fileSetBlock = fsdBlock;
  sequence.integritySector = kIntegritySector;
  // Each copy is written with its own start sector, because UDF descriptor tags record where they
  // stand.
  for (std::uint32_t start : {kMainVds, kReserveVds}) sequence.Write(sector(start), start, udf);
  // uniqueId is by now the next free one: with one subfolder and two files, 16 to 18 are taken and
  // 19 is recorded.
  const UdfLogicalVolumeIntegrity integrity{uniqueId, partitionLength, static_cast<std::uint32_t>(files.size()),
                                            static_cast<std::uint32_t>(folders.size())};
  integrity.Write(sector(kIntegritySector), kIntegritySector, udf);
  UdfAnchor{kMainVds, kReserveVds}.Write(sector(kAnchorSector), kAnchorSector, udf);
  UdfFileSetDescriptor{m_label, m_root->udfEntry}.Write(block(fsdBlock), fsdBlock, udf);

  // File entries: a folder's identifiers in the blocks after its entry, a
  // file's extents as short allocation descriptors.
  for (Node* folder : folders) {
    std::uint8_t* data = block(folder->udfDataBlock);
    std::size_t offset = 0;
    auto put = [&](const UdfFileIdentifier& identifier) {
      // The block passed along is the one in which the identifier starts, even when it runs on
      // into the next.
      identifier.Write(data + offset, folder->udfDataBlock + static_cast<std::uint32_t>(offset / kSector), udf);
      offset += identifier.Size();
    };
    // The entry for the parent comes first and has no name; 0x0A joins the folder bit 0x02 and the
    // parent bit 0x08.
    put({"", 0x0A, folder->parent->udfEntry, static_cast<std::uint32_t>(folder->parent->uniqueId)});
    // Counts the identifiers that lead to this folder: the one in its parent, or the root's own
    // parent entry, and the parent entry of each subfolder. Two subfolders and five files make 3.
    unsigned links = 1;
    for (auto& [key, child] : folder->children) {
      put({UdfName(child->name), static_cast<std::uint8_t>(child->directory ? 0x02 : 0x00), child->udfEntry,
           static_cast<std::uint32_t>(child->uniqueId)});
      links += child->directory ? 1 : 0;
    }
    UdfFileEntry entry;
    entry.directory = true;
    entry.links = links;
    entry.bytes = folder->udfDataBytes;
    entry.uniqueId = folder->uniqueId;
    entry.extents = {{folder->udfDataBlock, folder->udfDataBytes}};
    entry.Write(block(folder->udfEntry), folder->udfEntry, udf);
  }
  for (Node* file : files) {
    UdfFileEntry entry;
    entry.bytes = file->Size();
    entry.uniqueId = file->uniqueId;
    for (const DiscFileExtent& extent : file->extents) {
      // Does not wrap for an extent with data, which was checked to lie behind the metadata; for
      // an empty one the value goes unused.
      std::uint32_t position = extent.firstSector - kPartitionStart;
      std::uint32_t left = extent.bytes;
      while (left > 0) {
        // An extent of 1.5 GiB is split into 1073739776 and 536872960 bytes, the second starting
        // 524287 sectors further on. Every piece but the last is whole sectors, so the division
        // below loses nothing where another piece follows.
        const std::uint32_t piece = std::min(left, kMaxUdfExtent);
        entry.extents.push_back({position, piece});
        position += piece / kSector;
        left -= piece;
      }
    }
    entry.Write(block(file->udfEntry), file->udfEntry, udf);
  }
  return used;
}
