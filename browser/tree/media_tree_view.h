#pragma once
// CMediaTreeView: the left tree of the library browser (modules Photo,
// Video, Music and Document). It mirrors the library's browse tree: one
// item per visible library node (item data: the node's index, 0 the root),
// captioned by node_caption.h and followed by the node's filtered media
// count as "%s(%d)"; the root-level "Search Result" item (data -1); and,
// under the selected node, one item per video that lies directly in it
// (data: its entry index with bit 31 set, so the first is 0x80000000).
// Each library node keeps its item's handle in its 32-bit stamp while the
// view shows it.
//
// Selecting an item makes it the library's view source (a node 0, the
// search result 1, a video's scenes 2) and the media pane follows; the
// library tree's four callbacks (caption, rebuild, sort children, node
// made visible) keep the items in step between rebuilds. The view paints
// every row itself through custom draw (media_tree_view_draw.cpp), handles
// clicks and node drags itself and takes media dragged from a thumbnail
// view onto a node (media_tree_view_input.cpp); video items and their
// pictures are in media_tree_view_videos.cpp.
//
// The first timer after creation (id 100, 1 ms) runs the deferred part of
// start-up once: the view's set-up, the main frame's deferred start and the
// focus to the media pane.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/tree/expand_fields.h"
#include "browser/tree/media_tree_menus.h"
#include "browser/tree/tree_pane_interfaces.h"
#include "platform/ui/controls/tree_ctrl.h"

class CBaseImage;
class CImageBuffer;
class CTagIconCache;
class CMediaLibrary;
class CMediaTree;
class COleDataObject;
class IBrowserHost;
struct CTreeNode;

inline constexpr UINT_PTR kMediaTreeStartTimer = 100;
inline constexpr UINT IDS_SEARCH_RESULT = 12043;
inline constexpr UINT IDS_DRAG_READ_ONLY = 12062;
// TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS |
// TVS_NOHSCROLL.
inline constexpr DWORD kMediaTreeStyle = 0x8027;

// Item data of the special items.
inline constexpr LPARAM kSearchResultData = -1;
inline constexpr LPARAM kFirstVideoItemData = static_cast<LPARAM>(INT32_MIN);
// Data of a video item without an entry: cleaned up with the video items,
// ignored when selected.
inline constexpr LPARAM kNoEntryVideoData = -2;
// A video item's data for its entry index.
constexpr LPARAM VideoItemData(int entry) {
  return static_cast<LPARAM>(static_cast<std::int32_t>(0x80000000u | static_cast<std::uint32_t>(entry)));
}

// Skin pictures of the view (the program's own, standing for its bitmap
// resources 165-169) and the picture of the video mark.
inline constexpr char kTreeMinusPicture[] = "tree_minus";            // 165, 16 x 16
inline constexpr char kTreePlusPicture[] = "tree_plus";              // 166, 16 x 16
inline constexpr char kTreeSearchPicture[] = "tree_search";          // 167, 20 x 20
inline constexpr char kTreeFolderClosedPicture[] = "tree_folder_closed";  // 168, 20 x 20
inline constexpr char kTreeFolderOpenPicture[] = "tree_folder_open";      // 169, 20 x 20
inline constexpr char kVideoTypePicture[] = "video_type";

// Colours of the rows (COLORREF).
inline constexpr COLORREF kTreeTextColor = 0x000000;
inline constexpr COLORREF kTreeSelectedTextColor = 0xFFFFFF;
inline constexpr COLORREF kTreeSelectionFill = 0x844D08;  // RGB 8, 77, 132
inline constexpr COLORREF kTreeMarkFrame = 0xD37C0A;      // RGB 10, 124, 211

class CMediaTreeView : public CTreeCtrl, public IMediaTreeView {
 public:
  // The parts of a row, as the view lays it out.
  struct ItemParts {
    RECT row{};
    RECT button{};
    RECT icon{};
    RECT text{};
    int depth = 0;
  };

