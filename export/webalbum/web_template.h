#pragma once
// CWebTemplate: one web template of the template list ("Theme.cfg" in the
// program's "WebTemplate" folder, or a user template). The generator reads
// it and never changes it.
//
// Type picks the page layout: 0 (and any negative Type) the pop-up layout,
// 1 the slide layout, 2 or more the frames layout.

#include <string>

#include "platform/win/types.h"

struct CWebTemplate {
  // The name in the template list; with every space replaced by "-" it also
  // names the template's own folder under "style_thumb".
  std::string name;
  // The name shown to the user; names the album folder when the title is
  // empty.
  std::string displayName;
  int type = 0;
  // 1: the standard navigation buttons of "style_thumb/Common".
  int useStandard = 1;
  // 1: the view proposes the display name as the album title.
  int hasDefTitle = 0;
  // Previous- and next-page buttons of base pages of a template that is not
  // standard.
  POINT back{};
  POINT next{};
  // Kept with the template; nothing depends on it.
  POINT home{};
};
