// The library object's filters, the tree's current node and the view lists:
// their walks, marks and counts.

#include "library/media_library.h"
#include "library/storage/age_list.h"
#include "library/storage/collection_config.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"

// ---- filters and the tree ----------------------------------------------------

void CMediaLibrary::SetFilter(int index) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  m_filters->SetCurrent(index);
  // The tree receives the filters after the new one is made current, so it does not work from the
  // previous choice.
  m_tree->SetFilter(m_filters.get());
}

void CMediaLibrary::SetCurrentNode(int node) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  // Choosing the node that is already current changes nothing, so the library is not flagged as
  // modified.
  if (m_tree->GetCurrentNode() == node) return;
  m_tree->SelectNode(node);
  m_modified = 1;
}

void CMediaLibrary::RegroupTree(int node, int field) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  if (m_tree->GetNode(node) == nullptr) return;
  m_tree->RegroupNode(node, m_tagTable.get(), field, false);
  // The root grouped by hand is no collection's grouping any more.
  if (node == 0) m_tree->SetCurrentAlbum(-1);
  m_modified = 1;
}

int CMediaLibrary::InsertMediaIntoNode(std::int32_t media, int node) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return 0;
  const int result = m_tree->InsertMedia(media, node);
  // Set whatever InsertMedia returned, so a zero result also flags the library as modified.
  m_modified = 1;
  return result;
}

void CMediaLibrary::SetAgePerson(int person) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  const CAgeEntry* entry = m_ageList->GetEntry(person);
  // An unknown person leaves both the tree's person and its view mode as they were.
  if (entry == nullptr) return;
  m_tree->SetAgePerson(entry);
  m_tree->SetViewMode(kViewModeAge);
}

void CMediaLibrary::SelectCollection(int collection) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  const CCollectionRecord* record = m_collections->GetCollection(collection);
  // A collection without a single level has nothing to group by, so it is ignored before the
  // current album changes.
  if (record == nullptr || record->m_levelCount < 1) return;
  m_tree->SetCurrentAlbum(collection);
  ApplyCollection(*record);
  m_modified = 1;
}

// Gives the field the current node is grouped by, or -1 when there is none, when another view than
// the tree is showing or when the lock is not owned.
int CMediaLibrary::GetGroupField() const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return -1;
  if (m_viewSource != kViewTreeNode) return -1;
  const CTreeNode* node = m_tree->GetNode(m_tree->GetCurrentNode());
  if (node == nullptr || node->m_field == kNoField) return -1;
  // In age mode the node still carries kFieldTime, so the age field is reported in its place.
  if (node->m_field == kFieldTime && m_tree->GetViewMode() == kViewModeAge) return CMediaFileInfo::kAgeFieldId;
  return node->m_field;
}

// ---- view state -------------------------------------------------------------------

void CMediaLibrary::ResetViewState() {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  // The groups hold element numbers of m_searchResult, so the two are dropped together, along with
  // the choice of a group. The tree's current node and the filter stay as they are.
  m_searchResult.Clear();
  m_searchGroups.reset();
  m_chosenGroup = -1;
  m_viewSource = kViewTreeNode;
  m_sortedList.Clear();
  m_sortState = 0;
  m_sceneList.Clear();
}

// A value of zero or more selects that tree node, -1 shows the search result, and a lower value
// such as -2 shows the scene list. The return value is the source now in force, which is the old
// one if the lock is not owned.
int CMediaLibrary::SetViewSource(int value) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return m_viewSource;
  int source = kViewTreeNode;
  if (value == -1) {
    source = kViewSearchResult;
  } else if (value < 0) {
    source = kViewSceneList;
  } else {
    m_tree->SelectNode(value);
  }
  // A sorted list belongs to the view it was made from.
  if (source != m_viewSource || source == kViewTreeNode) {
    m_sortedList.Clear();
    m_sortState = 0;
  }
  m_viewSource = source;
  return source;
}

// Describes the unsorted view as a run: a list, a first element and a count. A run without a list
// walks the tree's own elements, and RunNext and RunId make that choice, so an element number has
// meaning only with the run it came from.
CMediaLibrary::CViewRun CMediaLibrary::SourceRun(bool ignoreGroups) const {
  CViewRun run;
  switch (m_viewSource) {
    case kViewSearchResult: {
      run.list = &m_searchResult;
      const CGroupRecord* group =
          !ignoreGroups && m_searchGroups && m_chosenGroup >= 0 ? m_searchGroups->GetAt(m_chosenGroup) : nullptr;
      // A chosen group is a stretch inside m_searchResult, so the list stays the same and only the
      // start and the count narrow.
      if (group != nullptr) {
        run.first = group->m_first;
        run.count = group->m_count;
      } else {
        run.first = m_searchResult.Head();
        run.count = m_searchResult.Count();
      }
      break;
    }
    case kViewSceneList:
      run.list = &m_sceneList;
      run.first = m_sceneList.Head();
      run.count = m_sceneList.Count();
      break;
    default: {
      const CTreeNode* node = m_tree->GetNode(m_tree->GetCurrentNode());
      if (node != nullptr) {
        run.first = node->m_first;
        run.count = node->m_count;
      }
      break;
    }
  }
  return run;
}

