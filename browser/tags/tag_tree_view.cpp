/*
 * Shows the library's tag fields and their nested values as a self-drawn tree with check boxes,
 * and turns clicks, keys and commands into library changes. Creation only starts a timer, whose
 * first tick fills the tree from the tag table. Each row packs its field and value into its item
 * data, from which drawing, filter and commands read them back. Selecting a row sets
 * m_currentField and m_currentValue, used by dragging and attaching, unless m_filling is above
 * zero. Deleting, editing and attaching also update the media tree when it is grouped by the
 * field.
 */
#include "browser/tags/tag_tree_view.h"

#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "browser/dialogs/tag_dialogs.h"
#include "browser/tags/tag_drag_cursor.h"
#include "browser/tags/tag_icon_cache.h"
#include "browser/tags/tag_tree_pane.h"
#include "browser/tree/browser_host.h"
#include "browser/tree/media_tree_view.h"
#include "imaging/display/color_key.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "library/media_library.h"
#include "library/storage/tag_table.h"
#include "library/tree/media_tree.h"
#include "library/tree/tree_grouping_state.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/controls/custom_draw.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/win/message_box.h"
#include "skin/controls/graph_popup_menu.h"
#include "skin/controls/media_drag_source.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/skin_resources.h"

namespace {

// The values index kPictureNames and m_pictures, so both lists must keep this order; a further
// picture also needs the loop bound of 5 in Picture raised.
enum Picture { kNoView, kView, kDefault, kFold, kUnfold };
constexpr const char* kPictureNames[] = {"TagNoView", "TagView", "TagDefault", "TagTreeNodeFold", "TagTreeNodeUnFold"};
constexpr UINT kTooManyFields = 12158;
constexpr UINT kCannotDeleteField = 12165;
constexpr UINT kAskDeleteField = 12166;
constexpr UINT kAskDeleteTag = 12167;
constexpr UINT kCannotEditField = 12168;
constexpr UINT kMenuAddField = 12153;
constexpr UINT kMenuAddTag = 12154;
constexpr UINT kMenuEdit = 12155;
constexpr UINT kMenuDelete = 12156;
constexpr UINT kMenuAttach = 12157;
// The slack is half the side of the start rectangle handed to DoDragDrop; the threshold below
// decides earlier, in OnMouseMove, whether a drag is begun at all.
constexpr int kDragSlack = 5;
constexpr int kDragThreshold = 4;
constexpr int kDiscSize = 5;
constexpr DWORD kTagTreeStyle = 0x27;

// The field lies in the high word and the value in the low word: 0x00030005 is value 5 of field 3,
// and 0x0003FFFF is the row of field 3 itself. ValueOf hands back that 0xFFFF unchanged, so code
// that wants -1 for a field row has to convert it.
int FieldOf(LPARAM data) { return static_cast<int>((static_cast<std::uint32_t>(data) >> 16) & 0xFFFF); }
int ValueOf(LPARAM data) { return static_cast<int>(static_cast<std::uint32_t>(data) & 0xFFFF); }

}  // namespace

CTagTreeView::CTagTreeView(IBrowserHost& host, COLORREF background, CTreeGroupingState* snapshot,
                           CMediaTreeView* mediaTree)
    : m_host(host), m_background(background), m_snapshot(snapshot), m_mediaTree(mediaTree) {
  // A negative height asks for a character height of 12 units, not a cell height.
  m_font.lfHeight = -12;
  m_font.lfCharSet = DEFAULT_CHARSET;
  m_font.lfQuality = CLEARTYPE_NATURAL_QUALITY;
  std::strncpy(m_font.lfFaceName, "Tahoma", LF_FACESIZE - 1);
}

// Destroying the window here, before the base destructors run, keeps this class's overrides in
// force for the last messages.
CTagTreeView::~CTagTreeView() { DestroyWindow(); }

BOOL CTagTreeView::CreateView(CWindow* parent, DWORD style, const RECT& rect) {
  return Create(parent, style | kTagTreeStyle, rect, 0);
}

CMediaLibrary* CTagTreeView::Library() const { return m_host.GetMediaLibrary(); }

CTagTable* CTagTreeView::Tags() const {
  CMediaLibrary* library = Library();
  return library != nullptr ? library->GetTagTable() : nullptr;
}

bool CTagTreeView::IsVisible() const { return GetSafeHwnd() != nullptr && (GetStyle() & WS_VISIBLE) != 0; }

int CTagTreeView::OnCreate(const CREATESTRUCT& create) {
  if (CTreeCtrl::OnCreate(create) == -1) return -1;
  // Filling waits for a timer message, which is handled only once the creating code has returned
  // to a message loop; by then the maker in InstallTagPaneMaker has linked the pane and set the
  // window text.
  SetTimer(kTagTreeStartTimer, 10);
  return 0;
}

