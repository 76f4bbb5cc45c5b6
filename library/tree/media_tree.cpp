/*
 * Keeps media in one linked order and lays a tree of groups over it. The order is a singly linked
 * list held in m_elements; a node covers a run of it, given by m_first and m_count. A parent's run
 * holds its children's runs in sibling order, then its own media. AddToNode and RemoveFromNode
 * keep list, runs and counts in step, and NodeForMedia finds or makes the node for a media. A new
 * filter or hidden setting goes through UpdateVisibility, which refreshes the nodes' m_visible
 * flags.
 */
#include "library/tree/media_tree.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "library/storage/album_list.h"
#include "library/storage/collection_config.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"

namespace {

// Larger sides of the size classes, in ascending order, which SizeClassOf relies on when it takes
// the first class that fits. The borders between classes lie halfway between neighbours.
constexpr int kLargerSides[kSizeClassCount] = {80, 160, 320, 480, 640, 800, 1024,
                                               1280, 1600, 2000, 2600, 3200, 4000, 8000};
// The matching smaller sides go into the label of a class and take no part in sorting media.
constexpr int kSmallerSides[kSizeClassCount] = {60, 120, 240, 360, 480, 600, 768,
                                                960, 1200, 1500, 2000, 2400, 3000, 6000};
// Tree walks that follow values or levels stop here; a real tree is a few
// levels deep.
constexpr int kMaxWalkDepth = kMaxTreeDepth;


// A calendar day at 00:00:00.000 as a 64-bit FILETIME value; false when the
// date cannot be represented.
bool DayStart(const SYSTEMTIME& date, std::uint64_t& value) {
  // Hour to millisecond stay zero, which makes it midnight. The day of the week stays zero too;
  // SystemTimeToFileTime ignores it.
  SYSTEMTIME day{};
  day.wYear = date.wYear;
  day.wMonth = date.wMonth;
  day.wDay = date.wDay;
  FILETIME time{};
  if (!SystemTimeToFileTime(&day, &time)) return false;
  value = FileTimeToUInt64(time);
  return true;
}

constexpr std::uint64_t kDay = 864000000000ULL;         // 100 ns steps in a day
constexpr std::uint64_t kLastMillisecond = 9990000ULL;  // 23:59:59.999 after 23:59:59

}  // namespace

CMediaTree::CMediaTree(CMediaTable* table, std::string path, CAlbumList* albums, CTagTable* tags)
    : m_path(std::move(path)), m_albums(albums), m_table(table), m_tags(tags) {}

CMediaTree::~CMediaTree() = default;

// ---- the media order --------------------------------------------------------

std::int32_t CMediaTree::NewElement(std::int32_t media) {
  std::int32_t element;
  // Freed elements form a chain of their own through next, with m_freeElement as its head, and are
  // reused before the vector grows.
  if (m_freeElement >= 0) {
    element = m_freeElement;
    m_freeElement = m_elements[static_cast<std::size_t>(element)].next;
  } else {
    element = static_cast<std::int32_t>(m_elements.size());
    m_elements.push_back({});
  }
  // The element is not in the order yet: the caller links it and counts it in m_listCount.
  m_elements[static_cast<std::size_t>(element)] = Element{media, -1};
  return element;
}

// Drops the whole order but leaves the nodes alone. Their m_first and m_count no longer fit it
// afterwards, so they must be reset or the nodes deleted.
void CMediaTree::FreeElements() {
  m_elements.clear();
  m_freeElement = -1;
  m_head = m_tail = -1;
  m_listCount = 0;
}

// An index outside the vector, the end mark -1 included, gives -1, so walks can simply stop at a
// negative result.
std::int32_t CMediaTree::NextElement(std::int32_t element) const {
  if (element < 0 || element >= static_cast<std::int32_t>(m_elements.size())) return -1;
  return m_elements[static_cast<std::size_t>(element)].next;
}

std::int32_t CMediaTree::ElementMedia(std::int32_t element) const {
  if (element < 0 || element >= static_cast<std::int32_t>(m_elements.size())) return -1;
  return m_elements[static_cast<std::size_t>(element)].media;
}

std::int32_t CMediaTree::Advance(std::int32_t element, std::int32_t steps) const {
  for (std::int32_t i = 0; i < steps && element >= 0; ++i) element = NextElement(element);
  return element;
}

// A node stores no end of its run, so the end is found by walking: a run of three media takes two
// steps from m_first.
std::int32_t CMediaTree::LastElement(const CTreeNode& node) const {
  if (node.m_count <= 0 || node.m_first < 0) return -1;
  return Advance(node.m_first, node.m_count - 1);
}

// The list has no back links, so the search starts at m_head. The head and an element not in the
// list both give -1, which AddToNode takes as the front of the list.
std::int32_t CMediaTree::PredecessorOf(std::int32_t element) const {
  std::int32_t previous = -1;
  for (std::int32_t e = m_head, steps = 0; e >= 0 && steps <= m_listCount; e = NextElement(e), ++steps) {
    if (e == element) return previous;
    previous = e;
  }
  return -1;
}

// The element after which an empty node's run must start: the end of the
// nearest non-empty earlier sibling, or the place where the parent's run
// starts.
std::int32_t CMediaTree::StartPredecessor(const CTreeNode& node) const {
  const CTreeNode* parent = GetNode(node.m_parent);
  // The root has no parent; -1 puts its first media at the head of the list.
  if (parent == nullptr) return -1;
  const CTreeNode* lastFull = nullptr;
  for (int c = parent->m_firstChild, n = 0; c != kNoNode && n <= parent->m_childCount; ++n) {
    const CTreeNode* child = GetNode(c);
    // Stopping at the node itself leaves out later siblings, whose runs must come after it.
    if (child == nullptr || child == &node) break;
    if (child->m_count > 0 && child->m_first >= 0) lastFull = child;
    c = child->m_nextSibling;
  }
  if (lastFull != nullptr) return LastElement(*lastFull);
  // The run then starts ahead of later siblings and of the parent's own media. If the parent
  // starts at element 5 and 3 comes before it, the result is 3, and AddToNode moves the parent's
  // start to the new element.
  if (parent->m_count > 0 && parent->m_first >= 0) return PredecessorOf(parent->m_first);
  // An empty parent has no place in the list yet, so the search goes on one level up.
  return StartPredecessor(*parent);
}

