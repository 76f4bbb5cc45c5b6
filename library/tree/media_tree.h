#pragma once
// CMediaTree: the library's browse hierarchy. Every media of the library
// stands once in one ordered list, the media order; every node owns one
// contiguous run of it (its children's runs in child order, then its own
// media). Nodes group by a tag field value, or by a range of a built-in
// field (dates, picture size classes, orientation). Kept in Mediatree.tre.
//
// Mediatree.tre (little-endian int32 unless stated):
//   current node, current collection, view mode, stored value,
//   media count M, M media indexes in media order,
//   node count N, N node records of 84 bytes in pre-order; a built-in node
//   with a parent is followed by its lower and upper bound (8 bytes each,
//   low half first) and, for Resolution, its size label (smaller side,
//   larger side).
// Every count, index and run read from the file is checked against the
// data before it is used; a damaged file loads as false and the caller
// rebuilds a flat tree.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/core/owned_ptr_array.h"
#include "library/storage/age_list.h"
#include "library/storage/sort_orders.h"
#include "library/storage/tag_table.h"

class CAlbumList;
class CCollectionConfig;
struct CCollectionRecord;
class CMediaTable;
class CTagTable;

inline constexpr char kMediaTreeFileName[] = "Mediatree.tre";
inline constexpr std::uint16_t kNoNode = 0xFFFF;
inline constexpr std::uint16_t kNoField = 0xFFFF;
inline constexpr int kTreeNodeRecordBytes = 84;

// The orientation grouping's field (beyond the built-in fields of
// tag_table.h, which the tree also groups by).
inline constexpr int kFieldPortrait = 271;
inline constexpr int kFirstBuiltinTreeField = 256;
inline constexpr int kLastBuiltinTreeField = 510;

// View modes of date grouping.
inline constexpr int kViewModeDay = 0;
inline constexpr int kViewModeMonth = 1;
inline constexpr int kViewModeAge = 2;

// Number of resolution size classes below the open-ended last class.
inline constexpr int kSizeClassCount = 14;
inline constexpr std::uint32_t kOpenBound = 0x8FFFFFFF;
// Depth of tree levels (and of nested tag values) that walks follow at most;
// a stored tree deeper than this is refused as damaged.
inline constexpr int kMaxTreeDepth = 256;

inline std::uint64_t DateKeyValue(const CDateKey& key) {
  return (static_cast<std::uint64_t>(key.high) << 32) | key.low;
}
inline CDateKey MakeDateKey(std::uint64_t value) {
  return CDateKey{static_cast<std::uint32_t>(value & 0xFFFFFFFFu), static_cast<std::uint32_t>(value >> 32)};
}

// Whether an id is a built-in field (256-510); every other id is a field
// of the tag table.
constexpr bool IsBuiltinTreeField(int field) {
  return field >= kFirstBuiltinTreeField && field <= kLastBuiltinTreeField;
}

// The filter of the views: whether a media passes. The library object's
// filter list implements it.
class IMediaFilter {
 public:
  virtual ~IMediaFilter() = default;
  virtual bool Passes(const CTagTable* tags, const CMediaTable* table, int media) const = 0;
};

// A cached object hung on a node by its user; deleted with the node.
class CTreeNodeObject {
 public:
  virtual ~CTreeNodeObject() = default;
};

// One node (the 84-byte record of the tree file, plus its bounds).
struct CTreeNode {
  std::uint16_t m_index = kNoNode;
  std::uint16_t m_parent = kNoNode;
  std::uint16_t m_nextSibling = kNoNode;
  std::uint16_t m_firstChild = kNoNode;
  std::uint16_t m_childCount = 0;
  std::uint16_t m_value = 0xFFFF;  // tag value id, 0xFFFF none
  std::uint16_t m_field = kNoField;
  std::uint16_t m_reserved = 0;
  std::int32_t m_stamp = 0;  // handed to the regrouped callback
  std::unique_ptr<CTreeNodeObject> m_object;
  std::int32_t m_value24 = -1;  // kept, not used by the tree
  std::int32_t m_first = -1;    // first element of the run, -1 none
  std::int32_t m_count = 0;     // media in the run
  std::int32_t m_visible = 0;
  std::int32_t m_value52 = -1;  // kept, not used by the tree
  std::int32_t m_viewValue1 = 0;
  std::int32_t m_viewValue2 = 0;
  std::int32_t m_layout = -1;
  std::int32_t m_value68 = 0;  // kept, not used by the tree
  // Bounds of a built-in node (present for built-in nodes with a parent).
  bool m_hasBounds = false;
  CDateKey m_lower;
  CDateKey m_upper;
  CDateKey m_sizeLabel;  // Resolution only: low smaller side, high larger side
};

