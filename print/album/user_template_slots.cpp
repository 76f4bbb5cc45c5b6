/*
 * Turns the template counts of the config file into the three user slots of a name list and saves
 * a template back into one of them. The counts are bounded when read; listing and slot choice rely
 * on those bounds, and a successful save moves the caller's count on. The other functions are
 * plain arithmetic without shared state, for edge styles, the shape list and the photo grid.
 */
#include "print/album/user_template_slots.h"

#include <algorithm>
#include <cstdio>

#include "imaging/core/file_descriptor.h"
#include "imaging/settings/ini_settings.h"
#include "print/album/album_template.h"

namespace {

constexpr char kDefaultSection[] = "Default";

std::string SectionOf(int templateIndex) {
  char section[32];
  std::snprintf(section, sizeof section, "Template%d", templateIndex);
  return section;
}

}  // namespace

// The start is compared with the clamped count, so UserCount() can't be negative. With 5 templates
// (within the limit) and a start of -1 or 6, both values become 5.
UserTemplateSlots BoundUserTemplateSlots(int templateNumber, int userDefineStart) {
  UserTemplateSlots slots;
  slots.templateNumber = std::clamp(templateNumber, 0, kMaxTemplateCount);
  slots.userDefineStart = userDefineStart < 0 || userDefineStart > slots.templateNumber ? slots.templateNumber
                                                                                        : userDefineStart;
  return slots;
}

UserTemplateSlots ReadUserTemplateSlots(const std::string& file) {
  return BoundUserTemplateSlots(IniReadInt(file, kDefaultSection, "TemplateNumber", 0),
                                IniReadInt(file, kDefaultSection, "UserDefineStart", -1));
}

std::string ReadUserTemplateName(const std::string& file, int templateIndex) {
  std::string name;
  IniReadString(file, SectionOf(templateIndex).c_str(), "NAME", "", name);
  return name.substr(0, kTemplateNameMaxBytes);
}

std::vector<std::string> ListUserTemplateEntries(const UserTemplateSlots& slots,
                                                 const std::function<std::string(int)>& readName,
                                                 const std::string& placeholder) {
  std::vector<std::string> entries;
  if (slots.HasListedUserTemplates()) {
    for (int i = 0; i < slots.UserCount(); ++i) entries.push_back(readName ? readName(slots.userDefineStart + i) : "");
  }
  while (static_cast<int>(entries.size()) < kUserTemplateSlots) {
    entries.push_back(placeholder + std::to_string(entries.size() + 1));
  }
  return entries;
}

// A save leaves no gap: with one user template, selection 2 gives slot 1 and raises the count,
// while selection 0 overwrites slot 0 and keeps the count.
UserTemplateSave ChooseUserTemplateSlot(const UserTemplateSlots& slots, int selection) {
  const int chosen = std::clamp(selection, 0, kUserTemplateSlots - 1);
  const int users = slots.UserCount();
  UserTemplateSave save;
  save.templateNumber = slots.templateNumber;
  if (users == 0) {
    save.slot = 0;
    save.templateNumber = slots.templateNumber + 1;
  } else if (users < kUserTemplateSlots && chosen >= users) {
    // A placeholder: the template is appended.
    save.slot = users;
    save.templateNumber = slots.templateNumber + 1;
  } else {
    // All three slots used (or more, a damaged file): the chosen one is
    // overwritten.
    save.slot = chosen;
  }
  return save;
}

bool SaveUserTemplate(const std::string& file, const CAlbumTemplate& albumTemplate, UserTemplateSlots* slots,
                      int selection, UserTemplateSave* save) {
  if (file.empty() || slots == nullptr) return false;
  const UserTemplateSave target = ChooseUserTemplateSlot(*slots, selection);
  const int section = slots->userDefineStart + target.slot;
  ClearReadOnly(file.c_str());
  // The old template's page texts, title and text colour go with it.
  if (IniWriteString(file, SectionOf(section).c_str(), nullptr, nullptr) == 0) return false;
  if (albumTemplate.Write(file, section) == 0) return false;
  // Written after the section, so a template that could not be written is not counted.
  if (IniWriteInt(file, kDefaultSection, "TemplateNumber", target.templateNumber) == 0) return false;
  // Needed when the key was missing: with the count going from 5 to 6, the next read would
  // otherwise bound the start to 6 and find no user template.
  if (IniWriteInt(file, kDefaultSection, "UserDefineStart", slots->userDefineStart) == 0) return false;
  slots->templateNumber = target.templateNumber;
  if (save != nullptr) *save = target;
  return true;
}

int BuildUserEdgeStyle(bool frame, bool colour, bool soft, int shapeIndex) {
  if (!frame) return kEdgeStyleNone;
  return (colour ? kEdgeStyleColor : 0) | (soft ? kEdgeStyleSoft : 0) | (shapeIndex & 0xFF);
}

int EdgeShapeEntryCount(int shapeCount) {
  if (shapeCount < 1) return 0;
  return shapeCount < kEdgeShapeListLimit ? shapeCount : 8;
}

// The long list skips index 0: with 12 shapes, entry 0 is index 1 and entry 7 is index 8.
int EdgeShapeIndexOfEntry(int entry, int shapeCount) {
  return shapeCount < kEdgeShapeListLimit ? entry : entry + 1;
}

int EdgeShapeEntryOfIndex(int index, int shapeCount) {
  const int entry = shapeCount < kEdgeShapeListLimit ? index : index - 1;
  return entry >= 0 && entry < EdgeShapeEntryCount(shapeCount) ? entry : 0;
}

// Four photos on 800 x 600 make 2 columns and 2 rows of 200 x 200 cells with gaps of 133 and 66,
// so cell 3 is {466, 332, 666, 532}. A k outside the grid gives an empty rectangle.
RECT UserTemplateGridCell(int n, int k, int W, int H) {
  if (n < 1 || k < 0 || k >= n) return RECT{};
  const int c = n == 4 ? 2 : (n > 2 ? 3 : n);
  const int r = (n - 1) / c + 1;
  const int g = H / (r + 1);
  const int f = std::min(W / (c + 1), g);
  const int column = k % c, row = k / c;
  const int left = (W - c * f) / (c + 1) * (column + 1) + f * column;
  const int top = (H - r * g) / (r + 1) * (row + 1) + g * row;
  return RECT{left, top, left + f, top + g};
}

// With minimum above maximum the answer is minimum.
int ClampPhotoCount(int value, int minimum, int maximum) {
  if (value >= minimum && value <= maximum) return value;
  return std::max(minimum, std::min(maximum, value));
}