// The result is a copy, which lets InsertMedia and ReplaceMarkedMedia relink the list while they
// go through it.
std::vector<std::int32_t> CMediaTree::GetNodeMedia(int node, bool ownOnly) const {
  std::vector<std::int32_t> media;
  const CTreeNode* n = GetNode(node);
  if (n == nullptr || n->m_count <= 0) return media;
  std::int32_t skip = 0;
  if (ownOnly) {
    // The children's runs come first, so skipping as many elements as they count leaves the node's
    // own media. With a count of 10 and children of 4 and 3, the last 3 are its own.
    for (const int c : ChildIndexes(*n)) skip += GetNode(c)->m_count;
  }
  std::int32_t e = n->m_first;
  for (std::int32_t i = 0; i < n->m_count && e >= 0; ++i, e = NextElement(e)) {
    if (i >= skip) media.push_back(ElementMedia(e));
  }
  return media;
}

// ---- nodes ---------------------------------------------------------------

CTreeNode* CMediaTree::GetNode(int index) const {
  // AppendChild does not give out kNoNode as an index, so a link that names no node comes back as
  // null here.
  if (index < 0 || index >= m_nodes.GetUpper()) return nullptr;
  return m_nodes.GetAt(index);
}

// Follows first children down to the node where a post-order walk of this subtree begins; a
// childless node is its own first leaf.
int CMediaTree::FirstLeaf(int node) const {
  const CTreeNode* n = GetNode(node);
  if (n == nullptr) return -1;
  for (int depth = 0; n->m_firstChild != kNoNode && depth < kMaxWalkDepth; ++depth) {
    const CTreeNode* child = GetNode(n->m_firstChild);
    if (child == nullptr) break;
    n = child;
  }
  return n->m_index;
}

// One step in post-order: on to the first leaf of the next sibling, or to the parent after the
// last sibling. The root ends the walk with -1.
int CMediaTree::NextNode(int node) const {
  const CTreeNode* n = GetNode(node);
  if (n == nullptr || n->m_parent == kNoNode) return -1;
  if (n->m_nextSibling != kNoNode && GetNode(n->m_nextSibling) != nullptr) return FirstLeaf(n->m_nextSibling);
  return GetNode(n->m_parent) != nullptr ? n->m_parent : -1;
}

// Walks in the reverse order of NextNode: to the last child, otherwise to the nearest earlier
// sibling of the node or of an ancestor. A root with leaves A and B gives root, B, A.
int CMediaTree::NextInOrder(int node) const {
  const CTreeNode* n = GetNode(node);
  if (n == nullptr) return -1;
  if (n->m_firstChild != kNoNode) {
    int last = n->m_firstChild;
    for (int k = 0; k < n->m_childCount; ++k) {
      const CTreeNode* child = GetNode(last);
      if (child == nullptr || child->m_nextSibling == kNoNode) break;
      last = child->m_nextSibling;
    }
    return GetNode(last) != nullptr ? last : -1;
  }
  // Without children, climb until a level has an earlier sibling; reaching the root means the walk
  // is over.
  for (int depth = 0; depth < kMaxWalkDepth; ++depth) {
    const CTreeNode* parent = GetNode(n->m_parent);
    if (parent == nullptr) return -1;
    int previous = -1;
    for (int c = parent->m_firstChild, k = 0; c != kNoNode && k < parent->m_childCount; ++k) {
      if (c == n->m_index) break;
      previous = c;
      const CTreeNode* child = GetNode(c);
      if (child == nullptr) break;
      c = child->m_nextSibling;
    }
    if (previous >= 0) return previous;
    n = parent;
  }
  return -1;
}

bool CMediaTree::IsAncestor(int ancestor, int node) const {
  const CTreeNode* n = GetNode(node);
  for (int depth = 0; n != nullptr && depth < kMaxWalkDepth; ++depth) {
    if (n->m_parent == kNoNode) return false;
    if (n->m_parent == ancestor) return true;
    n = GetNode(n->m_parent);
  }
  return false;
}

int CMediaTree::GetDepth(int node) const {
  const CTreeNode* n = GetNode(node);
  int depth = 0;
  while (n != nullptr && n->m_parent != kNoNode && depth < kMaxWalkDepth) {
    n = GetNode(n->m_parent);
    ++depth;
  }
  return depth;
}

std::string CMediaTree::GetNodeText(int node) const {
  const CTreeNode* n = GetNode(node);
  std::string text;
  if (n == nullptr) return text;
  // A text provider, once set, decides alone: its result stands even when it leaves the text
  // empty.
  if (m_textProvider) {
    m_textProvider(*n, text);
    return text;
  }
  if (m_tags != nullptr && !IsBuiltinTreeField(n->m_field)) {
    if (const std::string* name = m_tags->GetTagValueName(n->m_field, n->m_value)) text = *name;
  }
  return text;
}

std::string CMediaTree::GetNodePathText(int node) const {
  const CTreeNode* n = GetNode(node);
  if (n == nullptr) return {};
  // The root's text appears only when the root itself is asked for; paths of nodes below leave it
  // out.
  if (n->m_parent == kNoNode) return GetNodeText(node);
  // Levels of a folder are one path and read as the system writes paths,
  // with "/"; levels of other fields (a tag value below another) are set
  // apart with a spaced backslash.
  const int folder = m_tags != nullptr ? m_tags->GetFieldIndexBySlot(kSlotFolder) : -1;
  struct Part {
    std::string text;
    bool folder;
  };
  std::vector<Part> parts;
  // Parts are collected from the node upwards and written out in reverse. Levels without a text
  // are left out, so they leave no doubled separator.
  for (int depth = 0; n != nullptr && n->m_parent != kNoNode && depth < kMaxWalkDepth; ++depth) {
    std::string text = GetNodeText(n->m_index);
    if (!text.empty()) parts.push_back({std::move(text), folder >= 0 && n->m_field == folder});
    n = GetNode(n->m_parent);
  }
  std::string path;
  const Part* previous = nullptr;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (previous != nullptr) path += previous->folder && it->folder ? "/" : " \\ ";
    path += it->text;
    previous = &*it;
  }
  return path;
}

