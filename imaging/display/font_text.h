#pragma once
// Fonts of the user interface and text rendered into pictures.
//
// Every window and control sets up its fonts through InitLogFont, so that
// the whole interface shares one face ("Tahoma", or the common sans face
// that stands for it when it is not installed). Captions on pictures and
// video frames are rendered into a coverage mask (RenderTextMask) and
// blended in any colour (DrawTextOnImage).

#include <memory>
#include <string_view>

#include "imaging/model/base_image.h"
#include "platform/ui/gdi/gdi_types.h"
#include "platform/win/mul_div.h"

class CDDrawDisplay;

// The face every font gets unless the caller names one.
inline constexpr char kDefaultFaceName[] = "Tahoma";

// Clears the whole record, then sets height, weight, character set, output
// precision, clip precision, quality and pitch and family, and copies the
// face (null: "Tahoma"). A face longer than 31 bytes is cut to 31 bytes at
// a character boundary (a UTF-8 sequence is never split).
void InitLogFont(LOGFONT* logFont, LONG height, LONG weight, BYTE charSet, BYTE outPrecision,
                 BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, const char* faceName);

// The rectangle the whole text takes in the font, laid out from
// (0, 0, 100000, 10000) by DrawText with DT_CALCRECT (lines break at '\n').
RECT MeasureTextGdi(std::string_view text, const LOGFONT& logFont);

// The pixel size of the font that renders text masks: -MulDiv(72, height,
// dpi) (a height of -11 at 96 dots per inch gives 8). A positive (cell)
// height gives the same size as its negative.
int TextMaskFontSize(LONG height, int dpi);

// The text's coverage: a surface image of the text's size (w = measured
// width + 1, h = measured height + 1) at the screen's depth, from the
// display in system memory (a memory image without a display), in which
// byte 0 of each pixel is the coverage: 0 outside the glyphs, up to 255
// inside. The text is laid out centred in the face of the LOGFONT at
// TextMaskFontSize, regular. Null for empty text, a font size below 1, or
// when anything fails.
std::unique_ptr<CBaseImage> RenderTextMask(std::string_view text, const LOGFONT& logFont,
                                           CDDrawDisplay* display);

// Blends the colour (0x00RRGGBB) through the text's mask onto the image at
// (x, y) at full opacity (DrawAlphaMask); nothing when no mask comes back.
void DrawTextOnImage(CBaseImage& image, int x, int y, std::string_view text, const LOGFONT& logFont,
                     DWORD color, CDDrawDisplay* display);
