#pragma once
// The skin's colours for the program's dialogs and standard controls: the
// section "Colours" of the skin holds rectangles whose values are colours
// ("Face", the page of dialogs and the face of their controls; "Border",
// their lines and frames). ApplySkinColours makes them the window layer's
// system colours (the application's palette), so that every dialog, sheet
// and file dialog shows the skin's face instead of the desktop's.
//
// UI thread only.

#include <optional>

#include "platform/win/types.h"

struct SkinColours {
  COLORREF face = 0;
  COLORREF border = 0;
};

// The colours of the skin's "Colours" section; nothing when the section or
// one of its rectangles is missing.
std::optional<SkinColours> LoadSkinColours();

// Applies the skin's colours to the application's palette; false (nothing
// changed) without them or without a GUI application.
bool ApplySkinColours();
