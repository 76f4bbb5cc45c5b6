#pragma once
// CTitleRenderer: the text of a title (up to 101 lines) and its look, each
// line rendered once into a mask image, and the per-frame drawing of the
// title in one of its 37 styles.
//
// Colours are taken and returned as Windows colour values (red in the low
// byte) and kept as 0x00RRGGBB, the form the frame drawing uses. Line images
// are made lazily by the first draw after a change of text, style, look or
// size, and kept until the next change; the scrolling styles keep images
// only for the lines in view.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "playback/titles/title_text_rasterizer.h"

class CBaseImage;
class CImageBuffer;

constexpr int kTitleMaxLines = 101;
constexpr int kTitleStyleCount = 37;

// 0 for styles 0..17, 1 for 18..25, 2 for every other value.
int GetTitleStyleGroup(int style);

// The screen size: a frame of exactly this size is drawn at the font size
// as set (the program sets it from the primary screen). Thread-safe.
void SetTitleScreenSize(int width, int height);

class CTitleRenderer {
 public:
  CTitleRenderer();
  ~CTitleRenderer();
  CTitleRenderer(const CTitleRenderer&) = delete;
  CTitleRenderer& operator=(const CTitleRenderer&) = delete;

  // The text engine of this renderer; null (the default) uses the one the
  // program installed (GetTitleTextRasterizer).
  void SetRasterizer(std::shared_ptr<ITitleTextRasterizer> rasterizer);

  // 0..36; anything else is ignored. Styles 0 to 2 lay the lines out
  // vertically at near alignment (1 and 2 underlined); the others measure
  // without black-box fitting and clear the font style.
  void SetStyle(int style);
  int GetStyle() const { return m_style; }

  // False for a null text or an index above 100 (or an append to a full
  // title). An index below 0 appends. A non-empty text replaces the line
  // (cut to 1023 characters for line 0, and line 1 below style 26, else to
  // 259) and raises the count to index + 1; an empty text frees the line and
  // lowers the count by one when it was the last.
  bool SetTextLine(const char* text, int index);
  // The line's text; null at or past the count and for a freed line.
  const char* GetTextLine(int index) const;
  int GetLineCount() const { return m_lineCount; }

  void SetTextColor(COLORREF color);
  COLORREF GetTextColor() const;
  void SetBackColor(COLORREF color);
  COLORREF GetBackColor() const;
  // The colours as the frame drawing uses them (0x00RRGGBB).
  DWORD GetTextRgb() const { return m_textColor; }
  DWORD GetBackRgb() const { return m_backColor; }

  void SetFontFamily(const std::string& family);
  std::string GetFontFamily() const { return m_format.family; }
  // The underline bit is added for styles 1 and 2.
  void SetFontStyle(int fontStyle);
  int GetFontStyle() const { return m_format.fontStyle; }
  void SetFontSize(float size);
  float GetFontSize() const { return m_fontSize; }
  // The size the last draw used.
  float GetRenderSize() const { return m_format.size; }
  void SetAlignment(int alignment);
  int GetAlignment() const { return m_format.alignment; }
  int GetFormatFlags() const { return m_format.formatFlags; }

  // The style's format flags and alignment again; every line image dropped.
  void ResetLayout();
  // Lines, colours, style, font and alignment of another renderer.
  void CopyFrom(const CTitleRenderer& other);
  void ReleaseLineImages();

  // The shape frames are shown at, x : y; 0 (the default) shows each pixel
  // square. A frame of another shape has pixels that are not square (720 x
  // 480 shown at 4:3): its lines are rendered at the size the shown picture
  // gives (its height times x / y as the width) and then widened or
  // narrowed to the frame's pixels, so that the title looks the same on
  // every frame shown at that shape.
  void SetFrameDisplayAspect(int x, int y);

  // Draws the title onto the frame at `ms` into a title of `durationMs`.
  // False when a line could not be rendered (the other lines still draw).
  bool DrawOnFrame(CBaseImage& frame, int ms, int durationMs);

  // The size lines are rendered at on a frame of this width and height.
  float ComputeRenderSize(int frameWidth, int frameHeight) const;
  // How much wider a frame pixel shows a line than it was rendered (the
  // frame's width over its shown width); 1 for square pixels, for the
  // screen's size, and within a hundredth of 1.
  double ComputeLineStretch(int frameWidth, int frameHeight) const;

  // Line helpers of the style routines. The image of line i, or null.
  CImageBuffer* GetLineImage(int index) const;
  // Line 0's image, rendered when it has text and none.
  CImageBuffer* RenderFirstLine();
  // Keeps images only for lines first .. first + count - 1 (rendering those
  // with text and none) and, unless skipFirst, line 0.
  void RenderLineWindow(int first, int count, bool skipFirst);
  // Line i's image scaled to w x h (the image itself at its own size), kept
  // with the line's image and dropped with it, so that a line drawn at the
  // same scaled size frame after frame is scaled once. Null when the line
  // has no image or a side is below 1.
  CBaseImage* GetScaledLineImage(int index, int w, int h);
  // Whether any line failed to render since the draw began.
  bool HadRenderFailure() const { return m_renderFailed; }

 private:
  int LineLimit(int index) const;
  void ApplyStyleFormat();
  void DropImage(int index);
  void EnsureImage(int index);

  std::shared_ptr<ITitleTextRasterizer> m_rasterizer;
  std::array<std::string, kTitleMaxLines> m_texts;
  std::array<std::unique_ptr<CImageBuffer>, kTitleMaxLines> m_images;
  struct ScaledLine {
    int width = 0;
    int height = 0;
    std::unique_ptr<CImageBuffer> image;
  };
  // A few scaled copies a line, the latest last.
  std::array<std::vector<ScaledLine>, kTitleMaxLines> m_scaled;
  int m_lineCount = 0;
  DWORD m_textColor = 0xFFFFFF;
  DWORD m_backColor = 0xFF0000;
  int m_style = 0;
  float m_fontSize = 30.0f;
  // family, render size, font style, format flags and alignment.
  TitleTextFormat m_format;
  TitleLayoutBox m_layoutBox;
  bool m_renderFailed = false;
  int m_aspectX = 0;
  int m_aspectY = 0;
  // The stretch the line images were made with.
  double m_lineStretch = 1.0;
};
