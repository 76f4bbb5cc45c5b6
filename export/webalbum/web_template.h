#pragma once
// CWebTemplate: one web template as the template list (WebTemplate/Theme.cfg)
// describes it: its names, its page style and where its navigation buttons
// sit on the album's base pages. The generator reads it and never changes
// it.
//
// Plain C++.

#include <cstdint>
#include <string>

#include "platform/win/types.h"

// Bytes a name keeps (259 characters and the terminator of the file's
// fixed buffers).
constexpr std::size_t kWebTemplateNameMaxBytes = 259;

class CWebTemplate {
 public:
  // The template's name; with every space replaced by "-" it names its own
  // folder under "style_thumb".
  std::string Name;
  // The name shown to the user; names the album folder when the title is
  // empty.
  std::string DisplayName;
  // 0 (and below) pop-up pages, 1 slide pages, 2 and above frames.
  std::int32_t Type = 0;
  // 1: the standard navigation buttons of "style_thumb/Common".
  std::int32_t UseStandard = 0;
  // 1: the view proposes the display name as the album title.
  std::int32_t HasDefTitle = 0;
  POINT Back{0, 0};
  POINT Next{0, 0};
  // Kept as read; nothing depends on it.
  POINT Home{0, 0};
};
