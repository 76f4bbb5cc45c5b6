#include "components/discdevices/file_system_image.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <functional>

#include "idl/disc_devices.h"

namespace {

constexpr std::uint32_t kSector = 2048;
constexpr std::uint32_t kIsoPvdSector = 16;
constexpr std::uint32_t kMainVds = 32;
constexpr std::uint32_t kReserveVds = 48;
constexpr std::uint32_t kIntegritySector = 64;
constexpr std::uint32_t kAnchorSector = 256;
constexpr std::uint32_t kPartitionStart = 257;
// The longest extent one UDF allocation descriptor records (30 bits, whole
// sectors).
constexpr std::uint32_t kMaxUdfExtent = (1u << 30) - kSector;

// Little-endian and both-endian fields of a sector buffer.
void Put8(std::uint8_t* at, unsigned value) { at[0] = static_cast<std::uint8_t>(value); }
void Put16(std::uint8_t* at, unsigned value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
void Put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void Put64(std::uint8_t* at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void Put16Be(std::uint8_t* at, unsigned value) {
  at[0] = static_cast<std::uint8_t>(value >> 8);
  at[1] = static_cast<std::uint8_t>(value);
}
void Put32Be(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
}
void PutBoth16(std::uint8_t* at, unsigned value) {
  Put16(at, value);
  Put16Be(at + 2, value);
}
void PutBoth32(std::uint8_t* at, std::uint32_t value) {
  Put32(at, value);
  Put32Be(at + 4, value);
}
void PutText(std::uint8_t* at, std::size_t width, const std::string& text, char pad) {
  std::memset(at, pad, width);
  std::memcpy(at, text.data(), std::min(width, text.size()));
}

std::uint16_t Crc16(const std::uint8_t* data, std::size_t size) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

// A UDF descriptor tag over `size` bytes at `at` (tag included), recorded
// at `location` (a partition block, or a volume sector outside it).
void FinishTag(std::uint8_t* at, unsigned ident, unsigned version, std::uint32_t location, std::size_t size) {
  Put16(at, ident);
  Put16(at + 2, version);
  Put16(at + 6, 1);  // serial number
  Put16(at + 8, Crc16(at + 16, size - 16));
  Put16(at + 10, static_cast<unsigned>(size - 16));
  Put32(at + 12, location);
  unsigned sum = 0;
  for (int i = 0; i < 16; ++i) {
    if (i != 4) sum += at[i];
  }
  at[4] = static_cast<std::uint8_t>(sum);
}

struct Clock {
  std::tm utc{};
  Clock() {
    const std::time_t now = std::time(nullptr);
    gmtime_r(&now, &utc);
  }
  void Udf(std::uint8_t* at) const {
    Put16(at, 0x1000);  // local time, UTC
    Put16(at + 2, static_cast<unsigned>(utc.tm_year + 1900));
    Put8(at + 4, static_cast<unsigned>(utc.tm_mon + 1));
    Put8(at + 5, static_cast<unsigned>(utc.tm_mday));
    Put8(at + 6, static_cast<unsigned>(utc.tm_hour));
    Put8(at + 7, static_cast<unsigned>(utc.tm_min));
    Put8(at + 8, static_cast<unsigned>(utc.tm_sec));
  }
  void IsoRecord(std::uint8_t* at) const {
    at[0] = static_cast<std::uint8_t>(utc.tm_year);
    at[1] = static_cast<std::uint8_t>(utc.tm_mon + 1);
    at[2] = static_cast<std::uint8_t>(utc.tm_mday);
    at[3] = static_cast<std::uint8_t>(utc.tm_hour);
    at[4] = static_cast<std::uint8_t>(utc.tm_min);
    at[5] = static_cast<std::uint8_t>(utc.tm_sec);
    at[6] = 0;
  }
  void IsoVolume(std::uint8_t* at) const {
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d00", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::memcpy(at, text, 16);
    at[16] = 0;
  }
};

void PutRegid(std::uint8_t* at, const char* ident, const std::uint8_t* suffix, std::size_t suffixSize) {
  std::memset(at, 0, 32);
  std::memcpy(at + 1, ident, std::min<std::size_t>(23, std::strlen(ident)));
  if (suffix != nullptr) std::memcpy(at + 24, suffix, std::min<std::size_t>(8, suffixSize));
}
void PutCharspec(std::uint8_t* at) {
  std::memset(at, 0, 64);
  std::memcpy(at + 1, "OSTA Compressed Unicode", 23);
}
// A d-string of `width` bytes: compression 8, the characters, the length.
void PutDstring(std::uint8_t* at, std::size_t width, const std::string& text) {
  std::memset(at, 0, width);
  if (text.empty()) return;
  const std::size_t chars = std::min(width - 2, text.size());
  at[0] = 8;
  std::memcpy(at + 1, text.data(), chars);
  at[width - 1] = static_cast<std::uint8_t>(chars + 1);
}
void PutLongAd(std::uint8_t* at, std::uint32_t bytes, std::uint32_t block, std::uint32_t uniqueId) {
  Put32(at, bytes);
  Put32(at + 4, block);
  Put16(at + 8, 0);
  Put32(at + 12, uniqueId);  // implementation use: the UDF unique id
}

// UDF names are recorded as 8-bit compressed Unicode: characters above
// 255 become '_'.
std::string UdfName(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    unsigned code = lead;
    std::size_t length = 1;
    if (lead >= 0xC0 && lead < 0xE0 && i + 1 < utf8.size()) {
      code = ((lead & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
      length = 2;
    } else if (lead >= 0xE0) {
      length = lead >= 0xF0 ? 4 : 3;
      code = '_';
    }
    out.push_back(static_cast<char>(code <= 0xFF ? code : '_'));
    i += length;
  }
  return out.substr(0, 254);
}

// ISO 9660 names: d-characters, upper case, at most 30 for a file (with
// ";1") and 31 for a folder.
std::string IsoName(const std::string& name, bool directory) {
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) && u < 0x80) {
      out.push_back(static_cast<char>(std::toupper(u)));
    } else if (c == '.' && !directory) {
      out.push_back('.');
    } else {
      out.push_back('_');
    }
  }
  if (directory) return out.substr(0, 31);
  out = out.substr(0, 28);
  if (out.find('.') == std::string::npos) out.push_back('.');
  return out + ";1";
}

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

std::string Upper(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

struct CFileSystemImage::Node {
  std::string name;
  bool directory = false;
  std::vector<DiscFileExtent> extents;
  std::map<std::string, std::unique_ptr<Node>> children;  // by upper-case name
  Node* parent = nullptr;

  // Laid out by Build.
  std::uint32_t isoSector = 0;      // a folder's ISO directory
  std::uint32_t isoSectors = 0;
  std::uint32_t pathNumber = 0;     // a folder's path table number
  std::uint32_t udfEntry = 0;       // the file entry's partition block
  std::uint32_t udfDataBlock = 0;   // a folder's identifiers
  std::uint32_t udfDataBytes = 0;
  std::uint64_t uniqueId = 0;

  std::uint64_t Size() const {
    std::uint64_t size = 0;
    for (const DiscFileExtent& extent : extents) size += extent.bytes;
    return size;
  }
};

CFileSystemImage::CFileSystemImage(Kind kind, std::string label, std::uint32_t volumeSectors)
    : m_kind(kind), m_label(std::move(label)), m_volumeSectors(volumeSectors), m_root(std::make_unique<Node>()) {
  m_root->directory = true;
  m_root->parent = m_root.get();
}

CFileSystemImage::~CFileSystemImage() = default;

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
    if (!last && !node->directory) return nullptr;
  }
  return node->directory == wantDirectory ? node : nullptr;
}

