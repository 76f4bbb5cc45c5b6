#pragma once
// CDirectoryTree: the folder tree of the burn manager, control id 5001.
// Three modes by the task's UI project code:
// - node mode (data, MP3, WMA, bootable, enhanced and mixed-mode discs):
//   one item per folder node, folders already on the disc first, then by
//   name; the audio part of enhanced and mixed-mode CDs is its own root;
// - category mode (MPV 195, HighMAT 196): the project name with the
//   categories Picture, Video, Music (and Document, Data for MPV);
// - export mode (export 199, e-mail 224): a dated root (or "Email") with
//   Picture, Video, Music and Document (Picture and Video for e-mail).
// Selecting an item tells the owner (WM_BURNVIEW_LAYOUT: the node, or the
// category) and, unless the views are read-only, switches the module.
// Folders are renamed, deleted, made and filled here as in the file list;
// refusals show their message and leave the project as it was.
//
// UI thread only.

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "import/datamodule/shell_drop_target.h"
#include "platform/ui/controls/tree_ctrl.h"
#include "platform/win/types.h"

class CAudioCDView;
class CEdit;
class CBurnNode;
class CBurnProject;
class CDataCDView;
class CDragImage;

constexpr UINT IDC_DIRECTORY_TREE = 5001;
constexpr UINT ID_DIRTREE_RENAME = 32812;
constexpr UINT ID_DIRTREE_DELETE = 32813;
constexpr UINT ID_DIRTREE_PASTE = 32814;
constexpr UINT ID_DIRTREE_NEW_FOLDER = 32815;

// Item images of the tree's image list.
enum DirectoryTreeImage { kImageDisc = 0, kImagePicture, kImageFilm, kImageNote, kImageDocument, kImageFolder, kImageMail };

class CDirectoryTree : public CTreeCtrl {
 public:
  CDirectoryTree();
  ~CDirectoryTree() override;

  // Called once by the owner after creation: registers the drop target of
  // files dragged from the file manager and the library.
  void InitTree();
  // The drop messages of the drop target; `info` lives for the call only.
  LRESULT OnDragOver(COleDropInfo* info);
  LRESULT OnDrop(COleDropInfo* info);
  HTREEITEM GetDropItem() const { return m_dropItem; }
  void SetProject(CBurnProject* project) { m_project = project; }
  CBurnProject* GetProject() const { return m_project; }
  // The UI project code of the task (decides the mode).
  void SetProjectCode(int code) { m_code = code; }
  int GetProjectCode() const { return m_code; }
  void SetFileView(CDataCDView* view) { m_fileView = view; }
  void SetTrackView(CAudioCDView* view) { m_trackView = view; }
  // The main window's module as a category (1 Photo, 2 Video, 3 Music,
  // 4 Document, 5 Data, 0 another) and the switch to a category's module.
  void SetModuleHooks(std::function<int()> current, std::function<void(int)> switchTo) {
    m_currentModule = std::move(current);
    m_switchModule = std::move(switchTo);
  }
  // The clock of the export root's name (unset: the local time).
  void SetClock(std::function<bool(std::tm*)> clock) { m_clock = std::move(clock); }
  // Set while the views are shown on a write page: no edits.
  void SetPageMode(bool pageMode) { m_pageMode = pageMode; }
  void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

  bool IsExportMode() const { return m_code == 199 || m_code == 224; }
  bool IsCategoryMode() const { return m_code == 195 || m_code == 196; }

  // Node mode: the tree of the project's folders.
  void ShowProjectTree(CBurnNode* root, int category);
  void RefreshChildren(HTREEITEM item);
  // Painting off and on (kept off by a refresh inside a whole rebuild).
  void SetRedraw(BOOL redraw);
  // The child item of the selected item whose node is `node` (expanded).
  HTREEITEM FindChildItem(CBurnNode* node);
  HTREEITEM FindNodeItem(HTREEITEM start, CBurnNode* node);
  // The item showing the node anywhere in the tree (null: none).
  HTREEITEM FindItemOfNode(CBurnNode* node) const;
  void BuildMpvTree();
  void BuildHighMATTree();
  void Rebuild();
  std::string GetRootName() const;
  void SelectCategory(int category);
  HTREEITEM GetRootNodeItem() const { return m_rootItem; }
  HTREEITEM GetAudioPartItem() const { return m_audioItem; }
  CBurnNode* NodeOf(HTREEITEM item) const;

