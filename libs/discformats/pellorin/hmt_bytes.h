#pragma once
// The byte builder every HighMAT structure file is assembled in, the text
// conversions the files need and the one call that puts a finished file on
// disk. The files are small (a few kilobytes up to a few hundred), so each
// is built whole in memory, its back-filled fields patched in place, and
// written with a single checked write.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellorin {

class CHmtBytes {
 public:
  std::size_t Size() const { return m_bytes.size(); }
  const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

  void U8(std::uint8_t value) { m_bytes.push_back(value); }
  void U16(std::uint16_t value);
  void U32(std::uint32_t value);
  void U64(std::uint64_t value);
  void Zeros(std::size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }
  void Raw(std::string_view text) { m_bytes.insert(m_bytes.end(), text.begin(), text.end()); }
  // The text's code units little- or big-endian, no terminator.
  void Utf16Le(std::u16string_view text);
  void Utf16Be(std::u16string_view text);

  // Overwrites four bytes at `offset` (which lies inside the built bytes).
  void PatchU32(std::size_t offset, std::uint32_t value);
  void PatchU16(std::size_t offset, std::uint16_t value);

 private:
  std::vector<std::uint8_t> m_bytes;
};

// UTF-8 to UTF-16; an ill-formed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// The text cut to at most `maxUnits` code units, never between the two
// halves of a surrogate pair.
std::u16string CutUnits(std::u16string_view text, std::size_t maxUnits);

// Byte count of a text as stored in a 16-bit length field.
inline std::uint16_t ByteCount(std::u16string_view text) {
  return static_cast<std::uint16_t>(text.size() * 2);
}

// Creates or truncates `path` and writes all bytes. False when the file
// could not be created or not fully written (a partial file is removed).
bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// A disc path ("A\B") as a path under `root` with "/" separators.
std::string NativePath(const std::string& root, std::string_view discPath);

}  // namespace pellorin
