/*
 * Turns a snapshot of tree state into nested menu rows, with the tag table's field flags deciding
 * which fields are offered and in which section. Both builders collect the tag fields first and
 * the built-in fields after them, then filter those lists by flag and by the view filter. A
 * field's command id is a range start plus the field id, so a handler gets the field back by
 * subtraction. No state is kept between calls, and a null tag table cuts either menu short.
 */
#include "browser/tree/media_tree_menus.h"

#include <algorithm>
#include <cstdio>

#include "library/storage/tag_table.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr UINT kCategorizeByFormat = 12044;
constexpr UINT kCategorizeBySubmenu = 12045;
constexpr UINT kDeleteAlbumText = 12046;
constexpr UINT kCollapseAlbumsText = 12047;
constexpr UINT kRenameAlbumText = 12048;
constexpr UINT kHideAlbumText = 12049;
constexpr UINT kShowAlbumText = 12050;
constexpr UINT kNormalText = 12208;
constexpr UINT kCalendarText = 12209;
constexpr UINT kListText = 12212;
constexpr UINT kAgeText = 12213;
constexpr UINT kCategorizeByView = 12214;
// The field of index 10 never shows in the view menu's Categorize By.
constexpr int kViewMenuSkippedField = 10;

TreeMenuRow Item(UINT id, std::string text, bool enabled = true, std::string picture = {}) {
  TreeMenuRow row;
  row.id = id;
  row.text = std::move(text);
  row.enabled = enabled;
  row.picture = std::move(picture);
  return row;
}

TreeMenuRow Separator() {
  TreeMenuRow row;
  row.separator = true;
  return row;
}

// A field without a name gives an empty text, so callers can build the row without a null test.
std::string FieldName(const CTagTable& tags, int field) {
  const std::string* name = tags.GetFieldName(field);
  return name != nullptr ? *name : std::string();
}

// True when the field carries every bit of flags. Each set bit is asked for separately: 0x104
// leads to two tests, 0x04 and 0x100. The test for bit 0 ends the loop if the shift runs off the
// top, and flags of 0 give true.
bool Has(const CTagTable& tags, int field, std::uint32_t flags) {
  for (std::uint32_t bit = 1; bit != 0 && bit <= flags; bit <<= 1) {
    if ((flags & bit) != 0 && !tags.TestFieldFlag(field, bit)) return false;
  }
  return true;
}

// The counterpart of Has: one matching bit is enough, and flags of 0 give false.
bool HasAny(const CTagTable& tags, int field, std::uint32_t flags) {
  for (std::uint32_t bit = 1; bit != 0 && bit <= flags; bit <<= 1) {
    if ((flags & bit) != 0 && tags.TestFieldFlag(field, bit)) return true;
  }
  return false;
}

std::vector<int> TagFields(const CTagTable& tags) {
  std::vector<int> fields;
  for (int field = 0; field < kMaxTagFields; ++field) {
    if (tags.GetField(field) != nullptr) fields.push_back(field);
  }
  return fields;
}

std::vector<int> BuiltinFields(const CTagTable& tags) {
  std::vector<int> fields;
  for (int id = kFirstBuiltinField; id <= kLastBuiltinField; ++id) {
    if (tags.GetBuiltinField(id) != nullptr) fields.push_back(id);
  }
  return fields;
}

}  // namespace

