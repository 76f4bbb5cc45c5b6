#pragma once
// A font as programs describe it: LOGFONTA (60 bytes), and the values of
// its fields the system's users name.

#include <cstddef>

#include "platform/win/types.h"

struct LOGFONTA {
  LONG lfHeight = 0;  // negative: the character height in pixels; positive: the cell height
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;  // 400 normal, 700 bold
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  CHAR lfFaceName[32] = {};
};
static_assert(sizeof(LOGFONTA) == 60);
static_assert(offsetof(LOGFONTA, lfItalic) == 20);
static_assert(offsetof(LOGFONTA, lfFaceName) == 28);

constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE DEFAULT_CHARSET = 1;

// The metrics of the stock object DEFAULT_GUI_FONT here: "Sans", character
// height 11, normal weight.
inline LOGFONTA DefaultGuiFont() {
  LOGFONTA font;
  font.lfHeight = -11;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  const char face[] = "Sans";
  for (std::size_t i = 0; i < sizeof face; ++i) font.lfFaceName[i] = face[i];
  return font;
}