CAlbumKey CMediaTree::GetNodeKey(int node) const {
  CAlbumKey key;
  const CTreeNode* n = GetNode(node);
  if (n == nullptr) return key;
  if (n->m_parent == kNoNode) {
    // The root is named by the table's columns, each paired with 0xFFFF, up to kMaxColumns of
    // them; without a table its key is empty.
    if (m_table != nullptr) {
      const std::uint16_t* columns = m_table->GetColumnList();
      for (int i = 0; i < m_table->GetFieldCount() && i < kMaxColumns; ++i) key.emplace_back(columns[i], 0xFFFF);
    }
    return key;
  }
  int lastField = -1;
  for (int depth = 0; n != nullptr && n->m_parent != kNoNode && depth < kMaxWalkDepth; ++depth) {
    // Neighbouring levels of one field give a single pair, taken from the deepest level, because a
    // nested value implies those above it. Value 8 below value 3 of the same field yields just 8.
    if (n->m_field != lastField) {
      key.emplace_back(n->m_field, n->m_value);
      lastField = n->m_field;
    }
    n = GetNode(n->m_parent);
  }
  return key;
}

int CMediaTree::GetNodeFieldPath(int node, int maxCount, int* fields) const {
  const CTreeNode* n = GetNode(node);
  if (n == nullptr || fields == nullptr || maxCount <= 0) return 0;
  int count = 0;
  // The field the children are grouped by goes first if it differs from the node's own. maxCount
  // is at least 1 here, so the entry fits.
  if (const CTreeNode* child = GetNode(n->m_firstChild); child != nullptr && child->m_field != n->m_field) {
    fields[count++] = child->m_field;
  }
  for (int depth = 0; n != nullptr && count < maxCount && depth < kMaxWalkDepth; ++depth) {
    // The root ends the climb unless it is the node asked for.
    if (n->m_parent == kNoNode && n->m_index != node) break;
    if (n->m_field != kNoField && (count == 0 || fields[count - 1] != n->m_field)) fields[count++] = n->m_field;
    n = GetNode(n->m_parent);
  }
  return count;
}

// The indexes are copied out, so a caller can clear the children while going through them,
// although their sibling links vanish with them.
std::vector<int> CMediaTree::ChildIndexes(const CTreeNode& n) const {
  std::vector<int> children;
  for (int c = n.m_firstChild, k = 0; c != kNoNode && k < n.m_childCount; ++k) {
    const CTreeNode* child = GetNode(c);
    if (child == nullptr) break;
    children.push_back(c);
    c = child->m_nextSibling;
  }
  return children;
}

void CMediaTree::DeleteChildren(CTreeNode& n) {
  for (const int c : ChildIndexes(n)) DeleteSubtree(c);
  n.m_firstChild = kNoNode;
  n.m_childCount = 0;
}

// The children go first, since the node's links are needed to reach them. The parent's chain is
// not repaired here; DeleteChildren does that by resetting first child and count.
void CMediaTree::DeleteSubtree(int node) {
  CTreeNode* n = GetNode(node);
  if (n == nullptr) return;
  DeleteChildren(*n);
  m_nodes.ClearAt(node);
}

// Deletes what lies below the node, not the node itself. Its run is untouched, so the media of the
// removed children become its own.
void CMediaTree::DeleteNode(int node) {
  CTreeNode* n = GetNode(node);
  if (n == nullptr) return;
  DeleteChildren(*n);
  // If the current node was among those removed, the selection moves to the node that remains.
  if (m_current >= 0 && GetNode(m_current) == nullptr) m_current = node;
}

// Adds an empty node at the end of the sibling chain. Gives -1 when the parent is unknown, already
// has 0xFFFF children, or no index is left.
int CMediaTree::AppendChild(int parent, std::uint16_t field, std::uint16_t value) {
  CTreeNode* p = GetNode(parent);
  if (p == nullptr || p->m_childCount == 0xFFFF) return -1;
  const int index = m_nodes.FindFreeSlot();
  if (index >= kNoNode) return -1;  // node indexes are 16-bit, 0xFFFF names none
  auto node = std::make_unique<CTreeNode>();
  node->m_index = static_cast<std::uint16_t>(index);
  node->m_parent = static_cast<std::uint16_t>(parent);
  node->m_field = field;
  node->m_value = value;
  CTreeNode* child = node.get();
  m_nodes.SetAtGrow(std::move(node), index);
  if (p->m_firstChild == kNoNode) {
    p->m_firstChild = child->m_index;
  } else {
    CTreeNode* last = GetNode(p->m_firstChild);
    for (int k = 1; last != nullptr && last->m_nextSibling != kNoNode && k < p->m_childCount; ++k) {
      last = GetNode(last->m_nextSibling);
    }
    if (last != nullptr) last->m_nextSibling = child->m_index;
  }
  ++p->m_childCount;
  return index;
}

// ---- current node and view ----------------------------------------------------

void CMediaTree::SelectNode(int node) {
  // The state of the outgoing node must be stored before m_current changes, because its key is
  // built from m_current.
  if (CTreeNode* current = GetNode(m_current); current != nullptr && m_albums != nullptr) {
    m_albums->SetState(GetNodeKey(m_current), current->m_viewValue1, current->m_viewValue2, current->m_layout);
  }
  if (node >= 0 && node < m_nodes.GetUpper()) m_current = node;
  if (CTreeNode* selected = GetNode(node); selected != nullptr && m_albums != nullptr) {
    m_albums->GetState(GetNodeKey(node), &selected->m_viewValue1, &selected->m_viewValue2, &selected->m_layout);
  }
  // The current node is kept in the file at once, so that a crash keeps
  // the selection.
  if (!m_path.empty()) {
    // Mode r+b needs an existing file and does not truncate it, so just the first four bytes are
    // replaced. If the file cannot be opened, the selection still changes in memory.
    if (std::FILE* file = std::fopen(m_path.c_str(), "r+b")) {
      const std::uint32_t value = static_cast<std::uint32_t>(m_current);
      // Written lowest byte first, whatever the machine's byte order: index 300 becomes 44, 1, 0,
      // 0.
      const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                      static_cast<unsigned char>(value >> 16),
                                      static_cast<unsigned char>(value >> 24)};
      std::fwrite(bytes, 1, 4, file);
      std::fclose(file);
    }
  }
}

void CMediaTree::SetViewMode(int mode) {
  // A mode out of range is ignored. Existing nodes keep the bounds they were made with; the new
  // mode shapes nodes made later.
  if (mode >= kViewModeDay && mode <= kViewModeAge) m_viewMode = mode;
}