void CTagTreeView::OnTimer(UINT_PTR id) {
  if (id != kTagTreeStartTimer) {
    CTreeCtrl::OnTimer(id);
    return;
  }
  // A window timer repeats until it is killed, and one tick is enough.
  KillTimer(kTagTreeStartTimer);
  OnInitialUpdate();
}

// Takes effect once; later refills go through Rebuild. The window is hidden while the rows and
// their measures are set up and shown again only if it was visible before, so a view created
// hidden stays hidden.
void CTagTreeView::OnInitialUpdate() {
  if (m_initialised) return;
  m_initialised = true;
  const bool visible = (GetStyle() & WS_VISIBLE) != 0;
  if (visible) ShowWindow(SW_HIDE);
  SetItemFont(m_font);
  Fill();
  SetBkColor(m_background);
  // The image list is never painted: it only keeps the icon's place before
  // each label.
  SetImageSize(kTagTreeImageSide, kTagTreeImageSide);
  ModifyStyle(0, TVS_CHECKBOXES);
  SetItemHeight(kTagTreeItemHeight);
  // Button and check box each take a square of the row's height, so that
  // the control's own hit zones are where they are painted.
  SetIndent(kTagTreeItemHeight);
  SetStateImageWidth(kTagTreeItemHeight);
  if (visible) ShowWindow(SW_SHOW);
}

// DrawItem fills the background of its row itself, so erasing first would only add flicker.
BOOL CTagTreeView::OnEraseBkgnd(CDC&) { return FALSE; }

// ---- filling ---------------------------------------------------------------------------------

void CTagTreeView::InsertValues(int field, int parent, HTREEITEM parentItem) {
  CTagTable* tags = Tags();
  const CTagField* f = tags != nullptr ? tags->GetField(field) : nullptr;
  if (f == nullptr) return;
  int value = f->GetFirstChild(parent);
  // Each value's children are inserted before its next sibling, which gives the rows the table's
  // order. A negative index or kNoValue ends the sibling chain, and the guard stops one that runs
  // in a circle: with 4 value slots a level gets at most 5 rows.
  for (int guard = 0; value >= 0 && value != kNoValue && guard <= f->GetValueSlotCount(); ++guard) {
    const CTagValue* v = f->GetValue(value);
    if (v == nullptr) break;
    HTREEITEM item = InsertItem(v->m_name, TagItemData(field, value), parentItem, TVI_LAST);
    InsertValues(field, value, item);
    value = f->GetNextSibling(value);
  }
}

// Adds to whatever the tree holds, so Rebuild empties it first. Fields without a name or without
// the kFieldTag flag get no row.
void CTagTreeView::Fill() {
  CTagTable* tags = Tags();
  if (tags == nullptr) return;
  HTREEITEM select = nullptr;
  for (int field = 0; field < kMaxTagFields; ++field) {
    const CTagField* f = tags->GetField(field);
    if (f == nullptr || f->m_name.empty() || !tags->TestFieldFlag(field, kFieldTag)) continue;
    HTREEITEM item = InsertItem(f->m_name, TagItemData(field, 0xFFFF), TVI_ROOT, TVI_LAST);
    InsertValues(field, -1, item);
    // A negative count means that no expansion state has been recorded yet, and then each field is
    // opened. Once RecordExpanded has run, the count is 0 or more and only the recorded fields
    // open.
    if (m_expandedCount < 0 ||
        std::find(m_expandedFields.begin(), m_expandedFields.end(), field) != m_expandedFields.end()) {
      Expand(item, TVE_EXPAND);
    }
    // The current field's first value is preferred, and the field row serves when it has no
    // values. The current value itself is not looked up.
    if (field == m_currentField) {
      HTREEITEM child = GetChildItem(item);
      select = child ? child : item;
    }
  }
  if (select == nullptr && m_currentField < 0) {
    if (HTREEITEM first = GetRootItem()) select = GetChildItem(first);
  }
  if (select) {
    // With m_filling raised, TVN_SELCHANGED is ignored: this selection leaves m_currentField and
    // m_currentValue as they are and does not bring a field to the front of the icon cache.
    ++m_filling;
    SelectItem(select);
    EnsureVisible(select);
    --m_filling;
  }
}

// Only the field rows are looked at, because Fill reopens nothing deeper. The fields are kept by
// number, since item handles do not outlive DeleteAllItems.
void CTagTreeView::RecordExpanded() {
  m_expandedFields.clear();
  for (HTREEITEM item = GetRootItem(); item; item = GetNextSiblingItem(item)) {
    if (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) m_expandedFields.push_back(FieldOf(GetItemData(item)));
  }
  m_expandedCount = static_cast<int>(m_expandedFields.size());
}

void CTagTreeView::Rebuild() {
  const bool visible = IsVisible();
  if (visible) ShowWindow(SW_HIDE);
  // m_filling is a counter and not a flag because Fill raises and lowers it again inside this
  // bracket; a flag would be cleared too early.
  ++m_filling;
  // An empty tree is not recorded, as that would replace the last known state with "nothing
  // expanded".
  if (GetRootItem()) RecordExpanded();
  DeleteAllItems();
  Fill();
  --m_filling;
  if (visible) ShowWindow(SW_SHOW);
}

