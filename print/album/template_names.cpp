/*
 * Maps template key names to string resource ids through one fixed table, searched from the top.
 */
#include "print/album/template_names.h"

namespace {

// Too many rows fail to compile, but too few would leave null key names, which the comparison
// below must not meet; change the count together with the rows.
constexpr TemplateNameEntry kTable[kTemplateNameCount] = {
    {"Baby And Kids", 17019}, {"Corporate", 17020},      {"Festivities", 17021},     {"General", 17022},
    {"Romantic", 17023},      {"Vacation", 17024},       {"birthday", 17025},        {"art album", 17026},
    {"my stage", 17027},      {"fans", 17028},           {"my sport", 17029},        {"nature", 17030},
    {"old album", 17031},     {"the blue lake", 17032},  {"the setting sun", 17033}, {"wed", 17034},
    {"woods", 17035},         {"sun flower", 17036},     {"Rectangle1", 17037},      {"Rectangle2", 17038},
    {"Round", 17039},         {"Apple", 17040},          {"Heart", 17041},           {"Star", 17042},
    {"Wave", 17043},          {"Diamond", 17044},        {"Cloud1", 17045},          {"Cloud2", 17046},
    {"Cloud3", 17047},        {"Frame1", 17048},         {"Frame2", 17049},          {"Frame3", 17050},
    {"Frame4", 17051},        {"Frame5", 17052},         {"Frame6", 17053},
};

}  // namespace

const TemplateNameEntry* GetTemplateNameTable() { return kTable; }

int FindTemplateNameId(std::string_view name, int* stringId) {
  for (const TemplateNameEntry& entry : kTable) {
    // Case matters: "Birthday" does not match "birthday". On a miss stringId keeps its value, and
    // it may be null when only the yes or no matters.
    if (name == entry.keyName) {
      if (stringId != nullptr) *stringId = entry.stringId;
      return 1;
    }
  }
  return 0;
}
