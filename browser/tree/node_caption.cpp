/*
 * Turns a tree node into the text shown for it. FormatNodeCaption picks the case from the node's
 * parent, field and bounds, and passes dates on to FormatNodeDate or, in the age view, to
 * FormatAgeCaption. Wording is fetched through the context's text function, and numbers are put
 * into it by FormatWithInt. Nothing is kept between calls, so a caption depends on the arguments
 * and the tree, tag table and texts they lead to. An empty string means that no caption could be
 * formed.
 */
#include "browser/tree/node_caption.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "library/storage/age_list.h"
#include "library/storage/tag_table.h"
#include "library/tree/media_tree.h"
#include "platform/ui/controls/ole_date_time.h"
#include "skin/pages/skin_resources.h"

namespace {

// printf of one integer into a format from the string table: the format
// is used only when its one conversion is a %d, so a damaged text cannot
// read arguments that are not there.
std::string FormatWithInt(const std::string& format, int value) {
  int conversions = 0;
  bool onlyInt = true;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    // A doubled percent sign prints as one and takes no argument, so both characters are skipped:
    // "%d%%" counts one conversion. A lone percent sign at the end counts as a conversion that is
    // not %d.
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    ++conversions;
    if (i + 1 >= format.size() || format[i + 1] != 'd') onlyInt = false;
  }
  // Formats such as "%s", "%2d" or "%d %d" come back unchanged, without the number.
  if (conversions != 1 || !onlyInt) return format;
  char buffer[kCaptionBytes + 1];
  std::snprintf(buffer, sizeof(buffer), format.c_str(), value);
  return buffer;
}

// Calling an empty std::function throws, so a context without texts yields empty strings instead.
std::string TextOf(const std::function<std::string(UINT)>& text, UINT id) { return text ? text(id) : std::string(); }

bool IsDateField(int field) { return field == kFieldCreated || field == kFieldModified || field == kFieldTime; }

bool HasYearGrouping(const CNodeCaptionContext& context, const CTreeNode& node) {
  // Without a tag table the slot number itself serves as the field index.
  const int year = context.tags != nullptr ? context.tags->GetFieldIndexBySlot(kSlotYear) : kSlotYear;
  const CTreeNode* walk = &node;
  // The walk begins at the node itself and climbs to the root. The depth limit ends it even if the
  // parent links form a loop.
  for (int depth = 0; walk != nullptr && depth <= kMaxTreeDepth; ++depth) {
    if (walk->m_field == year) return true;
    if (walk->m_parent == kNoNode || context.tree == nullptr) break;
    walk = context.tree->GetNode(walk->m_parent);
  }
  return false;
}

}  // namespace

// Searching backwards from position 0 can match only at the start, so this is a prefix test:
// "zh_CN" passes.
bool IsChineseSystemLanguage() { return GetSystemLanguage().rfind("zh", 0) == 0; }

std::string FormatNodeDate(const SYSTEMTIME& date, bool yearGrouping, int viewMode, bool chinese,
                           const std::function<std::string(UINT id)>& text) {
  char buffer[64];
  if (!yearGrouping) {
    if (viewMode == kViewModeDay) {
      if (chinese) {
        std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02d", date.wYear, date.wMonth, date.wDay);
      } else {
        std::snprintf(buffer, sizeof(buffer), "%02d/%02d/%04d", date.wMonth, date.wDay, date.wYear);
      }
    } else {
      std::snprintf(buffer, sizeof(buffer), "%04d-%02d", date.wYear, date.wMonth);
    }
    return buffer;
  }
  // A month outside 1 to 12 is shown as January, which keeps the text id within the twelve month
  // names. March gives 12009 + 2 = 12011.
  const int month = date.wMonth >= 1 && date.wMonth <= 12 ? date.wMonth : 1;
  const std::string name = CutText(TextOf(text, IDS_FIRST_MONTH + static_cast<UINT>(month - 1)), kMonthNameBytes);
  if (viewMode != kViewModeDay) return name;
  std::snprintf(buffer, sizeof(buffer), " %02d", date.wDay);
  return name + buffer;
}