std::vector<TreeMenuRow> BuildNodeMenuRows(const NodeMenuState& state) {
  std::vector<TreeMenuRow> rows;
  if (state.tags == nullptr) return rows;
  const CTagTable& tags = *state.tags;
  // On the root every field stays enabled. On other nodes a field already used along the node's
  // ancestry is greyed, since grouping by it again would not divide the node further.
  const auto enabledFor = [&](int field) {
    const bool used = std::find(state.fieldPath.begin(), state.fieldPath.end(), field) != state.fieldPath.end();
    return state.node == 0 || !used;
  };
  // Field 12 becomes command 212. The id has to stay within ID_GROUP_BY_LAST, which leaves room
  // for fields 0 to 269.
  const auto groupItem = [&](int field, std::string text) {
    return Item(ID_GROUP_BY_FIRST + static_cast<UINT>(field), std::move(text), enabledFor(field));
  };

  // The three quick entries of the expand-field list.
  const std::string format = LoadSkinText(kCategorizeByFormat);
  // Unset quick entries are -1 and are skipped before the flag test. The skin text is the format
  // string that the field name is put into, and snprintf cuts the result to 299 bytes.
  for (const int field : state.quickFields) {
    if (field < 0 || !tags.TestFieldFlag(field, kFieldGroups)) continue;
    char text[300];
    std::snprintf(text, sizeof(text), format.c_str(), FieldName(tags, field).c_str());
    rows.push_back(groupItem(field, text));
  }

  TreeMenuRow submenu = Item(0, LoadSkinText(kCategorizeBySubmenu));
  const std::vector<int> fields = TagFields(tags);
  for (const int field : fields) {
    // The first section takes fields with all four flags but leaves out tag fields, which get a
    // section of their own below.
    if (Has(tags, field, kFieldGroups | kFieldMenu100 | kFieldMenu40 | kFieldMenu80) &&
        !tags.TestFieldFlag(field, kFieldTag)) {
      submenu.sub.push_back(groupItem(field, FieldName(tags, field)));
    }
  }
  for (const int id : BuiltinFields(tags)) {
    if (!tags.TestFieldFlag(id, kFieldGroups)) continue;
    // The resolution field is left out under the music filter.
    if (id == kFieldResolution && state.filter == kMusicFilter) continue;
    submenu.sub.push_back(groupItem(id, FieldName(tags, id)));
  }
  submenu.sub.push_back(Separator());
  for (const int field : fields) {
    if (tags.TestFieldFlag(field, kFieldTag)) submenu.sub.push_back(groupItem(field, FieldName(tags, field)));
  }
  if (state.filter == 0 || state.filter == kMusicFilter) {
    submenu.sub.push_back(Separator());
    for (const int field : fields) {
      // The two 0x40 and 0x80 bits must both be clear here, so no field of the first section can
      // appear a second time.
      if (Has(tags, field, kFieldGroups | kFieldMenu100) && !HasAny(tags, field, kFieldMenu40 | kFieldMenu80)) {
        submenu.sub.push_back(groupItem(field, FieldName(tags, field)));
      }
    }
  }
  rows.push_back(std::move(submenu));
  rows.push_back(Separator());

  // A running scan greys the delete, collapse and rename rows but keeps them in place. Hide and
  // show stay enabled.
  const bool albumCommands = !state.scanRunning;
  rows.push_back(Item(ID_DELETE_ALBUM_CMD, LoadSkinText(kDeleteAlbumText), albumCommands));
  if (state.hasChildItems) rows.push_back(Item(ID_COLLAPSE_ALBUMS, LoadSkinText(kCollapseAlbumsText), albumCommands));
  // Rename needs a node below the root that has a value in a renamable field. The check for a
  // negative field comes before the flag lookup.
  if (state.node != 0 && state.nodeField >= 0 && tags.TestFieldFlag(state.nodeField, kFieldRenamable) &&
      state.nodeHasValue) {
    rows.push_back(Item(ID_RENAME_ALBUM, LoadSkinText(kRenameAlbumText), albumCommands));
  }
  // Both rows can appear together when the node holds shown and hidden media.
  if (state.shownCount > 0) rows.push_back(Item(ID_HIDE_ALBUM, LoadSkinText(kHideAlbumText)));
  if (state.hiddenCount > 0) rows.push_back(Item(ID_SHOW_ALBUM, LoadSkinText(kShowAlbumText)));
  return rows;
}

std::vector<TreeMenuRow> BuildViewMenuRows(const ViewMenuState& state) {
  std::vector<TreeMenuRow> rows;
  rows.push_back(Item(ID_VIEW_NORMAL, LoadSkinText(kNormalText), true, "MenuNormal"));
  TreeMenuRow calendar = Item(0, LoadSkinText(kCalendarText), true, "MenuCalendar");
  calendar.sub.push_back(Item(ID_VIEW_LIST, LoadSkinText(kListText)));
  calendar.sub.push_back(Item(ID_VIEW_AGE, LoadSkinText(kAgeText), true, "Age"));
  rows.push_back(std::move(calendar));
  // Without a tag table only the normal and calendar rows are returned; even the user collections
  // are left out.
  if (state.tags == nullptr) return rows;
  const CTagTable& tags = *state.tags;
  rows.push_back(Item(ID_VIEW_FOLDER, FieldName(tags, state.folderField), true, "LocateDisc"));

  std::vector<int> candidates;
  for (const int field : TagFields(tags)) {
    if (field != state.folderField && field != kViewMenuSkippedField && tags.TestFieldFlag(field, kFieldGroups)) {
      candidates.push_back(field);
    }
  }
  for (const int id : BuiltinFields(tags)) {
    if (id != kFieldTime && tags.TestFieldFlag(id, kFieldGroups)) candidates.push_back(id);
  }
  TreeMenuRow submenu = Item(0, LoadSkinText(kCategorizeByView));
  std::vector<int> listed;
  // Sections can overlap in this menu, so a field is listed only where it first qualifies. One
  // with 0x40, 0x80 and 0x100 lands in the first section and is passed over in the last.
  const auto add = [&](int field) {
    if (std::find(listed.begin(), listed.end(), field) != listed.end()) return;
    listed.push_back(field);
    submenu.sub.push_back(Item(ID_CATEGORIZE_FIRST + static_cast<UINT>(field), FieldName(tags, field)));
  };
  for (const int field : candidates) {
    // Under the music filter a field must also carry 0x100 to be in the first section.
    if (Has(tags, field, kFieldMenu40 | kFieldMenu80) && !tags.TestFieldFlag(field, kFieldTag) &&
        (state.filter != kMusicFilter || tags.TestFieldFlag(field, kFieldMenu100))) {
      add(field);
    }
  }
  submenu.sub.push_back(Separator());
  for (const int field : candidates) {
    if (tags.TestFieldFlag(field, kFieldTag)) add(field);
  }
  if (state.filter == 0 || state.filter == kMusicFilter) {
    submenu.sub.push_back(Separator());
    for (const int field : candidates) {
      if (tags.TestFieldFlag(field, kFieldMenu100)) add(field);
    }
  }
  rows.push_back(std::move(submenu));

  // The separator waits for the first collection that is accepted, so a list of out-of-range
  // indexes adds nothing. Index 5 becomes command 8905; index 1000 is skipped because its id would
  // pass the end of the range.
  bool first = true;
  for (const auto& [index, name] : state.userCollections) {
    if (index < 0 || index >= kMaxMenuCollections) continue;
    if (first) rows.push_back(Separator());
    first = false;
    rows.push_back(Item(ID_USER_COLLECTION_FIRST + static_cast<UINT>(index), name));
  }
  return rows;
}
