// File versions: the project's own files (this test program among them)
// carry the project's version; other files, and damaged ELF files, have
// none and are never read out of bounds.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "imaging/settings/directx_probe.h"
#include "imaging/settings/file_version.h"
#include "platform/win/module_path.h"
#include "platform/win/version_note.h"
#include "testing/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low bytes of the value in little-endian order, whatever the host's order, and grows
// the buffer with zeros when needed. Put(out, 0, 0x00020003, 4) stores 03 00 02 00. Bytes already
// there are overwritten, which lets the damaged cases patch a finished note.
void Put(Bytes& out, std::size_t at, std::uint64_t value, int bytes) {
  if (out.size() < at + bytes) out.resize(at + bytes, 0);
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// One ELF note: owner, type and description, padded to `align`.
Bytes Note(const std::string& owner, std::uint32_t type, const Bytes& desc, int align = 4) {
  Bytes out;
  // The stored name size counts the closing NUL but not the padding, so "Corvala" gives 8. The
  // description size leaves out its padding too.
  Put(out, 0, owner.size() + 1, 4);
  Put(out, 4, desc.size(), 4);
  Put(out, 8, type, 4);
  out.insert(out.end(), owner.begin(), owner.end());
  out.push_back(0);
  while (out.size() % align) out.push_back(0);
  // The description starts at an aligned offset: after 12 header bytes and 8 name bytes that is 20
  // for an alignment of 4, but 24 for 8. The padding after it makes the whole note a multiple of
  // the alignment, so notes can be joined end to end.
  out.insert(out.end(), desc.begin(), desc.end());
  while (out.size() % align) out.push_back(0);
  return out;
}

Bytes VersionDesc(std::uint32_t ms, std::uint32_t ls) {
  Bytes out;
  Put(out, 0, ms, 4);
  Put(out, 4, ls, 4);
  return out;
}

// A 64-bit little-endian ELF file: the header, the notes at 64, then a
// section table of a null section and one note section over them.
struct ElfSpec {
  // The defaults describe a valid file with our note, so a case needs to change only the fields it
  // is about.
  Bytes notes = Note("Corvala", 1, VersionDesc(0x00020003, 0x00040005));
  std::uint64_t noteAlign = 4;
  std::uint8_t elfClass = 2;
  std::uint8_t byteOrder = 1;
  std::uint16_t entryBytes = 64;
  // Only the number in the header changes; MakeElf writes two section entries in any case.
  std::int64_t sectionCount = 2;   // as stored
  std::optional<std::uint64_t> tableAt;  // none: right after the notes
  std::int64_t noteOffset = 64;
  std::int64_t noteBytes = -1;     // -1: the notes' size
  // Section type 7 is SHT_NOTE, the type that marks a section of notes.
  std::uint32_t sectionType = 7;
};

Bytes MakeElf(const ElfSpec& s) {
  Bytes out = {0x7F, 'E', 'L', 'F', s.elfClass, s.byteOrder, 1};
  out.resize(64, 0);
  out.insert(out.end(), s.notes.begin(), s.notes.end());
  const std::size_t tableAt = out.size();
  // These are the ELF64 header fields for the section table's offset, the size of an entry and the
  // number of entries. The offset may be a false one, while the table itself still follows the
  // notes.
  Put(out, 0x28, s.tableAt.value_or(tableAt), 8);
  Put(out, 0x3A, s.entryBytes, 2);
  Put(out, 0x3C, static_cast<std::uint64_t>(s.sectionCount), 2);
  // The first entry stays zero as the null section. With 40-byte entries the fields below reach
  // past this size, and Put then grows the file.
  out.resize(tableAt + 2 * static_cast<std::size_t>(s.entryBytes), 0);
  const std::size_t note = tableAt + s.entryBytes;
  // Offsets within a 64-bit section entry: type at 4, file offset at 0x18, size at 0x20 and
  // alignment at 0x30.
  Put(out, note + 4, s.sectionType, 4);
  Put(out, note + 0x18, static_cast<std::uint64_t>(s.noteOffset), 8);
  Put(out, note + 0x20, s.noteBytes >= 0 ? static_cast<std::uint64_t>(s.noteBytes) : s.notes.size(), 8);
  Put(out, note + 0x30, s.noteAlign, 8);
  return out;
}

// Parses "major.minor.patch" into a file version.
ULONGLONG ParseVersion(const char* text) {
  unsigned major = 0, minor = 0, patch = 0;
  EXPECT_EQ(std::sscanf(text, "%u.%u.%u", &major, &minor, &patch), 3) << text;
  // Four 16-bit parts, the last of them zero: "1.2.3" becomes 0x0001000200030000.
  return (static_cast<ULONGLONG>((major << 16) | minor) << 32) | (patch << 16);
}

TEST(FileVersion, OurProgramCarriesTheProjectVersion) {
  const ULONGLONG expected = ParseVersion(CORVALA_PROJECT_VERSION);
  EXPECT_EQ(kOwnFileVersion, expected);
  ULONGLONG version = 0;
  // Reads the running test program from disk, so this also checks that the build put the version
  // note into it.
  ASSERT_EQ(GetFileVersion(GetProgramPath().c_str(), &version), S_OK);
  EXPECT_EQ(version, expected);
  EXPECT_EQ(CompareFileVersion(version, expected), 0);
}

TEST(FileVersion, OtherFilesHaveNone) {
  const auto dir = corvala::testing::MakeTempDir("versions");
  const auto text = corvala::testing::WriteTempFile("versions/readme.txt", std::string("Corvala 0.1.0\n"));
  const auto empty = corvala::testing::WriteTempFile("versions/empty", std::string());
  std::vector<std::string> paths = {text.string(), empty.string(), (dir / "missing").string(),
                                    dir.string()};
  // A program that is not ours (the system shell), when there is one.
  for (const char* system : {"/bin/sh", "/usr/bin/env"}) {
    // Systems differ in which of these exist, so only a file that opens joins the list.
    if (std::FILE* f = std::fopen(system, "rb")) {
      std::fclose(f);
      paths.push_back(system);
    }
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // A value no failed call should produce, to show that the output is not written on failure.
    ULONGLONG version = 77;
    EXPECT_EQ(GetFileVersion(path.c_str(), &version), E_FAIL);
    EXPECT_EQ(version, 77u);  // untouched
  }
  ULONGLONG version = 0;
  EXPECT_EQ(GetFileVersion(nullptr, &version), E_INVALIDARG);
  EXPECT_EQ(GetFileVersion(text.string().c_str(), nullptr), E_INVALIDARG);
}

TEST(FileVersion, HandBuiltAndDamagedElfFiles) {
  const Bytes otherNote = Note("GNU", 3, Bytes(20, 0xAB));
  // The wrapping table offset is 2^64 - 9. Adding the 128 bytes of two entries in 64 bits gives
  // 119, which lies inside the 220-byte file, so a check on the sum alone would let it pass.
  struct Case {
    const char* name;
    ElfSpec spec;
    bool found;
  } cases[] = {
      {"our note", ElfSpec{}, true},
      {"after another note", [&] { ElfSpec s; s.notes = otherNote; auto n = ElfSpec{}.notes;
                                   // Our note starts 36 bytes in, so the reader has to step over
                                   // the first one by its sizes.
                                   s.notes.insert(s.notes.end(), n.begin(), n.end()); return s; }(), true},
      {"in an 8-aligned section", [&] { ElfSpec s; s.noteAlign = 8;
                                        // This note takes 20 bytes, padded to 24. A reader that
                                        // steps by 4-byte alignment would look for our note at 20
                                        // and miss it.
                                        s.notes = Note("GNU", 5, Bytes(4, 1), 8);
                                        auto n = Note("Corvala", 1, VersionDesc(0x00020003, 0x00040005), 8);
                                        s.notes.insert(s.notes.end(), n.begin(), n.end()); return s; }(), true},
      {"another owner", [] { ElfSpec s; s.notes = Note("Corvalb", 1, VersionDesc(1, 2)); return s; }(), false},
      {"another type", [] { ElfSpec s; s.notes = Note("Corvala", 2, VersionDesc(1, 2)); return s; }(), false},
      {"short description", [] { ElfSpec s; s.notes = Note("Corvala", 1, Bytes(4, 1)); return s; }(), false},
      {"not a note section", [] { ElfSpec s; s.sectionType = 1; return s; }(), false},
      {"32-bit", [] { ElfSpec s; s.elfClass = 1; return s; }(), false},
      {"big-endian", [] { ElfSpec s; s.byteOrder = 2; return s; }(), false},
      {"no sections", [] { ElfSpec s; s.sectionCount = 0; return s; }(), false},
      {"section entries too small", [] { ElfSpec s; s.entryBytes = 40; return s; }(), false},
      {"table past the end", [] { ElfSpec s; s.tableAt = 1 << 20; return s; }(), false},
      {"table offset wraps", [] { ElfSpec s; s.tableAt = ~std::uint64_t{0} - 8; return s; }(), false},
      {"huge section count", [] { ElfSpec s; s.sectionCount = 0xFFFF; return s; }(), false},
      {"huge entries", [] { ElfSpec s; s.entryBytes = 0xFFFF; s.sectionCount = 0xFFFF; return s; }(), false},
      {"notes past the end", [] { ElfSpec s; s.noteOffset = 1 << 20; return s; }(), false},
      {"notes longer than the file", [] { ElfSpec s; s.noteBytes = 4096; return s; }(), false},
      {"huge note section", [] { ElfSpec s; s.noteBytes = std::int64_t{1} << 40; return s; }(), false},
      {"name size past the notes", [] { ElfSpec s; Put(s.notes, 0, 0xFFFFFFF0u, 4); return s; }(), false},
      {"description size past the notes", [] { ElfSpec s; Put(s.notes, 4, 0xFFFFFFFFu, 4); return s; }(), false},
      {"notes cut short", [] { ElfSpec s; s.noteBytes = 20; return s; }(), false},
  };
  // In the damaged cases the stored sizes must be checked before use. A description size of
  // 0xFFFFFFFF wraps to 0 when rounded up to 4 in 32 bits, and a section cut to 20 bytes holds the
  // note's header and name but no description.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = corvala::testing::WriteTempFile("elf.bin", MakeElf(c.spec));
    ULONGLONG version = 0;
    const HRESULT result = GetFileVersion(path.string().c_str(), &version);
    if (c.found) {
      EXPECT_EQ(result, S_OK);
      EXPECT_EQ(version, 0x0002000300040005ull);
    } else {
      EXPECT_EQ(result, E_FAIL);
      EXPECT_EQ(version, 0u);
    }
  }
}

}  // namespace
