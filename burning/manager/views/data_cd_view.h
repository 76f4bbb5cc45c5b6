#pragma once
// CDataCDView: the file list of one folder of a data-like project (data
// disc, MP3 and WMA discs, bootable disc, the data part of enhanced and
// mixed-mode CDs), control id 5002. Columns "Name", "Size", "Type", "Date
// modified" and "Original path"; folders first, then imported nodes, then
// the sorted column. Files are added by drops and pastes, folders made
// with "New Folder", rows renamed in place, deleted with Delete, and moved
// onto folders by dragging. Every change of a folder's content is told to
// the parent with WM_DISC_CHANGED (wParam 1: refresh the tree's selected
// item; 0: select the folder's item under it; lParam the folder node).
//
// Refusals show their message and leave the project as it was.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "burning/manager/views/data_base_view.h"
#include "burning/manager/views/drop_cursor.h"
#include "platform/ui/controls/tree_ctrl.h"

class CBurnNode;
class CBurnProject;
class CDirectoryTree;

constexpr UINT IDC_DATA_CD_VIEW = 5002;
constexpr UINT ID_DATACD_DELETE = 32776;
constexpr UINT ID_DATACD_PASTE = 32777;
constexpr UINT ID_DATACD_SELECT_ALL = 32778;
constexpr UINT ID_DATACD_NEW_FOLDER = 32782;
constexpr UINT ID_DATACD_RENAME = 32788;
constexpr UINT ID_DATACD_VIEW_LIST = 32789;
constexpr UINT ID_DATACD_VIEW_SMALL = 32790;
constexpr UINT ID_DATACD_VIEW_LARGE = 32791;
constexpr UINT ID_DATACD_VIEW_DETAILS = 32792;
constexpr UINT ID_DATACD_SELECT_ALL_2 = 32811;

// "1,206 KB": bytes / 1024 rounded up, thousands separated by commas.
std::string FormatKilobytes(std::uint64_t bytes);

class CDataCDView : public CDataBaseView {
 public:
  // How a move's source folder relates to its target.
  enum MoveRelation { kUnrelated = 0, kSourceAboveTarget = 1, kTargetAboveSource = 2 };
  // What a move did (relation valid when moved).
  struct MoveResult {
    bool moved = false;
    int relation = kUnrelated;
  };

  CDataCDView();
  ~CDataCDView() override;

  void InitView() override;
  LRESULT OnDrop(COleDropInfo* info) override;
  LRESULT OnDragOver(COleDropInfo* info) override;
  void DeleteSelected() override;
  int Refill() override { return 0; }
  void Paste() override;
  int AddDroppedFiles(const std::vector<BYTE>&) override { return 0; }
  void Sort() override;

  void SetProject(CBurnProject* project) { m_project = project; }
  CBurnProject* GetProject() const { return m_project; }
  // Shows the children of the folder (null: an empty list).
  void Fill(CBurnNode* folder);
  // The Name column widened to the longest name shown (icon included).
  void FitNameColumn();
  CBurnNode* GetCurrentFolder() const { return m_folder; }
  // Adds the files of a DROPFILES block to the folder; the number added.
  int AddFiles(CBurnNode* target, const std::vector<BYTE>& drop);
  // Every path is accepted on this system.
  int IsAcceptableFile(const std::string&) const { return 1; }
  // Makes a "New Folder" in the current folder and starts its rename.
  CBurnNode* NewFolder();
  // Starts the label edit of the row; false when refused.
  bool BeginRename(int row);
  // The limit of the running label edit (0: none running).
  int GetRenameLimit() const { return m_renameLimit; }
  // The checks, questions and moves of dragging nodes into a folder:
  // the first refused node stops it all; Cancel to a replace question
  // keeps the nodes moved before it.
  MoveResult MoveNodes(const std::vector<CBurnNode*>& nodes, CBurnNode* sourceFolder, CBurnNode* targetFolder);
  // Nodes of the running internal drag, collected at its start.
  const std::vector<CBurnNode*>& GetDraggedNodes() const { return m_dragged; }
  std::unique_ptr<CDragImage> CreateDragImage(POINT* hotSpot) override;
  // The row highlighted as drop target (-1: none).
  void SetDropItem(int row);
  int GetDropItem() const { return m_dropItem; }
  // Called after an internal drag or a list move changed folders (the
  // folder tree refreshes its items); unset: the list refills itself.
  void SetMoveListener(std::function<void(const MoveResult&, CBurnNode* source, CBurnNode* target)> listener) {
    m_moveListener = std::move(listener);
  }
  void DropAtIndex(int index) override;
  // The folder tree beside the list: an internal drag that leaves the list
  // targets the tree's folders.
  void SetFolderTree(CDirectoryTree* tree) { m_tree = tree; }
  // Drop feedback of an internal drag at the screen point (from the folder
  // tree when `fromTree`): over the list a folder row that is not selected
  // is the target (cursor 195), anything else none (194), and a folder
  // dragged from the tree is taken anywhere (195); outside the list the
  // tree's item under the point is highlighted (195, the root and the
  // audio part 194).
  void UpdateDropTarget(POINT screen, bool fromTree);
  // Moves the dragged nodes to the drop target found by UpdateDropTarget
  // (inside the list without a folder row: the tree's selected folder);
  // `sourceItem` the tree item of the folder they come from. The drag
  // state is cleared.
  void MoveDraggedNodes(HTREEITEM sourceItem);
  // A folder dragged from the tree: the drag state starts over with it.
  void BeginTreeDrag(CBurnNode* folder);
  // A drag ended without a drop: its state and cursor go.
  void CancelDrag();
  // Drop state of the running drag.
  bool IsDropValid() const { return m_dropValid != 0; }
  bool IsInsideList() const { return m_insideList != 0; }
  HTREEITEM GetTreeDropItem() const { return m_treeDropItem; }
  int GetDropCursor() const { return m_dropCursor.GetShown(); }
  // The menu entries for the current state (id, enabled); 0 a separator.
  std::vector<std::pair<UINT, bool>> ContextMenuEntries() const;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The row's text colour: grey for nodes already on the disc.
  COLORREF RowTextColour(int row) const;

 protected:
  BOOL OnNotifyReflect(NMHDR* header, LRESULT* result) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnRButtonDown(UINT flags, POINT point) override;

 private:
  void ClearDragState();
  int AddPrompt(const std::string& path, int* answer, int question);
  void ShowError(UINT textId, UINT icon) const;
  void ShowText(const std::string& text, UINT icon) const;
  void NotifyDiscChanged(WPARAM wParam, CBurnNode* folder);
  bool IsSceneListShown() const;
  void InsertRow(int index, CBurnNode* node);
  void EndRename(const NMLVDISPINFO& info);
  void ShowContextMenu(POINT screen);

  CBurnProject* m_project = nullptr;
  CBurnNode* m_folder = nullptr;
  int m_dropItem = -1;
  int m_contextItem = -1;
  std::vector<CBurnNode*> m_dragged;
  int m_viewCommand = ID_DATACD_VIEW_DETAILS;
  int m_renameRow = -1;
  int m_renameLimit = 0;
  std::string m_renameText;
  std::function<void(const MoveResult&, CBurnNode*, CBurnNode*)> m_moveListener;
  CDirectoryTree* m_tree = nullptr;
  HTREEITEM m_treeDropItem = nullptr;
  int m_feedbackRow = -2;  // the row of the last feedback (-2: none yet)
  int m_dropValid = 0;
  int m_insideList = 0;
  CDropCursor m_dropCursor;
};
