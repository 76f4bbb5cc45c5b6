#pragma once
// Text of the menu templates: faces found by family name through fontconfig
// (a family that is not installed resolves to DejaVu Sans), laid out in
// lines and drawn anti-aliased with FreeType. Bold and italic are drawn
// from the regular face (emboldened outline, slanted outline), underline as
// a line under each line of text, so the look does not depend on which
// faces of a family are installed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct K32Buffer;

inline constexpr int kTextBold = 1;
inline constexpr int kTextItalic = 2;
inline constexpr int kTextUnderline = 4;
// Pixel sizes a text is drawn at.
inline constexpr int kTextMinPixels = 1;
inline constexpr int kTextMaxPixels = 512;

struct TextLayout {
  std::vector<std::string> lines;
  int width = 0;       // widest line, pixels
  int height = 0;      // lines x line height
  int lineHeight = 0;
  int ascender = 0;
};

// Lays `text` out at `pixels` (kTextMinPixels..kTextMaxPixels): lines at
// each '\n', and, with a wrap width above 0, lines broken at blanks so that
// none is wider than the wrap width. False when the face cannot be loaded,
// the size is out of range, or (with a wrap width) a single word is wider.
bool LayoutText(const std::string& fontName, int pixels, int style, const std::string& text, int wrapWidth,
                TextLayout& out);

// Draws a layout with its top left corner at (x, y), each line placed by
// `alignment` (1 right, 2 centre, else left) within the layout's width, in
// `color` (0x00BBGGRR), blended over the target and clipped to it.
void DrawTextLayout(K32Buffer& target, int x, int y, const TextLayout& layout, const std::string& fontName,
                    int pixels, int style, std::uint32_t color, int alignment);

// The file of the face a family name resolves to (for tests and reports).
std::string ResolveFontFile(const std::string& fontName);

// ---- text as the system's text drawing calls lay it out ----

// A font named as programs name it: face, height (negative: the character
// height in pixels; positive: the cell height, ascent plus descent), weight
// (bold from 600), italic, underline.
struct TextFontSpec {
  std::string face;
  int height = -11;
  int weight = 400;
  bool italic = false;
  bool underline = false;
};

// The pixel size a font spec is drawn at (the character height; a cell
// height is turned into it by the face's proportions), clamped to
// kTextMinPixels..kTextMaxPixels; the style bits of its weight and italic.
int TextPixelSize(const TextFontSpec& font);
int TextStyle(const TextFontSpec& font);

struct TextBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// Horizontal placement of each line inside a rectangle.
inline constexpr int kTextLineLeft = 0;
inline constexpr int kTextLineCenter = 1;
inline constexpr int kTextLineRight = 2;

// The rectangle `text` needs from (0, 0): the widest line by the number of
// lines ('\n' separates them) times the line height. False when no face can
// be loaded.
bool MeasureTextBox(const TextFontSpec& font, const std::string& text, TextBox* box);

// Draws `text` into an 8-bit coverage buffer (width x height bytes, rows
// `stride` apart): lines from the top of `box`, each placed inside it by
// `placement`; each pixel keeps the larger of its value and the coverage.
// Clipped to the buffer.
void DrawTextCoverage(std::uint8_t* pixels, int width, int height, std::ptrdiff_t stride, const TextFontSpec& font,
                      const std::string& text, const TextBox& box, int placement);
