/*
 * Runs a tree control whose items carry either burn node pointers (a project's folders) or small
 * category numbers; IsCategoryMode and IsExportMode tell which reading of the item data holds.
 * Adding, deleting or creating folders changes the project first, then the branch is rebuilt from
 * its nodes, so item handles below it do not survive. Drops and pastes pass their target through
 * m_dropItem, menu commands through m_contextItem. A selection is reported to the parent window by
 * message. Folder drags leave their state, the target search and the move to the file list.
 */
#include "burning/manager/views/directory_tree.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "burning/manager/dialogs/file_info_dlg.h"
#include "burning/burn_services.h"
#include "burning/manager/views/audio_cd_view.h"
#include "burning/manager/views/burn_view_hooks.h"
#include "burning/manager/views/data_cd_view.h"
#include "burning/manager/views/drag_image.h"
#include "burning/project/burn_node.h"
#include "burning/project/burn_project.h"
#include "burning/project/disc_name_rules.h"
#include "idl/messages.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/win/message_box.h"
#include "platform/win/text.h"
#include "resources/strings/app_title.h"
#include "skin/pages/prompt_dlg.h"
#include "skin/pages/skin_resources.h"

namespace {

// Counted in bytes. A longer node name is cut in its tree label alone, while a dropped path longer
// than this is skipped altogether.
constexpr std::size_t kItemTextLimit = 260;
constexpr UINT kTreeKeyF2 = 0x71;
// Indexed by category number. Categories start at 1, so entry 0 only fills the gap.
constexpr UINT kCategoryNames[] = {0, 13010, 13011, 13009, 13013, 13012};

// Roots and parts count as folders too, so this decides which children get a tree item at all.
bool IsFolderLike(const CBurnNode* node) {
  return (node->GetFlags() & (kNodeFolder | kNodeRoot | kNodePart)) != 0;
}
bool IsRootNode(const CBurnNode* node) { return (node->GetFlags() & (kNodePart | kNodeRoot)) != 0; }
bool IsOnDisc(const CBurnNode* node) { return (node->GetFlags() & kNodeImported) != 0; }
bool IsLocked(const CBurnNode* node) { return (node->GetFlags() & kNodeFixed) != 0; }

// Folds just A to Z and compares other bytes by their unsigned value, so the order does not depend
// on the locale. When one name is the start of the other the shorter comes first: "Music" against
// "music2" gives -1.
int CompareNamesNoCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto fold = [](char c) { return static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c); };
    if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Folders already on the disc first, then by name.
int CompareFolders(LPARAM first, LPARAM second, LPARAM) {
  const auto* a = reinterpret_cast<const CBurnNode*>(first);
  const auto* b = reinterpret_cast<const CBurnNode*>(second);
  // Items without a node compare as equal, so the sort leaves their order to the control.
  if (!a || !b) return 0;
  if (IsOnDisc(a) != IsOnDisc(b)) return IsOnDisc(a) ? -1 : 1;
  return CompareNamesNoCase(a->GetName(0), b->GetName(0));
}

std::string FormatWithText(UINT textId, const std::string& text) {
  return FillPlaceholders(LoadSkinText(textId), {text});
}

}  // namespace

// The label edit box: typing filtered by the name mode, Return applies,
// Escape cancels, losing the focus applies.
class CDirectoryTree::CLabelEdit : public CEdit {
 public:
  CLabelEdit(CDirectoryTree& tree, bool isoNames) : m_tree(tree), m_isoNames(isoNames) {}

 protected:
  void OnChar(UINT ch, UINT repeat, UINT flags) override {
    if (ch == kCharReturn || ch == kCharEscape) {
      // This call destroys the box's window and hands the object over to m_retiredEdit, so the
      // handler must return without touching the box again.
      m_tree.FinishLabelEdit(ch == kCharReturn);
      return;
    }
    // Such a character does not fit the char that FilterLabelChar takes. It goes straight to the
    // edit box, or is dropped when ISO names are required.
    if (ch > 0xFF) {
      if (!m_isoNames) CEdit::OnChar(ch, repeat, flags);
      return;
    }
    // The filter may change the character: with ISO names a typed 'b' arrives as 'B'. Zero means
    // the key is swallowed.
    const char accepted = FilterLabelChar(static_cast<char>(ch), m_isoNames);
    if (accepted) CEdit::OnChar(static_cast<unsigned char>(accepted), repeat, flags);
  }
  // The base class runs first because FinishLabelEdit destroys the window. If the focus is lost
  // through that destruction, the second call finds m_editItem already null and does nothing.
  void OnKillFocus(CWindow* newFocus) override {
    CEdit::OnKillFocus(newFocus);
    m_tree.FinishLabelEdit(true);
  }

 private:
  static constexpr UINT kCharReturn = 13;
  static constexpr UINT kCharEscape = 27;
  CDirectoryTree& m_tree;
  bool m_isoNames;
};

CDirectoryTree::CDirectoryTree() = default;

// Both edit objects hold a reference to this tree, so they are destroyed while the tree and its
// window still exist.
CDirectoryTree::~CDirectoryTree() {
  m_dragImage.reset();
  m_labelEdit.reset();
  m_retiredEdit.reset();
  m_dropTarget.Revoke();
  DestroyWindow();
}

void CDirectoryTree::InitTree() {
  // Revoking first lets InitTree run again without registering the same target twice.
  m_dropTarget.Revoke();
  m_dropTarget.Register(this);
}

