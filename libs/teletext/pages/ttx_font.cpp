/*
 * Converts raster fonts between their file bytes and STtxFont, and keeps one table of loaded fonts
 * for the process. ToBytes and FromBytes mirror each other's offsets, so a change to one needs the
 * same change in the other. Load reads and checks a file without holding the table's mutex, then
 * swaps the result in under it. Get hands out shared pointers, so a font still in use outlives its
 * unloading or replacement.
 */
#include "libs/teletext/pages/ttx_font.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "libs/teletext/core/ttx_settings.h"
#include "libs/teletext/pages/ttx_archive.h"

namespace {

constexpr const char* kFontNames[CTtxFontSet::kFonts] = {"WST_Engl", "WST_Germ", "WST_Swed", "WST_Ital",
                                                         "WST_Fren", "WST_Span", "WST_Turk", "WST_Ruma"};
constexpr std::size_t kNameBytes = 16;
constexpr std::uint16_t kRowBits = 0x3FF;

struct SFontTable {
  std::mutex mutex;
  std::string folder;
  std::shared_ptr<const STtxFont> fonts[CTtxFontSet::kFonts];
};

SFontTable& Table() {
  // Built on the first call, which the language makes safe when several threads arrive at once.
  static SFontTable table;
  return table;
}

std::vector<BYTE> ReadWholeFile(const std::string& path, bool& ok) {
  ok = false;
  std::vector<BYTE> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  // One more byte than a font has: a longer file is no font.
  bytes.resize(STtxFont::kFileBytes + 1);
  // At most 7,197 bytes are read, so a longer file arrives one byte too large and fails the size
  // check in FromBytes.
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  ok = std::ferror(file) == 0;
  std::fclose(file);
  bytes.resize(got);
  return bytes;
}

}  // namespace

std::vector<BYTE> STtxFont::ToBytes() const {
  std::vector<BYTE> out(kFileBytes, 0);
  std::memcpy(out.data(), kMagic, 8);
  // At most 15 bytes are copied, so the zero fill always leaves a NUL in the 16-byte field.
  std::memcpy(out.data() + 8, name.data(), std::min(name.size(), kNameBytes - 1));
  out[24] = kCellWidth;
  out[25] = kCellHeight;
  PutWordAt(out.data() + 26, kGlyphs);
  BYTE* at = out.data() + kHeaderBytes;
  for (const SGlyph& glyph : glyphs) {
    PutLongAt(at, static_cast<std::int32_t>(glyph.character));
    for (int row = 0; row < kCellHeight; ++row) {
      // Masking keeps the output acceptable to FromBytes: a row of 0x0401 is stored as 0x0001.
      PutWordAt(at + 4 + 2 * row, static_cast<std::uint16_t>(glyph.rows[static_cast<std::size_t>(row)] & kRowBits));
    }
    at += kGlyphBytes;
  }
  return out;
}

std::unique_ptr<STtxFont> STtxFont::FromBytes(const BYTE* data, std::size_t size) {
  // The exact size is tested before any byte is read, which keeps every fixed offset below within
  // the data.
  if (!data || size != kFileBytes || std::memcmp(data, kMagic, 8) != 0) return nullptr;
  if (data[24] != kCellWidth || data[25] != kCellHeight || ReadWordAt(data + 26) != kGlyphs) return nullptr;
  auto font = std::make_unique<STtxFont>();
  const char* name = reinterpret_cast<const char*>(data + 8);
  // The length is capped at the field's 16 bytes, so a name without a NUL does not run into the
  // cell size.
  font->name.assign(name, strnlen(name, kNameBytes));
  const BYTE* at = data + kHeaderBytes;
  for (SGlyph& glyph : font->glyphs) {
    glyph.character = static_cast<std::uint32_t>(ReadLongAt(at));
    for (int row = 0; row < kCellHeight; ++row) {
      const std::uint16_t bits = ReadWordAt(at + 4 + 2 * row);
      // One stray high bit refuses the whole font: 0x0400 & ~0x3FF leaves 0x0400.
      if (bits & ~kRowBits) return nullptr;
      glyph.rows[static_cast<std::size_t>(row)] = bits;
    }
    at += kGlyphBytes;
  }
  return font;
}

const char* CTtxFontSet::FontName(int index) {
  return index >= 0 && index < kFonts ? kFontNames[index] : kFontNames[0];
}

std::string CTtxFontSet::Folder() {
  SFontTable& table = Table();
  std::lock_guard lock(table.mutex);
  return table.folder.empty() ? TeletextModuleFolder() : table.folder;
}

void CTtxFontSet::SetFolder(const std::string& folder) {
  SFontTable& table = Table();
  std::lock_guard lock(table.mutex);
  table.folder = folder;
  if (!table.folder.empty() && table.folder.back() != '/') table.folder += '/';
}

HRESULT CTtxFontSet::Load(int index, bool force) {
  SFontTable& table = Table();
  if (index == -1) {
    std::lock_guard lock(table.mutex);
    for (auto& font : table.fonts) font.reset();
    return S_OK;
  }
  if (index < 0 || index >= kFonts) return E_FAIL;
  {
    // This lock must end before Folder is called, since Folder takes the same non-recursive mutex.
    // Two threads may therefore read the same file at once; the later one's font stays in the
    // table.
    std::lock_guard lock(table.mutex);
    if (table.fonts[index] && !force) return S_OK;
  }
  const std::string path = Folder() + kFontNames[index] + ".fon";
  bool read = false;
  const std::vector<BYTE> bytes = ReadWholeFile(path, read);
  std::unique_ptr<STtxFont> font = read ? STtxFont::FromBytes(bytes.data(), bytes.size()) : nullptr;
  if (!font) {
    TtxTrace("AddFontResource failed for [%s].", path.c_str());
    return E_FAIL;
  }
  std::lock_guard lock(table.mutex);
  // Reached only with a fully checked font, so a failed forced reload leaves the earlier one in
  // place.
  table.fonts[index] = std::move(font);
  return S_OK;
}

std::shared_ptr<const STtxFont> CTtxFontSet::Get(int index) {
  if (index < 0 || index >= kFonts) return nullptr;
  SFontTable& table = Table();
  std::lock_guard lock(table.mutex);
  return table.fonts[index];
}
