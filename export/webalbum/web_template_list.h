#pragma once
// The web template list: "Theme.cfg" of the program's "WebTemplate" folder
// ([Default] ThemeNumber; per template [Template%d] Name, Type, UseStandard,
// HasDefTitle and, for templates with their own buttons, Back, Next and
// Home as "x,y"), followed by one template per user album template of
// RoreDoz.cfg past the built-in ones.
//
// Web template i belongs to album template i of the album configuration.
//
// Plain C++.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export/webalbum/web_template.h"
#include "imaging/core/owned_ptr_array.h"
#include "platform/win/types.h"

using WebTemplateList = COwnedPtrArray<CWebTemplate>;

// Bytes a string value of the file keeps (259 characters and the
// terminator of its readers' fixed buffers).
constexpr std::size_t kWebTemplateNameMaxBytes = 259;

// The button width the standard points work from when previous.jpg or
// next.jpg of "style_thumb/Common" cannot be loaded (the shipped pictures'
// width).
constexpr int kWebButtonFallbackWidth = 97;
// Templates read from Theme.cfg at most: a damaged count cannot make the
// list grow without end.
constexpr int kMaxWebTemplates = 1000;

// What the list is read from besides Theme.cfg.
struct WebTemplateSources {
  // "WebTemplate/Theme.cfg" of the program folder.
  std::string themeFile;
  // The display names of the built-in album templates (the "Theme" icon
  // set's entries, in order); their count is the number of built-in
  // templates.
  std::vector<std::string> builtInNames;
  // The album template configuration's template count, -1 without one.
  int albumTemplateCount = -1;
  // RoreDoz.cfg in the user data folder (the user templates' names).
  std::string roreDozFile;
  // The page width of album template j (0 when there is none).
  std::function<int(int)> albumPageWidth;
  // The widths of previous.jpg and next.jpg of "style_thumb/Common".
  int previousWidth = kWebButtonFallbackWidth;
  int nextWidth = kWebButtonFallbackWidth;
};

// "x,y": x is the number before the first comma, y the number after it,
// each read as far as it reads as a number. Without a comma the whole value
// is x and y is 0.
POINT ParseWebPoint(const std::string& value);

// The standard Back and Next points on a page `pageWidth` wide:
// (W - 2w - 50, 5) and (W - w - 40, 5).
POINT StandardBackPoint(int pageWidth, int previousWidth);
POINT StandardNextPoint(int pageWidth, int nextWidth);

// Appends the templates to `list`. False, with the list left empty, when
// Theme.cfg is missing or its ThemeNumber is 0 (or negative).
bool LoadWebTemplateList(const WebTemplateSources& sources, WebTemplateList& list);

// The folder name of a template's own style under "style_thumb": the Name
// with every space replaced by "-".
std::string WebStyleName(const CWebTemplate& webTemplate);