// Compares the whole packed data, so a value of 0xFFFF finds the field's own row. The walk covers
// the tree row by row and yields null when the tag has no row.
HTREEITEM CTagTreeView::FindTagItem(int field, int value) const {
  const LPARAM wanted = TagItemData(field, value);
  for (HTREEITEM item = GetFirstPostOrderItem(); item; item = GetNextPostOrderItem(item)) {
    if (GetItemData(item) == wanted) return item;
  }
  return nullptr;
}

// Adds the row of a value that is already in the tag table; an unknown field or value, or a field
// without kFieldTag, is ignored. The row goes last under its parent value, or under the field row
// when it has no parent. Selecting it makes it the current tag, as m_filling is not raised here.
void CTagTreeView::InsertTagItem(int field, int value) {
  CTagTable* tags = Tags();
  if (tags == nullptr || tags->GetField(field) == nullptr || !tags->TestFieldFlag(field, kFieldTag) ||
      tags->GetTagValueName(field, value) == nullptr) {
    return;
  }
  const int parent = tags->GetValueParent(field, value);
  HTREEITEM parentItem = FindTagItem(field, parent < 0 || parent == kNoValue ? 0xFFFF : parent);
  HTREEITEM item = InsertItem(*tags->GetTagValueName(field, value), TagItemData(field, value),
                              parentItem ? parentItem : TVI_ROOT, TVI_LAST);
  if (parentItem) Expand(parentItem, TVE_EXPAND);
  SelectItem(item);
}

// ---- checks and the filter -----------------------------------------------------------------

void CTagTreeView::SetCheckBranch(HTREEITEM item, BOOL check) {
  SetCheck(item, check);
  for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) SetCheckBranch(child, check);
}

// Collects the checked value rows as two parallel lists and hands them to the library's search.
// Two checked values give a count of 2, whatever field rows are checked besides; no checked value
// but a checked field row gives -1; nothing checked gives 0. In the last two cases both lists are
// passed as null.
int CTagTreeView::ApplyTagFilter() {
  std::vector<int> fields;
  std::vector<std::uint16_t> values;
  for (HTREEITEM item = GetFirstPostOrderItem(); item; item = GetNextPostOrderItem(item)) {
    const LPARAM data = GetItemData(item);
    if (ValueOf(data) != 0xFFFF && GetCheck(item)) {
      fields.push_back(FieldOf(data));
      values.push_back(static_cast<std::uint16_t>(ValueOf(data)));
    }
  }
  int count = static_cast<int>(fields.size());
  if (count == 0) {
    for (HTREEITEM item = GetRootItem(); item; item = GetNextSiblingItem(item)) {
      if (GetCheck(item)) count = -1;
    }
  }
  if (CMediaLibrary* library = Library()) {
    library->Search(count, fields.empty() ? nullptr : fields.data(), values.empty() ? nullptr : values.data());
  }
  return count;
}

void CTagTreeView::OnCheckClicked(HTREEITEM item) {
  const BOOL check = GetCheck(item) ? FALSE : TRUE;
  // Unchecking a value clears its field row too. If that row stayed checked after the last value
  // was unchecked, ApplyTagFilter would pass -1 instead of 0.
  if (!check) {
    HTREEITEM top = item;
    while (HTREEITEM parent = GetParentItem(top)) top = parent;
    if (top != item) SetCheck(top, FALSE);
  }
  SetCheckBranch(item, check);
  m_host.RefreshMediaView();
  ApplyTagFilter();
  m_host.RefreshMediaPane();
}

BOOL CTagTreeView::OnNotifyReflect(NMHDR* header, LRESULT* result) {
  switch (header->code) {
    // The answer to the first stage asks for a notice per row; the answer to each row stage keeps
    // the control from painting over what DrawItem has drawn.
    case NM_CUSTOMDRAW: {
      auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(header);
      if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
      } else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        const auto item = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
        RECT row{};
        if (draw->nmcd.hdc && GetItemRect(item, &row, FALSE)) DrawItem(*draw->nmcd.hdc, item, row);
        *result = CDRF_SKIPDEFAULT;
      } else {
        *result = 0;
      }
      return TRUE;
    }
    case TVN_SELCHANGED: {
      *result = 0;
      // Selection changes caused by refilling or by moving rows are not the user's choice and must
      // not change the current tag.
      if (m_filling) return TRUE;
      HTREEITEM item = GetSelectedItem();
      if (!item) return TRUE;
      const LPARAM data = GetItemData(item);
      m_currentField = FieldOf(data);
      // A field row is kept as -1 here, not as 0xFFFF, so that the tests for a value of at least 0
      // in UpdatePaneButtons, OnMouseMove and AttachTag turn it away.
      m_currentValue = ValueOf(data) == 0xFFFF ? -1 : ValueOf(data);
      if (CTagIconCache* icons = m_host.GetTagIconCache()) icons->ShowField(m_currentField, m_currentValue, true);
      UpdatePaneButtons(m_host.GetCurrentMediaId());
      return TRUE;
    }
    default: return FALSE;
  }
}

