// Mediatree.tre: reading, writing, reset and the flat rebuild.

#include <unordered_set>

#include "imaging/core/stream.h"
#include "library/storage/media_table.h"
#include "library/storage/storage_io.h"
#include "library/tree/media_tree.h"

namespace {

// Save and Load share this test because a record doesn't say whether bounds follow it. If the two
// disagreed, every later record would be read 16 bytes off, or 24 for Resolution. The root never
// carries bounds, even when its field is built-in.
bool HasBoundsInFile(const CTreeNode& node) {
  return IsBuiltinTreeField(node.m_field) && node.m_parent != kNoNode;
}

// One node record with the pointer fields cleared; false when cut short.
bool ReadNodeRecord(CStorageReader& reader, CTreeNode& node, std::int32_t& head) {
  std::int32_t unused = 0;
  // The reads follow the byte order Save writes: 16 bytes of 16-bit fields, then 32-bit values and
  // skipped gaps, 84 in total. `head` receives a media index, not a cell number; Load uses it to
  // check where the run starts.
  bool ok = reader.ReadU16(node.m_index) && reader.ReadU16(node.m_parent) && reader.ReadU16(node.m_nextSibling) &&
            reader.ReadU16(node.m_firstChild) && reader.ReadU16(node.m_childCount) && reader.ReadU16(node.m_value) &&
            reader.ReadU16(node.m_field) && reader.ReadU16(node.m_reserved) && reader.ReadI32(node.m_stamp) &&
            reader.ReadI32(unused) && reader.ReadI32(node.m_value24) && reader.Skip(8) && reader.ReadI32(unused) &&
            reader.ReadI32(head) && reader.ReadI32(node.m_count) && reader.ReadI32(node.m_visible) &&
            reader.ReadI32(node.m_value52) && reader.ReadI32(node.m_viewValue1) &&
            reader.ReadI32(node.m_viewValue2) && reader.ReadI32(node.m_layout) && reader.ReadI32(node.m_value68) &&
            reader.Skip(12);
  // These were read only to keep the position; the values in the file are dropped, so each load
  // starts them at their defaults.
  node.m_stamp = 0;
  node.m_value24 = -1;
  node.m_reserved = 0;
  return ok;
}

bool ReadKey(CStorageReader& reader, CDateKey& key) { return reader.ReadU32(key.low) && reader.ReadU32(key.high); }

}  // namespace

