/*
 * Fills in Tahoma font descriptions; no font object is made here, so callers have nothing to free.
 */
#include "app/tasks/task_fonts.h"

#include "imaging/display/font_text.h"

LOGFONT TaskCaptionFont() {
  LOGFONT font{};
  InitLogFont(&font, -11, 700, 0, 0, 0, 0, 0, "Tahoma");
  return font;
}

LOGFONT TaskTextFont(LONG height) {
  LOGFONT font{};
  InitLogFont(&font, height, 0, 1, 0, 0, 6, 0, "Tahoma");
  return font;
}