// One visible group of a node's subtree, for the view titles.
struct CGroupRecord {
  std::int32_t m_node = -1;  // -1 search result, -2 scene list
  std::int32_t m_first = -1;  // first element of the node's run
  std::int32_t m_count = 0;   // visible own media
  std::string m_title;        // path text, at most 255 bytes
};

class CMediaTree {
 public:
  // (node, text) -> true when the text was given.
  using TextProvider = std::function<bool(const CTreeNode& node, std::string& text)>;
  using TreeChangedCallback = std::function<void(int full)>;
  using RegroupedCallback = std::function<void(std::int32_t stamp)>;
  using BecameVisibleCallback = std::function<void(int node)>;

  CMediaTree(CMediaTable* table, std::string path, CAlbumList* albums, CTagTable* tags);
  ~CMediaTree();
  CMediaTree(const CMediaTree&) = delete;
  CMediaTree& operator=(const CMediaTree&) = delete;

  // ---- parts and callbacks ----
  void SetCollectionConfig(CCollectionConfig* config) { m_collections = config; }
  CCollectionConfig* GetCollectionConfig() const { return m_collections; }
  void SetTagTable(CTagTable* tags) { m_tags = tags; }
  void SetAlbumList(CAlbumList* albums) { m_albums = albums; }
  void SetTextProvider(TextProvider provider) { m_textProvider = std::move(provider); }
  void SetTreeChangedCallback(TreeChangedCallback callback) { m_treeChanged = std::move(callback); }
  void SetRegroupedCallback(RegroupedCallback callback) { m_regrouped = std::move(callback); }
  void SetBecameVisibleCallback(BecameVisibleCallback callback) { m_becameVisible = std::move(callback); }

  // ---- building and files ----
  void SetPath(const std::string& path) { m_path = path; }
  const std::string& GetPath() const { return m_path; }
  // True when the file was read; false when it is missing or damaged (the
  // tree is then left for Rebuild).
  bool Load();
  // Writes Mediatree.tre into `folder` (or at the stored path when empty).
  // True when written.
  bool Save(const std::string& folder = {});
  void Reset(bool freshRoot);
  // A flat tree: every existing record in index order under the root.
  void Rebuild();

  // ---- nodes ----
  CTreeNode* GetNode(int index) const;
  int GetNodeSlotCount() const { return m_nodes.GetUpper(); }
  int GetNodeCount() const { return m_nodes.GetCount(); }
  int FirstLeaf(int node = 0) const;
  // Post-order successor; -1 at the end.
  int NextNode(int node) const;
  // Depth-first, a node before its children, children last to first.
  int NextInOrder(int node) const;
  bool IsAncestor(int ancestor, int node) const;
  int GetDepth(int node) const;
  std::string GetNodePathText(int node) const;
  std::string GetNodeText(int node) const;
  int GetNodeFieldPath(int node, int maxCount, int* fields) const;
  // The album key of a node.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> GetNodeKey(int node) const;
  // Deletes the node's children with their subtrees (the node stays).
  void DeleteNode(int node);

  // ---- current node and view ----
  void SelectNode(int node);
  int GetCurrentNode() const { return m_current; }
  void SetViewMode(int mode);
  int GetViewMode() const { return m_viewMode; }
  int GetCurrentAlbum() const { return m_collection; }
  void SetCurrentAlbum(int collection) { m_collection = collection; }
  void SetCurrentLayout(int layout);
  // The person of the age view (null: none).
  void SetAgePerson(const CAgeEntry* person);
  const CAgeEntry* GetAgePerson() const { return m_agePerson ? &*m_agePerson : nullptr; }
  bool IsBirthdayNode(int node) const;
  std::int32_t GetStoredValue() const { return m_storedValue; }
  void SetStoredValue(std::int32_t value) { m_storedValue = value; }

  // ---- the media order ----
  // Elements are numbers of list cells: a node's run is `m_count` cells
  // from `m_first`, walked with NextElement. A cell keeps its number until
  // its media is removed; regrouping and moves may give it another media.
  std::int32_t GetHead() const { return m_head; }
  std::int32_t GetMediaCount() const { return m_listCount; }
  // The element after one; -1 at the end.
  std::int32_t NextElement(std::int32_t element) const;
  // The media of an element; -1 for none.
  std::int32_t ElementMedia(std::int32_t element) const;
  // The media of a node's run in order (own media only with ownOnly).
  std::vector<std::int32_t> GetNodeMedia(int node, bool ownOnly = false) const;