// The run that the marked-media walks follow: the sorted list while a sort is active, otherwise
// the whole view without regard to a chosen group.
CMediaLibrary::CViewRun CMediaLibrary::WalkRun() const {
  if (m_sortState == 0) return SourceRun(true);
  CViewRun run;
  run.list = &m_sortedList;
  run.first = m_sortedList.Head();
  run.count = m_sortedList.Count();
  return run;
}

std::int32_t CMediaLibrary::RunNext(const CViewRun& run, std::int32_t element) const {
  return run.list != nullptr ? run.list->Next(element) : m_tree->NextElement(element);
}

std::int32_t CMediaLibrary::RunId(const CViewRun& run, std::int32_t element) const {
  return run.list != nullptr ? run.list->Id(element) : m_tree->ElementMedia(element);
}

std::vector<std::int32_t> CMediaLibrary::RunIds(const CViewRun& run) const {
  std::vector<std::int32_t> ids;
  std::int32_t element = run.first;
  // The count ends the run, since the links go on into the next group: a group with a count of 2
  // must stop after two elements although a third follows. The test for a negative element covers
  // a chain that ends early.
  for (std::int32_t n = 0; n < run.count && element >= 0; ++n, element = RunNext(run, element)) {
    ids.push_back(RunId(run, element));
  }
  return ids;
}

// Gives the start and length of the unsorted view; either output may be null. The count includes
// entries that the filter would leave out.
bool CMediaLibrary::GetViewList(std::int32_t* first, std::int32_t* count, bool ignoreGroups) const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return false;
  if (m_viewSource == kViewTreeNode && m_tree->GetNode(m_tree->GetCurrentNode()) == nullptr) return false;
  const CViewRun run = SourceRun(ignoreGroups);
  if (first != nullptr) *first = run.first;
  if (count != nullptr) *count = run.count;
  return true;
}

// Steps along the links without regard to where a group or node ends, so the caller must stop by
// the count from GetViewList. Like ViewElementId, it follows the source and not the sorted list.
std::int32_t CMediaLibrary::ViewNext(std::int32_t element) const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return -1;
  return RunNext(SourceRun(true), element);
}

std::int32_t CMediaLibrary::ViewElementId(std::int32_t element) const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return kNoMediaId;
  return RunId(SourceRun(true), element);
}

std::vector<std::int32_t> CMediaLibrary::GetViewIds(bool ignoreGroups) const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return {};
  if (m_viewSource == kViewTreeNode && m_tree->GetNode(m_tree->GetCurrentNode()) == nullptr) return {};
  return RunIds(SourceRun(ignoreGroups));
}

// The filter applies even when showHidden is set; that flag lifts only the hidden test. Ids
// without a record are never shown.
bool CMediaLibrary::IsShownInView(std::int32_t id, bool showHidden) const {
  const std::int32_t index = RecordIndexOf(id);
  if (index < 0 || m_mediaTable->GetRecord(index) == nullptr) return false;
  if (!m_filters->Passes(m_tagTable.get(), m_mediaTable.get(), index)) return false;
  return showHidden || !m_mediaTable->IsHidden(index);
}

// A node of zero or more collects that node's media, hidden ones included; a negative node
// collects the current view without hidden ones. The ids are cleared before the lock is tried, and
// false also means that nothing passed.
bool CMediaLibrary::CollectNodeMedia(std::vector<std::int32_t>& ids, bool ignoreGroups, int node) const {
  ids.clear();
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return false;
  if (node >= 0) {
    if (m_tree->GetNode(node) == nullptr) return false;
    for (std::int32_t media : m_tree->GetNodeMedia(node)) {
      if (IsShownInView(media, true)) ids.push_back(media);
    }
  } else {
    for (std::int32_t id : GetViewIds(ignoreGroups)) {
      if (IsShownInView(id, false)) ids.push_back(id);
    }
  }
  return !ids.empty();
}

// ---- marks ------------------------------------------------------------------------