  // The library's tree gets the view's callbacks; option.cfg of the host's
  // data folder gives the expand fields.
  CMediaTreeView(IBrowserHost& host, COLORREF background);
  ~CMediaTreeView() override;

  // Creates the window with the view's tree styles added.
  BOOL CreateView(CWindow* parent, DWORD style, const RECT& rect);

  // ---- IMediaTreeView -----------------------------------------------------------
  void SuspendDisplay() override;
  void ResumeDisplay() override;
  void UpdateNodeCounts() override;
  bool HasSelectedItem() const override { return GetSelectedItem() != nullptr; }
  int GetSelectionKind() const override;
  void SelectNode(int node, int keep) override;
  // Every item again from the library's tree; with flag non-zero the
  // selection made at the end runs the selection handler.
  void Rebuild(int flag) override;
  bool IsTreeVisible() const override;

  // ---- the library's tree -----------------------------------------------------------
  void RebuildKeepingSelection();
  // Selects the item of the node (negative: the root), makes it the view
  // source and refreshes the tree (mode 3).
  void SelectNodeById(int node);
  int GetCurrentNode() const;
  // The node's caption and "%s(%d)" with its filtered count.
  std::string FormatNodeCaption(const CTreeNode& node) const;
  std::string FormatNodeText(int node) const;
  // The item of a node, null when it has none.
  HTREEITEM GetNodeItem(int node) const;
  CMediaTree* GetLibraryTree() const;

  // ---- the search result item ------------------------------------------------------
  HTREEITEM InsertSearchResultItem();
  void ShowSearchResultItem();
  HTREEITEM FindSearchResultItem() const;
  // "Search Result" with the filtered count of the library's result.
  std::string SearchResultText() const;

  // ---- video items (media_tree_view_videos.cpp) ----------------------------------------
  void ListVideoItems();
  void CloseVideoItems();
  void OpenVideoItem(LPARAM data);
  void ShowVideoItem(std::int32_t media) override;
  void RemoveVideoItem(std::int32_t media);
  // The picture of a video item's entry, null when it has none.
  CBaseImage* GetVideoItemImage(LPARAM data) const;
  std::int32_t GetVideoItemMedia(LPARAM data) const;
  HTREEITEM GetVideoOwnerItem() const { return m_videoOwner; }
  std::unique_ptr<CImageBuffer> MakeNodeThumbnail(CBaseImage* image, int size, bool videoMark);

  // ---- drawing (media_tree_view_draw.cpp) ------------------------------------------------
  BOOL GetItemParts(HTREEITEM item, ItemParts* parts) const;
  void DrawItem(CDC& dc, HTREEITEM item, const RECT& row);
  void RedrawItem(HTREEITEM item);
  void SetMarkedItem(HTREEITEM item);
  HTREEITEM GetMarkedItem() const { return m_marked; }
  HTREEITEM GetHoverItem() const { return m_hover; }
  // The node's group picture from its first media (again when the media
  // or its file's write time changed).
  void UpdateAlbumThumbnail(int node);

  // ---- drop target (media_tree_view_input.cpp) ---------------------------------------------
  DWORD OnDragEnter(COleDataObject* data, DWORD keyState, POINT point);
  DWORD OnDragOver(COleDataObject* data, DWORD keyState, POINT point);
  BOOL OnDrop(COleDataObject* data, DWORD effect, POINT point);
  void OnDragLeave();

  // ---- state other parts read --------------------------------------------------------------
  CExpandFields& GetExpandFields() { return m_expandFields; }
  COLORREF GetFillColor() const { return m_fillColor; }
  // The album strip's buttons follow the selection kind.
  void SetSelectionKindListener(std::function<void(int kind)> listener) { m_kindListener = std::move(listener); }
  bool IsFilling() const { return m_filling != 0; }
  bool IsDragging() const { return m_dragItem != nullptr; }
  // Whether the deferred start ran.
  bool IsStarted() const { return m_started; }
  // The selection handler (TVN_SELCHANGED).
  void OnSelectionChanged();
  // The view menu at a screen point (the album strip's Browse button).
  virtual void OpenViewMenu(POINT screen);

