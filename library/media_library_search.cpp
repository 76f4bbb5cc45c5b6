// The library object's searches, the sort of the current view and the title
// list of the current view.

#include <algorithm>

#include "imaging/settings/path_helpers.h"
#include "library/media_library.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/sort_predicates.h"
#include "library/storage/tag_table.h"
#include "platform/win/text.h"

namespace {

constexpr int kFileNameField = 256;

// Only text is lowered here, so the second argument must already be in lower case. The searches
// lower it once, before their loops.
bool Holds(const std::string& text, const std::string& lowered) {
  return ToLower(text).find(lowered) != std::string::npos;
}

// Titles hold at most 255 bytes, cut on a character boundary.
std::string Title(const std::string& text) {
  return CutTagName(text);
}

// The title list owns its records, so it gets copies; BuildViewTitle can then change m_node
// without touching the group stored in m_searchGroups.
std::unique_ptr<CGroupRecord> CopyGroup(const CGroupRecord& group) {
  auto copy = std::make_unique<CGroupRecord>();
  copy->m_node = group.m_node;
  copy->m_first = group.m_first;
  copy->m_count = group.m_count;
  copy->m_title = group.m_title;
  return copy;
}

void AppendGroup(CGroupList& list, std::unique_ptr<CGroupRecord> group) {
  // GetUpper() serves throughout this code as one past the last index, so setting at it appends.
  // The pointer is released only after the list has taken it, so an exception thrown while growing
  // still leaves the record with an owner.
  list.SetAtGrow(group.get(), list.GetUpper());
  group.release();
}

}  // namespace

// Matches pairs of field and value against the media of the current tree node only, while
// SearchField and SearchText go through the whole media table. A negative n asks for no matching
// at all and succeeds with an empty result.
bool CMediaLibrary::Search(int n, const int* fields, const std::uint16_t* values) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return false;
  m_searchResult.Clear();
  m_searchGroups.reset();
  m_chosenGroup = -1;
  // The view goes back to the tree until the search is done. When the arguments are refused just
  // below, the old result is already gone and the tree is what remains on view.
  m_viewSource = kViewTreeNode;
  if (n >= 0 && (n == 0 || fields == nullptr || values == nullptr)) return false;
  if (n > 0) {
    const std::uint16_t* columns = m_mediaTable->GetColumnList();
    const int columnCount = m_mediaTable->GetFieldCount();
    for (std::int32_t media : m_tree->GetNodeMedia(m_tree->GetCurrentNode())) {
      const CMediaRecord* record = m_mediaTable->GetRecord(media);
      if (record == nullptr) continue;
      // The pairs are alternatives, not joint conditions: the first one that matches adds the
      // medium, and the break keeps it from being added again for a later pair.
      for (int i = 0; i < n; ++i) {
        if (record->MatchValues(columns, columnCount, 1, &fields[i], &values[i], nullptr)) {
          m_searchResult.Append(media);
          break;
        }
      }
    }
  }
  m_viewSource = kViewSearchResult;
  return true;
}

bool CMediaLibrary::SearchField(int field, const std::string& text) {
  // Only the low 16 bits are tested, so both -1 and 0xFFFF are refused as fields. This comes
  // before anything is cleared, so a refused call keeps the current result and view.
  if ((field & 0xFFFF) == 0xFFFF || text.empty()) return false;
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return false;
  const std::string lowered = ToLower(text);
  m_searchResult.Clear();
  m_searchGroups.reset();
  m_chosenGroup = -1;
  for (std::int32_t media = 0; media < m_mediaTable->GetRecordCount(); ++media) {
    const std::optional<std::string> found = GetFieldText(media, field, 0);
    // A medium without a text for this field is passed over, which differs from one whose text is
    // empty only in that no comparison is made.
    if (found && Holds(*found, lowered)) m_searchResult.Append(media);
  }
  m_viewSource = kViewSearchResult;
  return true;
}