void CMediaTree::SetCurrentLayout(int layout) {
  if (CTreeNode* node = GetNode(m_current)) node->m_layout = layout;
}

void CMediaTree::SetAgePerson(const CAgeEntry* person) {
  // The entry is copied, so the caller's object need not outlive the call.
  if (person != nullptr) {
    m_agePerson = *person;
  } else {
    m_agePerson.reset();
  }
}

bool CMediaTree::IsBirthdayNode(int node) const {
  const CTreeNode* n = GetNode(node);
  // In age view a birthday is a group of one day and the groups after it start a day later, so the
  // first day of a group is enough to tell.
  if (n == nullptr || n->m_field != kFieldTime || m_viewMode != kViewModeAge || !m_agePerson || !n->m_hasBounds) {
    return false;
  }
  const FILETIME start = FileTimeFromUInt64(DateKeyValue(n->m_lower));
  SYSTEMTIME date{};
  if (!FileTimeToSystemTime(&start, &date)) return false;
  const SYSTEMTIME& birth = m_agePerson->m_birth;
  // The year test matters for a birth on 1 January: the group before the birth starts at value 0,
  // which is 1 January 1601.
  return date.wMonth == birth.wMonth && date.wDay == birth.wDay && date.wYear >= birth.wYear;
}

// ---- bounds ----------------------------------------------------------------

int CMediaTree::SizeClassOf(std::uint32_t largerSide) {
  // A class ends one below the midpoint to the next: (80 + 160) / 2 - 1 = 119, so a side of 119 is
  // class 0 and 120 is class 1. The last class ends at 9999, and larger sides give
  // kSizeClassCount, which SizeClassBounds leaves open at the top.
  for (int k = 0; k < kSizeClassCount; ++k) {
    const std::uint32_t upper =
        k == kSizeClassCount - 1 ? 9999u : static_cast<std::uint32_t>((kLargerSides[k] + kLargerSides[k + 1]) / 2 - 1);
    if (largerSide <= upper) return k;
  }
  return kSizeClassCount;
}

void CMediaTree::SizeClassBounds(int sizeClass, CDateKey& lower, CDateKey& upper, CDateKey& label) {
  if (sizeClass >= kSizeClassCount) {
    lower = CDateKey{0, 10000};
    upper = CDateKey{kOpenBound, kOpenBound};
    label = CDateKey{kOpenBound, kOpenBound};
    return;
  }
  const int k = std::max(sizeClass, 0);
  // These borders must agree with SizeClassOf, or a new node would not match the media it was made
  // for. Class 8 runs from (1280 + 1600) / 2 = 1440 to (1600 + 2000) / 2 - 1 = 1799, labelled 1200
  // by 1600.
  const int from = k == 0 ? 0 : (kLargerSides[k - 1] + kLargerSides[k]) / 2;
  const int to = k == kSizeClassCount - 1 ? 9999 : (kLargerSides[k] + kLargerSides[k + 1]) / 2 - 1;
  // The larger side alone decides; the smaller one may lie anywhere from 0 to kOpenBound.
  lower = CDateKey{0, static_cast<std::uint32_t>(from)};
  upper = CDateKey{kOpenBound, static_cast<std::uint32_t>(to)};
  label = CDateKey{static_cast<std::uint32_t>(kSmallerSides[k]), static_cast<std::uint32_t>(kLargerSides[k])};
}

bool CMediaTree::DateRange(std::uint64_t date, CDateKey& lower, CDateKey& upper) const {
  const FILETIME time = FileTimeFromUInt64(date);
  SYSTEMTIME day{};
  if (!FileTimeToSystemTime(&time, &day)) return false;
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  auto dayRange = [&](const SYSTEMTIME& d) {
    if (!DayStart(d, from)) return false;
    // A second has 10000000 steps, so the end lies 10000 steps, one millisecond, before the next
    // midnight.
    to = from + kDay - 10000000ULL + kLastMillisecond;
    return true;
  };
  // Age view needs a person; without one dates group by day, so that every
  // node made keeps bounds and can be matched and stored.
  const int mode = m_viewMode == kViewModeAge && !m_agePerson ? kViewModeDay : m_viewMode;
  if (mode == kViewModeDay) {
    if (!dayRange(day)) return false;
  } else if (mode == kViewModeMonth) {
    SYSTEMTIME first = day;
    first.wDay = 1;
    SYSTEMTIME last = day;
    last.wDay = static_cast<WORD>(CAgeList::DaysInMonth(day.wYear, day.wMonth));
    std::uint64_t lastStart = 0;
    if (!DayStart(first, from) || !DayStart(last, lastStart)) return false;
    to = lastStart + kDay - 10000000ULL + kLastMillisecond;
  } else {
    const SYSTEMTIME& birth = m_agePerson->m_birth;
    // The groups grow with age, chosen by the months since birth: single days at 0, months up to
    // 11, half years up to 35, then whole years. From month 12 on, each birthday is a group of its
    // own.
    const int m = CAgeList::MonthsBetween(birth, day);
    const bool birthday = day.wMonth == birth.wMonth && day.wDay == birth.wDay;
    std::uint64_t end = 0;
    if (m < 0) {
      // Dates before the birth share one group, from value 0 to the end of the day one month
      // before it.
      from = 0;
      std::uint64_t lastStart = 0;
      if (!DayStart(CAgeList::AddMonths(birth, -1), lastStart)) return false;
      to = lastStart + kDay - 10000000ULL + kLastMillisecond;
    } else if (m == 0 || (m >= 12 && birthday)) {
      if (!dayRange(day)) return false;
    } else if (m < 12) {
      if (!DayStart(CAgeList::AddMonths(birth, m), from) || !DayStart(CAgeList::AddMonths(birth, m + 1), end)) {
        return false;
      }
      // One step before the following group's first day begins, so the two do not overlap.
      to = end - 1;
    } else if (m < 36) {
      // Month 20 gives half 3, from month 18 up to month 24. Month 14 gives half 2, from the day
      // after the first birthday up to month 18.
      const int half = m / 6;
      SYSTEMTIME start = CAgeList::AddMonths(birth, 6 * half);
      // An even half year starts on a birthday, which is a group of its own.
      if (half % 2 == 0) start = CAgeList::AddDays(start, 1);
      if (!DayStart(start, from) || !DayStart(CAgeList::AddMonths(birth, 6 * half + 6), end)) return false;
      to = end - 1;
    } else {
      // Month 40 gives 3 years: from the day after the third birthday to the last step before the
      // fourth.
      const int years = m / 12;
      if (!DayStart(CAgeList::AddDays(CAgeList::AddMonths(birth, 12 * years), 1), from) ||
          !DayStart(CAgeList::AddMonths(birth, 12 * years + 12), end)) {
        return false;
      }
      to = end - 1;
    }
  }
  lower = MakeDateKey(from);
  upper = MakeDateKey(to);
  return true;
}

