// Regrouping and ordering of the media tree's nodes.

#include <algorithm>
#include <unordered_map>

#include "library/storage/collection_config.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/tree/media_tree.h"

namespace {

// Decides for SortChildren whether children go by date instead of by value or text. The check for
// a negative field keeps -1 from matching a slot whose field lookup gives -1 as well. Film rolls
// count as dated in collection 0 only.
bool ChildOrderByTime(int field, const CTagTable* tags, int collection) {
  if (field == kFieldCreated || field == kFieldModified || field == kFieldTime) return true;
  if (tags == nullptr || field < 0) return false;
  return field == tags->GetFieldIndexBySlot(kSlotYear) || field == tags->GetFieldIndexBySlot(kSlotImportHistory) ||
         (collection == 0 && field == tags->GetFieldIndexBySlot(kSlotFilmRoll));
}

}  // namespace

// Writes media into a node's run in order, element by element.
void CMediaTree::WriteRun(int node, const std::vector<std::int32_t>& media) {
  const CTreeNode* n = GetNode(node);
  if (n == nullptr) return;
  std::int32_t e = n->m_first;
  // The elements keep their places and only their media change, so the node's run stays where it
  // is. The loop ends with the shorter of the list and the element chain.
  for (std::size_t i = 0; i < media.size() && e >= 0; ++i, e = NextElement(e)) {
    m_elements[static_cast<std::size_t>(e)].media = media[i];
  }
}

// Gives the node's subtree run starts again after its run was rewritten:
// the children's runs follow one another from the node's start.
void CMediaTree::AssignFirsts(int node, std::int32_t start, int depth) {
  CTreeNode* n = GetNode(node);
  if (n == nullptr || depth > kMaxTreeDepth) return;
  // An empty node gets -1 here, so its m_first must not be used as an element.
  n->m_first = n->m_count > 0 ? start : -1;
  std::int32_t e = start;
  for (const int c : ChildIndexes(*n)) {
    AssignFirsts(c, e, depth + 1);
    // With child counts 2, 0 and 3, the third child starts two elements after the first. What the
    // children leave over at the end of the run is the node's own media.
    e = Advance(e, GetNode(c)->m_count);
  }
}