std::int32_t CMediaLibrary::GetFirstViewMedia() const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return -1;
  // The result is an element of this run, not a media id. Turn it into an id with ViewEntryId and
  // pass it to GetNextViewMedia to go on. Sorting or changing the view in between switches the run
  // and makes the element useless.
  const CViewRun run = WalkRun();
  std::int32_t element = run.first;
  for (std::int32_t n = 0; n < run.count && element >= 0; ++n, element = RunNext(run, element)) {
    if (IsMediaMarked(RunId(run, element))) return element;
  }
  return -1;
}

std::int32_t CMediaLibrary::GetNextViewMedia(std::int32_t entry) const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return -1;
  const CViewRun run = WalkRun();
  // Never look at more entries than the view holds, whatever the links say.
  std::int32_t element = RunNext(run, entry);
  for (std::int32_t n = 0; n < run.count && element >= 0; ++n, element = RunNext(run, element)) {
    if (IsMediaMarked(RunId(run, element))) return element;
  }
  return -1;
}

std::int32_t CMediaLibrary::ViewEntryId(std::int32_t entry) const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return kNoMediaId;
  // Uses the same run as GetFirstViewMedia and GetNextViewMedia; ViewElementId would read the
  // element from the unsorted source.
  return RunId(WalkRun(), entry);
}

std::int32_t CMediaLibrary::GetMediaPathAndKind(std::int32_t id, std::string* path, std::int32_t* kind) const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return kNoMediaId;
  const std::string* stored = GetMediaPath(id);
  if (stored == nullptr) return kNoMediaId;
  if (path != nullptr) *path = *stored;
  // Scene ids have one fixed kind, and only other ids are looked up in the media table.
  if (kind != nullptr) *kind = IsSceneId(id) ? kMediaKindScene : m_mediaTable->GetKind(id);
  return id;
}

// Here n counts marked entries from zero, in the order of the unsorted view. With n = 1 the first
// marked entry is compared as 0 and passed over, and the second is returned.
std::int32_t CMediaLibrary::GetMarkedMediaAt(std::string* path, std::int32_t* kind, int n) const {
  if (n < 0) return kNoMediaId;
  int seen = 0;
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return kNoMediaId;
  for (std::int32_t id : GetViewIds(true)) {
    if (!IsMediaMarked(id)) continue;
    if (seen++ == n) return GetMediaPathAndKind(id, path, kind);
  }
  return kNoMediaId;
}

void CMediaLibrary::ClearViewMarks() {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return;
  // An active sort goes first, as in WalkRun, so the marks cleared are those the walks would find.
  // If only a chosen group was sorted, the rest of the search result keeps its marks.
  if (m_sortState != 0) {
    for (std::int32_t id : m_sortedList.Ids()) SetMediaMark(id, 0);
  } else if (m_viewSource == kViewSearchResult) {
    for (std::int32_t id : m_searchResult.Ids()) SetMediaMark(id, 0);
  } else if (m_viewSource == kViewSceneList) {
    for (std::int32_t id : m_sceneList.Ids()) SetMediaMark(id, 0);
  } else {
    for (std::int32_t media : m_tree->GetNodeMedia(m_tree->GetCurrentNode())) SetMediaMark(media, 0);
  }
}

// ---- counts -----------------------------------------------------------------------

int CMediaLibrary::CountFilteredRun(const CViewRun& run, bool showHidden) const {
  int shown = 0;
  for (std::int32_t id : RunIds(run)) {
    if (IsShownInView(id, showHidden)) ++shown;
  }
  return shown;
}

// Only the list comes from the current view; the start and the count are the caller's. The first
// element must therefore belong to that view's source, as a group's m_first and m_count do while
// the search result is showing.
int CMediaLibrary::CountFiltered(std::int32_t first, std::int32_t count, bool showHidden) const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return 0;
  CViewRun run = SourceRun(true);
  run.first = first;
  run.count = count;
  return CountFilteredRun(run, showHidden);
}

std::int32_t CMediaLibrary::FirstFiltered(std::int32_t first, std::int32_t count, bool showHidden) const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return kNoMediaId;
  CViewRun run = SourceRun(true);
  run.first = first;
  run.count = count;
  // Unlike GetFirstViewMedia, this returns an id and not an element, and it looks at the filter
  // and the hidden flag instead of marks.
  for (std::int32_t id : RunIds(run)) {
    if (IsShownInView(id, showHidden)) return id;
  }
  return kNoMediaId;
}

int CMediaLibrary::CountSearchResult(bool showHidden) const {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return 0;
  // The run is built on m_searchResult directly, so the count is right whichever view is showing,
  // and a chosen group does not narrow it.
  CViewRun run;
  run.list = &m_searchResult;
  run.first = m_searchResult.Head();
  run.count = m_searchResult.Count();
  return CountFilteredRun(run, showHidden);
}
