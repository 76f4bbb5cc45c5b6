/*
 * Turns text into pixels with FreeType, choosing font files through fontconfig. LayoutText splits
 * text into lines and computes their metrics, and DrawTextLayout blends such a layout into a
 * 32-bit picture, while DrawTextCoverage lays out and draws in one call into an 8-bit mask. They
 * share one process-wide cache of faces and glyph bitmaps behind a mutex that is not recursive, so
 * the public functions take it and the helpers expect it held. Layout and drawing add up the same
 * cached whole-pixel advances, without kerning, which keeps the two in agreement.
 */
#include "components/menutemplate/text_raster.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <strings.h>
#include <tuple>
#include <vector>

#include "components/menutemplate/image_buf32.h"

namespace {

constexpr char kFallbackFamily[] = "DejaVu Sans";
// Faces kept open at once; more names than this start the cache afresh.
constexpr std::size_t kMaxCachedNames = 64;

// A glyph drawn at one size and style: its advance and coverage bitmap.
struct Glyph {
  // Whole pixels: `left` runs from the pen to the bitmap's first column, `top` from the baseline
  // up to its first row.
  int advance = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int rows = 0;
  std::vector<unsigned char> coverage;  // rows x width
};

// Glyphs, and bytes of their bitmaps, kept at once; more start the glyph
// cache afresh.
constexpr std::size_t kMaxCachedGlyphs = 8192;
constexpr std::size_t kMaxCachedGlyphBytes = 8 * 1024 * 1024;

bool LoadStyledGlyph(FT_Face face, char32_t cp, int pixels, int style);
// A twentieth of the size in 1/64 pixel, at least one pixel: 64 units at size 20 or below, 128 at
// size 40.
FT_Pos BoldStrength(int pixels);

// One FreeType library and the faces by requested name, shared by every
// component of the process and guarded by one lock (FreeType objects are
// not safe to share between threads).
class CFontCache {
 public:
  static CFontCache& Get() {
    static CFontCache cache;
    return cache;
  }
  // The methods below do not lock; a caller holds this for as long as it uses a face or glyph they
  // returned.
  std::mutex& Lock() { return m_lock; }

  // The face for a family name; null when none can be loaded.
  FT_Face Face(const std::string& name) {
    auto found = m_faces.find(name);
    if (found != m_faces.end()) return found->second;
    // Closes the open faces, so an FT_Face fetched under an earlier lock may be gone; callers
    // fetch it again after locking.
    if (m_faces.size() >= kMaxCachedNames) Clear();
    FT_Face face = nullptr;
    const std::string file = Resolve(name);
    if (m_library && !file.empty()) {
      // Several names can resolve to one file, for instance missing families to the fallback; they
      // share one face, which `m_byFile` owns.
      auto byFile = m_byFile.find(file);
      if (byFile != m_byFile.end()) {
        face = byFile->second;
      } else if (FT_New_Face(m_library, file.c_str(), 0, &face) == 0) {
        m_byFile.emplace(file, face);
      } else {
        face = nullptr;
      }
    }
    // A failure is stored as null too, so a missing font is not looked up again until the cache is
    // cleared.
    m_faces.emplace(name, face);
    return face;
  }