// ---- drawing ------------------------------------------------------------------------------------

CImageBuffer* CTagTreeView::Picture(int which) {
  if (!m_picturesLoaded) {
    // Set before loading, so a picture the skin lacks is not looked for again at each draw; its
    // entry stays null.
    m_picturesLoaded = true;
    for (int i = 0; i < 5; ++i) {
      std::unique_ptr<CImageBuffer> picture = LoadSkinImage(kPictureNames[i]);
      // The skin's pictures lie on a key colour (their corners): a copy
      // whose key is the tree's colour shows only the picture.
      if (picture) m_pictures[i] = OnBackground(*picture);
    }
  }
  return m_pictures[which].get();
}

std::unique_ptr<CImageBuffer> CTagTreeView::OnBackground(CBaseImage& picture) const {
  std::unique_ptr<CImageBuffer> copy = CreateImageOfDepth(picture, 32);
  // A COLORREF holds red in its low byte, so red and blue change places before the colour is used
  // on image pixels.
  if (copy) MakeBackgroundTransparent(copy.get(), SwapRedBlue(m_background & 0xFFFFFF));
  return copy;
}

// Works out where the pieces of a row lie, in client coordinates. With a row 20 high, an indent of
// 20, no scrolling and a row starting at 0, an item one level deep has its button at 20 to 40 and
// its check box at 40 to 60. The icon is the square that ends where the label begins.
CTagTreeView::ItemParts CTagTreeView::GetItemParts(HTREEITEM item, const RECT& rowRect) const {
  ItemParts parts;
  parts.row = rowRect;
  // The full-row rectangle does not move with horizontal scrolling, so the offset is taken off
  // here; the label rectangle fetched below needs no such correction.
  const int scroll = GetScrollPos(SB_HORZ);
  parts.row.left -= scroll;
  parts.row.right -= scroll;
  int depth = 0;
  for (HTREEITEM p = GetParentItem(item); p; p = GetParentItem(p)) ++depth;
  const int side = parts.row.bottom - parts.row.top;
  const int indent = static_cast<int>(GetIndent());
  parts.button = RECT{parts.row.left + indent * depth, parts.row.top, parts.row.left + indent * depth + side,
                      parts.row.bottom};
  parts.check = RECT{parts.button.right, parts.row.top, parts.button.right + side, parts.row.bottom};
  RECT label{};
  GetItemRect(item, &label, TRUE);
  // The label's place in the given row.
  parts.text = RECT{label.left, parts.row.top, rowRect.right, parts.row.bottom};
  const int textHeight = parts.text.bottom - parts.text.top;
  parts.icon = RECT{parts.text.left - textHeight, parts.text.top, parts.text.left, parts.text.bottom};
  return parts;
}

// Paints the whole row, since the default drawing is skipped. The background comes first because
// everything else is laid over it.
void CTagTreeView::DrawItem(CDC& dc, HTREEITEM item, const RECT& rowRect) {
  if (!item) return;
  dc.FillSolidRect(rowRect, m_background);
  const ItemParts parts = GetItemParts(item, rowRect);

  const bool selected = (GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) != 0;
  const std::string caption = GetItemText(item);
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
  CFont* previousFont = font ? dc.SelectObject(font.get()) : nullptr;
  RECT measured = parts.text;
  // This first call only measures. The text is then centred by hand: 14 high in a row of 20, it
  // starts 3 below the top. The selection fill uses the same rectangle and so covers the text
  // only, not the row. DT_NOPREFIX keeps an ampersand in a tag name visible.
  dc.DrawText(caption, &measured, DT_CALCRECT | DT_NOPREFIX);
  const int height = measured.bottom - measured.top;
  measured.top = parts.text.top + ((parts.text.bottom - parts.text.top) - height) / 2;
  measured.bottom = measured.top + height;
  dc.SetBkMode(OPAQUE);
  dc.SetBkColor(selected ? kTagSelectionFill : m_background);
  dc.SetTextColor(selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
  if (selected) dc.FillSolidRect(measured, kTagSelectionFill);
  dc.DrawText(caption, &measured, DT_NOPREFIX);
  // The font must be out of the device context before the local CFont is destroyed at the end of
  // this method.
  if (previousFont) dc.SelectObject(previousFont);

  if (ItemHasChildren(item)) {
    DrawImageCenteredInRect(Picture((GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) ? kUnfold : kFold), dc,
                            parts.button);
  }
  DrawImageCenteredInRect(Picture(GetCheck(item) ? kView : kNoView), dc, parts.check);

  CBaseImage* back = Picture(kDefault);
  if (back == nullptr) return;
  const LPARAM data = GetItemData(item);
  const int field = FieldOf(data);
  const int value = ValueOf(data);
  CTagTable* tags = Tags();
  const CTagField* f = tags != nullptr ? tags->GetField(field) : nullptr;
  // v stays null for a field row, which is how the choice below tells it from a value.
  const CTagValue* v = f != nullptr && value != 0xFFFF ? f->GetValue(value) : nullptr;
  std::unique_ptr<CImageBuffer> icon;
  // A value shows its own icon and a field row the field's. A value without an icon does not
  // borrow the field's but gets the colour disc of its field.
  if (v != nullptr && v->m_icon) {
    icon = OnBackground(*v->m_icon);
  } else if (v == nullptr && f != nullptr && f->m_icon) {
    icon = OnBackground(*f->m_icon);
  } else {
    // The disc is drawn on a copy, as the default picture is shared by all rows.
    icon = CImageBufferCopy(*back);
    if (icon) CTagIconCache::DrawColourDisc(*icon, field, kDiscSize);
  }
  if (icon) DrawImageCenteredInRect(icon.get(), dc, parts.icon);
}

// ---- mouse and keys -------------------------------------------------------------------------------

bool CTagTreeView::HitsItemBody(POINT point, HTREEITEM* item, UINT* flags) const {
  // The button and the check box do not count as body. *item is filled even when the result is
  // false, and the mouse handlers rely on that to tell a hit on those parts from a hit on empty
  // space.
  UINT hit = 0;
  *item = HitTest(point, &hit);
  if (flags) *flags = hit;
  return *item != nullptr && (hit & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMRIGHT)) != 0;
}

