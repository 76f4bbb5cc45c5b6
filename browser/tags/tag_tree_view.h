#pragma once
// CTagTreeView: the tag tree of the left pane's tag mode. One root item per
// user tag field (flag 0x20) with its values as a hierarchy; item data is
// field << 16 | value (0xFFFF for the field item). Each item has a check
// box: the checked values are the library's tag filter (ApplyTagFilter;
// -1 when only field items are checked). Expansion of the field items is
// kept across rebuilds (all expanded at the first fill). Every row is
// painted by the view ("TagView"/"TagNoView" boxes, fold buttons, icons).
//
// The tag menu (100 Add Field, 101 Add Tag, 102 Delete, 103 Edit, 104
// Attach Tag To Media) and its commands edit the library's tag table
// through the tag dialogs; a tag is dragged onto media with the drag flag
// of the tag tree set.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "browser/tree/tree_pane_interfaces.h"
#include "browser/tree/media_tree_menus.h"
#include "platform/ui/controls/tree_ctrl.h"

class CBaseImage;
class CImageBuffer;
class CMediaLibrary;
class CTagTable;
class CTagTreePane;

constexpr UINT ID_TAG_ADD_FIELD = 100;
constexpr UINT ID_TAG_ADD_TAG = 101;
constexpr UINT ID_TAG_DELETE = 102;
constexpr UINT ID_TAG_EDIT = 103;
constexpr UINT ID_TAG_ATTACH = 104;
constexpr UINT_PTR kTagTreeStartTimer = 100;
constexpr int kTagTreeItemHeight = 24;
constexpr int kTagTreeImageSide = 20;
constexpr COLORREF kTagSelectionFill = 0x844D08;
// The flags of a field the user adds.
constexpr std::uint32_t kAddedFieldFlags = 1022;

constexpr LPARAM TagItemData(int field, int value) {
  return static_cast<LPARAM>((static_cast<std::uint32_t>(field) << 16) | (static_cast<std::uint32_t>(value) & 0xFFFF));
}

class CTagTreeView : public CTreeCtrl, public ITagTreeView {
 public:
  CTagTreeView(IBrowserHost& host, COLORREF background, CTreeGroupingState* snapshot, CMediaTreeView* mediaTree);
  ~CTagTreeView() override;

  BOOL CreateView(CWindow* parent, DWORD style, const RECT& rect);
  void SetPane(CTagTreePane* pane) { m_pane = pane; }

  // ---- ITagTreeView ----
  bool IsVisible() const override;
  int GetCurrentField() const override { return m_currentField; }
  int GetCurrentValue() const override { return m_currentValue; }
  void AttachTag(std::int32_t media, int update, int field, int value) override;
  void InsertTagItem(int field, int value) override;
  void Rebuild() override;
  // Collects the checked value items (post-order) and filters the library
  // by them; the count handed to the library (-1: only field items).
  int ApplyTagFilter() override;
  void UpdatePaneButtons(std::int32_t media);
  // The tag menu's rows for a click that hit an item or not.
  std::vector<TreeMenuRow> TagMenuRows(bool hitItem) const;
  // Checks or clears the item and everything below it.
  void SetCheckBranch(HTREEITEM item, BOOL check);
  // What a click on an item's check box does (the new state given).
  void OnCheckClicked(HTREEITEM item);
  HTREEITEM FindTagItem(int field, int value) const;
  bool IsInitialised() const { return m_initialised; }

  // The parts of an item's row: the row shifted by the horizontal scroll,
  // the button and the check box (squares of the row's height from the
  // item's indentation), the icon (the square that ends where the label
  // begins) and the label to the row's end.
  struct ItemParts {
    RECT row{};
    RECT button{};
    RECT check{};
    RECT icon{};
    RECT text{};
  };
  ItemParts GetItemParts(HTREEITEM item, const RECT& row) const;
  // Paints the item into the given row of the context.
  void DrawItem(CDC& dc, HTREEITEM item, const RECT& row);

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnTimer(UINT_PTR id) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  BOOL OnNotifyReflect(NMHDR* header, LRESULT* result) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  void OnRButtonDown(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;

 private:
  CMediaLibrary* Library() const;
  CTagTable* Tags() const;
  void OnInitialUpdate();
  void Fill();
  void InsertValues(int field, int parent, HTREEITEM parentItem);
  void RecordExpanded();
  bool HitsItemBody(POINT point, HTREEITEM* item, UINT* flags) const;
  void OnAddField();
  void OnAddTag();
  // The selected item with its field and value (0xFFFF: a field's own
  // item); false without a library, its tag table or a selection.
  bool SelectedTag(HTREEITEM* item, int* field, int* value) const;
  void OnDelete();
  void OnEdit();
  void AfterFieldChange(int field);
  bool MediaTreeUsesField(int field) const;
  CImageBuffer* Picture(int which);
  // A 32-bit copy of the picture whose corner colour is the tree's colour.
  std::unique_ptr<CImageBuffer> OnBackground(CBaseImage& picture) const;

  IBrowserHost& m_host;
  COLORREF m_background;
  LOGFONT m_font{};
  CTreeGroupingState* m_snapshot;
  CMediaTreeView* m_mediaTree;
  CTagTreePane* m_pane = nullptr;
  int m_currentField = -1;
  int m_currentValue = -1;
  POINT m_dragOrigin{-1, -1};
  int m_filling = 0;
  std::vector<int> m_expandedFields;
  int m_expandedCount = -1;
  bool m_initialised = false;
  std::unique_ptr<CImageBuffer> m_pictures[5];
  bool m_picturesLoaded = false;
};
