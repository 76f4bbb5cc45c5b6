#pragma once
// The teletext raster fonts of the page painter: one font per national
// character set (national option 0-7), in files named after the font
// ("WST_Engl.fon" ... "WST_Ruma.fon") in the fonts folder, which is the
// library's own folder unless SetFolder names another.
//
// Each font holds 256 glyphs of 10 x 12 pixels by code: the G0 characters
// of its set at 0x20-0x7F (the national characters at their 13 places),
// contiguous mosaics for the codes 0x20-0x3F at 0x80-0x9F and for 0x60-0x7F
// at 0xC0-0xDF, separated mosaics at 0xA0-0xBF and 0xE0-0xFF. Every glyph
// carries the Unicode character it shows (mosaics in the private area as
// libzvbi numbers them: 0xEE00 | code contiguous, 0xEE00 + code - 0x20
// separated; 0 for an empty place).
//
// The file (little-endian, 7,196 bytes):
//    0   8  "TTXFONT1"
//    8  16  the font name, NUL-padded
//   24   1  cell width, 10
//   25   1  cell height, 12
//   26   2  glyph count, 256
//   28      256 glyphs by code, 28 bytes each: the 32-bit character, then
//           12 rows of 16 bits (bit 9 the leftmost pixel, bits 10-15 zero)

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"

struct STtxFont {
  static constexpr int kCellWidth = 10;
  static constexpr int kCellHeight = 12;
  static constexpr int kGlyphs = 256;
  static constexpr std::size_t kHeaderBytes = 28;
  static constexpr std::size_t kGlyphBytes = 4 + 2 * kCellHeight;
  static constexpr std::size_t kFileBytes = kHeaderBytes + kGlyphs * kGlyphBytes;  // 7,196
  static constexpr char kMagic[9] = "TTXFONT1";

  struct SGlyph {
    std::uint32_t character = 0;
    std::array<std::uint16_t, kCellHeight> rows{};
  };

  std::string name;
  std::array<SGlyph, kGlyphs> glyphs{};

  // The file's bytes.
  std::vector<BYTE> ToBytes() const;
  // Null for anything but a whole file of this form (size, magic, cell
  // size, count, rows within 10 bits).
  static std::unique_ptr<STtxFont> FromBytes(const BYTE* data, std::size_t size);
};

// The eight fonts of the process, shared by every painter; loaded on first
// use and kept until Unload (the last display goes) or a forced reload.
// Any thread.
class CTtxFontSet {
 public:
  static constexpr int kFonts = 8;

  // "WST_Engl", "WST_Germ", "WST_Swed", "WST_Ital", "WST_Fren", "WST_Span",
  // "WST_Turk", "WST_Ruma" for 0-7; WST_Engl for any other index.
  static const char* FontName(int index);

  // The folder of the font files, ending in '/': the one set, else the
  // folder of the module that holds this code.
  static std::string Folder();
  // Empty: back to the module's folder. A '/' is appended when missing.
  static void SetFolder(const std::string& folder);

  // -1 unloads every font (0). Otherwise the font of the index (0-7) is
  // read from its file unless it is loaded and `force` is clear: 0, E_FAIL
  // when the file is missing or damaged (a loaded font then stays), or an
  // index outside 0-7.
  static HRESULT Load(int index, bool force);
  // The loaded font of the index, null when none.
  static std::shared_ptr<const STtxFont> Get(int index);
};