// Makes one level of children: each media gets a grouping value, the media are ordered by it, and
// each change of value opens a child. Then the run is rewritten and the method calls itself for
// children whose value has values below it.
void CMediaTree::GroupByTag(int node, const CTagTable& tags, int field, bool furtherLevels, bool nested,
                            int depth) {
  CTreeNode* n = GetNode(node);
  const CTagField* tagField = tags.GetField(field);
  // Nested values deeper than the tree may be stay with the deepest node.
  if (n == nullptr || tagField == nullptr || depth > kMaxTreeDepth || GetDepth(node) >= kMaxTreeDepth) return;
  // Taken as a copy, because WriteRun later overwrites the elements these media are read from.
  const std::vector<std::int32_t> media = GetNodeMedia(node);
  // The value level the children stand for: one below the node's own value
  // when the node stands for a value of the same field, else the top level.
  int base = 0;
  // The root is left out because RegroupNode stores the field in it although it stands for no
  // value. For a node of the top value Europe, d is 0 and base becomes 1.
  if (n->m_parent != kNoNode && n->m_field == field && n->m_value != kNoValue) {
    const int d = tagField->GetDepth(n->m_value);
    if (d >= 0) base = d + 1;
  }
  std::vector<int> groups(media.size(), -1);
  for (std::size_t i = 0; i < media.size(); ++i) {
    const std::int32_t value = m_table->GetFieldValue(media[i], field);
    if (value < 0 || value == kNoValue) continue;
    const int d = tagField->GetDepth(value);
    if (d < 0) continue;
    if (furtherLevels) {
      // When another field groups the next level, nested values are folded into their top value:
      // Europe/France has depth 1, so one step up gives Europe.
      groups[i] = tagField->GetAncestor(value, d);
    } else if (d >= base) {
      // Goes up just far enough to reach level base. Europe/France (d = 1) gives Europe under the
      // root (base 0) and France under Europe (base 1). A media with the value Europe itself has d
      // = 0 there, gets no group and stays with the node.
      const int g = tagField->GetAncestor(value, d - base);
      if (!(base > 0 && g == n->m_value)) groups[i] = g;
    }
  }
  // Order of the grouping values.
  std::vector<std::size_t> order;
  std::vector<std::size_t> none;
  SetGroupSortField(&tags, field);
  // In this case the order is looked up by media instead of by value, so the map below gets the
  // media as its key.
  const bool byMedia =
      field == tags.GetFieldIndexBySlot(kSlotAutoCategorize) && CFieldValueOrder::Current().library != nullptr;
  CValueOrderMap map;
  for (std::size_t i = 0; i < media.size(); ++i) {
    if (groups[i] < 0) {
      none.push_back(i);
    } else {
      // The map carries positions in media, not the media themselves, so that groups and media can
      // both be reached from its result.
      map.Insert(byMedia ? media[i] : groups[i], static_cast<std::int32_t>(i));
    }
  }
  for (std::int32_t i = map.First(); i >= 0; i = map.Next()) order.push_back(static_cast<std::size_t>(i));
  // Without a library the categories go by value number; the stable sort keeps the map's order
  // within a category.
  if (field == tags.GetFieldIndexBySlot(kSlotAutoCategorize) && !byMedia) {
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return groups[a] < groups[b]; });
  }
  // Children in that order; media without a value form a last child, or
  // stay with the node at the nested levels of a field.
  std::vector<std::int32_t> run;
  std::vector<std::pair<int, std::int32_t>> children;  // node, count
  int last = -2;
  for (const std::size_t i : order) {
    // Only the previous group is compared, so media of one value must be adjacent in order; a
    // value that came back later would open a second child. The start value -2 equals no group.
    if (groups[i] != last) {
      const int child = AppendChild(node, static_cast<std::uint16_t>(field), static_cast<std::uint16_t>(groups[i]));
      // No node could be made, so the media joins those without a value. As last is unchanged, the
      // next media of this value tries again.
      if (child < 0) {
        none.push_back(i);
        continue;
      }
      children.emplace_back(child, 0);
      last = groups[i];
    }
    ++children.back().second;
    run.push_back(media[i]);
  }
  if (!none.empty() && !nested) {
    const int child = AppendChild(node, static_cast<std::uint16_t>(field), kNoValue);
    if (child >= 0) children.emplace_back(child, static_cast<std::int32_t>(none.size()));
  }
  // These must come last in the run: AssignFirsts lays out the children from the front, and what
  // no child counts belongs to the node itself.
  for (const std::size_t i : none) run.push_back(media[i]);
  WriteRun(node, run);
  // The counts have to be set before AssignFirsts, which works out each child's start from the
  // counts of those before it.
  for (const auto& [child, count] : children) GetNode(child)->m_count = count;
  AssignFirsts(node, GetNode(node)->m_first, 0);
  // With further levels the children are left undivided, for the next field to group them.
  if (furtherLevels) return;
  for (const auto& [child, count] : children) {
    const CTreeNode* c = GetNode(child);
    if (c == nullptr || c->m_value == kNoValue) continue;
    const int firstChild = tagField->GetFirstChild(c->m_value);
    // Passing nested as true keeps media that have exactly the child's value in the child, instead
    // of giving them a child without a value.
    if (firstChild >= 0 && firstChild != kNoValue) GroupByTag(child, tags, field, false, true, depth + 1);
  }
}

// Groups by ranges instead of tag values: the media are walked in key order, and a child is opened
// whenever a value falls outside the last child's bounds. Media without a usable value stay with
// the node and get no child.
void CMediaTree::GroupByBuiltin(int node, int field) {
  if (GetNode(node) == nullptr) return;
  const std::vector<std::int32_t> media = GetNodeMedia(node);
  CDateOrderMap map;
  std::vector<std::int32_t> own;
  std::vector<std::uint64_t> values(media.size(), 0);
  for (std::size_t i = 0; i < media.size(); ++i) {
    if (MediaValue(media[i], field, values[i])) {
      map.Insert(MakeDateKey(values[i]), static_cast<std::int32_t>(i));
    } else {
      own.push_back(media[i]);
    }
  }
  std::vector<std::int32_t> run;
  std::vector<std::pair<int, std::int32_t>> children;
  for (std::int32_t i = map.First(); i >= 0; i = map.Next()) {
    const std::uint64_t value = values[static_cast<std::size_t>(i)];
    const CTreeNode* lastChild = children.empty() ? nullptr : GetNode(children.back().first);
    // Looking at the last child is enough because the values arrive in order. If 20 June 17:00
    // opened a child for that day, 20 June 9:00 lies within its bounds and joins it.
    if (lastChild == nullptr || value < DateKeyValue(lastChild->m_lower) || value > DateKeyValue(lastChild->m_upper)) {
      CTreeNode bounds;
      // Such a child has no tag value; its bounds alone tell what it stands for.
      const int child = BoundsFor(field, value, bounds) ? AppendChild(node, static_cast<std::uint16_t>(field), kNoValue)
                                                        : -1;
      if (child < 0) {
        own.push_back(media[static_cast<std::size_t>(i)]);
        continue;
      }
      CTreeNode* c = GetNode(child);
      c->m_hasBounds = true;
      c->m_lower = bounds.m_lower;
      c->m_upper = bounds.m_upper;
      c->m_sizeLabel = bounds.m_sizeLabel;
      children.emplace_back(child, 0);
    }
    ++children.back().second;
    run.push_back(media[static_cast<std::size_t>(i)]);
  }
  run.insert(run.end(), own.begin(), own.end());
  WriteRun(node, run);
  for (const auto& [child, count] : children) GetNode(child)->m_count = count;
  AssignFirsts(node, GetNode(node)->m_first, 0);
}