void CTagTreeView::OnLButtonDown(UINT flags, POINT point) {
  HTREEITEM item = nullptr;
  UINT hit = 0;
  if (HitsItemBody(point, &item, &hit)) {
    // Must be tested before SelectItem: only a click on a row that was already selected folds or
    // unfolds it.
    if (item == GetSelectedItem()) Expand(item, TVE_TOGGLE);
    SelectItem(item);
    const LPARAM data = GetItemData(item);
    // Set here as well, because clicking the row that is already selected brings no
    // TVN_SELCHANGED. That happens after Fill, which selects a row without making it current.
    m_currentField = FieldOf(data);
    m_currentValue = ValueOf(data) == 0xFFFF ? -1 : ValueOf(data);
    // Arms a possible drag; OnMouseMove measures from this point, and the capture keeps the moves
    // coming when the pointer leaves the window.
    m_dragOrigin = point;
    SetCapture();
    return;
  }
  if (item && (hit & TVHT_ONITEMSTATEICON)) {
    // The click is not passed on, because the control's own check box handling would act on the
    // same click again.
    OnCheckClicked(item);
    return;
  }
  CTreeCtrl::OnLButtonDown(flags, point);
}

void CTagTreeView::OnLButtonUp(UINT flags, POINT point) {
  // A negative x means that no drag is armed.
  m_dragOrigin = POINT{-1, -1};
  ReleaseCapture();
  CTreeCtrl::OnLButtonUp(flags, point);
}

void CTagTreeView::OnLButtonDblClk(UINT flags, POINT point) {
  UINT hit = 0;
  HTREEITEM item = HitTest(point, &hit);
  // The icon is left out here, unlike in HitsItemBody. A double click only ever checks the branch;
  // unchecking is left to the check box.
  if (item && (hit & (TVHT_ONITEMLABEL | TVHT_ONITEMRIGHT))) {
    SetCheckBranch(item, TRUE);
    m_host.RefreshMediaView();
    ApplyTagFilter();
    m_host.RefreshMediaPane();
    return;
  }
  CTreeCtrl::OnLButtonDblClk(flags, point);
}

std::vector<TreeMenuRow> CTagTreeView::TagMenuRows(bool hitItem) const {
  const HTREEITEM selected = GetSelectedItem();
  const bool onItem = hitItem && selected != nullptr;
  const bool onValue = onItem && ValueOf(GetItemData(selected)) != 0xFFFF;
  std::vector<TreeMenuRow> rows(5);
  const UINT ids[] = {ID_TAG_ADD_FIELD, ID_TAG_ADD_TAG, ID_TAG_DELETE, ID_TAG_EDIT, ID_TAG_ATTACH};
  const UINT texts[] = {kMenuAddField, kMenuAddTag, kMenuDelete, kMenuEdit, kMenuAttach};
  for (int i = 0; i < 5; ++i) {
    rows[static_cast<std::size_t>(i)].id = ids[i];
    rows[static_cast<std::size_t>(i)].text = LoadSkinText(texts[i]);
  }
  // Adding a tag, deleting and editing need a row under the pointer, while attaching needs a value
  // row and a current media. On a field row the first three are therefore enabled and Attach is
  // not; on empty space all four are disabled.
  rows[1].enabled = rows[2].enabled = rows[3].enabled = onItem;
  rows[4].enabled = onValue && m_host.GetCurrentMediaId() != -1;
  return rows;
}

