#pragma once
// The display names of album themes and edge shapes: the English key names
// of the configuration files mapped to string resources (17019-17053). A
// name in the table is shown as its resource text in the user's language;
// any other name (a user's own template) as it is.
//
// Plain C++; any thread.

#include <string>
#include <string_view>

struct TemplateNameEntry {
  const char* keyName;
  int stringId;
};

// The 35 rows in table order: 18 theme names, then 17 edge shape names.
constexpr int kTemplateNameCount = 35;
const TemplateNameEntry* GetTemplateNameTable();

// Compares the name with the key names in table order, byte for byte. The
// first equal row gives its string id and 1; no equal row gives 0.
int FindTemplateNameId(std::string_view name, int* stringId);

// The text shown for a name: the resource text of its string id when it is
// in the table, else the name itself. `loadText` turns a string id into the
// text of the current language.
template <class LoadText>
std::string TemplateDisplayName(std::string_view name, LoadText loadText) {
  int id = 0;
  if (FindTemplateNameId(name, &id) != 0) return std::string(loadText(id));
  return std::string(name);
}
