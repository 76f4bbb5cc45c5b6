#include "export/webalbum/web_template_list.h"

#include <cstdio>
#include <cstdlib>

#include "platform/win/profile.h"

namespace {

// A string value of at most 259 characters, as the fixed buffers of the
// file's readers hold.
std::string ReadValue(const char* section, const char* key, const char* defaultValue, const std::string& file) {
  char buffer[kWebTemplateNameMaxBytes + 1] = {};
  GetPrivateProfileString(section, key, defaultValue, buffer, sizeof(buffer), file.c_str());
  return buffer;
}

int ReadInt(const char* section, const char* key, const std::string& file) {
  return static_cast<int>(GetPrivateProfileInt(section, key, 0, file.c_str()));
}

// An integer as atoi reads it, without its undefined overflow: the digits
// are read as far as they go and held to the int range.
int ReadLeadingInt(const char* text) {
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int>(value);
}

void SetStandardPoints(CWebTemplate& webTemplate, const WebTemplateSources& sources, int index) {
  const int width = sources.albumPageWidth ? sources.albumPageWidth(index) : 0;
  webTemplate.back = StandardBackPoint(width, sources.previousWidth);
  webTemplate.next = StandardNextPoint(width, sources.nextWidth);
}

}  // namespace

POINT ParseWebPoint(const std::string& value) {
  POINT point{0, 0};
  const std::size_t comma = value.find(',');
  point.x = ReadLeadingInt(value.substr(0, comma).c_str());
  if (comma != std::string::npos) point.y = ReadLeadingInt(value.c_str() + comma + 1);
  return point;
}

POINT StandardBackPoint(int pageWidth, int previousWidth) {
  // 64-bit arithmetic: a damaged page width cannot overflow.
  const long long x = static_cast<long long>(pageWidth) - 2LL * previousWidth - 50;
  return POINT{static_cast<LONG>(x), 5};
}

POINT StandardNextPoint(int pageWidth, int nextWidth) {
  const long long x = static_cast<long long>(pageWidth) - nextWidth - 40;
  return POINT{static_cast<LONG>(x), 5};
}

std::string WebStyleName(const CWebTemplate& webTemplate) {
  std::string name = webTemplate.name;
  for (char& c : name) {
    if (c == ' ') c = '-';
  }
  return name;
}

bool LoadWebTemplateList(const WebTemplateSources& sources, WebTemplateList& list) {
  const std::string& file = sources.themeFile;
  const int count = ReadInt("Default", "ThemeNumber", file);
  if (count <= 0) return false;
  const int bounded = count > kMaxWebTemplates ? kMaxWebTemplates : count;
  for (int i = 0; i < bounded; ++i) {
    char section[32];
    std::snprintf(section, sizeof(section), "Template%d", i);
    auto webTemplate = std::make_unique<CWebTemplate>();
    webTemplate->name = ReadValue(section, "Name", "", file);
    webTemplate->displayName =
        i < static_cast<int>(sources.builtInNames.size()) ? sources.builtInNames[i] : webTemplate->name;
    webTemplate->type = ReadInt(section, "Type", file);
    webTemplate->useStandard = ReadInt(section, "UseStandard", file) != 0 ? 1 : 0;
    webTemplate->hasDefTitle = ReadInt(section, "HasDefTitle", file) != 0 ? 1 : 0;
    if (webTemplate->useStandard != 0) {
      SetStandardPoints(*webTemplate, sources, i);
    } else {
      webTemplate->back = ParseWebPoint(ReadValue(section, "Back", "0,0", file));
      webTemplate->next = ParseWebPoint(ReadValue(section, "Next", "0,0", file));
      webTemplate->home = ParseWebPoint(ReadValue(section, "Home", "0,0", file));
    }
    list.SetAtGrow(std::move(webTemplate), list.GetUpper());
  }

  // The user's album templates past the built-in ones: slide pages with the
  // standard buttons, named as RoreDoz.cfg names them.
  const int builtIn = static_cast<int>(sources.builtInNames.size());
  if (sources.albumTemplateCount >= 0 && builtIn < sources.albumTemplateCount) {
    const int last = sources.albumTemplateCount > kMaxWebTemplates ? kMaxWebTemplates : sources.albumTemplateCount;
    for (int j = builtIn; j < last; ++j) {
      char section[32];
      std::snprintf(section, sizeof(section), "Template%02d", j);
      auto webTemplate = std::make_unique<CWebTemplate>();
      webTemplate->name = ReadValue(section, "NAME", "", sources.roreDozFile);
      if (webTemplate->name.empty()) {
        // The album template dialog writes its templates as "Template%d":
        // below ten the two-digit section does not exist and the template
        // would go without a name.
        std::snprintf(section, sizeof(section), "Template%d", j);
        webTemplate->name = ReadValue(section, "Name", "", sources.roreDozFile);
      }
      webTemplate->displayName = webTemplate->name;
      webTemplate->type = 1;
      webTemplate->useStandard = 1;
      webTemplate->hasDefTitle = 1;
      SetStandardPoints(*webTemplate, sources, j);
      list.SetAtGrow(std::move(webTemplate), list.GetUpper());
    }
  }
  return true;
}