void CTagTreeView::OnRButtonDown(UINT flags, POINT point) {
  HTREEITEM item = nullptr;
  UINT hit = 0;
  const bool body = HitsItemBody(point, &item, &hit);
  if (body) {
    // Selected before the menu opens, because OnAddTag, OnDelete and OnEdit work on the selected
    // row and AttachTag on the current tag.
    SelectItem(item);
    const LPARAM data = GetItemData(item);
    m_currentField = FieldOf(data);
    m_currentValue = ValueOf(data) == 0xFFFF ? -1 : ValueOf(data);
  }
  // The menu opens over a row's body or over empty space; a right click on a button or check box
  // goes to the control.
  if (body || item == nullptr) {
    POINT screen = point;
    ClientToScreen(&screen);
    GraphPopupItems items;
    for (const TreeMenuRow& row : TagMenuRows(body)) {
      auto menuItem = std::make_unique<CGraphPopupMenuItem>();
      menuItem->id = row.id;
      menuItem->text = row.text;
      menuItem->enabled = row.enabled ? TRUE : FALSE;
      items.push_back(std::move(menuItem));
    }
    TrackGraphPopupMenu(this, screen.x, screen.y, items, {}, -1, 0, TRUE, {});
    return;
  }
  CTreeCtrl::OnRButtonDown(flags, point);
}

void CTagTreeView::OnMouseMove(UINT flags, POINT point) {
  // A field row has a current value of -1 and so cannot be dragged. The distance must exceed the
  // threshold on one axis: 4 pixels do nothing, 5 start the drag.
  if ((flags & MK_LBUTTON) && m_dragOrigin.x >= 0 && m_currentValue >= 0 &&
      (std::abs(point.x - m_dragOrigin.x) > kDragThreshold || std::abs(point.y - m_dragOrigin.y) > kDragThreshold)) {
    COleDataSource data;  // the drag carries no data: the flag tells
    POINT screen = point;
    ClientToScreen(&screen);
    const RECT start{screen.x - kDragSlack, screen.y - kDragSlack, screen.x + kDragSlack, screen.y + kDragSlack};
    // DoDragDrop returns only when the drag is over, so the flag holds for exactly its duration.
    m_host.SetDragFlag(BrowserDragKind::kTagTree, true);
    // The dragged tag's icon over the hand while the drag lasts.
    std::optional<QCursor> cursor;
    if (CTagIconCache* icons = m_host.GetTagIconCache()) cursor = MakeTagDragCursor(*icons, m_currentField, m_currentValue);
    if (cursor) QGuiApplication::setOverrideCursor(*cursor);
    CMediaDragSource source;
    data.DoDragDrop(DROPEFFECT_MOVE, &start, &source);
    // Qt keeps override cursors on a stack, so one is taken off only if one was put on.
    if (cursor) QGuiApplication::restoreOverrideCursor();
    m_host.SetDragFlag(BrowserDragKind::kTagTree, false);
    // The drag swallows the button release, so what OnLButtonUp would do is done here.
    m_dragOrigin = POINT{-1, -1};
    ReleaseCapture();
    return;
  }
  CTreeCtrl::OnMouseMove(flags, point);
}

void CTagTreeView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == VK_TAB) {
    // Tab moves on through the focus ring of the owner window; without an owner the key is
    // dropped.
    if (const HWND owner = GetGraphFocusManager().GetOwnerWindow()) {
      ::SendMessage(owner, WM_FOCUS_RING, VK_TAB, reinterpret_cast<LPARAM>(static_cast<CWindow*>(this)));
    }
    return;
  }
  if (vk == VK_DELETE) {
    SendMessage(WM_COMMAND, MAKEWPARAM(ID_TAG_DELETE, 0), 0);
    // The delete command may have shown message boxes, so the focus is taken back to the tree.
    SetFocus();
    return;
  }
  CTreeCtrl::OnKeyDown(vk, repeat, flags);
}

// ---- commands ----------------------------------------------------------------------------------

BOOL CTagTreeView::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_TAG_ADD_FIELD: OnAddField(); return TRUE;
    case ID_TAG_ADD_TAG: OnAddTag(); return TRUE;
    case ID_TAG_DELETE: OnDelete(); return TRUE;
    case ID_TAG_EDIT: OnEdit(); return TRUE;
    // -1 for the media stands for the host's current view items, and -1 for field and value for
    // the current tag.
    case ID_TAG_ATTACH: AttachTag(-1, 0, -1, -1); return TRUE;
    default: return CTreeCtrl::OnCommand(wParam, lParam);
  }
}

void CTagTreeView::UpdatePaneButtons(std::int32_t media) {
  if (m_pane) m_pane->EnableAttach(media != -1 && m_currentValue >= 0 ? TRUE : FALSE);
}