  // The glyph of a code point at a pixel size and style, drawn once and
  // kept; null when the size cannot be set. The pointer stays valid until
  // the next call.
  const Glyph* GlyphFor(FT_Face face, int pixels, int style, char32_t cp) {
    const GlyphKey key{face, pixels, style, cp};
    auto found = m_glyphs.find(key);
    if (found != m_glyphs.end()) return &found->second;
    // Checked before adding, so the byte total can pass the limit by one glyph's bitmap. Emptying
    // the map is what ends the life of pointers returned earlier.
    if (m_glyphs.size() >= kMaxCachedGlyphs || m_glyphBytes >= kMaxCachedGlyphBytes) {
      m_glyphs.clear();
      m_glyphBytes = 0;
    }
    // The size is a state of the shared face, so it is set again when the last one differs. A new
    // entry starts at 0, which matches no size in range.
    if (m_sizes[face] != pixels) {
      if (FT_Set_Pixel_Sizes(face, 0, pixels) != 0) return nullptr;
      m_sizes[face] = pixels;
    }
    Glyph glyph;
    // A glyph that cannot be loaded is still cached, empty and with no advance, so it takes no
    // room and is not tried again.
    if (LoadStyledGlyph(face, cp, pixels, style)) {
      FT_GlyphSlot slot = face->glyph;
      // Emboldening the outline leaves the slot's advance alone, so the added width is put in
      // here; otherwise bold letters would crowd.
      const FT_Pos advance = slot->advance.x + ((style & kTextBold) ? BoldStrength(pixels) : 0);
      // From 1/64 pixel to the nearest pixel: 800 units, or 12.5, give 832 >> 6 = 13.
      glyph.advance = static_cast<int>((advance + 32) >> 6);
      if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& bitmap = slot->bitmap;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<int>(bitmap.width);
        glyph.rows = static_cast<int>(bitmap.rows);
        glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * glyph.rows);
        for (int row = 0; row < glyph.rows; ++row) {
          const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
          std::copy_n(src, glyph.width, glyph.coverage.data() + static_cast<std::size_t>(row) * glyph.width);
        }
      }
    }
    m_glyphBytes += glyph.coverage.size();
    return &m_glyphs.emplace(key, std::move(glyph)).first->second;
  }

  // Sets a face's pixel size (for its metrics); false when it cannot.
  bool SetSize(FT_Face face, int pixels) {
    if (m_sizes[face] == pixels) return true;
    if (FT_Set_Pixel_Sizes(face, 0, pixels) != 0) return false;
    m_sizes[face] = pixels;
    return true;
  }

  std::string Resolve(const std::string& name) {
    std::string file = Match(name, true);
    if (file.empty()) file = Match(kFallbackFamily, false);
    return file;
  }

 private:
  CFontCache() {
    if (FT_Init_FreeType(&m_library) != 0) m_library = nullptr;
    m_config = FcInitLoadConfigAndFonts();
  }
  ~CFontCache() {
    Clear();
    if (m_library) FT_Done_FreeType(m_library);
    if (m_config) FcConfigDestroy(m_config);
  }

  void Clear() {
    // Glyphs and sizes are keyed by face address; a later face could get the same address and
    // would inherit them if they stayed.
    m_glyphs.clear();
    m_glyphBytes = 0;
    m_sizes.clear();
    for (auto& [file, face] : m_byFile) FT_Done_Face(face);
    m_byFile.clear();
    m_faces.clear();
  }

  // The file of the regular face of `family`; with `exact`, empty unless
  // fontconfig's match is that family (its own fallback is not taken).
  std::string Match(const std::string& family, bool exact) {
    if (!m_config || family.empty()) return {};
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(m_config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(m_config, pattern, &result);
    FcPatternDestroy(pattern);
    std::string file;
    if (match) {
      FcChar8* matchedFamily = nullptr;
      FcChar8* path = nullptr;
      const bool sameFamily = FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch &&
                              strcasecmp(reinterpret_cast<const char*>(matchedFamily), family.c_str()) == 0;
      if ((sameFamily || !exact) && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
        // The path belongs to `match`, so it is copied before that pattern is destroyed.
        file = reinterpret_cast<const char*>(path);
      }
      FcPatternDestroy(match);
    }
    return file;
  }

  std::mutex m_lock;
  FT_Library m_library = nullptr;
  FcConfig* m_config = nullptr;
  std::map<std::string, FT_Face> m_faces;   // requested name -> face (may be null)
  std::map<std::string, FT_Face> m_byFile;  // owned faces by file
  using GlyphKey = std::tuple<FT_Face, int, int, char32_t>;
  std::map<GlyphKey, Glyph> m_glyphs;
  std::size_t m_glyphBytes = 0;
  std::map<FT_Face, int> m_sizes;  // the pixel size each face is set to
};