bool CFileSystemImage::AddDirectory(const std::string& path) { return Find(path, true, true, true) != nullptr; }

bool CFileSystemImage::AddFile(const std::string& path) { return Find(path, true, false, true) != nullptr; }

bool CFileSystemImage::SetFileExtents(const std::string& path, const DiscFileExtent* extents, std::uint32_t count) {
  Node* node = Find(path, false, false, false);
  if (!node || (count > 0 && !extents)) return false;
  node->extents.assign(extents, extents + count);
  return true;
}

std::uint32_t CFileSystemImage::Build(std::vector<std::uint8_t>& image) const {
  const std::uint32_t capacity = static_cast<std::uint32_t>(image.size() / kSector);
  const bool iso = m_kind == Kind::kUdf102Iso;
  const unsigned tagVersion = iso ? 2 : 3;
  const std::uint8_t udfRevision[2] = {static_cast<std::uint8_t>(iso ? 0x02 : 0x00), static_cast<std::uint8_t>(iso ? 0x01 : 0x02)};
  const std::uint8_t implSuffix[2] = {4, 0};  // UNIX
  const std::uint8_t entitySuffix[4] = {udfRevision[0], udfRevision[1], 4, 0};
  const Clock clock;
  const char* implName = "*Corvala";

  // Folders in path-table order: by level, then by parent, then by name.
  std::vector<Node*> folders{m_root.get()};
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
  for (std::size_t i = 0; i < folders.size(); ++i) folders[i]->pathNumber = static_cast<std::uint32_t>(i + 1);

  std::uint32_t next = kPartitionStart;
  std::uint32_t lowestData = UINT32_MAX;
  std::uint64_t dataEnd = 0;
  for (Node* file : files) {
    for (const DiscFileExtent& extent : file->extents) {
      if (extent.bytes == 0) continue;
      lowestData = std::min(lowestData, extent.firstSector);
      dataEnd = std::max<std::uint64_t>(dataEnd, extent.firstSector + (std::uint64_t{extent.bytes} + kSector - 1) / kSector);
    }
  }
  const std::uint32_t volumeSectors =
      static_cast<std::uint32_t>(std::max<std::uint64_t>({m_volumeSectors, dataEnd, capacity}));

  // ISO 9660 path tables and directories.
  auto recordSize = [](std::size_t nameLength) { return static_cast<std::uint32_t>(33 + nameLength + (nameLength % 2 == 0)); };
  std::uint32_t pathTableBytes = 0, lPathTable = 0, mPathTable = 0;
  if (iso) {
    for (Node* folder : folders) {
      const std::size_t length = folder == m_root.get() ? 1 : IsoName(folder->name, true).size();
      pathTableBytes += static_cast<std::uint32_t>(8 + length + length % 2);
    }
    const std::uint32_t tableSectors = (pathTableBytes + kSector - 1) / kSector;
    lPathTable = next;
    mPathTable = next + tableSectors;
    next += 2 * tableSectors;
    for (Node* folder : folders) {
      std::uint32_t used = 2 * recordSize(1), sectors = 1;
      for (auto& [key, child] : folder->children) {
        const std::uint32_t size = recordSize(IsoName(child->name, child->directory).size());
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
  next += 2;
  std::uint64_t uniqueId = 16;
  auto fidSize = [](std::size_t nameLength) {
    const std::size_t raw = 38 + (nameLength ? nameLength + 1 : 0);
    return static_cast<std::uint32_t>((raw + 3) & ~std::size_t{3});
  };
  for (Node* folder : folders) {
    folder->uniqueId = folder == m_root.get() ? 0 : uniqueId++;
    folder->udfEntry = next++ - kPartitionStart;
    std::uint32_t bytes = fidSize(0);
    for (auto& [key, child] : folder->children) bytes += fidSize(UdfName(child->name).size());
    folder->udfDataBytes = bytes;
    folder->udfDataBlock = next - kPartitionStart;
    next += (bytes + kSector - 1) / kSector;
  }
  for (Node* file : files) {
    file->uniqueId = uniqueId++;
    file->udfEntry = next++ - kPartitionStart;
    std::size_t descriptors = 0;
    for (const DiscFileExtent& extent : file->extents) descriptors += (extent.bytes + kMaxUdfExtent - 1) / kMaxUdfExtent;
    if (176 + descriptors * 8 > kSector) return 0;  // more extents than one entry records
  }
  const std::uint32_t used = next;
  if (used > capacity || (lowestData != UINT32_MAX && lowestData < used)) return 0;
  if (volumeSectors <= kPartitionStart) return 0;
  const std::uint32_t partitionLength = volumeSectors - kPartitionStart;

  std::uint8_t* const base = image.data();
  auto sector = [base](std::uint32_t index) { return base + std::size_t{index} * kSector; };

  // Volume recognition: ISO 9660 descriptors, then BEA01, NSR0x, TEA01.
  std::uint32_t vrs = kIsoPvdSector;
  if (iso) {
    std::uint8_t* pvd = sector(kIsoPvdSector);
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    PutText(pvd + 8, 32, "", ' ');
    PutText(pvd + 40, 32, Upper(m_label), ' ');
    PutBoth32(pvd + 80, volumeSectors);
    PutBoth16(pvd + 120, 1);
    PutBoth16(pvd + 124, 1);
    PutBoth16(pvd + 128, kSector);
    PutBoth32(pvd + 132, pathTableBytes);
    Put32(pvd + 140, lPathTable);
    Put32Be(pvd + 148, mPathTable);
    std::uint8_t* root = pvd + 156;
    root[0] = 34;
    PutBoth32(root + 2, m_root->isoSector);
    PutBoth32(root + 10, m_root->isoSectors * kSector);
    clock.IsoRecord(root + 18);
    root[25] = 2;
    PutBoth16(root + 28, 1);
    root[32] = 1;
    for (int field : {190, 318, 446, 574}) PutText(pvd + field, 128, "", ' ');
    for (int field : {702, 739, 776}) PutText(pvd + field, 37, "", ' ');
    clock.IsoVolume(pvd + 813);
    clock.IsoVolume(pvd + 830);
    std::memset(pvd + 847, '0', 16);
    std::memset(pvd + 864, '0', 16);
    pvd[881] = 1;
    std::uint8_t* terminator = sector(kIsoPvdSector + 1);
    terminator[0] = 255;
    std::memcpy(terminator + 1, "CD001", 5);
    terminator[6] = 1;
    vrs = kIsoPvdSector + 2;
  }
  for (const char* ident : {"BEA01", iso ? "NSR02" : "NSR03", "TEA01"}) {
    std::uint8_t* at = sector(vrs++);
    std::memcpy(at + 1, ident, 5);
    at[6] = 1;
  }

  if (iso) {
    // Path tables, little- and big-endian.
    std::uint8_t* l = sector(lPathTable);
    std::uint8_t* m = sector(mPathTable);
    std::size_t at = 0;
    for (Node* folder : folders) {
      const std::string name = folder == m_root.get() ? std::string(1, '\0') : IsoName(folder->name, true);
      l[at] = m[at] = static_cast<std::uint8_t>(name.size());
      Put32(l + at + 2, folder->isoSector);
      Put32Be(m + at + 2, folder->isoSector);
      Put16(l + at + 6, folder->parent->pathNumber);
      Put16Be(m + at + 6, folder->parent->pathNumber);
      std::memcpy(l + at + 8, name.data(), name.size());
      std::memcpy(m + at + 8, name.data(), name.size());
      at += 8 + name.size() + name.size() % 2;
    }
    // Directories: ".", "..", then the children sorted by ISO name.
    for (Node* folder : folders) {
      std::uint8_t* data = sector(folder->isoSector);
      std::size_t offset = 0;
      auto record = [&](const std::string& name, std::uint32_t extent, std::uint32_t bytes, std::uint8_t flags) {
        const std::uint32_t size = recordSize(name.size());
        if (offset % kSector + size > kSector) offset = (offset / kSector + 1) * kSector;
        std::uint8_t* r = data + offset;
        r[0] = static_cast<std::uint8_t>(size);
        PutBoth32(r + 2, extent);
        PutBoth32(r + 10, bytes);
        clock.IsoRecord(r + 18);
        r[25] = flags;
        PutBoth16(r + 28, 1);
        r[32] = static_cast<std::uint8_t>(name.size());
        std::memcpy(r + 33, name.data(), name.size());
        offset += size;
      };
      record(std::string(1, '\0'), folder->isoSector, folder->isoSectors * kSector, 2);
      record(std::string(1, '\1'), folder->parent->isoSector, folder->parent->isoSectors * kSector, 2);
      std::vector<std::pair<std::string, Node*>> sorted;
      for (auto& [key, child] : folder->children) sorted.emplace_back(IsoName(child->name, child->directory), child.get());
      std::sort(sorted.begin(), sorted.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      for (auto& [name, child] : sorted) {
        if (child->directory) {
          record(name, child->isoSector, child->isoSectors * kSector, 2);
        } else if (child->extents.empty()) {
          record(name, 0, 0, 0);
        } else {
          for (std::size_t e = 0; e < child->extents.size(); ++e) {
            const bool more = e + 1 < child->extents.size();
            record(name, child->extents[e].firstSector, child->extents[e].bytes, more ? 0x80 : 0);
          }
        }
      }
    }
  }

  // UDF volume descriptor sequence, main and reserve.
  const std::uint32_t fileCount = static_cast<std::uint32_t>(files.size());
  const std::uint32_t folderCount = static_cast<std::uint32_t>(folders.size());
  for (std::uint32_t start : {kMainVds, kReserveVds}) {
    std::uint8_t* pvd = sector(start);
    Put32(pvd + 16, 1);
    PutDstring(pvd + 24, 32, m_label);
    Put16(pvd + 56, 1);
    Put16(pvd + 58, 1);
    Put16(pvd + 60, 2);
    Put16(pvd + 62, 2);
    Put32(pvd + 64, 1);
    Put32(pvd + 68, 1);
    char setId[32];
    std::snprintf(setId, sizeof setId, "%08lX%s", static_cast<unsigned long>(std::time(nullptr)) & 0xFFFFFFFFul,
                  "Corvala");
    PutDstring(pvd + 72, 128, setId);
    PutCharspec(pvd + 200);
    PutCharspec(pvd + 264);
    PutRegid(pvd + 344, "", nullptr, 0);
    clock.Udf(pvd + 376);
    PutRegid(pvd + 388, implName, implSuffix, 2);
    FinishTag(pvd, 1, tagVersion, start, 512);

    std::uint8_t* iuvd = sector(start + 1);
    Put32(iuvd + 16, 2);
    PutRegid(iuvd + 20, "*UDF LV Info", entitySuffix, 4);
    PutCharspec(iuvd + 52);
    PutDstring(iuvd + 116, 128, m_label);
    PutRegid(iuvd + 352, implName, implSuffix, 2);
    FinishTag(iuvd, 4, tagVersion, start + 1, 512);

    std::uint8_t* pd = sector(start + 2);
    Put32(pd + 16, 3);
    Put16(pd + 20, 1);
    Put16(pd + 22, 0);
    PutRegid(pd + 24, iso ? "+NSR02" : "+NSR03", nullptr, 0);
    Put32(pd + 184, 1);  // read-only
    Put32(pd + 188, kPartitionStart);
    Put32(pd + 192, partitionLength);
    PutRegid(pd + 196, implName, implSuffix, 2);
    FinishTag(pd, 5, tagVersion, start + 2, 512);

    std::uint8_t* lvd = sector(start + 3);
    Put32(lvd + 16, 4);
    PutCharspec(lvd + 20);
    PutDstring(lvd + 84, 128, m_label);
    Put32(lvd + 212, kSector);
    PutRegid(lvd + 216, "*OSTA UDF Compliant", udfRevision, 2);
    PutLongAd(lvd + 248, kSector, fsdBlock, 0);
    Put32(lvd + 264, 6);
    Put32(lvd + 268, 1);
    PutRegid(lvd + 272, implName, implSuffix, 2);
    Put32(lvd + 432, 2 * kSector);
    Put32(lvd + 436, kIntegritySector);
    Put8(lvd + 440, 1);
    Put8(lvd + 441, 6);
    Put16(lvd + 442, 1);
    Put16(lvd + 444, 0);
    FinishTag(lvd, 6, tagVersion, start + 3, 446);

    std::uint8_t* usd = sector(start + 4);
    Put32(usd + 16, 5);
    FinishTag(usd, 7, tagVersion, start + 4, 24);

    FinishTag(sector(start + 5), 8, tagVersion, start + 5, 512);
  }

  // Logical volume integrity: closed, with its counts.
  std::uint8_t* lvid = sector(kIntegritySector);
  clock.Udf(lvid + 16);
  Put32(lvid + 28, 1);
  Put64(lvid + 40, uniqueId);
  Put32(lvid + 72, 1);
  Put32(lvid + 76, 46);
  Put32(lvid + 80, 0);
  Put32(lvid + 84, partitionLength);
  PutRegid(lvid + 88, implName, implSuffix, 2);
  Put32(lvid + 120, fileCount);
  Put32(lvid + 124, folderCount);
  const unsigned revision = iso ? 0x102 : 0x200;
  Put16(lvid + 128, revision);
  Put16(lvid + 130, revision);
  Put16(lvid + 132, revision);
  FinishTag(lvid, 9, tagVersion, kIntegritySector, 134);
  FinishTag(sector(kIntegritySector + 1), 8, tagVersion, kIntegritySector + 1, 512);

  std::uint8_t* anchor = sector(kAnchorSector);
  Put32(anchor + 16, 16 * kSector);
  Put32(anchor + 20, kMainVds);
  Put32(anchor + 24, 16 * kSector);
  Put32(anchor + 28, kReserveVds);
  FinishTag(anchor, 2, tagVersion, kAnchorSector, 512);

  // File set descriptor and its terminator.
  auto block = [&](std::uint32_t partitionBlock) { return sector(kPartitionStart + partitionBlock); };
  std::uint8_t* fsd = block(fsdBlock);
  clock.Udf(fsd + 16);
  Put16(fsd + 28, 3);
  Put16(fsd + 30, 3);
  Put32(fsd + 32, 1);
  Put32(fsd + 36, 1);
  PutCharspec(fsd + 48);
  PutDstring(fsd + 112, 128, m_label);
  PutCharspec(fsd + 240);
  PutDstring(fsd + 304, 32, m_label);
  PutLongAd(fsd + 400, kSector, m_root->udfEntry, 0);
  PutRegid(fsd + 416, "*OSTA UDF Compliant", udfRevision, 2);
  FinishTag(fsd, 256, tagVersion, fsdBlock, 512);
  FinishTag(block(fsdBlock + 1), 8, tagVersion, fsdBlock + 1, 512);

  // File entries: a folder's identifiers in the blocks after its entry, a
  // file's extents as short allocation descriptors.
  auto fileEntry = [&](Node* node, std::uint64_t bytes, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ads) {
    std::uint8_t* fe = block(node->udfEntry);
    Put16(fe + 16 + 4, 4);  // strategy 4
    Put16(fe + 16 + 8, 1);
    Put8(fe + 16 + 11, node->directory ? 4 : 5);
    Put16(fe + 16 + 18, 0);  // short allocation descriptors
    Put32(fe + 36, 0xFFFFFFFF);
    Put32(fe + 40, 0xFFFFFFFF);
    Put32(fe + 44, node->directory ? 0x14A5 : 0x1084);
    unsigned links = 1;
    if (node->directory) {
      for (auto& [key, child] : node->children) links += child->directory ? 1 : 0;
    }
    Put16(fe + 48, links);
    Put64(fe + 56, bytes);
    std::uint64_t recorded = 0;
    for (const auto& ad : ads) recorded += (ad.second + kSector - 1) / kSector;
    Put64(fe + 64, recorded);
    clock.Udf(fe + 72);
    clock.Udf(fe + 84);
    clock.Udf(fe + 96);
    Put32(fe + 108, 1);
    PutRegid(fe + 128, implName, implSuffix, 2);
    Put64(fe + 160, node->uniqueId);
    Put32(fe + 168, 0);
    Put32(fe + 172, static_cast<std::uint32_t>(ads.size() * 8));
    std::uint8_t* ad = fe + 176;
    for (const auto& [position, length] : ads) {
      Put32(ad, length);
      Put32(ad + 4, position);
      ad += 8;
    }
    FinishTag(fe, 261, tagVersion, node->udfEntry, 176 + ads.size() * 8);
  };
  for (Node* folder : folders) {
    std::uint8_t* data = block(folder->udfDataBlock);
    std::size_t offset = 0;
    auto fid = [&](Node* target, const std::string& name, std::uint8_t characteristics) {
      std::uint8_t* f = data + offset;
      Put16(f + 16, 1);
      Put8(f + 18, characteristics);
      Put8(f + 19, name.empty() ? 0 : static_cast<unsigned>(name.size() + 1));
      PutLongAd(f + 20, kSector, target->udfEntry, static_cast<std::uint32_t>(target->uniqueId));
      Put16(f + 36, 0);
      if (!name.empty()) {
        f[38] = 8;
        std::memcpy(f + 39, name.data(), name.size());
      }
      const std::uint32_t size = fidSize(name.size());
      FinishTag(f, 257, tagVersion, folder->udfDataBlock + static_cast<std::uint32_t>(offset / kSector), size);
      offset += size;
    };
    fid(folder->parent, "", 0x0A);
    for (auto& [key, child] : folder->children) fid(child.get(), UdfName(child->name), child->directory ? 0x02 : 0x00);
    fileEntry(folder, folder->udfDataBytes, {{folder->udfDataBlock, folder->udfDataBytes}});
  }
  for (Node* file : files) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ads;
    for (const DiscFileExtent& extent : file->extents) {
      std::uint32_t position = extent.firstSector - kPartitionStart;
      std::uint32_t left = extent.bytes;
      while (left > 0) {
        const std::uint32_t piece = std::min(left, kMaxUdfExtent);
        ads.emplace_back(position, piece);
        position += piece / kSector;
        left -= piece;
      }
    }
    fileEntry(file, file->Size(), ads);
  }
  return used;
}