// Replaces whatever is below the node with a grouping by one field. Both kinds of grouping work on
// the node's run, so the node keeps its media and only their order and division change.
void CMediaTree::RegroupNode(int node, const CTagTable* tags, int field, bool furtherLevels) {
  CTreeNode* n = GetNode(node);
  if (n == nullptr) return;
  DeleteNode(node);
  // Only the root takes the new field. In other nodes m_field tells what the node itself stands
  // for under its parent, and the new field goes into the children.
  if (n->m_parent == kNoNode) n->m_field = static_cast<std::uint16_t>(field);
  if (IsBuiltinTreeField(field)) {
    GroupByBuiltin(node, field);
  } else {
    if (tags == nullptr || m_table == nullptr || field < 0 || field >= m_table->GetFieldCount() ||
        tags->GetField(field) == nullptr) {
      return;
    }
    GroupByTag(node, *tags, field, furtherLevels, false, 0);
  }
  UpdateVisibility(false);
  // The node pointer is used again after children were appended, so nodes must keep their address
  // while the tree grows.
  if (n->m_childCount >= 2 && m_collection == 0 && tags != nullptr &&
      field == tags->GetFieldIndexBySlot(kSlotFilmRoll)) {
    SortChildren(node);
  }
}

// Makes the given order the order of the children, in the links as well as in the run. The list
// must hold each child once: one left out would lose its link, and its media would be missing from
// the run.
void CMediaTree::RelinkChildren(int node, const std::vector<int>& order) {
  CTreeNode* n = GetNode(node);
  if (n == nullptr || order.empty()) return;
  std::vector<std::int32_t> run;
  for (const int child : order) {
    // Read through the old starts, so this has to be finished before WriteRun and AssignFirsts
    // change them.
    const std::vector<std::int32_t> media = GetNodeMedia(child);
    run.insert(run.end(), media.begin(), media.end());
  }
  const std::vector<std::int32_t> own = GetNodeMedia(node, true);
  run.insert(run.end(), own.begin(), own.end());
  WriteRun(node, run);
  n->m_firstChild = static_cast<std::uint16_t>(order.front());
  for (std::size_t i = 0; i < order.size(); ++i) {
    GetNode(order[i])->m_nextSibling = i + 1 < order.size() ? static_cast<std::uint16_t>(order[i + 1]) : kNoNode;
  }
  AssignFirsts(node, n->m_first, 0);
}

void CMediaTree::SortChildren(int node) {
  CTreeNode* n = GetNode(node);
  if (n == nullptr) return;
  std::vector<int> children = ChildIndexes(*n);
  const CTreeNode* first = children.empty() ? nullptr : GetNode(children.front());
  // A node below the root carries its own field, which can differ from that of its children, so
  // the first child is asked.
  const int field = first != nullptr ? first->m_field : n->m_field;
  if (ChildOrderByTime(field, m_tags, m_collection)) {
    // Newest first, as the date order of the groups; children without media
    // last.
    std::unordered_map<int, std::uint64_t> times;
    for (const int c : children) {
      std::uint64_t time = 0;
      const CTreeNode* child = GetNode(c);
      // A child is dated by the first media of its run; one that is empty or has no time gets no
      // entry.
      if (child->m_count > 0 && MediaValue(ElementMedia(child->m_first), kFieldTime, time)) times[c] = time;
    }
    std::stable_sort(children.begin(), children.end(), [&](int a, int b) {
      const auto ta = times.find(a);
      const auto tb = times.find(b);
      // Two children without a time compare as equal, which the sort needs for a consistent order.
      if (ta == times.end() || tb == times.end()) return ta != times.end() && tb == times.end();
      return ta->second > tb->second;
    });
  } else if (m_tags != nullptr && (field == m_tags->GetFieldIndexBySlot(kSlotRating) ||
                                   field == m_tags->GetFieldIndexBySlot(kSlotAutoCategorize))) {
    std::stable_sort(children.begin(), children.end(),
                     [&](int a, int b) { return GetNode(a)->m_value < GetNode(b)->m_value; });
  } else if (field == kFieldResolution) {
    // Size classes in the order of the date and size keys: largest first.
    std::stable_sort(children.begin(), children.end(), [&](int a, int b) {
      return DateKeyValue(GetNode(a)->m_lower) > DateKeyValue(GetNode(b)->m_lower);
    });
  } else {
    std::unordered_map<int, std::string> texts;
    for (const int c : children) {
      const CTreeNode* child = GetNode(c);
      // The mark stands for a missing tag value. Children of built-in fields have no tag value
      // either, but they do have a text and are sorted by it.
      texts[c] = !IsBuiltinTreeField(child->m_field) && child->m_value == kNoValue ? std::string(1, '\xFF')
                                                                                   : GetNodePathText(c);
    }
    const CNoCaseLess less;
    std::stable_sort(children.begin(), children.end(), [&](int a, int b) {
      const bool noneA = texts[a] == "\xFF";
      const bool noneB = texts[b] == "\xFF";
      if (noneA || noneB) return !noneA && noneB;
      return less(texts[a], texts[b]);
    });
  }
  RelinkChildren(node, children);
  // Told even if the order came out as it was.
  if (m_regrouped) m_regrouped(n->m_stamp);
}

