#pragma once
// ITitleTextRasterizer: what the title renderer needs of a text engine, and
// RenderTextLine, which turns one line of a title into its mask image.
//
// A mask is a 32-bit CImageBuffer, black, with the text's coverage in the
// first (blue) byte of every pixel: the form DrawAlphaMask lays onto a
// frame in the title's colour. The core has no text engine of its own; the
// program installs one at start-up (SetTitleTextRasterizer) and tests hand a
// renderer one of their own.

#include <memory>
#include <string>

class CImageBuffer;

// Font style bits.
constexpr int kTitleFontBold = 1;
constexpr int kTitleFontItalic = 2;
constexpr int kTitleFontUnderline = 4;
constexpr int kTitleFontStrikeout = 8;

// String format flags: 1 | 2 lay the line out vertically (top to bottom, the
// line turned a quarter turn clockwise, a next line to its left); 4 measures
// without fitting to the glyphs' black box.
constexpr int kTitleFormatRightToLeft = 1;
constexpr int kTitleFormatVertical = 2;
constexpr int kTitleFormatNoFitBlackBox = 4;

// Alignment within the layout box: 0 near, 1 centre, 2 far.
constexpr int kTitleAlignNear = 0;
constexpr int kTitleAlignCenter = 1;
constexpr int kTitleAlignFar = 2;

// Masks are never larger than this: a long line at a large size would
// otherwise ask for gigabytes.
constexpr int kTitleMaskMaxWidth = 32768;
constexpr int kTitleMaskMaxHeight = 4096;

// Characters of a line that are rendered.
constexpr int kTitleRenderedCharacters = 260;

struct TitleLayoutBox {
  float x = 0.0f;
  float y = 0.0f;
  float width = 10000.0f;
  float height = 10000.0f;
};

// How a line is set: font family (UTF-8), size in pixels, style bits, the
// format flags and the alignment.
struct TitleTextFormat {
  std::string family = "Arial";
  float size = 30.0f;
  int fontStyle = 0;
  int formatFlags = kTitleFormatNoFitBlackBox;
  int alignment = kTitleAlignCenter;
};

class ITitleTextRasterizer {
 public:
  virtual ~ITitleTextRasterizer() = default;
  // The size the UTF-8 line takes laid out in the box (for vertical text the
  // width across the lines and the height along them). False on failure.
  virtual bool MeasureLine(const std::string& text, const TitleTextFormat& format, const TitleLayoutBox& box,
                           float* width, float* height) = 0;
  // Draws the line with full coverage 255 into byte 0 of the black 32-bit
  // mask, laid out from the mask's origin; what falls outside the mask is
  // cut. False on failure.
  virtual bool DrawLine(const std::string& text, const TitleTextFormat& format, const TitleLayoutBox& box,
                        CImageBuffer& mask) = 0;
};

// The rasterizer renderers use when none of their own is set. Thread-safe;
// null until the program installs one.
void SetTitleTextRasterizer(std::shared_ptr<ITitleTextRasterizer> rasterizer);
std::shared_ptr<ITitleTextRasterizer> GetTitleTextRasterizer();

// The first `count` characters of a UTF-8 text; a multi-byte sequence is
// never split.
std::string CutTitleText(const std::string& text, int count);

// One line as a mask: the first 260 characters are measured in the box
// (0, 0, 10000, 10000 when none is given); the mask is (int) width + 2 by
// (int) height (+ 2 for vertical text), cut to 32768 x 4096, filled black,
// and the line drawn into it. Null when the rasterizer is null or fails, or
// the mask cannot be allocated.
std::unique_ptr<CImageBuffer> RenderTextLine(ITitleTextRasterizer* rasterizer, const std::string& text,
                                             const TitleTextFormat& format, const TitleLayoutBox* box);
