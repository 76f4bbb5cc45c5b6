#pragma once
// The font chooser: a LOGFONT goes in (with CF_INITTOLOGFONTSTRUCT) and the
// chosen font comes back in it on OK: face, height as a character height
// in pixels (negative), weight (700 bold, else 400), italic, underline and
// strike-out; the other fields are kept. A handler set with
// SetChooseFontHandler answers instead of the dialog (tests).

#include <functional>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/win/types.h"

constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_EFFECTS = 0x00000100;

struct CHOOSEFONT {
  HWND hwndOwner = nullptr;
  LOGFONT* lpLogFont = nullptr;
  DWORD Flags = 0;
};

// TRUE when the user chose a font, FALSE when cancelled, without a
// LOGFONT, or when no dialog could show.
BOOL ChooseFont(CHOOSEFONT* choose);
using ChooseFontHandler = std::function<BOOL(CHOOSEFONT&)>;
// Returns the handler it replaces; null: the dialog again.
ChooseFontHandler SetChooseFontHandler(ChooseFontHandler handler);

// The font a LOGFONT names in the dialog's terms and back (for the dialog
// and its tests): pixel size |lfHeight| (11 for 0), bold from weight 600.
struct FontChoice {
  char face[LF_FACESIZE] = {};
  int pixels = 11;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
};
FontChoice FontChoiceOf(const LOGFONT& font);
void ApplyFontChoice(const FontChoice& choice, LOGFONT& font);
