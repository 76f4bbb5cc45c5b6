#pragma once
// CDC: a device context, the drawing surface and its settings (font, pen,
// brush, text and background colours, clip region, stretch mode).
//
// Kinds of context:
// - the screen context (CreateScreenDC): answers device capabilities and
//   measures text; it has no pixels, so drawing into it does nothing and
//   reports failure;
// - memory contexts (CreateCompatibleDC): draw into the bitmap selected into
//   them (a 1 x 1 monochrome bitmap until another one is selected);
// - contexts over pixel memory (CreateOnBits, and over a window's image
//   through dc_qt.h).
//
// Coordinates are pixels of the surface, (0, 0) at the top left; rectangles
// exclude their right and bottom edges. Colours are COLORREF (0x00BBGGRR).
// Pixels of 24- and 32-bit surfaces hold blue, green, red (and a fourth
// byte) at bytes 0, 1, 2 (3).
//
// Pixel rules that hold for every blit (BitBlt, StretchBlt, PatBlt,
// AlphaBlend, TransparentBlt, SetDIBitsToDevice, StretchDIBits):
// - only destination pixels inside the surface and the clip region change;
//   a destination pixel whose source position lies outside the source is
//   left as it was;
// - stretching samples the nearest source pixel: destination column i of a
//   w-wide destination takes source column xs + i * ws / w (rows alike);
//   negative sizes are refused;
// - between two 32-bit surfaces all four bytes move; from a 24- or 16-bit
//   surface the fourth byte becomes 0;
// - a monochrome source gives the destination context's text colour for
//   bit 0 and its background colour for bit 1; into a monochrome
//   destination a colour source gives 1 where the pixel equals the source
//   context's background colour, else 0; other colours written into a
//   monochrome surface become white when their red + green + blue is at
//   least 384, else black.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/ui/gdi/gdi_types.h"

class CDC {
 public:
  struct Impl;

  ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  static std::unique_ptr<CDC> CreateScreenDC();
  // A memory context compatible with dc (null: the screen): its device
  // capabilities are dc's.
  static std::unique_ptr<CDC> CreateCompatibleDC(CDC* dc);
  // A context drawing straight into caller memory: rows `pitch` bytes apart,
  // top row first, 16 (5-6-5), 24 or 32 bits a pixel. The memory must
  // outlive the context. Null for other depths, sizes below 1, a null
  // pointer or a pitch shorter than a row.
  static std::unique_ptr<CDC> CreateOnBits(BYTE* bits, int width, int height, std::int64_t pitch,
                                           int bitsPerPixel);

  // HORZRES, VERTRES (the surface's size; the screen's for the screen and
  // memory contexts), BITSPIXEL (the surface's depth; for a memory context
  // the depth of the context it was made compatible with), PLANES (1),
  // LOGPIXELSX/Y (the screen's logical resolution, 96 without a screen);
  // 0 for other indexes.
  int GetDeviceCaps(int index) const;

  // ---- printing --------------------------------------------------------------------
  // Printer contexts (print_job.h) draw into a print job's page; they have
  // no pixels to read. HORZRES and VERTRES are the page's size in device
  // units. Only printer contexts map logical units: in MM_ANISOTROPIC a
  // logical point p lands at (p - window origin) x viewport extent / window
  // extent; other contexts draw in device units whatever the mode.
  BOOL IsPrinting() const;
  // Returns the previous mode, 0 for a mode other than MM_TEXT and
  // MM_ANISOTROPIC.
  int SetMapMode(int mode);
  int GetMapMode() const;
  // Return the previous values; extents of 0 are refused (the previous
  // value stays and is returned).
  SIZE SetWindowExt(int cx, int cy);
  SIZE SetViewportExt(int cx, int cy);
  POINT SetWindowOrg(int x, int y);