// Answers the effect for the point under the mouse and stores the item in m_dropItem, which OnDrop
// later relies on. A drag from the library is accepted for every project kind, other file drags
// only for the four kinds listed below.
LRESULT CDirectoryTree::OnDragOver(COleDropInfo* info) {
  if (m_code == 34 || m_code == 35 || IsCategoryMode() || IsExportMode()) return DROPEFFECT_NONE;
  if (!info || !info->m_pDataObject || !info->m_pDataObject->IsDataAvailable(CF_HDROP)) return DROPEFFECT_NONE;
  const BurnViewHooks& hooks = GetBurnViewHooks();
  const bool libraryDrag = hooks.isLibraryDragRunning && hooks.isLibraryDragRunning();
  const int kind = m_project ? m_project->GetKind() : 0;
  const bool filesKind = kind == kBurnKindData || kind == kBurnKindBootable || kind == kBurnKindEnhancedCd ||
                         kind == kBurnKindMixedMode;
  if (!libraryDrag && !filesKind) return DROPEFFECT_NONE;
  HTREEITEM item = HitTest(info->m_point);
  // The audio part takes only the library's media.
  if (item && item == m_audioItem && !libraryDrag) item = nullptr;
  m_dropItem = item;
  Select(item, TVGN_DROPHILITE);
  return item ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

// Does no hit test of its own: the target is the item the last OnDragOver stored. With none
// stored, AddDroppedFiles falls back to the root item.
LRESULT CDirectoryTree::OnDrop(COleDropInfo* info) {
  if (!info || !info->m_pDataObject || !info->m_pDataObject->IsDataAvailable(CF_HDROP)) return 0;
  Select(nullptr, TVGN_DROPHILITE);
  if (IsCategoryMode() || IsExportMode()) return 0;
  const std::vector<BYTE> drop = info->m_pDataObject->GetGlobalData(CF_HDROP);
  if (m_dropItem && m_dropItem == m_audioItem) {
    if (m_trackView) m_trackView->AddDroppedFiles(drop);
  } else {
    AddDroppedFiles(drop);
  }
  m_dropItem = nullptr;
  return 1;
}

// In category and export modes the item data is a number, and casting it would give a bogus
// pointer. Callers therefore get null there and need only one check.
CBurnNode* CDirectoryTree::NodeOf(HTREEITEM item) const {
  return item && !IsCategoryMode() && !IsExportMode() ? reinterpret_cast<CBurnNode*>(GetItemData(item)) : nullptr;
}

void CDirectoryTree::ShowError(const std::string& text) const {
  MessageBox(GetSafeHwnd(), text, kAppTitle, MB_OK | MB_ICONERROR);
}

// ---- node mode ----------------------------------------------------------------------------------------------

HTREEITEM CDirectoryTree::InsertNodeItem(CBurnNode* node, HTREEITEM parent) {
  std::string text = node->GetName(0);
  if (text.size() > kItemTextLimit) text.resize(kItemTextLimit);
  HTREEITEM item = InsertItem(text, reinterpret_cast<LPARAM>(node), parent, TVI_LAST);
  if (!item) return nullptr;
  const std::uint32_t flags = node->GetFlags();
  int image = kImageFolder;
  int children = 0;
  // Only roots and parts set their expand button here. A data root shows it when at least one
  // child is folder-like, so the loop ends at the first one found.
  if (flags & (kNodePart | kNodeRoot)) {
    if (flags & kNodeData) {
      image = kImageDisc;
      for (unsigned i = 0; i < node->GetChildCount() && !children; ++i) children = IsFolderLike(node->GetChild(i));
    } else if (flags & kNodeAudio) {
      image = kImageNote;
    } else if (flags & 0x20) {
      image = kImagePicture;
    } else {
      image = kImageNote;
      children = 1;
    }
    SetItemChildren(item, children);
  }
  // A folder's children are inserted with it: its button follows them.
  SetItemImage(item, image, image);
  return item;
}

// Inserts the whole subtree by recursion, not just one level. It appends without removing
// anything, so the item must have no children yet; RefreshChildren sees to that.
void CDirectoryTree::FillChildren(HTREEITEM item) {
  CBurnNode* node = reinterpret_cast<CBurnNode*>(GetItemData(item));
  if (!node) return;
  // Inserted in their sorted order: one insertion per item, no re-sort.
  std::vector<CBurnNode*> folders;
  for (unsigned i = 0; i < node->GetChildCount(); ++i) {
    if (IsFolderLike(node->GetChild(i))) folders.push_back(node->GetChild(i));
  }
  // A stable sort keeps folders whose names differ only in case in their project order, so a
  // rebuild does not shuffle them.
  std::stable_sort(folders.begin(), folders.end(), [](const CBurnNode* a, const CBurnNode* b) {
    return CompareFolders(reinterpret_cast<LPARAM>(a), reinterpret_cast<LPARAM>(b), 0) < 0;
  });
  for (CBurnNode* child : folders) {
    if (HTREEITEM added = InsertNodeItem(child, item)) FillChildren(added);
  }
}

// Reorders the existing items, so their handles stay valid, unlike after RefreshChildren.
void CDirectoryTree::SortChildren(HTREEITEM item) { SortChildrenCB(item, &CompareFolders, 0); }

// Throws away the items below and rebuilds them from the nodes. The item itself survives, but any
// handle below it is invalid afterwards and has to be looked up again by its node.
void CDirectoryTree::RefreshChildren(HTREEITEM item) {
  if (!item) return;
  // The earlier state is put back at the end. Inside ShowProjectTree drawing is already off, and
  // switching it on here would repaint a half-built tree.
  const bool redraw = m_redraw;
  SetRedraw(FALSE);
  for (HTREEITEM child = GetChildItem(item); child;) {
    // The sibling is fetched before the deletion, since the deleted handle can no longer be asked
    // for it.
    HTREEITEM next = GetNextSiblingItem(child);
    // The class name matters: this class's own DeleteItem would delete the node from the project,
    // not just its item.
    CTreeCtrl::DeleteItem(child);
    child = next;
  }
  FillChildren(item);
  SetItemChildren(item, GetChildItem(item) ? 1 : 0);
  SetRedraw(redraw ? TRUE : FALSE);
}

void CDirectoryTree::SetRedraw(BOOL redraw) {
  // Remembers the state so that RefreshChildren can restore it after a nested call.
  m_redraw = redraw != FALSE;
  CTreeCtrl::SetRedraw(redraw);
}

void CDirectoryTree::ShowProjectTree(CBurnNode* root, int category) {
  // One repaint for the whole tree.
  SetRedraw(FALSE);
  ShowProjectItems(root, category);
  SetRedraw(TRUE);
}

// A root with the data flag gets a single item. Any other root needs two children, an audio and a
// data part, and the audio item goes first whatever their order in the project. With fewer than
// two children the tree stays empty.
void CDirectoryTree::ShowProjectItems(CBurnNode* root, int category) {
  CTreeCtrl::DeleteItem(TVI_ROOT);
  // The handles died with the deleted items, so they are cleared before any early return.
  m_rootItem = m_audioItem = m_dropItem = m_contextItem = nullptr;
  if (!root) return;
  if (root->GetFlags() & kNodeData) {
    m_rootItem = InsertNodeItem(root, TVI_ROOT);
    SelectItem(m_rootItem);
  } else {
    if (root->GetChildCount() < 2) return;
    CBurnNode* first = root->GetChild(0);
    CBurnNode* second = root->GetChild(1);
    CBurnNode* audio = (first->GetFlags() & kNodeAudio) ? first : second;
    CBurnNode* data = audio == first ? second : first;
    m_audioItem = InsertNodeItem(audio, TVI_ROOT);
    if (!m_audioItem) return;
    m_rootItem = InsertNodeItem(data, TVI_ROOT);
    if (!m_rootItem) return;
    // Category 5 selects the data part and any other non-zero one the audio part. With 0 the
    // running module decides: 3 takes the audio part, 1, 2, 4 and 5 the data part, and anything
    // else selects nothing.
    if (category != 0) {
      SelectItem(category == 5 ? m_rootItem : m_audioItem);
    } else {
      const int module = CurrentModule();
      if (module == 3) SelectItem(m_audioItem);
      else if (module >= 1 && module <= 5) SelectItem(m_rootItem);
    }
  }
  if (m_rootItem) {
    // The subfolders come in after the selection was made, so the expansion has to be asked for
    // here, once there is something to open.
    RefreshChildren(m_rootItem);
    Expand(m_rootItem, TVE_EXPAND);
  }
}

// Rebuilds the branch before searching, so it finds nodes added since the last refresh, at the
// price of every handle below the start item. Only direct children are compared.
HTREEITEM CDirectoryTree::FindNodeItem(HTREEITEM start, CBurnNode* node) {
  if (!start) return nullptr;
  RefreshChildren(start);
  Expand(start, TVE_EXPAND);
  for (HTREEITEM child = GetChildItem(start); child; child = GetNextSiblingItem(child)) {
    if (reinterpret_cast<CBurnNode*>(GetItemData(child)) == node) return child;
  }
  return nullptr;
}

// Searches the direct children of the selected item as they stand, without a rebuild. Handles stay
// valid, but a node not yet in the tree gives null.
HTREEITEM CDirectoryTree::FindChildItem(CBurnNode* node) {
  HTREEITEM selected = GetSelectedItem();
  if (!selected) return nullptr;
  Expand(selected, TVE_EXPAND);
  for (HTREEITEM child = GetChildItem(selected); child; child = GetNextSiblingItem(child)) {
    if (reinterpret_cast<CBurnNode*>(GetItemData(child)) == node) return child;
  }
  return nullptr;
}

// Walks the whole tree, children before their parents, and changes nothing. It compares raw item
// data without checking the mode.
HTREEITEM CDirectoryTree::FindItemOfNode(CBurnNode* node) const {
  for (HTREEITEM item = GetFirstPostOrderItem(); item; item = GetNextPostOrderItem(item)) {
    if (reinterpret_cast<CBurnNode*>(GetItemData(item)) == node) return item;
  }
  return nullptr;
}

// ---- category and export modes ------------------------------------------------------------------------------

HTREEITEM CDirectoryTree::BuildCategories(const std::string& rootText, int rootImage,
                                          const std::vector<int>& categories) {
  SetRedraw(FALSE);
  CTreeCtrl::DeleteItem(TVI_ROOT);
  m_audioItem = m_dropItem = m_contextItem = nullptr;
  // The root's data is 0, which no category uses. SelectCategory(0) finds the root by it, and
  // BeginLabelEdit tells the root from the categories by it.
  m_rootItem = InsertItem(rootText, 0, TVI_ROOT, TVI_LAST);
  SetItemImage(m_rootItem, rootImage, rootImage);
  for (int category : categories) {
    // One number serves three purposes: index into kCategoryNames, item data, and image index on
    // the next line.
    HTREEITEM item = InsertItem(LoadSkinText(kCategoryNames[category]), category, m_rootItem, TVI_LAST);
    SetItemImage(item, category, category);
  }
  SetRedraw(TRUE);
  Expand(m_rootItem, TVE_EXPAND);
  // Selects the category of the running module. When the list does not contain it, nothing is
  // selected here.
  const int module = CurrentModule();
  for (HTREEITEM child = GetChildItem(m_rootItem); child; child = GetNextSiblingItem(child)) {
    if (static_cast<int>(GetItemData(child)) == module) {
      SelectItem(child);
      break;
    }
  }
  return m_rootItem;
}

void CDirectoryTree::BuildMpvTree() {
  BuildCategories(m_project ? m_project->GetName() : std::string(), kImageDisc, {1, 2, 3, 4, 5});
}

void CDirectoryTree::BuildHighMATTree() {
  BuildCategories(m_project ? m_project->GetName() : std::string(), kImageDisc, {1, 2, 3});
}

// Code 224 gets two categories and the mail image, any other code four categories and the disc
// image.
void CDirectoryTree::Rebuild() {
  const bool mail = m_code == 224;
  BuildCategories(GetRootName(), mail ? kImageMail : kImageDisc,
                  mail ? std::vector<int>{1, 2} : std::vector<int>{1, 2, 3, 4});
}

// Code 224 has a fixed text and code 199 a name made from the current time; other codes give an
// empty string. Each call reads the clock anew, so two calls can return different names.
std::string CDirectoryTree::GetRootName() const {
  if (m_code == 224) return LoadSkinText(12072);
  if (m_code != 199) return {};
  std::tm now{};
  bool valid = false;
  // A clock that has been set replaces the system time, and its return value says whether the time
  // was filled in.
  if (m_clock) {
    valid = m_clock(&now);
  } else {
    const std::time_t seconds = std::time(nullptr);
    valid = seconds != static_cast<std::time_t>(-1) && localtime_r(&seconds, &now);
  }
  if (!valid) return "000000_0000";
  char text[32];
  // Month, day and year, then hour and minute: tm_mon 2, tm_mday 5, tm_year 130 at 14:07 gives
  // "03052030_1407".
  std::snprintf(text, sizeof text, "%02d%02d%02d_%02d%02d", now.tm_mon + 1, now.tm_mday, now.tm_year + 1900,
                now.tm_hour, now.tm_min);
  return text;
}

void CDirectoryTree::SelectCategory(int category) {
  if (m_code == 193 || m_code == 194) {
    // Only 3 and 5 have an item in these two trees. Any other category leaves the selection alone.
    if (category == 3) SelectItem(m_audioItem);
    else if (category == 5) SelectItem(m_rootItem);
    return;
  }
  if (!IsCategoryMode() && !IsExportMode()) return;
  // This walk passes over items in closed branches. It reaches every category because
  // BuildCategories expands the root and OnNotifyReflect refuses to collapse it.
  for (HTREEITEM item = GetRootItem(); item; item = GetNextVisibleItem(item)) {
    if (static_cast<int>(GetItemData(item)) == category) {
      SelectItem(item);
      return;
    }
  }
  // With no matching category the old selection is removed, so the tree does not show a stale one.
  SelectItem(nullptr);
}

// ---- selection and expansion ---------------------------------------------------------------------------------

void CDirectoryTree::OnSelectionChanged(HTREEITEM item) {
  if (!item) return;
  // Selecting normally opens the item. A selection change that comes while a branch is collapsing
  // must not, or it would undo the collapse.
  if (!m_collapsing) Expand(item, TVE_EXPAND);
  const LPARAM data = GetItemData(item);
  CWindow* owner = GetParent();
  if (IsExportMode()) {
    // Posted, so the owner handles it after this notification has returned. The other two modes
    // send it and wait until the layout is done.
    if (owner && data >= 0 && data <= 4) owner->PostMessage(WM_BURNVIEW_LAYOUT, 0, data);
  } else if (IsCategoryMode()) {
    if (owner && data >= 0 && data <= 5) owner->SendMessage(WM_BURNVIEW_LAYOUT, 0, data);
  } else if (owner) {
    // In node mode the data is the node pointer itself, so the receiver has to know the tree's
    // mode to read lParam.
    owner->SendMessage(WM_BURNVIEW_LAYOUT, 0, data);
  }
  // A read-only tree still reports its selection above, but does not switch the module.
  if (m_readOnly || !m_switchModule) return;
  if (IsExportMode() || IsCategoryMode()) {
    if (data >= 1 && data <= 5) m_switchModule(static_cast<int>(data));
  } else if (m_code == 193 || m_code == 194) {
    const auto* node = reinterpret_cast<const CBurnNode*>(data);
    // Only the audio part switches the module from here. A node that also carries the data flag
    // does not.
    if (node && !(node->GetFlags() & kNodeData) && (node->GetFlags() & kNodeAudio)) m_switchModule(3);
  }
}

BOOL CDirectoryTree::OnNotifyReflect(NMHDR* header, LRESULT* result) {
  auto* notice = reinterpret_cast<NMTREEVIEW*>(header);
  switch (header->code) {
    case TVN_SELCHANGED: OnSelectionChanged(notice->itemNew.hItem); return FALSE;
    case TVN_ITEMEXPANDING:
      // The mask keeps the basic action and drops the higher flag bits, so a collapse that also
      // resets its children is recognised too.
      if ((notice->action & 0xF) == TVE_COLLAPSE) {
        // A result of 1 refuses the collapse, so category lists stay open.
        if (IsCategoryMode() || IsExportMode()) {
          *result = 1;
          return TRUE;
        }
        // Stays set until TVN_ITEMEXPANDED; OnSelectionChanged reads it in between.
        m_collapsing = true;
      }
      return FALSE;
    case TVN_ITEMEXPANDED: m_collapsing = false; return FALSE;
    case TVN_BEGINDRAG:
      BeginFolderDrag(notice->itemNew.hItem);
      *result = 0;
      return TRUE;
    case NM_RCLICK: {
      const POINT cursor = GetCursorPos();
      // The notification carries no position, so the cursor's screen point is sent along.
      // ShowContextMenu does its own hit test with it.
      SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetSafeHwnd()), MAKELPARAM(cursor.x, cursor.y));
      *result = 1;
      return TRUE;
    }
    default: return CTreeCtrl::OnNotifyReflect(header, result);
  }
}