bool CMediaLibrary::SearchText(const std::string& text) {
  if (text.empty()) return false;
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return false;
  // "*.jpg" looks for ".jpg" anywhere in the file name.
  if (text.size() >= 2 && text[0] == '*' && text[1] == '.') return SearchField(kFileNameField, text.substr(1));
  const std::string lowered = ToLower(text);
  m_searchResult.Clear();
  m_searchGroups.reset();
  m_chosenGroup = -1;
  // Each medium is tried against its tag values first and the built-in fields after that. Both
  // loops stop as soon as hit is set, so a medium enters the result at most once.
  for (std::int32_t media = 0; media < m_mediaTable->GetRecordCount(); ++media) {
    if (m_mediaTable->GetRecord(media) == nullptr) continue;
    bool hit = false;
    for (int field = 0; field < m_tagTable->GetFieldSlotCount() && !hit; ++field) {
      if (m_tagTable->GetField(field) == nullptr) continue;
      const std::int32_t value = m_mediaTable->GetFieldValue(media, field);
      // A negative value or kNoTagValue means the medium has no tag in this field, so there is no
      // name to look up.
      if (value < 0 || value == kNoTagValue) continue;
      const std::string* name = m_tagTable->GetTagValueName(field, value);
      hit = name != nullptr && Holds(*name, lowered);
    }
    for (int id = kFirstBuiltinField; id <= kLastBuiltinField && !hit; ++id) {
      if (m_tagTable->GetBuiltinField(id) == nullptr) continue;
      const std::optional<std::string> found = GetFieldText(media, id, 0);
      hit = found && Holds(*found, lowered);
    }
    if (hit) m_searchResult.Append(media);
  }
  m_viewSource = kViewSearchResult;
  return true;
}

// Takes one element out and keeps the groups in step. Groups are runs of this list, given by a
// first element and a count, so they must be corrected while the element is still linked: both the
// walk and the new m_first need Next() of it.
void CMediaLibrary::RemoveFromSearchResult(std::int32_t id) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  std::int32_t target = -1;
  for (std::int32_t e = m_searchResult.Head(); e >= 0; e = m_searchResult.Next(e)) {
    if (m_searchResult.Id(e) == id) {
      target = e;
      break;
    }
  }
  if (target < 0) return;
  if (m_searchGroups) {
    // The group that holds the element shrinks; one that began with it
    // begins with the element after it.
    for (int g = 0; g < m_searchGroups->GetUpper(); ++g) {
      CGroupRecord* group = m_searchGroups->GetAt(g);
      if (group == nullptr) continue;
      std::int32_t element = group->m_first;
      bool found = false;
      for (std::int32_t n = 0; n < group->m_count && element >= 0; ++n, element = m_searchResult.Next(element)) {
        if (element != target) continue;
        // A group of three that began with the target now begins at the following element with a
        // count of 2. A group of one drops to a count of 0, and its m_first no longer points at a
        // member; walks stay correct because they check the count first.
        if (n == 0) group->m_first = m_searchResult.Next(target);
        --group->m_count;
        found = true;
        break;
      }
      if (found) break;
    }
  }
  m_searchResult.RemoveFirst(id);
}

// Replaces the whole result and takes over the groups; null groups leave it ungrouped. The groups
// are laid over the ids after any reversal, so with reverse set they must come in the order of the
// reversed list.
void CMediaLibrary::SetSearchResult(const std::vector<std::int32_t>& ids, std::unique_ptr<CGroupList> groups,
                                    bool reverse) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  m_searchResult.Clear();
  m_chosenGroup = -1;
  if (reverse) {
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) m_searchResult.Append(*it);
  } else {
    for (std::int32_t id : ids) m_searchResult.Append(id);
  }
  m_searchGroups = std::move(groups);
  if (m_searchGroups) {
    std::int32_t element = m_searchResult.Head();
    for (int g = 0; g < m_searchGroups->GetUpper(); ++g) {
      CGroupRecord* group = m_searchGroups->GetAt(g);
      if (group == nullptr) continue;
      // Each group starts where the one before it ended. With counts 2 and 3 over five ids, the
      // first group starts at the head and the second at the third element. If the counts exceed
      // the list, element turns negative and later groups start at no element.
      group->m_first = element;
      for (std::int32_t n = 0; n < group->m_count && element >= 0; ++n) element = m_searchResult.Next(element);
    }
  }
  m_viewSource = kViewSearchResult;
}

