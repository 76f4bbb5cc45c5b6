/*
 * Fills LOGFONT records, measures text and draws text onto images. Drawing goes through a mask:
 * the text is rendered blue on black in a memory DC and copied into a surface, where blue is byte
 * 0 of a 24 or 32-bit pixel. That byte then serves as the coverage when the mask is blended in the
 * wanted colour.
 */
#include "imaging/display/font_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "imaging/display/ddraw_display.h"
#include "imaging/pixels/image_blend.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/graphics_text.h"

namespace {

// The longest prefix of `face` of at most `limit` bytes that ends on a
// character boundary.
std::size_t CutAtCharacter(const char* face, std::size_t limit) {
  const std::size_t length = std::strlen(face);
  if (length <= limit) return length;
  // face[cut] is the first byte dropped. With a limit of 31 and a two-byte character at bytes 30
  // and 31, face[31] is a continuation byte, so cut becomes 30 and the character goes as a whole.
  std::size_t cut = limit;
  // Step back over continuation bytes (10xxxxxx) to the start of the
  // sequence that would be split.
  while (cut > 0 && (static_cast<unsigned char>(face[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

}  // namespace

void InitLogFont(LOGFONT* logFont, LONG height, LONG weight, BYTE charSet, BYTE outPrecision,
                 BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, const char* faceName) {
  if (!logFont) return;
  *logFont = LOGFONT{};  // every field and the whole face zero
  logFont->lfHeight = height;
  logFont->lfWeight = weight;
  logFont->lfCharSet = charSet;
  logFont->lfOutPrecision = outPrecision;
  logFont->lfClipPrecision = clipPrecision;
  logFont->lfQuality = quality;
  logFont->lfPitchAndFamily = pitchAndFamily;
  const char* face = faceName ? faceName : kDefaultFaceName;
  const std::size_t length = CutAtCharacter(face, LF_FACESIZE - 1);
  std::memcpy(logFont->lfFaceName, face, length);
  logFont->lfFaceName[length] = '\0';
}

RECT MeasureTextGdi(std::string_view text, const LOGFONT& logFont) {
  auto screen = CDC::CreateScreenDC();
  auto font = CFont::CreateFontIndirect(logFont);
  CFont* old = screen->SelectObject(font.get());
  RECT rect{0, 0, 100000, 10000};
  screen->DrawText(text, &rect, DT_CALCRECT);
  // font is declared after screen and so is destroyed first; it must be out of the DC by then,
  // because GDI does not delete a selected font properly.
  screen->SelectObject(old);
  return rect;
}

int TextMaskFontSize(LONG height, int dpi) {
  // MulDiv rounds to the nearest integer: -13 at 96 dots per inch is -9.75, which gives a size of
  // 10.
  return std::abs(MulDiv(72, height, dpi));
}

std::unique_ptr<CBaseImage> RenderTextMask(std::string_view text, const LOGFONT& logFont,
                                           CDDrawDisplay* display) {
  if (text.empty()) return nullptr;
  std::unique_ptr<CBaseImage> surface;
  try {
    auto screen = CDC::CreateScreenDC();
    const int size = TextMaskFontSize(logFont.lfHeight, screen->GetDeviceCaps(LOGPIXELSY));
    // A height that rounds to 0 must stop here, since an lfHeight of 0 asks GDI for its default
    // height, not for a tiny font.
    if (size < 1) return nullptr;
    // The LOGFONT's face at that size; its weight and italic are not used.
    LOGFONT maskFont;
    maskFont.lfHeight = -size;
    // Smoothed edges get blue values between 0 and 255, which become partial coverage.
    maskFont.lfQuality = ANTIALIASED_QUALITY;
    std::memcpy(maskFont.lfFaceName, logFont.lfFaceName, LF_FACESIZE);
    auto font = CFont::CreateFontIndirect(maskFont);

    int w = 0;
    int h = 0;
    const TextSizeF measured = MeasureStringF(text, *font);
    if (measured.width <= 0.0f || measured.height <= 0.0f) {
      const RECT r = MeasureTextGdi(text, logFont);
      w = r.right - r.left + 1;
      h = r.bottom - r.top + 1;
    } else {
      // Adding 1 before truncating keeps any fraction inside the mask: 40.3 and 40.0 both give 41.
      w = static_cast<int>(measured.width + 1.0f);
      h = static_cast<int>(measured.height + 1.0f);
    }
    if (w <= 0 || h <= 0) return nullptr;

    surface = display ? display->CreateSurfaceImage(w, h, 0, true, 0)
                      : std::make_unique<CImageBuffer>(w, h, screen->GetDeviceCaps(BITSPIXEL));
    if (!surface) return nullptr;
    FillImageRect(*surface, 0, 0, w, h, 0);

    // The text in opaque blue on opaque black, then copied into the surface.
    auto memory = CDC::CreateCompatibleDC(screen.get());
    auto bitmap = CBitmap::CreateCompatibleBitmap(*screen, w, h);
    if (!memory || !bitmap) return nullptr;
    CBitmap* oldBitmap = memory->SelectObject(bitmap.get());
    memory->FillSolidRect(0, 0, w, h, RGB(0, 0, 0));
    DrawStringCentered(*memory, text, *font, RECT{0, 0, w, h}, RGB(0, 0, 255));
    {
      // The target DC draws straight into the locked bits. It is declared after the lock, so it is
      // gone before the surface is unlocked.
      CImageLock lock(*surface);
      if (!lock) return nullptr;
      auto target = CDC::CreateOnBits(lock.Bits(), w, h, surface->GetPitch(), surface->GetBitsPerPixel());
      if (!target) return nullptr;
      target->BitBlt(0, 0, w, h, memory.get(), 0, 0, SRCCOPY);
    }
    memory->SelectObject(oldBitmap);
    return surface;
  } catch (...) {
    // A failure anywhere gives no mask; the surface goes with the scope.
    return nullptr;
  }
}

void DrawTextOnImage(CBaseImage& image, int x, int y, std::string_view text, const LOGFONT& logFont,
                     DWORD color, CDDrawDisplay* display) {
  auto mask = RenderTextMask(text, logFont, display);
  if (mask) DrawAlphaMask(image, x, y, *mask, color, kFullOpacity);
}