  // ---- objects -------------------------------------------------------------
  // Memory contexts only: draws into the bitmap from now on and returns the
  // previously selected one (the context's own 1 x 1 bitmap at first). Null,
  // with nothing selected, for a null bitmap or another kind of context.
  CBitmap* SelectObject(CBitmap* bitmap);
  CBitmap* GetCurrentBitmap() const;
  // The settings are copied; the previous object is returned (the
  // context's stock default at first). A null argument selects nothing and
  // returns null.
  CFont* SelectObject(CFont* font);
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  // Clips every later drawing to a copy of the region (null: no clip).
  // Returns the kind of the clip (SIMPLEREGION without one).
  int SelectClipRgn(const CRgn* region);

  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const;
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const;
  // TRANSPARENT or OPAQUE (text backgrounds); returns the previous mode,
  // 0 for another value.
  int SetBkMode(int mode);
  int GetBkMode() const;
  // Returns the previous mode, 0 for a value outside 1..4.
  int SetStretchBltMode(int mode);
  int GetStretchBltMode() const;

  // ---- pixels and shapes ---------------------------------------------------------
  // CLR_INVALID outside the surface.
  COLORREF GetPixel(int x, int y) const;
  // Returns the colour the pixel got, CLR_INVALID when nothing was set.
  COLORREF SetPixel(int x, int y, COLORREF color);
  void FillSolidRect(const RECT& rect, COLORREF color);
  void FillSolidRect(int x, int y, int width, int height, COLORREF color);
  // A horizontal two-colour gradient (GRADIENT_FILL_RECT_H): each column
  // one colour, linear from `left` in the first column to `right` in the
  // last (each channel rounded to the nearest value).
  BOOL GradientFillH(const RECT& rect, COLORREF left, COLORREF right);
  // A hollow brush fills nothing.
  BOOL FillRect(const RECT& rect, const CBrush& brush);
  // A one-pixel border inside the rectangle.
  BOOL FrameRect(const RECT& rect, const CBrush& brush);
  BOOL FillRgn(const CRgn& region, const CBrush& brush);
  // The interior filled with the brush, then an outline of the pen's width
  // drawn inside the rectangle with the pen's colour (every style but
  // PS_NULL draws solid).
  BOOL Rectangle(int left, int top, int right, int bottom);
  // The ellipse inscribed in the rectangle, drawn as Rectangle draws: the
  // interior with the brush, then an outline of the pen's width inside the
  // rectangle (pixels wholly in or out, no smoothing).
  BOOL Ellipse(int left, int top, int right, int bottom);
  // The brush (P) combined with the destination by the raster operation.
  BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
  // Moves the current position; returns the previous one.
  POINT MoveTo(int x, int y);
  // A line of the pen from the current position to (x, y), that point
  // excluded; (x, y) becomes the current position.
  BOOL LineTo(int x, int y);

  // ---- text -----------------------------------------------------------------------------
  // Lays the text out in the rectangle with the DT_ flags (the selected
  // font, the text colour; the text's background in the background colour
  // when the mode is OPAQUE): DT_LEFT, DT_CENTER, DT_RIGHT; DT_VCENTER and
  // DT_BOTTOM with DT_SINGLELINE; DT_WORDBREAK; DT_EXPANDTABS; DT_NOCLIP
  // (else the text is clipped to the rectangle); '&' marks the next
  // character as the mnemonic and "&&" is one '&' unless DT_NOPREFIX
  // (DT_HIDEPREFIX: no underline); DT_END_ELLIPSIS and DT_WORD_ELLIPSIS cut
  // lines that do not fit at the end, DT_PATH_ELLIPSIS in the middle (not
  // with DT_WORDBREAK). DT_CALCRECT draws nothing and sets the rectangle's
  // right and bottom to the size of the laid-out text (0 x 0 for empty
  // text). Returns the text's height (with DT_VCENTER or DT_BOTTOM, the
  // distance from the rectangle's top to the text's bottom); 0 for a null
  // rectangle or empty text.
  int DrawText(std::string_view text, RECT* rect, UINT format);
  // The text with its cell's top left at (x, y).
  BOOL TextOut(int x, int y, std::string_view text);
  // Width (advance) and height (ascent + descent) of one line of text.
  SIZE GetTextExtent(std::string_view text) const;
  BOOL GetTextMetrics(TEXTMETRIC* metrics) const;