bool CMediaTree::MediaValue(int media, int field, std::uint64_t& value) const {
  const CMediaFileInfo* info = m_table != nullptr ? m_table->GetFileInfo(media) : nullptr;
  if (info == nullptr) return false;
  switch (field) {
    case kFieldCreated: value = FileTimeToUInt64(info->m_created); return true;
    case kFieldModified: value = FileTimeToUInt64(info->m_modified); return true;
    case kFieldTime: value = FileTimeToUInt64(info->m_time); return true;
    case kFieldResolution: {
      // With the larger side in the high half, a size class is one unbroken range of values. 3000
      // by 2000 and 2000 by 3000 give the same value.
      const std::uint64_t larger = std::max(info->m_width, info->m_height);
      const std::uint64_t smaller = std::min(info->m_width, info->m_height);
      value = (larger << 32) | smaller;
      return true;
    }
    case kFieldPortrait: value = info->m_width < info->m_height ? 1 : 0; return true;
    default: return false;
  }
}

bool CMediaTree::BoundsFor(int field, std::uint64_t value, CTreeNode& node) const {
  switch (field) {
    case kFieldCreated:
    case kFieldModified:
    case kFieldTime:
      if (!DateRange(value, node.m_lower, node.m_upper)) return false;
      break;
    case kFieldResolution:
      SizeClassBounds(SizeClassOf(static_cast<std::uint32_t>(value >> 32)), node.m_lower, node.m_upper,
                      node.m_sizeLabel);
      break;
    case kFieldPortrait:
      node.m_lower = node.m_upper = MakeDateKey(value);
      break;
    default: return false;
  }
  // Set only once the bounds are filled in, because MatchesNode trusts them as soon as this flag
  // is on.
  node.m_hasBounds = true;
  return true;
}

// ---- media in nodes ------------------------------------------------------------

bool CMediaTree::IsShown(int media) const {
  // The filter comes first: media it rejects stay out even while hidden media are shown.
  if (m_filter != nullptr && !m_filter->Passes(m_tags, m_table, media)) return false;
  return m_showHidden || m_table == nullptr || !m_table->IsHidden(media);
}

bool CMediaTree::HasShown(const CTreeNode& node) const {
  std::int32_t e = node.m_first;
  for (std::int32_t i = 0; i < node.m_count && e >= 0; ++i, e = NextElement(e)) {
    if (IsShown(ElementMedia(e))) return true;
  }
  return false;
}

// Goes down from the root to the deepest node whose run contains the element. Where no child
// contains it, it is among the node's own media. Each level scans whole runs, so the cost grows
// with the number of media.
int CMediaTree::HolderOf(std::int32_t element) const {
  const CTreeNode* n = GetNode(0);
  if (n == nullptr || element < 0) return -1;
  auto contains = [&](const CTreeNode& node) {
    std::int32_t e = node.m_first;
    for (std::int32_t i = 0; i < node.m_count && e >= 0; ++i, e = NextElement(e)) {
      if (e == element) return true;
    }
    return false;
  };
  if (!contains(*n)) return -1;
  for (int depth = 0; depth < kMaxWalkDepth; ++depth) {
    const CTreeNode* found = nullptr;
    for (const int c : ChildIndexes(*n)) {
      if (contains(*GetNode(c))) {
        found = GetNode(c);
        break;
      }
    }
    if (found == nullptr) break;
    n = found;
  }
  return n->m_index;
}

int CMediaTree::FindMediaNode(int media) const {
  if (media < 0) return -1;
  for (std::int32_t e = m_head, steps = 0; e >= 0 && steps < m_listCount; e = NextElement(e), ++steps) {
    if (ElementMedia(e) == media) return HolderOf(e);
  }
  return -1;
}

// The ancestors are marked too, since a node can be visible through its descendants alone.
void CMediaTree::MarkVisible(int node) {
  for (CTreeNode* n = GetNode(node); n != nullptr; n = GetNode(n->m_parent)) {
    n->m_visible = 1;
    if (n->m_parent == kNoNode) break;
  }
}

// Appends the media at the end of the node's run, behind the children's media, so it becomes one
// of the node's own. Elements are addressed by index because NewElement can move the vector's
// storage.
void CMediaTree::AddToNode(int node, int media) {
  CTreeNode* target = GetNode(node);
  if (target == nullptr) return;
  const std::int32_t after =
      target->m_count > 0 && target->m_first >= 0 ? LastElement(*target) : StartPredecessor(*target);
  const std::int32_t e = NewElement(media);
  if (after < 0) {
    m_elements[static_cast<std::size_t>(e)].next = m_head;
    m_head = e;
  } else {
    m_elements[static_cast<std::size_t>(e)].next = m_elements[static_cast<std::size_t>(after)].next;
    m_elements[static_cast<std::size_t>(after)].next = e;
  }
  if (m_elements[static_cast<std::size_t>(e)].next < 0) m_tail = e;
  ++m_listCount;
  const std::int32_t following = m_elements[static_cast<std::size_t>(e)].next;
  const bool shown = IsShown(media);
  for (CTreeNode* n = target; n != nullptr; n = GetNode(n->m_parent)) {
    // The ancestors' runs grow as well. A run gets a new start if it was empty or if the element
    // was put directly in front of its old start.
    if (n->m_count <= 0 || n->m_first < 0 || (following >= 0 && n->m_first == following)) n->m_first = e;
    ++n->m_count;
    if (shown) n->m_visible = 1;
    if (n->m_parent == kNoNode) break;
  }
}