bool CTagTreeView::MediaTreeUsesField(int field) const {
  CMediaLibrary* library = Library();
  return library != nullptr && library->GetMediaTree() != nullptr &&
         library->GetMediaTree()->IsGroupedBy(library->GetTagTable(), field, -1);
}

void CTagTreeView::AfterFieldChange(int field) {
  CMediaLibrary* library = Library();
  // The grouping is applied to the media tree before its view is rebuilt, as the view would
  // otherwise show the groups from before the change.
  if (library != nullptr && m_snapshot != nullptr && MediaTreeUsesField(field)) {
    m_snapshot->ApplyGrouping(*library->GetMediaTree(), library->GetTagTable());
    if (m_mediaTree) m_mediaTree->Rebuild(1);
  }
  const std::vector<std::int32_t> selected = m_host.GetCurrentViewItems();
  m_host.UpdateToolbarForSelection(static_cast<int>(selected.size()), selected.empty() ? -1 : selected.front());
}

void CTagTreeView::OnAddField() {
  CMediaLibrary* library = Library();
  if (library == nullptr) return;
  CNewFieldDlg dialog(library->GetTagTable());
  if (dialog.DoModal() != IDOK) return;
  const int field = library->AddField(dialog.m_fieldName, kAddedFieldFlags, -1);
  // The field is created before any row is added, so a refusal leaves the tree untouched.
  if (field < 0) {
    MessageBox(GetSafeHwnd(), LoadSkinText(kTooManyFields), {}, MB_OK);
    return;
  }
  const int tag = library->AddTagValue(field, -1, -1, dialog.m_tagName);
  HTREEITEM fieldItem = InsertItem(dialog.m_fieldName, TagItemData(field, 0xFFFF), TVI_ROOT, TVI_LAST);
  if (tag >= 0) InsertItem(dialog.m_tagName, TagItemData(field, tag), fieldItem, TVI_FIRST);
  Expand(fieldItem, TVE_EXPAND);
  // Selecting the field row makes the new field current with no value, which disables Attach until
  // a value is chosen.
  SelectItem(fieldItem);
}

void CTagTreeView::OnAddTag() {
  CMediaLibrary* library = Library();
  HTREEITEM selected = GetSelectedItem();
  if (library == nullptr || !selected) return;
  const LPARAM data = GetItemData(selected);
  const int field = FieldOf(data);
  CTagEditorDlg dialog(library->GetTagTable());
  dialog.SetTarget(field, -1, kTagEditorTagMode);
  dialog.m_defaultParent = ValueOf(data);
  if (dialog.DoModal() != IDOK) return;
  // A negative parent puts the new tag directly under the field. Its row is found through 0xFFFF,
  // the low word of a field row's data.
  const int parent = dialog.m_chosenParent;
  const int value = library->AddTagValue(field, parent < 0 ? -1 : parent, -1, dialog.m_name);
  if (value < 0) return;
  HTREEITEM parentItem = FindTagItem(field, parent < 0 ? 0xFFFF : parent);
  if (!parentItem) parentItem = selected;
  InsertItem(dialog.m_name, TagItemData(field, value), parentItem, TVI_LAST);
  Expand(parentItem, TVE_EXPAND);
}

// On success the library and the tag table are known to exist, which OnDelete and OnEdit rely on
// without testing again. The value is the raw low word, 0xFFFF for a field row; on failure the
// outputs are left alone.
bool CTagTreeView::SelectedTag(HTREEITEM* item, int* field, int* value) const {
  HTREEITEM selected = GetSelectedItem();
  if (Library() == nullptr || Tags() == nullptr || !selected) return false;
  const LPARAM data = GetItemData(selected);
  *item = selected;
  *field = FieldOf(data);
  *value = ValueOf(data);
  return true;
}

void CTagTreeView::OnDelete() {
  CMediaLibrary* library = Library();
  CTagTable* tags = Tags();
  HTREEITEM selected = nullptr;
  int field = -1;
  int value = -1;
  if (!SelectedTag(&selected, &field, &value)) return;
  if (value == 0xFFFF) {
    // A field with this flag is refused before the question is asked. The library can still refuse
    // afterwards with a negative result, and then the row stays.
    if (tags->TestFieldFlag(field, 0x01)) {
      MessageBox(GetSafeHwnd(), LoadSkinText(kCannotDeleteField), {}, MB_OK);
      return;
    }
    if (MessageBox(GetSafeHwnd(), LoadSkinText(kAskDeleteField), {}, MB_YESNO) != IDYES) return;
    if (library->DeleteField(field) < 0) {
      MessageBox(GetSafeHwnd(), LoadSkinText(kCannotDeleteField), {}, MB_OK);
      return;
    }
  } else {
    if (MessageBox(GetSafeHwnd(), LoadSkinText(kAskDeleteTag), {}, MB_YESNO) != IDYES) return;
    library->DeleteTagValue(field, value);
  }
  // The row goes only after the library has been changed, and its child rows go with it.
  DeleteItem(selected);
  AfterFieldChange(field);
}

