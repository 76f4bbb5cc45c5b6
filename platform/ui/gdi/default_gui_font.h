#pragma once
// LOGFONTA, the font as programs describe it (the drawing layer's LOGFONT,
// 60 bytes), and the metrics of the stock object DEFAULT_GUI_FONT here.

#include "platform/ui/gdi/gdi_types.h"

using LOGFONTA = LOGFONT;

// DEFAULT_GUI_FONT: "Sans", character height 11, normal weight.
inline LOGFONTA DefaultGuiFont() {
  LOGFONTA font;
  font.lfHeight = -11;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  const char face[] = "Sans";
  for (std::size_t i = 0; i < sizeof face; ++i) font.lfFaceName[i] = face[i];
  return font;
}