bool CMediaTree::Load() {
  if (m_path.empty() || m_table == nullptr) return false;
  std::vector<std::uint8_t> bytes;
  int error = 0;
  const FileLoad loaded = LoadFileBytes(m_path, bytes, &error);
  // A tree that cannot be read is not rebuilt over: the rebuilt tree would
  // be saved in its place.
  if (loaded == FileLoad::kUnreadable) ThrowUnreadableLibraryFile(m_path, error);
  if (loaded == FileLoad::kMissing) return false;
  CMemoryStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  CStorageReader reader(stream);

  std::int32_t current = 0, collection = 0, viewMode = 0, stored = 0, mediaCount = 0;
  if (!reader.ReadI32(current) || !reader.ReadI32(collection) || !reader.ReadI32(viewMode) ||
      !reader.ReadI32(stored) || !reader.ReadI32(mediaCount)) {
    return false;
  }
  // The size is compared in 64 bits before the vector is allocated, so a damaged count can't ask
  // for more memory than the file backs: 1000 media need 4000 bytes still unread.
  if (current < 0 || mediaCount < 0 || mediaCount != m_table->GetCount() ||
      static_cast<std::int64_t>(mediaCount) * 4 > reader.Remaining()) {
    return false;
  }
  std::vector<std::int32_t> order(static_cast<std::size_t>(mediaCount));
  for (std::int32_t& media : order) {
    if (!reader.ReadI32(media) || media < 0) return false;
  }
  std::int32_t nodeCount = 0;
  // Node indexes are 16-bit and 0xFFFF means none, so a count of 65535 or more is refused.
  if (!reader.ReadI32(nodeCount) || nodeCount < 1 || nodeCount >= kNoNode ||
      static_cast<std::int64_t>(nodeCount) * kTreeNodeRecordBytes > reader.Remaining()) {
    return false;
  }

  // The nodes go into a new array; the tree changes only when the whole
  // file holds together.
  std::vector<std::unique_ptr<CTreeNode>> nodes;
  // Gives null both for an index past the end and for a gap that no record has filled.
  auto at = [&nodes](int index) -> CTreeNode* {
    return index >= 0 && index < static_cast<int>(nodes.size()) ? nodes[static_cast<std::size_t>(index)].get()
                                                                 : nullptr;
  };
  // Indexed by node index, not by record position; the size covers 0 to 65534, every index that
  // passes the kNoNode check below.
  std::vector<std::int32_t> heads(kNoNode, -1);
  for (std::int32_t i = 0; i < nodeCount; ++i) {
    auto node = std::make_unique<CTreeNode>();
    std::int32_t head = -1;
    if (!ReadNodeRecord(reader, *node, head)) return false;
    // A head of -1 is valid here, as Save writes it for an empty run. The last test refuses two
    // records with the same index.
    if (node->m_index == kNoNode || head < -1 || node->m_count < 0 || at(node->m_index) != nullptr) {
      return false;
    }
    if (HasBoundsInFile(*node)) {
      node->m_hasBounds = true;
      if (!ReadKey(reader, node->m_lower) || !ReadKey(reader, node->m_upper)) return false;
      if (node->m_field == kFieldResolution) {
        if (!ReadKey(reader, node->m_sizeLabel)) return false;
      }
    }
    heads[node->m_index] = head;
    const std::size_t index = node->m_index;
    // Pre-order doesn't mean ascending indexes: index 5 may come before 2, so the array grows as
    // needed and may keep null gaps.
    if (index >= nodes.size()) nodes.resize(index + 1);
    nodes[index] = std::move(node);
  }

  // Structure: node 0 is the root, every node is reached once from it
  // through child lists whose lengths match their counts, parents match,
  // and the depth stays bounded.
  const CTreeNode* root = at(0);
  // The root's count must equal the length of the order. With the child sums checked below, this
  // keeps every run inside `order`.
  if (root == nullptr || root->m_parent != kNoNode || root->m_count != mediaCount) return false;
  std::vector<std::uint8_t> seen(kNoNode, 0);
  struct Step {
    int node;
    int depth;
  };
  std::vector<Step> stack{{0, 0}};
  seen[0] = 1;
  int reached = 0;
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    ++reached;
    const CTreeNode* n = at(step.node);
    if (step.depth > kMaxTreeDepth) return false;
    std::int64_t childMedia = 0;
    int c = n->m_firstChild;
    for (int k = 0; k < n->m_childCount; ++k) {
      const CTreeNode* child = c == kNoNode ? nullptr : at(c);
      // Marking a child as seen before pushing it stops sibling loops and shared children, and
      // ensures that every pushed index has a node.
      if (child == nullptr || seen[static_cast<std::size_t>(c)] || child->m_parent != n->m_index) return false;
      seen[static_cast<std::size_t>(c)] = 1;
      childMedia += child->m_count;
      stack.push_back({c, step.depth + 1});
      c = child->m_nextSibling;
    }
    // The list must end exactly at the child count. Children may hold less than the node: with 10
    // media and children of 4 and 3, the last 3 are the node's own. The 64-bit sum can't overflow.
    if (c != kNoNode || childMedia > n->m_count) return false;
  }
  // No node is reached twice, so a smaller number means that some records aren't connected to the
  // root.
  if (reached != nodeCount) return false;

  // Runs: each node's run starts where the counts place it, and the media
  // there must be the one the record names as its first.
  std::vector<Step> walk{{0, 0}};
  std::vector<std::int32_t> starts(kNoNode, -1);
  starts[0] = 0;
  while (!walk.empty()) {
    const Step step = walk.back();
    walk.pop_back();
    CTreeNode* n = at(step.node);
    const std::int32_t start = starts[static_cast<std::size_t>(step.node)];
    // An empty node may start at the very end of `order`, so its start must not be used as an
    // index.
    if (n->m_count > 0) {
      if (heads[static_cast<std::size_t>(step.node)] != order[static_cast<std::size_t>(start)]) return false;
      n->m_first = start;
    } else {
      n->m_first = -1;
    }
    // Children take their runs from the front of the parent's run. From start 100, counts 4, 0 and
    // 3 give starts 100, 104 and 104, and the node's own media begin at 107.
    std::int32_t offset = start;
    for (int c = n->m_firstChild, k = 0; k < n->m_childCount; ++k) {
      CTreeNode* child = at(c);
      starts[static_cast<std::size_t>(c)] = offset;
      offset += child->m_count;
      walk.push_back({c, 0});
      c = child->m_nextSibling;
    }
  }

  // Commit.
  m_nodes.RemoveAll();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i] != nullptr) m_nodes.SetAtGrow(std::move(nodes[i]), static_cast<int>(i));
  }
  FreeElements();
  m_elements.resize(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Cell i holds the i-th media and links to i + 1, which makes the positions stored in m_first
    // above valid cell numbers.
    m_elements[i] = Element{order[i], i + 1 < order.size() ? static_cast<std::int32_t>(i + 1) : -1};
  }
  m_head = order.empty() ? -1 : 0;
  m_tail = order.empty() ? -1 : static_cast<std::int32_t>(order.size()) - 1;
  m_listCount = mediaCount;
  m_current = current;
  m_collection = collection;
  m_viewMode = viewMode >= kViewModeDay && viewMode <= kViewModeAge ? viewMode : kViewModeDay;
  m_storedValue = stored;
  UpdateVisibility(false);
  // A current index without a node falls back to the root instead of failing the load.
  if (GetNode(m_current) == nullptr) m_current = 0;
  return true;
}

