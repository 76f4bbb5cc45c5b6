/*
 * Maps string ids to English texts and fills in their placeholder. The formatter asks the language
 * set for the server first and reads the built-in table only when none is set.
 */
#include "libs/overlay/contract/overlay_texts.h"

#include "libs/overlay/contract/overlay_language.h"

namespace overlay {

std::string_view BuiltInText(int id) {
  switch (id) {
    case kTextAddKeyframe: return "Add keyframe on %1";
    case kTextDeleteKeyframe: return "Delete keyframe on %1";
    case kTextMoveKeyframe: return "Move keyframe on %1";
    case kTextChangeKeyframe: return "Change keyframe property on %1";
    // The sub-picture's shapes.
    case 15743: return "Rectangle";
    case 15744: return "Round";
    case 15745: return "Ellipse";
    case 15746: return "Diamond";
    // The title's first text and the texts of its macros.
    case 15750: return "Title";
    case 16384: return "Your Title";
    case 16385: return "Your Name";
    case 16386: return "Jan. 1, 2002";
    case 16387: return "Logo";
    case 16388: return "Your Subtitle";
    case 16389: return "Subtitle";
    default: return {};
  }
}

std::string FormatOverlayText(int id, std::string_view argument) {
  const COverlayLanguage* language = OverlayLanguage();
  // With a language set, whatever its Lookup returns is used, even an empty text; the table is not
  // tried after it.
  const std::string chosen = language ? language->Lookup(id) : std::string(BuiltInText(id));
  const std::string_view text = chosen;
  std::string out;
  out.reserve(text.size() + argument.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The argument is copied without being scanned again, so a "%1" inside it stays as it is. A
    // lone "%" at the end is copied too.
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '1') {
      out += argument;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace overlay
