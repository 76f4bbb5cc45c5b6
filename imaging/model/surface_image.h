#pragma once
// Images over display surfaces: CRgbSurfaceImage (format 1) and
// CYuvSurfaceImage (formats 3 to 5). Each takes over a surface made by the
// display and reads its geometry from the surface description.
//
// CRgbSurfaceImage: pitch = the surface pitch, bits per pixel = the pixel
// format's bit count, row bytes = width * (bits / 8) rounded up to 4, image
// size = height * pitch. It derives from CImageBuffer (no pixel block, no
// palette) so that it carries the IImageBits face; it is held through its
// class pointer and never released through the face.
//
// CYuvSurfaceImage: pitch = the surface pitch, bits per pixel = the YUV bit
// count, row bytes = width * 2, image size = width * 2 * height. Format 3
// for a surface that is not an overlay; for an overlay 5 when its FourCC is
// 'YV12', else 4 (the display may set the code it was asked for afterwards).
//
// Both restore a lost surface before locking or blitting into it.
//
// Text on an RGB surface image (GetDC, ReleaseDC, SelectTextFont, DrawText,
// ReleaseTextDC) draws through the window layer: those members are defined
// in surface_image_text.cpp, part of the imaging_display library. This
// header and surface_image.cpp need nothing of that layer.

#include <memory>
#include <string_view>

#include "imaging/model/base_image.h"
#include "imaging/model/display_surface.h"
#include "imaging/model/image_buffer.h"

class CDC;
class CTextDrawer;
struct LOGFONT;

class CRgbSurfaceImage : public CImageBuffer {
 public:
  // Takes over the surface (null is allowed: the image then has no pixels
  // and its locks fail).
  explicit CRgbSurfaceImage(std::unique_ptr<IDisplaySurface> surface);
  ~CRgbSurfaceImage() override;

  // E_FAIL without a surface; restores a lost surface first; locks the whole
  // surface and hands out its memory, else E_FAIL (also when the locked pitch
  // is not the described one).
  HRESULT LockBits(BYTE** bits) override;
  // S_OK after unlocking; S_FALSE without a surface.
  HRESULT UnlockBits() override;
  // Locks, zeroes the row bytes of every row, unlocks.
  void Clear() override;

  bool IsLost() const;
  // Blits a rectangle of a surface image (null: all of it) into a rectangle
  // of this one (null: all of it), stretching when the sizes differ. A lost
  // surface is restored first (EMyDDrawError when that fails). Nothing is
  // done, and S_FALSE returned, when a rectangle reaches outside its image or
  // the source has no surface. A refused blit leaves this image unchanged;
  // its result code is returned.
  HRESULT BltFrom(CBaseImage& source, const RECT* destRect, const RECT* sourceRect);

  // ---- text (imaging_display) ------------------------------------------------
  // Locks the surface (restoring a lost one first) and gives a context over
  // its pixels; null, with the surface left unlocked, when the lock fails or
  // the surface's depth cannot be drawn on (16, 24 and 32 bits can).
  std::unique_ptr<CDC> GetDC();
  // Gives a context from GetDC back: the context goes, the surface is
  // unlocked. Nothing for null.
  void ReleaseDC(std::unique_ptr<CDC> dc);
  // Restores a lost surface, makes the text drawer on first use over a
  // context from GetDC (a drawer without a context when that fails), then
  // sets the text colour (COLORREF) and, when one is given, the font.
  // Returns whether a font made here is selected.
  bool SelectTextFont(COLORREF color, const LOGFONT* logFont);
  // Draws the text with the DT_ flags in a rectangle whose top left is
  // (x, y) and whose size is the clip rectangle's (null: 1,000,000 pixels
  // square). Returns the text's height from the context, 0 when no drawer
  // holds a context.
  int DrawText(int x, int y, std::string_view text, const RECT* clipRect, UINT format);
  // Restores the font that was selected before, deletes the drawer and gives
  // its context back (unlocking the surface).
  void ReleaseTextDC();

  IDisplaySurface* GetSurface() const { return m_surface.get(); }

 private:
  using TextDrawerDeleter = void (*)(CTextDrawer*);

  // Made on first use by the drawing side, which sets the deleter, so that
  // the destructor can let go of it without knowing the type. While it holds
  // a context the surface stays locked (m_textLocked).
  std::unique_ptr<CTextDrawer, TextDrawerDeleter> m_textDrawer{nullptr, nullptr};
  bool m_textLocked = false;
  std::unique_ptr<IDisplaySurface> m_surface;
};

class CYuvSurfaceImage : public CBaseImage {
 public:
  // Takes over the surface; a null surface raises EMyNULLPointerError.
  explicit CYuvSurfaceImage(std::unique_ptr<IDisplaySurface> surface);
  ~CYuvSurfaceImage() override;

  // As CRgbSurfaceImage::LockBits.
  HRESULT LockBits(BYTE** bits) override;
  // S_OK after unlocking, E_FAIL when the unlock fails, S_FALSE without a
  // surface.
  HRESULT UnlockBits() override;
  // ColorFill(null, 0).
  void Clear() override;

  // As CRgbSurfaceImage::BltFrom.
  HRESULT BltFrom(CBaseImage& source, const RECT* destRect, const RECT* sourceRect);
  // Fills a rectangle (null: the whole surface) with a raw value of the
  // surface's format; a refused fill raises EMyDDrawError.
  void ColorFill(const RECT* rect, DWORD value);

  // The display sets the format code (3, 4 or 5) it made the surface for.
  void SetFormat(int format) { m_format = format; }

  IDisplaySurface* GetSurface() const { return m_surface.get(); }

 private:
  std::unique_ptr<IDisplaySurface> m_surface;
};

// The display surface behind a surface image; null for other images.
IDisplaySurface* GetImageSurface(CBaseImage& image);