// Next code point of UTF-8 text; a broken sequence gives U+FFFD and one byte.
char32_t NextCodePoint(const std::string& text, std::size_t& pos) {
  // Expects `pos` inside the text and always moves it forward, so loops over a string end.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  int length = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else {
    ++pos;
    return 0xFFFD;
  }
  if (pos + length > text.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i < length; ++i) {
    // Skipping one byte instead of the whole sequence lets decoding pick up again at a good
    // character that follows.
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    // Each following byte adds six bits: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  pos += length;
  return cp;
}

// Bold strength in 26.6 units for a pixel size.
FT_Pos BoldStrength(int pixels) { return std::max<FT_Pos>(64, pixels * 64 / 20); }

// Loads the glyph of `cp` with the style applied to its outline; false when
// it cannot be loaded.
bool LoadStyledGlyph(FT_Face face, char32_t cp, int pixels, int style) {
  if (FT_Load_Char(face, cp, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return true;
  if (style & kTextBold) FT_Outline_EmboldenXY(&slot->outline, BoldStrength(pixels), 0);
  if (style & kTextItalic) {
    FT_Matrix shear = {0x10000, 0x3333, 0, 0x10000};  // x += 0.2 y
    FT_Outline_Transform(&slot->outline, &shear);
  }
  return true;
}

int Advance(FT_Face face, char32_t cp, int pixels, int style) {
  const Glyph* glyph = CFontCache::Get().GlyphFor(face, pixels, style, cp);
  return glyph ? glyph->advance : 0;
}

int LineWidth(FT_Face face, const std::string& line, int pixels, int style) {
  int width = 0;
  for (std::size_t pos = 0; pos < line.size();) width += Advance(face, NextCodePoint(line, pos), pixels, style);
  return width;
}

bool SizeInRange(int pixels) { return pixels >= kTextMinPixels && pixels <= kTextMaxPixels; }

}  // namespace

std::string ResolveFontFile(const std::string& fontName) {
  CFontCache& cache = CFontCache::Get();
  std::lock_guard lock(cache.Lock());
  return cache.Resolve(fontName);
}

// Fails when no face loads, the size is out of range or, with wrapping, a word is wider than
// `wrapWidth`; `out` is then left as it was. A width of zero or less turns wrapping off.
bool LayoutText(const std::string& fontName, int pixels, int style, const std::string& text, int wrapWidth,
                TextLayout& out) {
  CFontCache& cache = CFontCache::Get();
  std::lock_guard lock(cache.Lock());
  FT_Face face = cache.Face(fontName);
  if (!face || !SizeInRange(pixels) || !cache.SetSize(face, pixels)) return false;
  TextLayout layout;
  const int spaceWidth = Advance(face, U' ', pixels, style);
  std::size_t start = 0;
  // Each newline ends a paragraph, so empty text gives one empty line and a final newline adds
  // another.
  while (true) {
    const std::size_t end = text.find('\n', start);
    const std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (wrapWidth <= 0) {
      layout.lines.push_back(paragraph);
    } else {
      // Greedy wrapping at blanks (runs of blanks separate words).
      std::vector<std::string> words;
      for (std::size_t pos = 0; pos < paragraph.size();) {
        std::size_t blank = paragraph.find(' ', pos);
        if (blank == std::string::npos) blank = paragraph.size();
        if (blank > pos) words.push_back(paragraph.substr(pos, blank - pos));
        pos = blank + 1;
      }
      std::string line;
      int lineWidth = 0;
      for (std::size_t w = 0; w < words.size(); ++w) {
        const int wordWidth = LineWidth(face, words[w], pixels, style);
        // Words are not split, so one that is too wide fails the whole layout.
        if (wordWidth > wrapWidth) return false;
        if (w == 0) {
          line = words[w];
          lineWidth = wordWidth;
        } else if (lineWidth + spaceWidth + wordWidth <= wrapWidth) {
          line += ' ';
          line += words[w];
          lineWidth += spaceWidth + wordWidth;
        } else {
          layout.lines.push_back(line);
          line = words[w];
          lineWidth = wordWidth;
        }
      }
      // Also reached with no words, so a blank paragraph keeps its line.
      layout.lines.push_back(line);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // These metrics belong to the size last set on the face, which is still `pixels`, as the glyphs
  // measured above used it.
  const FT_Size_Metrics& metrics = face->size->metrics;
  layout.lineHeight = std::max(1, static_cast<int>((metrics.height + 63) >> 6));
  layout.ascender = static_cast<int>((metrics.ascender + 63) >> 6);
  for (const std::string& line : layout.lines) {
    layout.width = std::max(layout.width, LineWidth(face, line, pixels, style));
  }
  layout.height = layout.lineHeight * static_cast<int>(layout.lines.size());
  out = std::move(layout);
  return true;
}

// `x` and `y` are the top left corner of the layout. Font, size and style have to be those the
// layout was made with, or the stored width and line height will not fit the glyphs.
void DrawTextLayout(K32Buffer& target, int x, int y, const TextLayout& layout, const std::string& fontName,
                    int pixels, int style, std::uint32_t color, int alignment) {
  CFontCache& cache = CFontCache::Get();
  std::lock_guard lock(cache.Lock());
  FT_Face face = cache.Face(fontName);
  if (!face || !SizeInRange(pixels)) return;
  const int red = color & 0xFF, green = (color >> 8) & 0xFF, blue = (color >> 16) & 0xFF;
  const auto blend = [&](int px, int py, int coverage) {
    if (px < 0 || py < 0 || px >= target.width || py >= target.height || coverage <= 0) return;
    std::uint8_t* p = target.Row(py) + static_cast<std::size_t>(px) * 4;
    // Coverage weighs new colour against old, with 127 added for rounding: 200 over 100 at
    // coverage 128 gives (25600 + 12700 + 127) / 255 = 150.
    p[0] = static_cast<std::uint8_t>((blue * coverage + p[0] * (255 - coverage) + 127) / 255);
    p[1] = static_cast<std::uint8_t>((green * coverage + p[1] * (255 - coverage) + 127) / 255);
    p[2] = static_cast<std::uint8_t>((red * coverage + p[2] * (255 - coverage) + 127) / 255);
    p[3] = static_cast<std::uint8_t>(std::max<int>(p[3], coverage));
  };
  const int underlineThickness = std::max(1, pixels / 16);
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    const std::string& line = layout.lines[i];
    const int width = LineWidth(face, line, pixels, style);
    int penX = x;
    // In a layout 100 wide, a line of 60 starts 40 further right, or 20 when centred.
    if (alignment == 1) penX += layout.width - width;
    else if (alignment == 2) penX += (layout.width - width) / 2;
    const int baseline = y + static_cast<int>(i) * layout.lineHeight + layout.ascender;
    const int lineStart = penX;
    for (std::size_t pos = 0; pos < line.size();) {
      const Glyph* glyph = cache.GlyphFor(face, pixels, style, NextCodePoint(line, pos));
      if (!glyph) continue;
      for (int row = 0; row < glyph->rows; ++row) {
        const unsigned char* src = glyph->coverage.data() + static_cast<std::size_t>(row) * glyph->width;
        const int py = baseline - glyph->top + row;
        for (int col = 0; col < glyph->width; ++col) blend(penX + glyph->left + col, py, src[col]);
      }
      penX += glyph->advance;
    }
    if (style & kTextUnderline) {
      // At size 48 the line starts 4 pixels below the baseline and is 3 thick; it runs to the pen,
      // so spaces are underlined too.
      const int top = baseline + std::max(1, pixels / 10);
      for (int yy = top; yy < top + underlineThickness; ++yy) {
        for (int xx = lineStart; xx < penX; ++xx) blend(xx, yy, 255);
      }
    }
  }
}

int TextStyle(const TextFontSpec& font) {
  return (font.weight >= 600 ? kTextBold : 0) | (font.italic ? kTextItalic : 0) | (font.underline ? kTextUnderline : 0);
}

// A negative height is already a character size; a positive one is a cell height and needs the
// face's metrics. The lock is released before returning, so LayoutText can take it next.
int TextPixelSize(const TextFontSpec& font) {
  int pixels = font.height < 0 ? -font.height : font.height;
  if (font.height > 0) {
    // A cell height: the character height is the em's share of ascent plus descent.
    CFontCache& cache = CFontCache::Get();
    std::lock_guard lock(cache.Lock());
    FT_Face face = cache.Face(font.face);
    if (face && face->units_per_EM > 0 && face->ascender - face->descender > 0) {
      // With 2048 units per em, ascent 1900 and descent -500, a cell of 24 gives 24 * 2048 / 2400,
      // rounded to 20.
      pixels = static_cast<int>(std::lround(static_cast<double>(font.height) * face->units_per_EM /
                                            (face->ascender - face->descender)));
    }
  }
  // Zero is replaced before clamping, which would otherwise turn it into the minimum.
  if (pixels == 0) pixels = 11;
  return std::clamp(pixels, kTextMinPixels, kTextMaxPixels);
}

bool MeasureTextBox(const TextFontSpec& font, const std::string& text, TextBox* box) {
  TextLayout layout;
  if (!LayoutText(font.face, TextPixelSize(font), TextStyle(font), text, 0, layout)) return false;
  *box = TextBox{0, 0, layout.width, layout.height};
  return true;
}

void DrawTextCoverage(std::uint8_t* pixels, int width, int height, std::ptrdiff_t stride, const TextFontSpec& font,
                      const std::string& text, const TextBox& box, int placement) {
  // TextPixelSize and LayoutText may lock on their own, so they run before the lock below; holding
  // it here would lock the mutex twice.
  const int size = TextPixelSize(font);
  const int style = TextStyle(font);
  TextLayout layout;
  if (!LayoutText(font.face, size, style, text, 0, layout)) return;
  CFontCache& cache = CFontCache::Get();
  std::lock_guard lock(cache.Lock());
  // Another thread may have cleared the cache between the two locks, so the face is fetched and
  // sized anew.
  FT_Face face = cache.Face(font.face);
  if (!face || !cache.SetSize(face, size)) return;
  const auto put = [&](int px, int py, int coverage) {
    if (px < 0 || py < 0 || px >= width || py >= height || coverage <= 0) return;
    std::uint8_t& p = pixels[static_cast<std::ptrdiff_t>(py) * stride + px];
    // The larger value is kept, so overlapping glyphs neither wipe each other out nor add up past
    // 255.
    p = static_cast<std::uint8_t>(std::max<int>(p, coverage));
  };
  const int underlineThickness = std::max(1, size / 16);
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    const std::string& line = layout.lines[i];
    const int lineWidth = LineWidth(face, line, size, style);
    // Each line is placed by its own width in `box`: a line of 60 in a box of 100 starts at 20
    // when centred. The box does not clip; the mask's edges do.
    int penX = box.left;
    if (placement == kTextLineCenter) penX += (box.Width() - lineWidth) / 2;
    else if (placement == kTextLineRight) penX = box.right - lineWidth;
    const int baseline = box.top + static_cast<int>(i) * layout.lineHeight + layout.ascender;
    const int lineStart = penX;
    for (std::size_t pos = 0; pos < line.size();) {
      const Glyph* glyph = cache.GlyphFor(face, size, style, NextCodePoint(line, pos));
      if (!glyph) continue;
      for (int row = 0; row < glyph->rows; ++row) {
        const unsigned char* src = glyph->coverage.data() + static_cast<std::size_t>(row) * glyph->width;
        const int py = baseline - glyph->top + row;
        if (py < 0 || py >= height) continue;
        for (int col = 0; col < glyph->width; ++col) put(penX + glyph->left + col, py, src[col]);
      }
      penX += glyph->advance;
    }
    if (style & kTextUnderline) {
      const int top = baseline + std::max(1, size / 10);
      for (int yy = top; yy < top + underlineThickness; ++yy) {
        for (int xx = lineStart; xx < penX; ++xx) put(xx, yy, 255);
      }
    }
  }
}
