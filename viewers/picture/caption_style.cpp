/*
 * Gives a skin button its caption font first and its text colour second, keeping no state of its
 * own.
 */
#include "viewers/picture/caption_style.h"

#include "imaging/display/font_text.h"
#include "skin/pages/graph_button.h"

void SetViewerCaptionStyle(CGraphButton& button) {
  constexpr COLORREF kCaptionColour = RGB(70, 84, 147);
  LOGFONT font{};
  InitLogFont(&font, -11, 700, 0, 0, 0, 0, 0, "Tahoma");
  button.SetCaptionFont(font, FALSE);
  button.SetTextColor(kCaptionColour, TRUE);
}