// ---- folder drags ------------------------------------------------------------------------------------------

namespace {

// The folder's label as the drag's picture: its text in black on grey,
// the mask colour nowhere.
std::unique_ptr<CDragImage> MakeFolderDragImage(const CTreeCtrl& tree, HTREEITEM item) {
  constexpr COLORREF kMask = 0x00FF00;
  RECT label{};
  if (!tree.GetItemRect(item, &label, TRUE)) return nullptr;
  const int width = label.right - label.left;
  const int height = label.bottom - label.top;
  if (width <= 0 || height <= 0) return nullptr;
  std::unique_ptr<CBitmap> bitmap = CBitmap::CreateBitmap(width, height, 1, 32, nullptr);
  auto memory = CDC::CreateCompatibleDC(nullptr);
  if (!bitmap || !memory) return nullptr;
  CBitmap* old = memory->SelectObject(bitmap.get());
  RECT box{0, 0, width, height};
  memory->FillSolidRect(box, GetSysColor(COLOR_GRAYTEXT));
  memory->SetBkMode(TRANSPARENT);
  memory->SetTextColor(RGB(0, 0, 0));
  memory->DrawText(tree.GetItemText(item), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The bitmap must be out of the device context before the drag image takes it over.
  memory->SelectObject(old);
  return std::make_unique<CDragImage>(std::move(bitmap), kMask);
}

}  // namespace

// Roots and parts cannot be dragged, nor can anything in category, export or read-only trees or
// without a file list. False means no drag state was touched.
bool CDirectoryTree::BeginFolderDrag(HTREEITEM item) {
  if (IsExportMode() || IsCategoryMode() || m_readOnly || !m_fileView || !item || item == m_rootItem ||
      item == m_audioItem) {
    return false;
  }
  CBurnNode* node = NodeOf(item);
  HTREEITEM parent = GetParentItem(item);
  if (!node || !parent) return false;
  // Serves two purposes: non-null means a folder drag is running, and the value is the source item
  // that MoveDraggedNodes gets on release.
  m_dragParent = parent;
  // The file list keeps the drag's state and shows the refusing cursor
  // until the mouse is over a target.
  m_fileView->BeginTreeDrag(node);
  // The label follows the mouse 15 pixels below and right of it.
  m_dragImage = MakeFolderDragImage(*this, item);
  if (m_dragImage) {
    m_dragImage->BeginDrag(POINT{-15, -15});
    m_dragImage->DragEnter(GetCursorPos());
  }
  // With the capture the tree keeps getting mouse moves and the button release while the mouse is
  // over the file list.
  SetCapture();
  return true;
}

void CDirectoryTree::OnMouseMove(UINT flags, POINT point) {
  if (!m_dragParent) {
    CTreeCtrl::OnMouseMove(flags, point);
    return;
  }
  // The file list tests the point against both itself and this tree, so it needs screen
  // coordinates.
  POINT screen = point;
  ClientToScreen(&screen);
  if (m_dragImage) m_dragImage->DragMove(screen);
  m_fileView->UpdateDropTarget(screen, true);
}

void CDirectoryTree::OnLButtonUp(UINT flags, POINT point) {
  if (!m_dragParent) {
    CTreeCtrl::OnLButtonUp(flags, point);
    return;
  }
  HTREEITEM source = m_dragParent;
  // Cleared before the move, so that messages handled during it, for example while a question is
  // open, do not see a drag still running.
  m_dragParent = nullptr;
  if (GetCapture() == this) ReleaseCapture();
  // The picture is taken down before the move, which can put up messages and questions.
  if (m_dragImage) {
    m_dragImage->DragLeave();
    m_dragImage->EndDrag();
    m_dragImage.reset();
  }
  m_fileView->MoveDraggedNodes(source);
}

// Takes down the drag as OnLButtonUp does, but tells the file list to forget it rather than to
// move. Without a running drag it does nothing.
void CDirectoryTree::CancelFolderDrag() {
  if (!m_dragParent) return;
  m_dragParent = nullptr;
  if (GetCapture() == this) ReleaseCapture();
  if (m_dragImage) {
    m_dragImage->DragLeave();
    m_dragImage->EndDrag();
    m_dragImage.reset();
  }
  if (m_fileView) m_fileView->CancelDrag();
}

void CDirectoryTree::OnRButtonDown(UINT flags, POINT point) {
  // The right button ends a folder drag; nothing moves.
  if (m_dragParent) {
    CancelFolderDrag();
    return;
  }
  CTreeCtrl::OnRButtonDown(flags, point);
}

// ---- label editing -----------------------------------------------------------------------------------------

bool CDirectoryTree::BeginLabelEdit(HTREEITEM item, int* limit, bool* isoNames) {
  *isoNames = false;
  if (m_pageMode || !item) return false;
  const LPARAM data = GetItemData(item);
  // Only the root of a category or export tree can be renamed; the numbered categories below it
  // refuse.
  if (IsExportMode() || IsCategoryMode()) {
    if (data >= 1 && data <= (IsExportMode() ? 4 : 5)) return false;
    *limit = 15;
    return true;
  }
  const auto* node = reinterpret_cast<const CBurnNode*>(data);
  if (!node) return false;
  // A node already on the disc is refused with a message, a locked one silently.
  if (IsOnDisc(node)) {
    ShowError(LoadSkinText(13069));
    return false;
  }
  if (IsLocked(node)) return false;
  // Only a value of exactly 2 asks for ISO names and 8 characters. With bit 0 set the limit is
  // 128, otherwise 64, so flags of 3 give 128. The root gets 15 in every case.
  const int flags = m_project ? m_project->GetFileSystemFlags() : 0;
  *isoNames = flags == 2;
  *limit = flags == 2 ? 8 : (flags & 1) ? 128 : 64;
  if (item == m_rootItem) *limit = 15;
  return true;
}

// Returns the character to insert, or 0 to reject it. Backspace passes first, because it is no
// file name character but must still edit. Bytes from 0x80 up pass only without ISO names; with
// them, letters are turned to upper case before the test.
char CDirectoryTree::FilterLabelChar(char ch, bool isoNames) {
  const auto c = static_cast<unsigned char>(ch);
  if (c == 8) return ch;
  if (c >= 0x80) return isoNames ? 0 : ch;
  if (!IsFileNameChar(c)) return 0;
  if (!isoNames) return ch;
  const char upper = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
  return IsIsoDChar(static_cast<unsigned char>(upper)) ? upper : 0;
}

// A null text means the edit was cancelled, an empty one that the user cleared the box. On a
// refused name the label keeps its old text, since SetItemText runs only after the project has
// accepted the name.
void CDirectoryTree::EndLabelEdit(HTREEITEM item, const char* text) {
  if (!item) return;
  if (IsExportMode() || IsCategoryMode()) {
    if (!text) return;
    // A cleared root label falls back to its default, the generated name in export mode or the
    // project's name in category mode.
    std::string name = *text ? std::string(text) : (IsExportMode() ? GetRootName() : m_project ? m_project->GetName() : "");
    if (IsCategoryMode() && item == m_rootItem && m_project) {
      m_project->SetVolumeName(name, (m_project->GetFileSystemFlags() & 2) != 0);
    }
    SetItemText(item, name);
    return;
  }
  CBurnNode* node = NodeOf(item);
  HTREEITEM parent = GetParentItem(item);
  if (!text || !node || !m_project) {
    if (parent) SortChildren(parent);
    return;
  }
  std::string name = text;
  if (item == m_rootItem) {
    if (!m_project->SetVolumeName(name, m_project->GetFileSystemFlags() == 2)) {
      ShowError(FormatWithText(13029, text));
      return;
    }
    // The label is read back from the project, so it shows the name as stored and not as typed.
    SetItemText(item, m_project->GetName());
    m_contextItem = nullptr;
    SelectItem(item);
    return;
  }
  const HRESULT result = m_project->MakeValidNodeName(node, &name);
  // 1 is a success code as far as FAILED is concerned, so it needs its own test before that one.
  if (result == 1) {
    ShowError(LoadSkinText(13028));
    return;
  }
  if (FAILED(result)) {
    ShowError(FormatWithText(13029, text));
    return;
  }
  node->SetUserRenamed(1);
  SetItemText(item, node->GetName(0));
  m_contextItem = nullptr;
  SelectItem(item);
  // The new name may belong elsewhere among its siblings. Sorting moves the items without
  // replacing them, so the selection made above still holds.
  if (parent) SortChildren(parent);
}

CEdit* CDirectoryTree::GetLabelEdit() const { return m_labelEdit.get(); }

// Starts an edit after cancelling, not applying, one that is still open. False means the item may
// not be renamed or the box could not be placed or created.
bool CDirectoryTree::EditItemLabel(HTREEITEM item) {
  if (m_labelEdit) FinishLabelEdit(false);
  int limit = 0;
  bool isoNames = false;
  if (!item || !BeginLabelEdit(item, &limit, &isoNames)) return false;
  // Scrolling into view comes before the rectangle is measured, since it can move the label.
  EnsureVisible(item);
  RECT label{};
  if (!GetItemRect(item, &label, TRUE)) return false;
  RECT client{};
  GetClientRect(&client);
  // The box reaches the client's right edge, or 40 pixels past the label if that is further: in a
  // client 200 wide a label ending at 90 gives 200, one ending at 190 gives 230.
  const RECT rect{label.left, label.top, std::max<int>(label.right + 40, client.right), label.bottom};
  m_retiredEdit.reset();
  m_labelEdit = std::make_unique<CLabelEdit>(*this, isoNames);
  if (!m_labelEdit->Create(this, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, rect, 0)) {
    m_labelEdit.reset();
    return false;
  }
  // Set only once the box exists. FinishLabelEdit ignores calls while it is null.
  m_editItem = item;
  m_labelEdit->SetLimitText(limit);
  m_labelEdit->SetText(GetItemText(item));
  m_labelEdit->SetSel(0, -1);
  m_labelEdit->SetFocus();
  return true;
}

// The single way out of an edit, whether by Return, Escape, lost focus or a new edit.
void CDirectoryTree::FinishLabelEdit(bool commit) {
  if (!m_labelEdit || !m_editItem) return;
  HTREEITEM item = m_editItem;
  // Cleared before the window is destroyed: losing the focus then calls this method again, and
  // that call must return at once.
  m_editItem = nullptr;
  const std::string text = m_labelEdit->GetText();
  // The box may be running its own handler: its object goes later.
  m_retiredEdit = std::move(m_labelEdit);
  m_retiredEdit->DestroyWindow();
  if (GetSafeHwnd()) SetFocus();
  // Comes last because it can show a message box, and by then the edit is completely gone.
  EndLabelEdit(item, commit ? text.c_str() : nullptr);
}

// ---- deleting, new folders, adding ------------------------------------------------------------------------

void CDirectoryTree::DeleteItem(HTREEITEM item) {
  if (IsCategoryMode() || !m_project) return;
  // The Delete key passes null and means the selected item.
  if (!item) item = GetSelectedItem();
  CBurnNode* node = NodeOf(item);
  if (!node) return;
  int deleted = 0;
  CBurnNode* shown = nullptr;
  // A root or part is never deleted itself: it is emptied of the children that may go.
  if (IsRootNode(node)) {
    // Nodes already on the disc stay: removing them would hide them from
    // the next session.
    for (unsigned i = node->GetChildCount(); i-- > 0;) {
      // Counting down keeps the indexes still to come valid while children disappear.
      CBurnNode* child = node->GetChild(i);
      if (IsLocked(child) || IsOnDisc(child)) continue;
      if (SUCCEEDED(m_project->DeleteNode(child))) ++deleted;
    }
    RefreshChildren(item);
    shown = node;
  } else {
    if (IsOnDisc(node)) {
      ShowError(LoadSkinText(13037));
      return;
    }
    if (IsLocked(node)) {
      ShowError(LoadSkinText(13038));
      return;
    }
    HTREEITEM parentItem = GetParentItem(item);
    // The parent is read while the node still exists; the file list shows this folder afterwards.
    shown = node->GetParent();
    if (SUCCEEDED(m_project->DeleteNode(node))) ++deleted;
    if (parentItem) {
      RefreshChildren(parentItem);
      SelectItem(parentItem);
    }
  }
  // When nothing was deleted the lists are left as they are.
  if (deleted == 0) return;
  if (item == m_audioItem) {
    if (m_trackView) m_trackView->Refill();
  } else if (m_fileView) {
    m_fileView->Fill(shown);
  }
}

// The rebuild below replaces the child items, so the new folder's item is found by its node
// afterwards and its label edit started. Null means the project made no folder, or that it has no
// item in the tree.
HTREEITEM CDirectoryTree::NewFolder(HTREEITEM item) {
  CBurnNode* node = NodeOf(item);
  if (!node || !m_project) return nullptr;
  CBurnNode* added = nullptr;
  if (FAILED(m_project->NewFolder(node, LoadSkinText(13039), &added)) || !added) return nullptr;
  RefreshChildren(item);
  Expand(item, TVE_EXPAND);
  HTREEITEM addedItem = nullptr;
  for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) {
    if (reinterpret_cast<CBurnNode*>(GetItemData(child)) == added) addedItem = child;
  }
  // The label edit needs a real window to live in; without one the folder just keeps its default
  // name.
  if (addedItem && GetSafeHwnd()) EditItemLabel(addedItem);
  if (m_fileView) m_fileView->Fill(node);
  return addedItem;
}