  // ---- media ----
  int FindMediaNode(int media) const;
  // The deepest node a media reaches, making children on the way when the
  // grouping asks for them.
  int NodeForMedia(int media);
  int InsertMedia(int media, int node = -1);
  void MoveMedia(int first, int second);
  // Removes a media from its node and the media order.
  void RemoveMedia(int media);
  // Places new media (a range of indexes) into the root or their node.
  void PlaceNewMedia(int firstMedia, int count, bool intoRoot);
  int CountVisibleMedia(int node, bool ownOnly) const;
  std::int32_t FirstVisibleMedia(int node) const;
  std::int32_t FirstMediaShowingHidden(int node, bool showHidden);
  std::int32_t FirstMarkedMedia() const;
  std::int32_t NextMarkedMedia(std::int32_t media) const;
  void ClearMarks();
  int CountHidden(int node) const;
  int CountShown(int node) const;
  // Whether a media passes the filter and is shown.
  bool IsShown(int media) const;

  // ---- grouping ----
  bool IsGroupedBy(const CTagTable* tags, int field, int value) const;
  void RegroupNode(int node, const CTagTable* tags, int field, bool furtherLevels);
  void RegroupByFolder();
  void SortChildren(int node = 0);
  void UpdateVisibility(bool notify);
  void ReplaceMarkedMedia();
  std::unique_ptr<COwnedPtrArray<CGroupRecord>> BuildGroupList(int node) const;
  void SetFilter(const IMediaFilter* filter);
  void SetShowHidden(bool show);
  bool GetShowHidden() const { return m_showHidden; }

  // ---- bounds of built-in nodes ----
  // Size class 0-13, or 14 for larger sides of 10000 and more.
  static int SizeClassOf(std::uint32_t largerSide);
  static void SizeClassBounds(int sizeClass, CDateKey& lower, CDateKey& upper, CDateKey& label);
  // The date range of a media date under the view mode (false: no range).
  bool DateRange(std::uint64_t date, CDateKey& lower, CDateKey& upper) const;

 private:
  struct Element {
    std::int32_t media = -1;
    std::int32_t next = -1;
  };

  std::int32_t NewElement(std::int32_t media);
  void FreeElements();
  std::int32_t Advance(std::int32_t element, std::int32_t steps) const;
  std::int32_t LastElement(const CTreeNode& node) const;
  std::int32_t PredecessorOf(std::int32_t element) const;
  std::int32_t StartPredecessor(const CTreeNode& node) const;
  void AddToNode(int node, int media);
  bool RemoveFromNode(int media);
  int HolderOf(std::int32_t element) const;
  void DeleteSubtree(int node);
  // The indexes of n's children in order (at most its child count, ending
  // early at a child that does not exist).
  std::vector<int> ChildIndexes(const CTreeNode& n) const;
  // Deletes every node below n and leaves n without children.
  void DeleteChildren(CTreeNode& n);
  int AppendChild(int parent, std::uint16_t field, std::uint16_t value);
  int SameFieldLevel(int parent, int field) const;
  bool MediaValue(int media, int field, std::uint64_t& value) const;
  bool BoundsFor(int field, std::uint64_t value, CTreeNode& node) const;
  bool MatchesNode(int media, const CTreeNode& child) const;
  int NewChildField(const CTreeNode& node) const;
  void GroupByTag(int node, const CTagTable& tags, int field, bool furtherLevels, bool nested, int depth);
  void GroupByBuiltin(int node, int field);
  void WriteRun(int node, const std::vector<std::int32_t>& media);
  void AssignFirsts(int node, std::int32_t start, int depth);
  void RelinkChildren(int node, const std::vector<int>& order);
  bool HasShown(const CTreeNode& node) const;
  void MarkVisible(int node);

  COwnedPtrArray<CTreeNode> m_nodes{100};
  CCollectionConfig* m_collections = nullptr;
  std::int32_t m_collection = -1;
  TextProvider m_textProvider;
  TreeChangedCallback m_treeChanged;
  RegroupedCallback m_regrouped;
  BecameVisibleCallback m_becameVisible;
  std::string m_path;
  CAlbumList* m_albums = nullptr;
  CMediaTable* m_table = nullptr;
  CTagTable* m_tags = nullptr;
  const IMediaFilter* m_filter = nullptr;
  std::optional<CAgeEntry> m_agePerson;
  std::int32_t m_storedValue = -1;
  std::vector<Element> m_elements;
  std::int32_t m_freeElement = -1;
  std::int32_t m_head = -1;
  std::int32_t m_tail = -1;
  std::int32_t m_listCount = 0;
  std::int32_t m_current = 0;
  bool m_showHidden = false;
  std::int32_t m_viewMode = 0;
};

// Applies a collection to its tree: the root is regrouped by the first
// field, then every node at depth i (1 to levels - 1) by field i.
void ApplyCollection(const CCollectionRecord& collection);