bool CMediaTree::Save(const std::string& folder) {
  std::string target = m_path;
  if (!folder.empty()) {
    target = folder;
    if (target.back() != '/' && target.back() != '\\') target += '/';
    target += kMediaTreeFileName;
  }
  if (target.empty()) return false;
  CReplaceFile file(target);
  if (!file.Open()) return false;
  {
    // The inner scope ends the writer before Commit, which is reached only after a successful
    // Flush.
    CStorageWriter writer(file.Stream());
    writer.WriteI32(m_current);
    writer.WriteI32(m_collection);
    writer.WriteI32(m_viewMode);
    writer.WriteI32(m_storedValue);
    const CTreeNode* root = GetNode(0);
    if (root != nullptr) {
      writer.WriteI32(root->m_count);
      std::int32_t e = root->m_first >= 0 ? root->m_first : m_head;
      // Writes exactly as many entries as the count promises, with -1 filling in if the list ends
      // early.
      for (std::int32_t i = 0; i < root->m_count; ++i) {
        writer.WriteI32(e >= 0 ? ElementMedia(e) : -1);
        e = NextElement(e);
      }
      // Pre-order: node 0, then each child subtree in sibling order.
      std::vector<int> order;
      std::vector<std::pair<int, int>> stack{{0, 0}};
      while (!stack.empty()) {
        const auto [index, depth] = stack.back();
        stack.pop_back();
        const CTreeNode* n = GetNode(index);
        if (n == nullptr || depth > kMaxTreeDepth) continue;
        order.push_back(index);
        const std::vector<int> children = ChildIndexes(*n);
        // Pushed in reverse so that the first child is popped first: children 1, 2, 3 go on as 3,
        // 2, 1. The indexes are collected before any record is written because the node count
        // precedes the records.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(*it, depth + 1);
      }
      writer.WriteI32(static_cast<std::int32_t>(order.size()));
      for (const int index : order) {
        const CTreeNode& n = *GetNode(index);
        writer.WriteU16(n.m_index);
        writer.WriteU16(n.m_parent);
        writer.WriteU16(n.m_nextSibling);
        writer.WriteU16(n.m_firstChild);
        writer.WriteU16(n.m_childCount);
        writer.WriteU16(n.m_value);
        writer.WriteU16(n.m_field);
        writer.WriteU16(0);
        writer.WriteI32(n.m_stamp);
        writer.WriteI32(0);  // cached object: a pointer, without meaning in the file
        writer.WriteI32(n.m_value24);
        writer.WriteZeros(8);
        writer.WriteI32(0);  // first element: a pointer, rebuilt on load
        // Cell numbers are not stored. Load derives the run's start from the counts and compares
        // the media found there with this one.
        writer.WriteI32(n.m_count > 0 ? ElementMedia(n.m_first) : -1);
        writer.WriteI32(n.m_count);
        writer.WriteI32(n.m_visible);
        writer.WriteI32(n.m_value52);
        writer.WriteI32(n.m_viewValue1);
        writer.WriteI32(n.m_viewValue2);
        writer.WriteI32(n.m_layout);
        writer.WriteI32(n.m_value68);
        writer.WriteZeros(12);  // bound and label objects: pointers
        // Every built-in node below the root carries its bounds in the
        // file (zeros for a node that has none), so the reader always finds
        // them.
        if (HasBoundsInFile(n)) {
          const CDateKey none{};
          const CDateKey& lower = n.m_hasBounds ? n.m_lower : none;
          const CDateKey& upper = n.m_hasBounds ? n.m_upper : none;
          writer.WriteU32(lower.low);
          writer.WriteU32(lower.high);
          writer.WriteU32(upper.low);
          writer.WriteU32(upper.high);
          if (n.m_field == kFieldResolution) {
            writer.WriteU32(n.m_sizeLabel.low);
            writer.WriteU32(n.m_sizeLabel.high);
          }
        }
      }
    }
    if (!writer.Flush()) return false;
  }
  return file.Commit();
}