// Unlinks the media and hands its element to the free chain; false when it is not in the order. A
// node left empty stays in the tree.
bool CMediaTree::RemoveFromNode(int media) {
  std::int32_t previous = -1;
  std::int32_t e = m_head;
  for (std::int32_t steps = 0; e >= 0 && steps < m_listCount; ++steps) {
    if (ElementMedia(e) == media) break;
    previous = e;
    e = NextElement(e);
  }
  if (e < 0 || ElementMedia(e) != media) return false;
  // Holder and successor have to be found while the element is still linked and counted.
  const int holder = HolderOf(e);
  const std::int32_t next = NextElement(e);
  for (CTreeNode* n = GetNode(holder); n != nullptr; n = GetNode(n->m_parent)) {
    if (n->m_count > 0) --n->m_count;
    if (n->m_parent == kNoNode) break;
  }
  // Several nodes on a path can start at the same element. Their counts are already reduced, so a
  // count of 0 here means the run is empty and loses its start.
  for (int i = 0; i < m_nodes.GetUpper(); ++i) {
    CTreeNode* n = m_nodes.GetAt(i);
    if (n != nullptr && n->m_first == e) n->m_first = n->m_count > 0 ? next : -1;
  }
  if (previous < 0) {
    m_head = next;
  } else {
    m_elements[static_cast<std::size_t>(previous)].next = next;
  }
  if (m_tail == e) m_tail = previous;
  m_elements[static_cast<std::size_t>(e)] = Element{-1, m_freeElement};
  m_freeElement = e;
  --m_listCount;
  for (CTreeNode* n = GetNode(holder); n != nullptr; n = GetNode(n->m_parent)) {
    if (n->m_parent == kNoNode) break;
    if (!HasShown(*n)) n->m_visible = 0;
  }
  return true;
}

void CMediaTree::RemoveMedia(int media) { RemoveFromNode(media); }

// Counts the levels of this field directly above, parent included. That is the depth within a
// nested value for which a child of parent stands: below two folder levels, a child stands for the
// third.
int CMediaTree::SameFieldLevel(int parent, int field) const {
  int level = 0;
  for (const CTreeNode* n = GetNode(parent); n != nullptr && n->m_parent != kNoNode && level < kMaxWalkDepth;
       n = GetNode(n->m_parent)) {
    if (n->m_field != field) break;
    ++level;
  }
  return level;
}

bool CMediaTree::MatchesNode(int media, const CTreeNode& child) const {
  if (IsBuiltinTreeField(child.m_field)) {
    std::uint64_t value = 0;
    // Both bounds are inclusive, and a node without bounds matches nothing.
    if (!child.m_hasBounds || !MediaValue(media, child.m_field, value)) return false;
    return DateKeyValue(child.m_lower) <= value && value <= DateKeyValue(child.m_upper);
  }
  if (m_table == nullptr) return false;
  const std::int32_t value = m_table->GetFieldValue(media, child.m_field);
  if (value < 0) return false;
  const int level = SameFieldLevel(child.m_parent, child.m_field);
  // Media without a value match the node for none, and that only on the first level of a field.
  if (value == kNoValue) return child.m_value == kNoValue && level == 0;
  const CTagField* field = m_tags != nullptr ? m_tags->GetField(child.m_field) : nullptr;
  if (field == nullptr) return value == child.m_value && level == 0;
  // A nested value matches through its ancestor on the node's level. A value at depth 2 is raised
  // by 2 for level 0 and by 1 for level 1. One that ends above the level does not match, so its
  // media stay with the parent.
  const int depth = field->GetDepth(value);
  if (depth < level) return false;
  return field->GetAncestor(value, depth - level) == child.m_value;
}

int CMediaTree::NewChildField(const CTreeNode& node) const {
  const CTreeNode* firstChild = GetNode(node.m_firstChild);
  const CCollectionRecord* collection =
      m_collections != nullptr && m_collection >= 0 ? m_collections->GetCollection(m_collection) : nullptr;
  // In a collection the node's depth picks the field. Past its last level the existing children
  // decide, or else the last field again, which lets nested values unfold further.
  if (collection != nullptr && collection->m_levelCount > 0) {
    const int depth = GetDepth(node.m_index);
    if (depth < collection->m_levelCount) return collection->m_fields[static_cast<std::size_t>(depth)];
    if (firstChild != nullptr) return firstChild->m_field;
    return collection->m_fields[static_cast<std::size_t>(collection->m_levelCount - 1)];
  }
  if (firstChild != nullptr) return firstChild->m_field;
  // A childless node goes on with its own field; a childless root has none to offer.
  return node.m_parent == kNoNode ? kNoField : node.m_field;
}

// Goes down through matching children and makes missing ones on the way, so a call can change the
// tree. The media itself is not placed; callers pass the result to AddToNode. In a tree grouped by
// folder, a/b/c ends at the node for c, three levels deep.
int CMediaTree::NodeForMedia(int media) {
  const CTreeNode* root = GetNode(0);
  if (root == nullptr) return -1;
  // A root without children is a flat order, so media go straight into it.
  if (m_table == nullptr || m_table->GetFileInfo(media) == nullptr || root->m_childCount == 0) return 0;
  const bool shown = IsShown(media);
  int current = 0;
  for (int depth = 0; depth < kMaxWalkDepth; ++depth) {
    const CTreeNode* node = GetNode(current);
    int match = -1;
    for (const int c : ChildIndexes(*node)) {
      if (MatchesNode(media, *GetNode(c))) {
        match = c;
        break;
      }
    }
    if (match >= 0) {
      // Only reported here; m_visible itself is set when AddToNode places the media.
      if (!GetNode(match)->m_visible && shown && m_becameVisible) m_becameVisible(match);
      current = match;
      continue;
    }
    const int field = NewChildField(*node);
    if (field < 0 || field == kNoField) return current;
    const int level = node->m_parent == kNoNode ? 0 : SameFieldLevel(current, field);
    int made = -1;
    if (IsBuiltinTreeField(field)) {
      std::uint64_t value = 0;
      CTreeNode bounds;
      // The bounds are worked out in a scratch node first, so a date that cannot be represented
      // leaves no child behind. A level above 0 means the media is already grouped by this field.
      if (level != 0 || !MediaValue(media, field, value) || !BoundsFor(field, value, bounds)) return current;
      made = AppendChild(current, static_cast<std::uint16_t>(field), kNoValue);
      if (made < 0) return current;
      CTreeNode* child = GetNode(made);
      child->m_hasBounds = true;
      child->m_lower = bounds.m_lower;
      child->m_upper = bounds.m_upper;
      child->m_sizeLabel = bounds.m_sizeLabel;
    } else {
      const CTagField* tagField = m_tags != nullptr ? m_tags->GetField(field) : nullptr;
      const std::int32_t value = m_table->GetFieldValue(media, field);
      if (tagField == nullptr || value < 0 || value == kNoValue) return current;
      const int valueDepth = tagField->GetDepth(value);
      // The value is used up: with depth 2, levels 0 to 2 have their nodes, and the media belongs
      // in the current one.
      if (valueDepth < level) return current;
      made = AppendChild(current, static_cast<std::uint16_t>(field),
                         static_cast<std::uint16_t>(tagField->GetAncestor(value, valueDepth - level)));
      if (made < 0) return current;
    }
    if (shown && m_becameVisible) m_becameVisible(made);
    current = made;
  }
  return current;
}