  // Deletes the item's node (null: the selection); on a root, every child
  // that is not locked or already on the disc.
  void DeleteItem(HTREEITEM item);
  // Whether a label edit may start on the item; *limit the text limit and
  // *isoNames the ISO name mode.
  bool BeginLabelEdit(HTREEITEM item, int* limit, bool* isoNames);
  // The end of a label edit (null text: cancelled).
  void EndLabelEdit(HTREEITEM item, const char* text);
  // Opens the label edit box over the item (Enter, F2, Rename); false when
  // the edit is refused.
  bool EditItemLabel(HTREEITEM item);
  // The running edit box (null: none).
  CEdit* GetLabelEdit() const;
  // Ends the running edit: `commit` applies its text.
  void FinishLabelEdit(bool commit);
  // The character typed into a label edit in the name mode: 0 dropped.
  static char FilterLabelChar(char ch, bool isoNames);
  // New folder under the item's node; its item (null: refused).
  HTREEITEM NewFolder(HTREEITEM item);
  // The clipboard's files into the selected item; 1 when it had files.
  int Paste();
  // Adds the files of a DROPFILES block to the drop-highlight item (the
  // root item when none); the number added.
  int AddDroppedFiles(const std::vector<BYTE>& drop);
  void SetDropItem(HTREEITEM item) { m_dropItem = item; }
  // The context menu's entries for an item (id, enabled); empty: none.
  std::vector<std::pair<UINT, bool>> ContextMenuEntries(HTREEITEM item) const;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // A folder dragged inside the burn views (node mode): starts on the
  // item (false: refused: export, MPV and HighMAT modes, the root and the
  // audio part), follows the mouse with the file list's drop feedback, and
  // ends with the file list's move into the target folder.
  bool BeginFolderDrag(HTREEITEM item);
  bool IsDraggingFolder() const { return m_dragParent != nullptr; }
  // The picture following the mouse during a folder drag (null: none).
  CDragImage* GetFolderDragImage() const { return m_dragImage.get(); }
  // Ends a running folder drag without moving anything.
  void CancelFolderDrag();

 protected:
  BOOL OnNotifyReflect(NMHDR* header, LRESULT* result) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnRButtonDown(UINT flags, POINT point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void ShowProjectItems(CBurnNode* root, int category);
  void ShowContextMenu(POINT screen);
  HTREEITEM InsertNodeItem(CBurnNode* node, HTREEITEM parent);
  void FillChildren(HTREEITEM item);
  void SortChildren(HTREEITEM item);
  void OnSelectionChanged(HTREEITEM item);
  void ShowError(const std::string& text) const;
  int CurrentModule() const { return m_currentModule ? m_currentModule() : 0; }
  HTREEITEM BuildCategories(const std::string& rootText, int rootImage, const std::vector<int>& categories);

  CBurnProject* m_project = nullptr;
  int m_code = 37;
  CDataCDView* m_fileView = nullptr;
  CAudioCDView* m_trackView = nullptr;
  HTREEITEM m_rootItem = nullptr;
  HTREEITEM m_audioItem = nullptr;
  HTREEITEM m_dropItem = nullptr;
  HTREEITEM m_contextItem = nullptr;
  HTREEITEM m_dragParent = nullptr;
  std::unique_ptr<CDragImage> m_dragImage;
  bool m_collapsing = false;
  bool m_redraw = true;
  bool m_pageMode = false;
  bool m_readOnly = false;
  std::function<int()> m_currentModule;
  std::function<void(int)> m_switchModule;
  std::function<bool(std::tm*)> m_clock;
  CShellDropTarget m_dropTarget;
  class CLabelEdit;
  std::unique_ptr<CLabelEdit> m_labelEdit;
  // An edit box that ended inside its own handler; deleted at the next edit.
  std::unique_ptr<CLabelEdit> m_retiredEdit;
  HTREEITEM m_editItem = nullptr;
};