std::unique_ptr<CGroupList> CMediaLibrary::BuildViewTitle(const char* sceneTitle, const char* searchTitle,
                                                         bool showHidden) const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return nullptr;
  // The tree builds its own group list; the code below serves the scene list and the search
  // result.
  if (m_viewSource == kViewTreeNode) return m_tree->BuildGroupList(m_tree->GetCurrentNode());
  auto list = std::make_unique<CGroupList>(10);
  if (m_viewSource == kViewSceneList) {
    auto record = std::make_unique<CGroupRecord>();
    // The node numbers of these records fit SetViewSource, which reads -1 as the search result and
    // other negative values as the scene list.
    record->m_node = -2;
    record->m_first = m_sceneList.Head();
    record->m_count = m_sceneList.Count();
    if (sceneTitle != nullptr) {
      record->m_title = Title(sceneTitle);
    } else {
      // The file name is taken from the path of the first listed scene; without a path the title
      // is kSceneManagerTitle alone.
      const std::string* path = GetMediaPath(m_sceneList.Id(m_sceneList.Head()));
      record->m_title = Title(std::string(kSceneManagerTitle) +
                              (path != nullptr ? std::string(GetFileNamePart(*path)) : std::string()));
    }
    AppendGroup(*list, std::move(record));
    return list;
  }
  // A chosen group stands alone in the list and keeps its own m_node, while the groups listed
  // together below all get -1.
  const CGroupRecord* chosen = m_searchGroups && m_chosenGroup >= 0 ? m_searchGroups->GetAt(m_chosenGroup) : nullptr;
  if (chosen != nullptr) {
    AppendGroup(*list, CopyGroup(*chosen));
    return list;
  }
  if (m_searchGroups) {
    for (int g = 0; g < m_searchGroups->GetUpper(); ++g) {
      const CGroupRecord* group = m_searchGroups->GetAt(g);
      if (group == nullptr) continue;
      auto copy = CopyGroup(*group);
      copy->m_node = -1;
      AppendGroup(*list, std::move(copy));
    }
  }
  auto whole = std::make_unique<CGroupRecord>();
  whole->m_node = -1;
  whole->m_first = m_searchResult.Head();
  // This counts only the entries that pass the filter and the hidden test, so it can be smaller
  // than the number of elements reachable from m_first. The group records above keep their
  // unfiltered counts.
  whole->m_count = CountSearchResult(showHidden);
  whole->m_title = Title(searchTitle != nullptr ? searchTitle : kSearchResultTitle);
  AppendGroup(*list, std::move(whole));
  return list;
}

// Sorts the ids of the current view into m_sortedList, which the marked-media walks then follow.
// The optional ids output gets the same order, but only the entries that are shown.
bool CMediaLibrary::SortCurrent(int key, std::vector<std::int32_t>* ids, bool ascending, int field,
                                bool showHidden) {
  if (key < kSortByName || key > kSortByResolution) return false;
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return false;
  m_sortedList.Clear();
  m_sortState = 0;
  struct Keyed {
    std::unique_ptr<CMediaSortPredicate> key;
    std::int32_t id;
  };
  std::vector<Keyed> keyed;
  const CMediaTable* table = m_mediaTable.get();
  // The ids come from the view's source, not from an earlier sorted list, so repeated sorts do not
  // build on each other. Passing false limits the sort to the chosen group when there is one.
  for (std::int32_t id : GetViewIds(false)) {
    const int index = RecordIndexOf(id);
    std::unique_ptr<CMediaSortPredicate> predicate;
    // One key serves the whole call, so all entries get the same predicate class and Before
    // compares like with like. Keys outside the range were refused at the top and cannot reach the
    // default case.
    switch (key) {
      case kSortByName: predicate = std::make_unique<CSortByName>(table, index); break;
      case kSortByTime: predicate = std::make_unique<CSortByTime>(table, index); break;
      case kSortBySize: predicate = std::make_unique<CSortBySize>(table, index); break;
      case kSortByCreated: predicate = std::make_unique<CSortByCreated>(table, index); break;
      case kSortByModified: predicate = std::make_unique<CSortByModified>(table, index); break;
      case kSortByFieldText: predicate = std::make_unique<CSortByFieldText>(table, index, this, field); break;
      default: predicate = std::make_unique<CSortByResolution>(table, index); break;
    }
    keyed.push_back({std::move(predicate), id});
  }
  // Equal keys keep their view order going up, so going down lists them in
  // the reverse of it.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed& a, const Keyed& b) { return a.key->Before(*b.key); });
  if (!ascending) std::reverse(keyed.begin(), keyed.end());
  for (const Keyed& entry : keyed) m_sortedList.Append(entry.id);
  // Stored one higher so that a key of 0 still differs from the 0 that WalkRun and ClearViewMarks
  // take as not sorted.
  m_sortState = key + 1;
  if (ids != nullptr) {
    ids->clear();
    for (const Keyed& entry : keyed) {
      if (IsShownInView(entry.id, showHidden)) ids->push_back(entry.id);
    }
  }
  return true;
}