// Moves the marked media of the current node to the target and gathers the target's marked media
// into one block. Gives 1 when a media moved or was already there, otherwise 0.
int CMediaTree::InsertMedia(int media, int node) {
  int target = node;
  // A negative node stands for the node of the given media or, without one, of the last media in
  // the current node.
  if (target < 0) {
    if (media >= 0) {
      target = FindMediaNode(media);
    } else {
      const std::vector<std::int32_t> own = GetNodeMedia(m_current);
      target = own.empty() ? -1 : FindMediaNode(own.back());
    }
  }
  CTreeNode* targetNode = GetNode(target);
  if (targetNode == nullptr || m_table == nullptr) return 0;
  // The levels of the target: each change of field on the way up.
  std::vector<int> levels;
  for (const CTreeNode* n = targetNode; n != nullptr && n->m_parent != kNoNode; n = GetNode(n->m_parent)) {
    // On the way up, the first node met for a field is its deepest, so it carries the value to
    // compare.
    if (levels.empty() || GetNode(levels.back())->m_field != n->m_field) levels.push_back(n->m_index);
    if (static_cast<int>(levels.size()) >= kMaxWalkDepth) break;
  }
  bool moved = false;
  bool markedInTarget = false;
  for (const std::int32_t m : GetNodeMedia(m_current)) {
    if (m_table->GetMark(m) == 0) continue;
    if (FindMediaNode(m) == target) {
      markedInTarget = true;
      continue;
    }
    bool qualifies = true;
    std::vector<int> fields;
    std::vector<std::uint16_t> values;
    for (const int level : levels) {
      const CTreeNode* n = GetNode(level);
      // A media that differs on a level can still move if the field has flag 0x2 and is not the
      // time field. For a field that is not builtin, SetValues then gives it the target's value.
      const bool loose = m_tags != nullptr && n->m_field != kFieldTime && m_tags->TestFieldFlag(n->m_field, 0x2);
      const bool same = IsBuiltinTreeField(n->m_field) ? MatchesNode(m, *n)
                                                       : m_table->GetFieldValue(m, n->m_field) == n->m_value;
      if (!same && !loose) {
        qualifies = false;
        break;
      }
      if (!IsBuiltinTreeField(n->m_field)) {
        fields.push_back(n->m_field);
        values.push_back(n->m_value);
      }
    }
    if (!qualifies) continue;
    // AddToNode links a fresh element, so without the removal the media would stand in the order
    // twice.
    RemoveFromNode(m);
    if (!fields.empty()) m_table->SetValues(m, static_cast<int>(fields.size()), fields.data(), values.data());
    AddToNode(target, m);
    moved = true;
  }
  if (!moved && !markedInTarget) return 0;
  // The marked media of the target go back as one block in front of the
  // given media (or of the first unmarked one after it), or at the end.
  CTreeNode* t = GetNode(target);
  const std::vector<std::int32_t> own = GetNodeMedia(target, true);
  std::vector<std::int32_t> marked;
  std::vector<std::int32_t> rest;
  for (const std::int32_t m : own) (m_table->GetMark(m) != 0 ? marked : rest).push_back(m);
  // With own media A, B, C, D, of which B and D are marked, and B given, the first unmarked one
  // from B on is C, at index 1 of rest. The result is A, B, D, C.
  std::size_t anchor = rest.size();
  if (media >= 0) {
    auto it = std::find(own.begin(), own.end(), media);
    for (; it != own.end(); ++it) {
      if (m_table->GetMark(*it) == 0) {
        anchor = static_cast<std::size_t>(std::find(rest.begin(), rest.end(), *it) - rest.begin());
        break;
      }
    }
  }
  rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(anchor), marked.begin(), marked.end());
  // Own media are the last elements of the run. Only their media numbers are rewritten; the links
  // stay, so no node's run changes.
  std::int32_t e = Advance(t->m_first, t->m_count - static_cast<std::int32_t>(own.size()));
  for (std::size_t i = 0; i < rest.size() && e >= 0; ++i, e = NextElement(e)) {
    m_elements[static_cast<std::size_t>(e)].media = rest[i];
  }
  return 1;
}

// Puts first directly behind second. Both must have the same holder, otherwise nothing happens, so
// a move cannot change the grouping.
void CMediaTree::MoveMedia(int first, int second) {
  if (first == second || first < 0 || second < 0) return;
  const int holder = FindMediaNode(first);
  if (holder < 0 || FindMediaNode(second) != holder) return;
  const CTreeNode* node = GetNode(holder);
  std::vector<std::int32_t> own = GetNodeMedia(holder, true);
  // FindMediaNode gives the deepest holder, so both media are among its own and both searches
  // succeed.
  own.erase(std::find(own.begin(), own.end(), first));
  own.insert(std::find(own.begin(), own.end(), second) + 1, first);
  std::int32_t e = Advance(node->m_first, node->m_count - static_cast<std::int32_t>(own.size()));
  for (std::size_t i = 0; i < own.size() && e >= 0; ++i, e = NextElement(e)) {
    m_elements[static_cast<std::size_t>(e)].media = own[i];
  }
}