// A tree without children is judged by the root's field alone. Otherwise one node of the field is
// enough, and a value other than -1 also asks for a node on that value's level.
bool CMediaTree::IsGroupedBy(const CTagTable* tags, int field, int value) const {
  const CTreeNode* root = GetNode(0);
  if (root == nullptr) return false;
  if (root->m_childCount == 0) return root->m_field == field;
  for (int i = FirstLeaf(0); i >= 0; i = NextNode(i)) {
    const CTreeNode* n = GetNode(i);
    if (n->m_field != field) continue;
    if (value != -1 && tags != nullptr && !IsBuiltinTreeField(field)) {
      // Having the same parent is what counts, not being the same value: asking for Europe/France
      // is met by any node whose value lies directly under Europe.
      if (tags->GetValueParent(field, n->m_value) != tags->GetValueParent(field, value)) continue;
    }
    return true;
  }
  return false;
}

void CMediaTree::RegroupByFolder() {
  const int folder = m_tags != nullptr ? m_tags->GetFieldIndexBySlot(kSlotFolder) : -1;
  if (folder < 0) return;
  std::vector<int> tops;
  for (int i = 0; i < m_nodes.GetUpper(); ++i) {
    const CTreeNode* n = m_nodes.GetAt(i);
    if (n == nullptr || n->m_field != folder) continue;
    // The topmost node of a run of Folder nodes (a root grouped by Folder
    // is the top of its children).
    const CTreeNode* parent = GetNode(n->m_parent);
    // Nodes below a top are made anew when the top is regrouped, so only tops are kept. They are
    // collected first because regrouping changes the node list being walked.
    if (parent == nullptr || parent->m_field != folder) tops.push_back(i);
  }
  for (const int top : tops) {
    if (GetNode(top) == nullptr) continue;
    RegroupNode(top, m_tags, folder, false);
    if (m_treeChanged) m_treeChanged(1);
  }
}

// Builds a tree of several levels: the root is grouped by the first field, then each child by the
// next. Nested tag values are only unfolded at the last level, where furtherLevels is false.
void ApplyCollection(const CCollectionRecord& collection) {
  CMediaTree* tree = collection.m_tree;
  // The limit keeps the level index within m_fields.
  const int levels = std::min<int>(collection.m_levelCount, kMaxCollectionLevels);
  if (tree == nullptr || levels <= 0) return;
  tree->RegroupNode(0, collection.m_tags, collection.m_fields[0], levels > 1);
  // Depth first from the root's children: depth i regroups by field i.
  struct Step {
    int node;
    int depth;
  };
  std::vector<Step> stack;
  auto pushChildren = [&](int node, int depth) {
    const CTreeNode* n = tree->GetNode(node);
    std::vector<int> children;
    for (int c = n != nullptr ? n->m_firstChild : kNoNode, k = 0; n != nullptr && c != kNoNode && k < n->m_childCount;
         ++k) {
      const CTreeNode* child = tree->GetNode(c);
      if (child == nullptr) break;
      children.push_back(c);
      c = child->m_nextSibling;
    }
    // Pushed in reverse, so that the first child is popped first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, depth});
  };
  if (levels > 1) pushChildren(0, 1);
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    tree->RegroupNode(step.node, collection.m_tags, collection.m_fields[static_cast<std::size_t>(step.depth)],
                      step.depth + 1 < levels);
    // The children are read only now, since RegroupNode has just replaced them.
    if (step.depth + 1 < levels) pushChildren(step.node, step.depth + 1);
  }
}