// The wording gets coarser with age: days in the first month, months up to 11, then years. Each
// test relies on the earlier ones having returned.
std::string FormatAgeCaption(const SYSTEMTIME& birth, const SYSTEMTIME& date,
                             const std::function<std::string(UINT id)>& text) {
  const int months = CAgeList::MonthsBetween(birth, date);
  if (months < 0) return TextOf(text, IDS_BEFORE_BIRTH);
  // The year is left out, so the birth date itself matches too; the month 0 branch deals with that
  // day before this flag is used.
  const bool birthday = date.wMonth == birth.wMonth && date.wDay == birth.wDay;
  if (months == 0) {
    const int days = CAgeList::CompareDates(birth, date);
    // Days before the birth are counted, not given a sign.
    if (days < 0) return FormatWithInt(TextOf(text, IDS_DAYS_BEFORE_BIRTH), -days);
    if (days == 0) return TextOf(text, IDS_BIRTHDAY);
    return FormatWithInt(TextOf(text, IDS_DAYS_OLD), days);
  }
  if (months < 12) return FormatWithInt(TextOf(text, IDS_MONTHS_OLD), months);
  if (months < 36) {
    const int years = months / 12;
    if (birthday) return FormatWithInt(TextOf(text, IDS_BIRTHDAY_PARTY), years);
    // Under three years, a remainder of six months or more picks the half-year text: 30 months
    // give 2 years and remainder 6, while 29 leave 5 and get the plain text. A birthday is tested
    // first and wins.
    if (months % 12 > 5) return FormatWithInt(TextOf(text, IDS_HALF_YEARS_OLD), years);
    return FormatWithInt(TextOf(text, IDS_YEARS_OLD), years);
  }
  const int years = CAgeList::AgeInYears(birth, date);
  return FormatWithInt(TextOf(text, birthday ? IDS_BIRTHDAY_PARTY : IDS_YEARS_OLD), years);
}

std::string FormatNodeCaption(const CNodeCaptionContext& context, const CTreeNode& node) {
  // Tested before the field, so the root is named by module whatever its field holds.
  if (node.m_parent == kNoNode) {
    UINT id = IDS_MY_MEDIA;
    switch (context.module) {
      case 0: id = IDS_MY_PICTURES; break;
      case 1: id = IDS_MY_MOVIES; break;
      case 2: id = IDS_MY_MUSIC; break;
      case 3: id = IDS_MY_DOCUMENTS; break;
      default: break;
    }
    return CutText(TextOf(context.text, id), kRootCaptionBytes);
  }
  const int field = node.m_field;
  if (!IsBuiltinTreeField(field)) {
    const std::string* name = context.tags != nullptr ? context.tags->GetTagValueName(field, node.m_value) : nullptr;
    if (name == nullptr || name->empty()) return CutText(TextOf(context.text, IDS_OTHERS), kCaptionBytes);
    return CutText(*name, kCaptionBytes);
  }
  // The lower bound is read only when the node has bounds; a date group without them falls through
  // to the empty caption at the end.
  if (IsDateField(field) && node.m_hasBounds) {
    SYSTEMTIME date{};
    const FILETIME time = FileTimeFromUInt64(DateKeyValue(node.m_lower));
    if (!FileTimeToSystemTime(&time, &date)) return {};
    // Without a tree the day view is assumed.
    const int mode = context.tree != nullptr ? context.tree->GetViewMode() : kViewModeDay;
    if (mode == kViewModeAge) {
      const CAgeEntry* person = context.tree != nullptr ? context.tree->GetAgePerson() : nullptr;
      // The age view has nothing to count from until a person is chosen, so the caption stays
      // empty.
      if (person == nullptr) return {};
      return CutText(FormatAgeCaption(person->m_birth, date, context.text), kCaptionBytes);
    }
    return CutText(FormatNodeDate(date, HasYearGrouping(context, node), mode, context.chinese, context.text),
                   kCaptionBytes);
  }
  if (field == kFieldResolution && node.m_hasBounds) {
    // Two ints of up to 11 characters, the separator and the terminator need 26 bytes, so 32
    // always suffice.
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%d x %d", static_cast<int>(node.m_sizeLabel.high),
                  static_cast<int>(node.m_sizeLabel.low));
    return buffer;
  }
  if (field == kFieldPortrait && node.m_hasBounds) {
    return CutText(TextOf(context.text, DateKeyValue(node.m_lower) == 0 ? IDS_LANDSCAPE : IDS_PORTRAIT),
                   kCaptionBytes);
  }
  return {};
}