void CTagTreeView::OnEdit() {
  CMediaLibrary* library = Library();
  CTagTable* tags = Tags();
  HTREEITEM selected = nullptr;
  int field = -1;
  int tagValue = -1;
  if (!SelectedTag(&selected, &field, &tagValue)) return;
  const int value = tagValue == 0xFFFF ? -1 : tagValue;
  // The flag protects the field itself only; the values of such a field can still be edited.
  if (value < 0 && tags->TestFieldFlag(field, 0x01)) {
    MessageBox(GetSafeHwnd(), LoadSkinText(kCannotEditField), {}, MB_OK);
    return;
  }
  CTagEditorDlg dialog(tags);
  dialog.SetTarget(field, value, value < 0 ? kTagEditorFieldMode : kTagEditorTagMode);
  if (dialog.DoModal() != IDOK) return;
  if (value < 0) {
    tags->RenameField(field, dialog.m_name);
    SetItemText(selected, dialog.m_name);
  } else {
    tags->RenameTagValue(field, value, dialog.m_name);
    SetItemText(selected, dialog.m_name);
    const int oldParent = tags->GetValueParent(field, value);
    // Both parents are brought to one form, with kNoValue for "directly under the field", before
    // they are compared. An old and a new parent of -1 thus count as equal and nothing is moved.
    const int newParent = dialog.m_chosenParent < 0 ? kNoValue : dialog.m_chosenParent;
    const int oldKey = oldParent < 0 ? kNoValue : oldParent;
    if (newParent != oldKey) {
      tags->MoveTagValue(field, value, newParent == kNoValue ? -1 : newParent);
      // Deleting rows can shift the selection; while this is raised, the current field and value
      // stay as they were.
      ++m_filling;
      DeleteItem(selected);
      // The new parent's item again, with its whole subtree read afresh.
      HTREEITEM parentItem = FindTagItem(field, newParent == kNoValue ? 0xFFFF : newParent);
      if (parentItem) {
        // Place, text and data have to be read before the row is deleted. The new row follows the
        // old previous sibling, or comes first if there was none, so the parent keeps its
        // position.
        HTREEITEM above = GetParentItem(parentItem);
        HTREEITEM previous = GetPrevSiblingItem(parentItem);
        const std::string text = GetItemText(parentItem);
        const LPARAM parentData = GetItemData(parentItem);
        DeleteItem(parentItem);
        parentItem = InsertItem(text, parentData, above ? above : TVI_ROOT, previous ? previous : TVI_FIRST);
        InsertValues(field, newParent == kNoValue ? -1 : newParent, parentItem);
        Expand(parentItem, TVE_EXPAND);
      }
      --m_filling;
    }
    library->SetModified();
  }
  if (MediaTreeUsesField(field)) m_host.RefreshMediaTree(0);
  const std::vector<std::int32_t> items = m_host.GetCurrentViewItems();
  m_host.UpdateToolbarForSelection(static_cast<int>(items.size()), items.empty() ? -1 : items.front());
}

void CTagTreeView::AttachTag(std::int32_t media, int update, int field, int value) {
  // If either one is missing, both are taken from the current tag, so a given field is never
  // paired with a foreign value.
  if (field == -1 || value == -1) {
    field = m_currentField;
    value = m_currentValue;
  }
  CMediaLibrary* library = Library();
  // Leaves before the wait cursor is shown, so that showing and hiding it stay paired.
  if (value < 0 || field < 0 || library == nullptr) return;
  m_host.ShowWaitCursor(true);
  const std::vector<std::int32_t> targets =
      media == -1 ? m_host.GetCurrentViewItems() : std::vector<std::int32_t>{media};
  for (const std::int32_t id : targets) library->SetFieldValue(id, field, value, nullptr, 1);
  CTagIconCache* icons = m_host.GetTagIconCache();
  // The new value can put a media into another group, so the grouping is applied again before the
  // media tree is rebuilt. The icon cache is then told not to redraw; in the other case it is
  // asked to.
  if (MediaTreeUsesField(field) && m_snapshot != nullptr) {
    m_snapshot->ApplyGrouping(*library->GetMediaTree(), library->GetTagTable());
    if (m_mediaTree) m_mediaTree->Rebuild(0);
    if (icons) icons->ShowField(field, value, false);
  } else if (icons) {
    icons->ShowField(field, value, true);
  }
  // Fetched again and not taken from targets, because the rebuild may have changed the view and
  // targets may hold just the one media passed in.
  const std::vector<std::int32_t> selected = m_host.GetCurrentViewItems();
  m_host.UpdateSelection(static_cast<int>(selected.size()), selected.empty() ? -1 : selected.front(), update != 0);
  m_host.ShowWaitCursor(false);
}
