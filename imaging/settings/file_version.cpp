#include "imaging/settings/file_version.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/stream.h"
#include "platform/win/version_note.h"

namespace {

using I64 = std::int64_t;

constexpr int kElfHeaderBytes = 64;
constexpr int kSectionHeaderBytes = 64;
constexpr std::uint32_t kSectionTypeNote = 7;
// Note sections are a few hundred bytes; a larger one is not read.
constexpr std::uint64_t kMaxNoteSectionBytes = 1 << 16;

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(Le16(p)) | (static_cast<std::uint32_t>(Le16(p + 2)) << 16);
}
std::uint64_t Le64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(Le32(p)) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32);
}

// Reads `count` bytes at `offset`; false unless they all lie in the file.
bool ReadAt(CStream& file, I64 size, std::uint64_t offset, void* buffer, std::uint64_t count) {
  if (offset > static_cast<std::uint64_t>(size) || count > static_cast<std::uint64_t>(size) - offset) {
    return false;
  }
  const I64 at = static_cast<I64>(offset);
  return file.Seek(at, 0) == at && file.Read(buffer, static_cast<I64>(count)) == static_cast<I64>(count);
}

// The version in the notes of one note section, when our note is there.
bool FindVersionNote(const std::vector<std::uint8_t>& notes, std::uint64_t alignment,
                     ULONGLONG* version) {
  const std::uint64_t align = alignment == 8 ? 8 : 4;
  auto padded = [align](std::uint64_t n) { return (n + align - 1) / align * align; };
  std::uint64_t at = 0;
  while (notes.size() - at >= 12) {
    const std::uint64_t nameBytes = Le32(&notes[at]);
    const std::uint64_t descBytes = Le32(&notes[at + 4]);
    const std::uint32_t type = Le32(&notes[at + 8]);
    // The name follows the 12-byte head; the description starts at the next
    // multiple of the alignment from the note's start.
    const std::uint64_t nameAt = at + 12;
    const std::uint64_t descAt = at + padded(12 + nameBytes);
    if (descAt > notes.size() || padded(descBytes) > notes.size() - descAt) return false;
    if (type == kVersionNoteType && nameBytes == sizeof(kVersionNoteOwner) &&
        std::memcmp(&notes[nameAt], kVersionNoteOwner, sizeof(kVersionNoteOwner)) == 0 &&
        descBytes == kVersionNoteDescBytes) {
      *version = (static_cast<ULONGLONG>(Le32(&notes[descAt])) << 32) | Le32(&notes[descAt + 4]);
      return true;
    }
    at = descAt + padded(descBytes);
  }
  return false;
}

}  // namespace

HRESULT GetFileVersion(const char* path, ULONGLONG* version) {
  if (!path || !version) return E_INVALIDARG;
  CCrtFileStream file(std::string(path), 0);
  if (file.GetHandle() < 1) return E_FAIL;
  const I64 size = file.GetSize();
  if (size < kElfHeaderBytes) return E_FAIL;

  std::uint8_t header[kElfHeaderBytes];
  if (!ReadAt(file, size, 0, header, sizeof header)) return E_FAIL;
  // 64-bit, little-endian ELF: the form of the program's own files here.
  if (std::memcmp(header, "\x7F" "ELF", 4) != 0 || header[4] != 2 || header[5] != 1) return E_FAIL;
  const std::uint64_t sectionsAt = Le64(header + 0x28);
  const std::uint16_t entryBytes = Le16(header + 0x3A);
  const std::uint16_t sectionCount = Le16(header + 0x3C);
  if (sectionCount == 0 || entryBytes < kSectionHeaderBytes) return E_FAIL;

  // The table must lie in the file before it is allocated.
  const std::uint64_t tableBytes = static_cast<std::uint64_t>(entryBytes) * sectionCount;
  if (tableBytes > static_cast<std::uint64_t>(size)) return E_FAIL;
  std::vector<std::uint8_t> table(static_cast<std::size_t>(tableBytes));
  if (!ReadAt(file, size, sectionsAt, table.data(), tableBytes)) return E_FAIL;
  for (std::size_t i = 0; i < sectionCount; ++i) {
    const std::uint8_t* section = table.data() + i * entryBytes;
    if (Le32(section + 4) != kSectionTypeNote) continue;
    const std::uint64_t offset = Le64(section + 0x18);
    const std::uint64_t bytes = Le64(section + 0x20);
    if (bytes > kMaxNoteSectionBytes) continue;
    std::vector<std::uint8_t> notes(static_cast<std::size_t>(bytes));
    if (!ReadAt(file, size, offset, notes.data(), bytes)) return E_FAIL;
    ULONGLONG found = 0;
    if (FindVersionNote(notes, Le64(section + 0x30), &found)) {
      *version = found;
      return S_OK;
    }
  }
  return E_FAIL;
}