int CDirectoryTree::AddDroppedFiles(const std::vector<BYTE>& drop) {
  const BurnViewHooks& hooks = GetBurnViewHooks();
  if (hooks.isVideoSceneListShown && hooks.isVideoSceneListShown()) {
    MessageBox(GetSafeHwnd(), LoadSkinText(13207), kAppTitle, MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  if (!m_project) return 0;
  // Forgets the answer of an earlier add, so it cannot decide questions of this one.
  m_project->SetAddAnswer(-1);
  // The index 0xFFFFFFFF asks for the number of files rather than for a path.
  const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr);
  if (count == 0) return 0;
  // OnDragOver and Paste set m_dropItem beforehand; without it the files go to the root.
  HTREEITEM target = m_dropItem ? m_dropItem : m_rootItem;
  CBurnNode* folder = NodeOf(target);
  if (!folder) return 0;
  CWindow* owner = hooks.mainWindow ? hooks.mainWindow() : nullptr;
  OpenAddProgress(owner);
  bool okForAll = false;
  int added = 0;
  for (UINT i = 0; i < count; ++i) {
    // Answer 3 ends the add before the next file. Files added so far stay, and the refresh after
    // the loop still runs.
    if (m_project->GetAddAnswer() == 3) {
      m_project->SetAddAnswer(-1);
      break;
    }
    std::string path;
    if (!DragQueryFile(drop, i, &path) || path.size() > kItemTextLimit) continue;
    CBurnNode* node = nullptr;
    const HRESULT hr = m_project->InsertNode(
        folder, path, 0,
        [](const std::string& file, int, int* answer, int question) {
          // Progress is shown for named files except with question 4. A negative result means no
          // answer was given there, so the caller's value is left alone.
          if (question != 4 && !file.empty()) {
            const int shown = ShowAddProgressFile(file);
            if (answer && shown >= 0) *answer = shown;
          }
          return 1;
        },
        &node);
    // Every path the add left out is named, also one met inside a folder
    // (a dangling link, a link back into the folders above).
    std::vector<std::string> leftOut = m_project->TakeLeftOut();
    // Names the dropped path itself when the add failed for reason 2 without listing anything, so
    // that failure is still reported.
    if ((FAILED(hr) || !node) && leftOut.empty() && m_project->GetFailureReason() == 2) leftOut.push_back(path);
    for (const std::string& missing : leftOut) {
      // The flag is declared outside the file loop, so one "OK for all" silences the prompts for
      // the remaining files too.
      if (okForAll) break;
      CPromptDlg prompt(13027, missing);
      if (prompt.DoModal(this) == IDC_PROMPT_OK_FOR_ALL) okForAll = true;
    }
    m_project->SetFailureReason(-1);
    if (SUCCEEDED(hr) && node) ++added;
    // Called directly because the selection itself did not change: the parent gets its layout
    // message after each file.
    OnSelectionChanged(target);
  }
  CloseAddProgress();
  // Only the items below the target are replaced, so its handle can still be expanded and
  // selected.
  RefreshChildren(target);
  Expand(target, TVE_EXPAND);
  SelectItem(target);
  if (m_fileView && added > 0) m_fileView->Fill(folder);
  return added;
}

// Borrows m_dropItem to aim AddDroppedFiles at the selected item and clears it again, so a later
// add does not inherit the target. Returns 1 once the clipboard held files, whatever number was
// added.
int CDirectoryTree::Paste() {
  if (IsExportMode() || IsCategoryMode()) return 0;
  COleDataObject clipboard;
  if (!clipboard.AttachClipboard() || !clipboard.IsDataAvailable(CF_HDROP)) return 0;
  m_dropItem = GetSelectedItem();
  AddDroppedFiles(clipboard.GetGlobalData(CF_HDROP));
  m_dropItem = nullptr;
  return 1;
}

// ---- menu and keys ------------------------------------------------------------------------------------------

std::vector<std::pair<UINT, bool>> CDirectoryTree::ContextMenuEntries(HTREEITEM item) const {
  std::vector<std::pair<UINT, bool>> entries;
  const CBurnNode* node = NodeOf(item);
  if (!node || IsCategoryMode() || IsExportMode() || m_readOnly) return entries;
  bool rename = true;
  bool remove = true;
  bool newFolder = true;
  if (IsLocked(node)) {
    // A locked root gets no menu at all, while a locked audio part keeps Delete and Paste.
    if (node->GetFlags() & kNodeRoot) return entries;
    if (node->GetFlags() & kNodeAudio) {
      rename = false;
      newFolder = false;
    }
  }
  bool renameShown = !(IsLocked(node) && (node->GetFlags() & kNodeAudio));
  // Locked and imported nodes show Rename and Delete greyed; the next two tests then decide Delete
  // afresh for the root and the audio part.
  if (IsLocked(node) || IsOnDisc(node)) rename = remove = false;
  if (item == m_rootItem) {
    bool any = false;
    for (unsigned i = 0; i < node->GetChildCount(); ++i) {
      any = any || !(IsLocked(node->GetChild(i)) || IsOnDisc(node->GetChild(i)));
    }
    // The root offers Delete only if at least one child is neither locked nor on the disc, the
    // same test DeleteItem uses to choose what goes.
    remove = any;
  }
  if (item == m_audioItem) remove = m_trackView && m_trackView->GetItemCount() > 0;
  COleDataObject clipboard;
  const bool hasFiles = clipboard.AttachClipboard() && clipboard.IsDataAvailable(CF_HDROP);
  if (renameShown) entries.emplace_back(ID_DIRTREE_RENAME, rename);
  entries.emplace_back(ID_DIRTREE_DELETE, remove);
  // The same two codes for which OnDragOver refuses drops.
  if (m_code != 34 && m_code != 35) entries.emplace_back(ID_DIRTREE_PASTE, hasFiles);
  if (renameShown) entries.emplace_back(ID_DIRTREE_NEW_FOLDER, newFolder);
  return entries;
}

void CDirectoryTree::ShowContextMenu(POINT screen) {
  POINT client = screen;
  ScreenToClient(&client);
  RECT rect{};
  GetClientRect(&rect);
  // A point outside the client area, such as on a scroll bar, opens no menu.
  if (client.x < 0 || client.y < 0 || client.x >= rect.right || client.y >= rect.bottom) return;
  HTREEITEM item = HitTest(client);
  if (!item) return;
  // Kept for OnCommand, which learns only the command id and takes the item from here.
  m_contextItem = item;
  SelectItem(item);
  static const std::pair<UINT, const char*> kTexts[] = {{ID_DIRTREE_RENAME, "Rename"},
                                                        {ID_DIRTREE_DELETE, "Delete\tDel"},
                                                        {ID_DIRTREE_PASTE, "Paste\tCtrl+V"},
                                                        {ID_DIRTREE_NEW_FOLDER, "New Folder"}};
  const auto entries = ContextMenuEntries(item);
  if (entries.empty()) return;
  CMenu menu;
  menu.CreatePopupMenu();
  // The order of the entries sets the order in the menu; kTexts only supplies the wording.
  for (const auto& [id, enabled] : entries) {
    for (const auto& [textId, text] : kTexts) {
      if (textId == id) menu.AppendMenu(MF_STRING | (enabled ? 0 : MF_GRAYED), id, text);
    }
  }
  menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

LRESULT CDirectoryTree::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DROP_DRAGENTER:
    case WM_DROP_DRAGOVER: return OnDragOver(reinterpret_cast<COleDropInfo*>(wParam));
    case WM_DROP_DROP: return OnDrop(reinterpret_cast<COleDropInfo*>(wParam));
    // As with OnDropEx in MFC, -1 means not handled, which leaves the drop to the plain drop
    // message.
    case WM_DROP_DROPEX: return -1;
    case WM_DROP_DRAGLEAVE:
      Select(nullptr, TVGN_DROPHILITE);
      return 0;
    default: break;
  }
  // A context menu asked for by another window, such as the label box, goes to the base class.
  if (message == WM_CONTEXTMENU && reinterpret_cast<HWND>(wParam) == GetSafeHwnd()) {
    // These macros keep the sign, which matters for screen points left of or above the primary
    // monitor.
    ShowContextMenu(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
  }
  return CTreeCtrl::WindowProc(message, wParam, lParam);
}

BOOL CDirectoryTree::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_DIRTREE_RENAME: EditItemLabel(m_contextItem); return TRUE;
    case ID_DIRTREE_DELETE: DeleteItem(m_contextItem); return TRUE;
    case ID_DIRTREE_PASTE:
      // Paste takes its target from the selection, so the menu's item has to be selected first.
      SelectItem(m_contextItem);
      Paste();
      return TRUE;
    case ID_DIRTREE_NEW_FOLDER: NewFolder(m_contextItem); return TRUE;
    default: return CTreeCtrl::OnCommand(wParam, lParam);
  }
}

void CDirectoryTree::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  // Tested first, so Escape ends a running drag whatever the page mode is.
  if (vk == VK_ESCAPE && m_dragParent) {
    CancelFolderDrag();
    return;
  }
  if (vk == VK_DELETE && !m_pageMode) {
    DeleteItem(nullptr);
    return;
  }
  // In page mode Return, F2 and Delete fall through to the control's own handling.
  if ((vk == VK_RETURN || vk == kTreeKeyF2) && !m_pageMode) {
    EditItemLabel(GetSelectedItem());
    return;
  }
  CTreeCtrl::OnKeyDown(vk, repeat, flags);
}
