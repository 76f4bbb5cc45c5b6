#pragma once
// CFont: a font made from a LOGFONT, and the face resolution every font goes
// through.
//
// A LOGFONT becomes a font as follows: a negative height is the character
// (em) height in pixels, a positive height the cell height (ascent plus
// descent), 0 the default of 12 pixels; weight 0 is regular, else the weight
// as given (100 to 900); italic, underline and strike-out as given; quality
// NONANTIALIASED_QUALITY draws without antialiasing, every other quality with
// grey antialiasing. Width, escapement and orientation are not used.

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/gdi/gdi_types.h"

// The family that stands for a face name: the face itself when fontconfig
// knows a font of that family, else the family fontconfig picks for
// "sans-serif" (the same for an empty face). Answers are cached per face.
std::string ResolveFontFamily(std::string_view face);

class CFont {
 public:
  struct Data;

  ~CFont();
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  static std::unique_ptr<CFont> CreateFontIndirect(const LOGFONT& logFont);

  const LOGFONT& GetLogFont() const { return m_logFont; }
  // The family the face resolved to.
  std::string GetFamily() const;
  // The character (em) height in pixels.
  int GetPixelSize() const;

  const Data& GetData() const { return *m_data; }

 private:
  CFont(const LOGFONT& logFont, std::unique_ptr<Data> data);

  LOGFONT m_logFont;
  std::unique_ptr<Data> m_data;
};
