#pragma once
// Text of the menu templates: faces found by family name through fontconfig
// (a family that is not installed resolves to DejaVu Sans), laid out in
// lines and drawn anti-aliased with FreeType. Bold and italic are drawn
// from the regular face (emboldened outline, slanted outline), underline as
// a line under each line of text, so the look does not depend on which
// faces of a family are installed.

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