  // ---- menus and album commands (media_tree_view_menus.cpp) -------------------------
  // The rows of the node menu of an item (empty: no menu) and of the view
  // menu, from the library's current state.
  std::vector<TreeMenuRow> NodeMenuRowsFor(HTREEITEM item) const;
  std::vector<TreeMenuRow> ViewMenuRows() const;
  void ShowNodeMenu(HTREEITEM item, int x, int y);
  void ShowViewMenu(POINT screen);
  // The grouping steps behind the commands.
  void GroupNode(int field, int node);
  void CategorizeRoot(int field);
  void OnGroupBy(UINT id);
  void OnViewNormal();
  void OnViewList();
  void OnViewFolder();
  void OnCategorizeBy(UINT id);
  void OnViewAge();
  void OnAgePerson(UINT id);
  void OnUserCollection(UINT id);
  void OnCollapseAlbums();
  void OnHideAlbum(bool hide);
  void OnDeleteAlbum();
  void OnRenameAlbum();

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnTimer(UINT_PTR id) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  BOOL OnNotifyReflect(NMHDR* header, LRESULT* result) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnRButtonUp(UINT flags, POINT point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnSetFocus(CWindow* oldFocus) override;
  // The node menu of the selected item at a screen point.
  virtual void OpenNodeMenu(POINT screen);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  class DropTarget;
  struct VideoEntry;

  CMediaLibrary* Library() const;
  void InstallTreeCallbacks();
  void RemoveTreeCallbacks();
  void OnInitialUpdate();
  void AddChildItems(int node, HTREEITEM item);
  void SetNodeItem(int node, HTREEITEM item);
  bool IsInSearchResult(HTREEITEM item) const;
  bool IsInBranch(HTREEITEM item, HTREEITEM branch) const;
  void NotifySelectionKind();
  void NodeAddedCallback(int node);
  void SortChildItemsCallback(std::int32_t stamp);
  void OnCustomDraw(NMTVCUSTOMDRAW* draw, LRESULT* result);
  void OnRightClick();
  void StartNodeDrag(POINT point);
  // The selected item's node (-1 none or a special item).
  int SelectedNode() const;
  void DeleteChildItems(HTREEITEM item);
  CBaseImage* Picture(int which);
  // The missing-file badge of the tag icon cache at the size of a group's
  // picture, its corner colour the fill colour; made on first use.
  CBaseImage* MissingBadge(CTagIconCache& icons);
  void FreeVideoList();
  HTREEITEM FindVideoChild(HTREEITEM parent, std::int32_t media) const;
  HTREEITEM AppendVideoItem(std::int32_t media, HTREEITEM parent, HTREEITEM insertAfter);

  IBrowserHost& m_host;
  COLORREF m_background;
  COLORREF m_fillColor;
  std::unique_ptr<CImageBuffer> m_videoMark;
  HTREEITEM m_videoOwner = nullptr;
  std::unique_ptr<std::vector<VideoEntry>> m_videoItems;
  int m_filling = 0;
  HTREEITEM m_marked = nullptr;
  HTREEITEM m_hover = nullptr;
  std::unique_ptr<DropTarget> m_dropTarget;
  LOGFONT m_font{};
  // The view's pictures, their corner colour replaced by the fill colour:
  // minus, plus, search, closed folder, open folder.
  std::unique_ptr<CImageBuffer> m_pictures[5];
  bool m_picturesLoaded = false;
  std::unique_ptr<CImageBuffer> m_missingBadge;
  CExpandFields m_expandFields;
  int m_suppressMark = 0;
  bool m_suspended = false;
  bool m_wasVisible = false;
  bool m_hadFocus = false;
  POINT m_dragOrigin{-1, -1};
  POINT m_rightClickPoint{};
  HTREEITEM m_dragItem = nullptr;
  bool m_started = false;
  int m_quietSelection = 0;
  CMediaTree* m_callbackTree = nullptr;
  std::function<void(int)> m_kindListener;
};