// Without freshRoot the nodes stay while the cells behind their runs are released, so the caller
// must replace them, as Rebuild does. The age person, hidden setting and view mode go back to
// their defaults.
void CMediaTree::Reset(bool freshRoot) {
  FreeElements();
  m_storedValue = -1;
  m_current = 0;
  m_agePerson.reset();
  m_showHidden = false;
  m_viewMode = kViewModeDay;
  if (freshRoot) {
    m_nodes.RemoveAll();
    auto root = std::make_unique<CTreeNode>();
    root->m_index = 0;
    m_nodes.SetAtGrow(std::move(root), 0);
  }
  // A collection already chosen survives the reset; only a negative one becomes 0.
  if (m_collection < 0) m_collection = 0;
  if (m_treeChanged) m_treeChanged(1);
}

void CMediaTree::Rebuild() {
  Reset(false);
  m_nodes.RemoveAll();
  auto root = std::make_unique<CTreeNode>();
  root->m_index = 0;
  // Ownership moves into m_nodes on the next line; this pointer is kept to fill in the root's run
  // after the loop.
  CTreeNode* r = root.get();
  m_nodes.SetAtGrow(std::move(root), 0);
  if (m_table == nullptr) return;
  std::int32_t previous = -1;
  for (int i = 0; i < m_table->GetRecordCount(); ++i) {
    // Record slots can be empty, so media indexes in the order may have gaps: with slot 1 empty,
    // the order runs 0, 2, 3.
    if (m_table->GetRecord(i) == nullptr) continue;
    const std::int32_t e = NewElement(i);
    if (previous < 0) {
      m_head = e;
    } else {
      // Linked by number after NewElement returns, since adding a cell may move the vector's
      // storage and a held reference would dangle.
      m_elements[static_cast<std::size_t>(previous)].next = e;
    }
    previous = e;
    ++m_listCount;
    // One shown media is enough, so IsShown is no longer asked once the flag is set.
    if (!r->m_visible && IsShown(i)) r->m_visible = 1;
  }
  // Stays -1 when the table has no records; otherwise the root's run is the whole list, from head
  // to tail.
  m_tail = previous;
  r->m_first = m_head;
  r->m_count = m_listCount;
}
