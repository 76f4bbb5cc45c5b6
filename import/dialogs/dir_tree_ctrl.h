#pragma once
// CDirTreeCtrl: the folders of the local disks as a tree, each with its scan
// state drawn as a small picture before its name. The detection settings
// dialog lets the user mark folders here: scan once, scan and watch, or
// leave alone; the detection manager changes states through the tree
// (GetFolderTree) so that a folder's subtree and its ancestors follow.
//
// Roots: the desktop and My Documents (the special roots, shown by their
// own names), then the mount point of every fixed drive. The special roots
// are never listed again below another folder. A folder's sub-folders are
// read when it is expanded, every time (a folder made since shows), and
// thrown away when it is collapsed; until then a folder that has
// sub-folders holds one placeholder child with an empty label. Listed
// sub-folders are those a scan takes (IsScannableEntry with the skipped
// folders), lying on the folder's own file system, without hidden ones
// (names starting with "."), sorted without regard to case.
//
// Items: label = display text + five blanks (the room the 16-pixel state
// picture takes; drawing trims them), image = the folder's small icon (the
// open icon when selected), item data = the folder's raw scan state
// (0-2, 240-242).
//
// Drawing: every item is painted over its default row in its label
// rectangle: the window fill, the state picture at the left, the text 16
// pixels further right (highlight fill when focused, button face when only
// selected), cut at a word with "...".
//
// UI thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "import/detect/folder_tree.h"
#include "platform/ui/controls/tree_ctrl.h"

class CImageBuffer;
class CMediaDetectManager;

class CDirTreeCtrl : public CTreeCtrl {
 public:
  // The blanks after every label.
  static constexpr char kLabelBlanks[] = "     ";
  // Width of the state picture at the left of the label.
  static constexpr int kStateImageWidth = 16;

  explicit CDirTreeCtrl(CMediaDetectManager& manager);
  ~CDirTreeCtrl() override;

  // Fills the tree: indent 10, the folder icons and the six state pictures,
  // the special roots that exist, then the fixed drives. FALSE when there
  // is no fixed drive (the tree then holds the special roots only).
  BOOL Init();

  // The folder of an item ("" for none or a placeholder's own parent
  // path); GetSelectedPath: that of the selection.
  std::string GetItemPath(HTREEITEM item) const;
  std::string GetSelectedPath() const;
  // The display text of an item: its label without the blanks.
  std::string GetDisplayText(HTREEITEM item) const;
  // Expands the tree down to the folder and selects it; a folder inside a
  // special root selects that root. TRUE when an item was selected.
  BOOL SelectPath(const std::string& path);
  // Sets the item data of every descendant of the item (depth first).
  void SetChildrenState(std::uint8_t state, HTREEITEM item);
  // The first file of the folder itself (name order) that a scan takes as
  // media (IsSupportedMediaFile with the scan filter); "" when none.
  static std::string FindFirstMediaFile(const std::string& folder);

  // Whether the folder has a sub-folder the tree lists.
  bool HasSubfolders(const std::string& folder) const;
  // The special roots: 0 the desktop, 1 My Documents ("" until Init, and
  // when the folder does not exist).
  const std::string& GetSpecialRoot(int index) const { return m_specialRoots.at(static_cast<std::size_t>(index)); }

  // Where the last left button press was (client coordinates): what a
  // handler of NM_CLICK hit-tests.
  POINT GetLastClickPoint() const { return m_lastClick; }

  // The tree as the detection manager changes states on it.
  IFolderTree& GetFolderTree();

 protected:
  BOOL OnNotifyReflect(NMHDR* header, LRESULT* result) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnSetFocus(CWindow* oldFocus) override;

 private:
  class FolderTreeAdapter;

  // Inserts the folder last under the parent with its icons, label and
  // state; null when its icons cannot be had.
  HTREEITEM InsertFolder(HTREEITEM parent, const std::string& path, bool root);
  void InsertPlaceholder(HTREEITEM item);
  void FillChildren(HTREEITEM item, const std::string& folder);
  void DeleteChildren(HTREEITEM item);
  bool IsSpecialRoot(const std::string& path) const;
  // The index (0, 1) of the special root an item stands for, else -1.
  int SpecialRootOf(HTREEITEM item) const;
  void DrawItem(CDC& dc, HTREEITEM item, UINT itemState);
  CImageBuffer* StateImage(std::uint8_t state) const;

  CMediaDetectManager& m_manager;
  std::unique_ptr<FolderTreeAdapter> m_adapter;
  std::array<std::string, 2> m_specialRoots;
  POINT m_lastClick{};
  // remove, scanOnce, watch, part_remove, part_scanOnce, part_watch.
  std::array<std::unique_ptr<CImageBuffer>, 6> m_stateImages;
};