void CMediaTree::PlaceNewMedia(int firstMedia, int count, bool intoRoot) {
  if (m_table == nullptr || GetNode(0) == nullptr) return;
  // Media already in the order are not placed twice.
  std::unordered_set<std::int32_t> placed;
  for (std::int32_t e = m_head, steps = 0; e >= 0 && steps < m_listCount; e = NextElement(e), ++steps) {
    placed.insert(ElementMedia(e));
  }
  // The sum is formed in 64 bits so that a large count cannot overflow.
  const std::int64_t end =
      std::min<std::int64_t>(static_cast<std::int64_t>(firstMedia) + count, m_table->GetRecordCount());
  for (int m = std::max(firstMedia, 0); m < end; ++m) {
    if (m_table->GetRecord(m) == nullptr || !placed.insert(m).second) continue;
    AddToNode(intoRoot ? 0 : NodeForMedia(m), m);
  }
}

// Puts marked media of the current node where their present values belong. One that is already in
// the right node keeps its position; the others go to the end of their new node.
void CMediaTree::ReplaceMarkedMedia() {
  if (m_table == nullptr) return;
  for (const std::int32_t m : GetNodeMedia(m_current)) {
    if (m_table->GetMark(m) == 0) continue;
    const int holder = FindMediaNode(m);
    const int target = NodeForMedia(m);
    if (target < 0 || target == holder) continue;
    RemoveFromNode(m);
    AddToNode(target, m);
  }
}

int CMediaTree::CountVisibleMedia(int node, bool ownOnly) const {
  int count = 0;
  for (const std::int32_t m : GetNodeMedia(node, ownOnly)) count += IsShown(m) ? 1 : 0;
  return count;
}

std::int32_t CMediaTree::FirstVisibleMedia(int node) const {
  for (const std::int32_t m : GetNodeMedia(node)) {
    if (IsShown(m)) return m;
  }
  return -1;
}

std::int32_t CMediaTree::FirstMediaShowingHidden(int node, bool showHidden) {
  const bool saved = m_showHidden;
  // Switched for this one search and put back, without UpdateVisibility, so node flags and
  // selection stay as they are.
  m_showHidden = showHidden;
  const std::int32_t media = FirstVisibleMedia(node);
  m_showHidden = saved;
  return media;
}

std::int32_t CMediaTree::FirstMarkedMedia() const {
  if (m_table == nullptr) return -1;
  for (const std::int32_t m : GetNodeMedia(m_current)) {
    if (m_table->GetMark(m) != 0) return m;
  }
  return -1;
}

std::int32_t CMediaTree::NextMarkedMedia(std::int32_t media) const {
  if (m_table == nullptr) return -1;
  bool after = false;
  for (const std::int32_t m : GetNodeMedia(m_current)) {
    // Tested before the flag is set, so media itself is not returned. If it is not in the current
    // node, the result is -1.
    if (after && m_table->GetMark(m) != 0) return m;
    if (m == media) after = true;
  }
  return -1;
}

void CMediaTree::ClearMarks() {
  if (m_table == nullptr) return;
  for (const std::int32_t m : GetNodeMedia(m_current)) m_table->SetMark(m, 0);
}

// Disregards m_showHidden; together with CountShown it covers the media that pass the filter.
int CMediaTree::CountHidden(int node) const {
  if (m_table == nullptr) return 0;
  int count = 0;
  for (const std::int32_t m : GetNodeMedia(node)) {
    if ((m_filter == nullptr || m_filter->Passes(m_tags, m_table, m)) && m_table->IsHidden(m)) ++count;
  }
  return count;
}

// Unlike CountVisibleMedia, this leaves out hidden media even while they are shown.
int CMediaTree::CountShown(int node) const {
  if (m_table == nullptr) return 0;
  int count = 0;
  for (const std::int32_t m : GetNodeMedia(node)) {
    if ((m_filter == nullptr || m_filter->Passes(m_tags, m_table, m)) && !m_table->IsHidden(m)) ++count;
  }
  return count;
}

// ---- visibility ------------------------------------------------------------------

void CMediaTree::UpdateVisibility(bool notify) {
  for (int i = 0; i < m_nodes.GetUpper(); ++i) {
    CTreeNode* n = m_nodes.GetAt(i);
    // The root keeps its flag, as it is the fallback for the selection below.
    if (n != nullptr && n->m_parent != kNoNode) n->m_visible = 0;
  }
  for (int i = 0; i < m_nodes.GetUpper(); ++i) {
    CTreeNode* n = m_nodes.GetAt(i);
    if (n == nullptr || n->m_visible) continue;
    // Own media are enough, because each node is visited and MarkVisible passes the flag up to the
    // ancestors.
    for (const std::int32_t m : GetNodeMedia(i, true)) {
      if (IsShown(m)) {
        MarkVisible(i);
        break;
      }
    }
  }
  const CTreeNode* current = GetNode(m_current);
  // This bypasses SelectNode, so neither the album state nor the file is written.
  if (current == nullptr || !current->m_visible) m_current = 0;
  if (notify && m_treeChanged) m_treeChanged(0);
}

void CMediaTree::SetFilter(const IMediaFilter* filter) {
  // The pointer is kept for later IsShown calls, so the filter must live until it is replaced.
  // Setting the same one again still refreshes, which lets changed criteria take effect.
  m_filter = filter;
  UpdateVisibility(true);
}

void CMediaTree::SetShowHidden(bool show) {
  if (show == m_showHidden) return;
  m_showHidden = show;
  UpdateVisibility(true);
}

std::unique_ptr<COwnedPtrArray<CGroupRecord>> CMediaTree::BuildGroupList(int node) const {
  auto list = std::make_unique<COwnedPtrArray<CGroupRecord>>(10);
  const CTreeNode* start = GetNode(node);
  if (start == nullptr) return list;
  // Post-order within the node's subtree: children first.
  for (int n = FirstLeaf(node); n >= 0;) {
    const CTreeNode* current = GetNode(n);
    if (current->m_visible) {
      const int count = CountVisibleMedia(n, true);
      // A node visible through its children alone has no shown media of its own and gets no
      // record.
      if (count >= 1) {
        auto record = std::make_unique<CGroupRecord>();
        record->m_node = n;
        record->m_first = current->m_first;
        record->m_count = count;
        record->m_title = CutTagName(GetNodePathText(n));
        list->SetAtGrow(std::move(record), -1);
      }
    }
    // The starting node comes last in post-order; without this stop the walk would run on into its
    // siblings and parent.
    if (n == node) break;
    n = NextNode(n);
  }
  return list;
}
