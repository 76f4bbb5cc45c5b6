#pragma once
// Drawing the skin source's pictures: the drawing commands of "picture"
// blocks, the glyphs, and the looks that make the eight state pictures of a
// button ("states NAME W H look=...").

#include <array>
#include <map>
#include <optional>
#include <string>

#include "tools/skin_packer/skin_canvas.h"
#include "tools/skin_packer/skin_source.h"

// Glyph names: close, minimise, maximise, check, left, right, up, down, dot,
// logo. Drawn into the box (x, y, w, h); weight is the stroke width (0: a
// width that suits the box).
void DrawSkinGlyph(CSkinCanvas& canvas, const SkinStatement& at, const std::string& glyph, float x, float y,
                   float w, float h, SkinColour colour, float weight);

// The eight state pictures of a button in file order (normal, highlight,
// down, disabled, checked, checked highlight, checked down, checked
// disabled); a state without a picture is empty.
using SkinStatePictures = std::array<std::optional<CSkinCanvas>, 8>;

class CSkinRenderer {
 public:
  explicit CSkinRenderer(const CSkinSource& source) : m_source(source) {}

  // The picture of that name, drawn once and kept.
  const CSkinCanvas& Picture(const std::string& name);
  SkinStatePictures States(const std::string& name);

  // A colour of the source's table, or the fallback (0xRRGGBBAA) when the
  // table does not name it.
  SkinColour PaletteColour(const std::string& name, std::uint32_t fallback) const;
  SkinColour Colour(const SkinStatement& at, const std::string& word) const;

 private:
  void RunCommand(CSkinCanvas& canvas, const SkinStatement& command);
  SkinStatePictures Look(const SkinStatesDef& states);

  const CSkinSource& m_source;
  std::map<std::string, CSkinCanvas> m_pictures;
  std::map<std::string, bool> m_drawing;  // pictures being drawn (a copy loop is an error)
};