  // ---- blits ------------------------------------------------------------------------------------
  // Raster operations of three operands (gdi_types.h); a null source is
  // allowed only for operations that do not read it.
  BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, DWORD rop);
  BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource,
                  int sourceWidth, int sourceHeight, DWORD rop);
  // Source over destination, per byte (the fourth byte too on 32-bit
  // surfaces), with c the constant alpha:
  // - without AC_SRC_ALPHA: d = (s c + d (255 - c) + 127) / 255;
  // - with AC_SRC_ALPHA (a 32-bit source with premultiplied colours and its
  //   alpha a in the fourth byte): s' = (s c + 127) / 255, a' = (a c + 127)
  //   / 255, d = min(255, s' + (d (255 - a') + 127) / 255).
  // FALSE for a monochrome source, or AC_SRC_ALPHA from a source that is
  // not 32-bit.
  BOOL AlphaBlend(int x, int y, int width, int height, CDC& source, int xSource, int ySource,
                  int sourceWidth, int sourceHeight, BLENDFUNCTION blend);
  // Copies the source except pixels whose colour is `transparent`.
  BOOL TransparentBlt(int x, int y, int width, int height, CDC& source, int xSource, int ySource,
                      int sourceWidth, int sourceHeight, COLORREF transparent);

  // Device-independent bitmaps: `bits` holds `lines` rows of the DIB that the
  // header describes (BI_RGB; 1, 4, 8, 16 (5-5-5), 24 or 32 bits a pixel;
  // rows padded to 4 bytes; bottom-up for a positive height, top-down for a
  // negative one), scan lines startScan to startScan + lines - 1 counted
  // from the bottom of the picture. Palette pixels take their colours from
  // `colors` (an index past its end gives black). The source rectangle's
  // lower-left corner is (xSource, ySource), y counted from the bottom of
  // the picture, in both row orders. Returns the scan lines given (0 when
  // nothing could be drawn: a null pointer, an unsupported header, a context
  // without pixels).
  int SetDIBitsToDevice(int x, int y, DWORD width, DWORD height, int xSource, int ySource,
                        UINT startScan, UINT lines, const void* bits, const BITMAPINFOHEADER& header,
                        std::span<const RGBQUAD> colors, UINT usage);
  // The whole picture present (all rows), stretched from the source
  // rectangle into the destination one; returns the scan lines of the
  // picture, 0 on failure.
  int StretchDIBits(int x, int y, int width, int height, int xSource, int ySource, int sourceWidth,
                    int sourceHeight, const void* bits, const BITMAPINFOHEADER& header,
                    std::span<const RGBQUAD> colors, UINT usage, DWORD rop);

  Impl& GetImpl() { return *m_impl; }
  const Impl& GetImpl() const { return *m_impl; }

 private:
  explicit CDC(std::unique_ptr<Impl> impl);
  friend std::unique_ptr<CDC> MakeDC(std::unique_ptr<CDC::Impl> impl);

  std::unique_ptr<Impl> m_impl;
};

// Reads `lines` scan lines of the bitmap, from scan line `start` counted
// from the bottom, into `bits` as the DIB the header asks for (biWidth the
// bitmap's width, biBitCount 16 (5-5-5), 24 or 32, or the bitmap's own depth
// when that is 1 or 8; the colour table then goes into `colors`, up to its
// size). With null bits only the header is filled in: width, height
// (positive), planes 1, the bitmap's depth, BI_RGB and the image size.
// Returns the lines copied, 0 on failure.
int GetDIBits(CDC& dc, const CBitmap& bitmap, UINT start, UINT lines, void* bits,
              BITMAPINFOHEADER& header, std::span<RGBQUAD> colors, UINT usage);
