/*
 * Shows folders as a tree read from disk on demand and turns its items back into paths. Init adds
 * the roots; an expand notification then lists a folder's sub-folders and a collapse discards
 * them. Items hold no path: GetItemPath rebuilds it from the labels along the parent chain, so
 * InsertFolder, GetDisplayText and SpecialRootOf must agree on the label format. Item data carries
 * the scan state, which the manager reads and writes through FolderTreeAdapter and DrawItem turns
 * into a picture. Init must run before SelectPath, which searches the items and special roots that
 * Init sets up.
 */
#include "import/dialogs/dir_tree_ctrl.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "import/detect/media_detect_manager.h"
#include "import/detect/path_rule.h"
#include "import/detect/scannable_entry.h"
#include "library/helpers/supported_extensions.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/pen_brush.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/gdi/system_image_list.h"
#include "platform/win/text.h"
#include "skin/package/skin_requests.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr UINT kTreeIndent = 10;

// stat follows symbolic links, so a link to a folder counts as a folder; an empty path or a failed
// stat gives false.
bool IsFolder(const std::string& path) {
  struct stat info{};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string LastComponent(const std::string& path) {
  const std::string_view trimmed = TrimTrailingSeparators(path);
  const std::size_t slash = trimmed.find_last_of("/\\");
  // A single remaining character is returned whole, so "/" stays "/" instead of becoming an empty
  // name. "/mnt/data/" gives "data".
  if (slash == std::string_view::npos || trimmed.size() == 1) return std::string(trimmed);
  return std::string(trimmed.substr(slash + 1));
}

// The folders the tree lists in `folder`: scannable, on the folder's own
// file system, not hidden.
std::vector<std::string> ListTreeSubfolders(const std::string& folder, const std::vector<std::string>& skipped) {
  const dev_t device = GetFolderDevice(folder);
  // Without a device there is nothing to compare the sub-folders with, so the folder counts as
  // having none and gets no placeholder.
  if (device == static_cast<dev_t>(-1)) return {};
  std::vector<std::string> folders = ListScannableSubfolders(folder, device, &skipped);
  folders.erase(std::remove_if(folders.begin(), folders.end(),
                               [](const std::string& path) {
                                 const std::string name = LastComponent(path);
                                 return name.empty() || name[0] == '.';
                               }),
                folders.end());
  return folders;
}

// Ascending without regard to case, by neighbour swaps until a pass swaps
// nothing (the order of names equal but for case is kept).
void SortWithoutCase(std::vector<std::string>& names) {
  const auto greater = [](const std::string& a, const std::string& b) { return ToLowerAscii(a) > ToLowerAscii(b); };
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (std::size_t i = 1; i < names.size(); ++i) {
      // The comparison must stay strict: if equal names such as "Photos" and "photos" were swapped
      // too, each pass would set the flag again and the loop would not end.
      if (greater(names[i - 1], names[i])) {
        std::swap(names[i - 1], names[i]);
        swapped = true;
      }
    }
  }
}

}  // namespace

// The tree as the detection manager sees it.
class CDirTreeCtrl::FolderTreeAdapter : public IFolderTree {
 public:
  explicit FolderTreeAdapter(CDirTreeCtrl& tree) : m_tree(tree) {}
  // The interface passes items as const pointers while the control wants plain handles; the cast
  // only changes the type, the value is the tree's own handle.
  static HTREEITEM H(FolderTreeItem item) { return static_cast<HTREEITEM>(const_cast<void*>(item)); }
  FolderTreeItem GetParentItem(FolderTreeItem item) const override { return m_tree.GetParentItem(H(item)); }
  FolderTreeItem GetChildItem(FolderTreeItem item) const override { return m_tree.GetChildItem(H(item)); }
  FolderTreeItem GetNextSiblingItem(FolderTreeItem item) const override {
    return m_tree.GetNextSiblingItem(H(item));
  }
  bool ItemHasChildren(FolderTreeItem item) const override { return m_tree.ItemHasChildren(H(item)) != FALSE; }
  std::string GetItemPath(FolderTreeItem item) const override { return m_tree.GetItemPath(H(item)); }
  std::uint8_t GetItemData(FolderTreeItem item) const override {
    // The qualified call reaches the control's own item data, which is wider than a state; the
    // cast keeps the low byte, enough for 0-2 and 240-242.
    return static_cast<std::uint8_t>(m_tree.CTreeCtrl::GetItemData(H(item)));
  }
  void SetItemData(FolderTreeItem item, std::uint8_t state) override { m_tree.CTreeCtrl::SetItemData(H(item), state); }
  // UpdateWindow paints at once instead of waiting for the message loop, so new states show even
  // while the caller is still busy.
  void RepaintNow() override {
    m_tree.Invalidate();
    m_tree.UpdateWindow();
  }

 private:
  CDirTreeCtrl& m_tree;
};

CDirTreeCtrl::CDirTreeCtrl(CMediaDetectManager& manager)
    : m_manager(manager), m_adapter(std::make_unique<FolderTreeAdapter>(*this)) {}

CDirTreeCtrl::~CDirTreeCtrl() {
  // The state pictures are drawn until the window goes.
  DestroyWindow();
}

IFolderTree& CDirTreeCtrl::GetFolderTree() { return *m_adapter; }

BOOL CDirTreeCtrl::Init() {
  SetIndent(kTreeIndent);
  DeleteAllItems();
  // Item image numbers are system icon indexes: InsertFolder gets them from GetSystemIconIndex and
  // this callback draws them.
  SetImageList([](CDC& dc, int image, int x, int y) { DrawSystemIcon(dc, image, x, y); }, kSmallIconSize,
               kSmallIconSize);
  // The order matters: StateImage takes states 0-2 from the first three entries and 240-242 from
  // the last three.
  static constexpr const char* kStateNames[] = {kFolderStateRemovePicture,     kFolderStateScanOncePicture,
                                                kFolderStateWatchPicture,      kFolderStatePartRemovePicture,
                                                kFolderStatePartScanOncePicture, kFolderStatePartWatchPicture};
  for (std::size_t i = 0; i < m_stateImages.size(); ++i) m_stateImages[i] = LoadSkinImage(kStateNames[i]);

  const DetectEnvironment& env = m_manager.GetEnvironment();
  const std::string special[2] = {env.desktop, env.myDocuments};
  for (int i = 0; i < 2; ++i) {
    m_specialRoots[static_cast<std::size_t>(i)].clear();
    // The slot stays empty for a folder that does not exist, and the code that compares special
    // roots skips empty slots.
    if (!IsFolder(special[i])) continue;
    // Recorded before the insertion, because InsertFolder asks IsSpecialRoot to choose between the
    // folder's own name and its full path as label.
    m_specialRoots[static_cast<std::size_t>(i)] = std::string(TrimTrailingSeparators(special[i]));
    if (HTREEITEM item = InsertFolder(TVI_ROOT, m_specialRoots[static_cast<std::size_t>(i)], true)) {
      if (HasSubfolders(m_specialRoots[static_cast<std::size_t>(i)])) InsertPlaceholder(item);
    }
  }
  const std::vector<std::string> drives = env.GetFixedDriveRoots();
  for (const std::string& drive : drives) {
    if (HTREEITEM item = InsertFolder(TVI_ROOT, drive, true)) {
      if (HasSubfolders(drive)) InsertPlaceholder(item);
    }
  }
  return drives.empty() ? FALSE : TRUE;
}

HTREEITEM CDirTreeCtrl::InsertFolder(HTREEITEM parent, const std::string& path, bool root) {
  const int image = GetSystemIconIndex(path, false);
  const int openImage = GetSystemIconIndex(path, true);
  // Checked before anything is inserted, so a folder without icons leaves no half-made item;
  // callers skip it on null.
  if (image < 0 || openImage < 0) return nullptr;
  const std::string folder(TrimTrailingSeparators(path));
  // A drive root shows its mount point; a special root and every other
  // folder its own name.
  std::string display = LastComponent(folder);
  if (root && !IsSpecialRoot(folder)) display = folder;
  const HTREEITEM item = InsertItem(display + kLabelBlanks, 0, parent, TVI_LAST);
  if (!item) return nullptr;
  SetItemImage(item, image, openImage);
  // The state comes last because the manager is given the item's handle and the tree adapter, so
  // the item must already stand in its place under its parent.
  CTreeCtrl::SetItemData(item, m_manager.GetItemState(folder, item, *m_adapter));
  return item;
}

// The child makes an unread folder expandable; OnNotifyReflect deletes it when the folder opens.
void CDirTreeCtrl::InsertPlaceholder(HTREEITEM item) { InsertItem("", 0, item, TVI_LAST); }

// Asks for the first child again after each deletion, since a deleted handle cannot lead to its
// next sibling. Placeholders go the same way.
void CDirTreeCtrl::DeleteChildren(HTREEITEM item) {
  while (HTREEITEM child = GetChildItem(item)) DeleteItem(child);
}

bool CDirTreeCtrl::HasSubfolders(const std::string& folder) const {
  return !ListTreeSubfolders(folder, m_manager.GetEnvironment().skippedFolders).empty();
}

// Appends to whatever the item already holds, so the caller must have emptied it first or folders
// would show twice. Each listed folder is itself looked into one level deeper, to decide whether
// it needs a placeholder.
void CDirTreeCtrl::FillChildren(HTREEITEM item, const std::string& folder) {
  std::vector<std::string> folders = ListTreeSubfolders(folder, m_manager.GetEnvironment().skippedFolders);
  SortWithoutCase(folders);
  SetRedraw(FALSE);
  SetCursor(IDC_WAIT);
  for (const std::string& path : folders) {
    if (IsSpecialRoot(path)) continue;
    const HTREEITEM child = InsertFolder(item, path, false);
    if (!child) continue;
    if (HasSubfolders(path)) InsertPlaceholder(child);
    // Scrolls the new children into view; OnNotifyReflect afterwards brings the parent back if
    // that pushed it out.
    EnsureVisible(child);
  }
  SetCursor(IDC_ARROW);
  SetRedraw(TRUE);
}

bool CDirTreeCtrl::IsSpecialRoot(const std::string& path) const {
  return std::any_of(m_specialRoots.begin(), m_specialRoots.end(),
                     [&](const std::string& root) { return !root.empty() && IsSamePath(root, path); });
}

// Recognises a special root by its label, not by a stored handle. Just top-level items qualify, so
// a deeper folder that happens to bear the same name gives -1.
int CDirTreeCtrl::SpecialRootOf(HTREEITEM item) const {
  if (!item || GetParentItem(item) != nullptr) return -1;
  const std::string display = GetDisplayText(item);
  for (int i = 0; i < 2; ++i) {
    const std::string& root = m_specialRoots[static_cast<std::size_t>(i)];
    if (!root.empty() && display == LastComponent(root)) return i;
  }
  return -1;
}

std::string CDirTreeCtrl::GetDisplayText(HTREEITEM item) const {
  std::string text = GetItemText(item);
  const std::size_t blanks = sizeof(kLabelBlanks) - 1;
  // Removes one run of five blanks, so a folder name that itself ends in blanks keeps them. The
  // empty placeholder label is shorter than the run and is left as it is.
  if (text.size() >= blanks && text.compare(text.size() - blanks, blanks, kLabelBlanks) == 0) {
    text.resize(text.size() - blanks);
  }
  return text;
}

std::string CDirTreeCtrl::GetItemPath(HTREEITEM item) const {
  if (!IsItem(item)) return {};
  std::vector<HTREEITEM> chain;
  // Collected from the item up to its root and joined in reverse below: "2024", "Photos",
  // "/mnt/data" becomes "/mnt/data/Photos/2024". A special root's label is just its name, so its
  // full path is taken from m_specialRoots.
  for (HTREEITEM i = item; i != nullptr; i = GetParentItem(i)) chain.push_back(i);
  const HTREEITEM root = chain.back();
  const int special = SpecialRootOf(root);
  std::string path = special >= 0 ? m_specialRoots[static_cast<std::size_t>(special)] : GetDisplayText(root);
  for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) path = JoinFolderPath(path, GetDisplayText(*it));
  return std::string(TrimTrailingSeparators(path));
}

std::string CDirTreeCtrl::GetSelectedPath() const { return GetItemPath(GetSelectedItem()); }

// Tries the special roots first, since their folders are not listed below a drive. Otherwise it
// picks a drive, splits the rest of the path into names and opens one level per name. A name that
// is not listed, such as a hidden folder, ends the walk with FALSE; the levels opened so far stay
// open and the selection is not set here.
BOOL CDirTreeCtrl::SelectPath(const std::string& path) {
  if (path.empty()) return FALSE;
  // A folder in a special root selects that root.
  for (int i = 0; i < 2; ++i) {
    const std::string& root = m_specialRoots[static_cast<std::size_t>(i)];
    if (root.empty() || !IsPathInFolder(path, root)) continue;
    for (HTREEITEM item = GetRootItem(); item != nullptr; item = GetNextSiblingItem(item)) {
      if (SpecialRootOf(item) != i) continue;
      Expand(item, TVE_EXPAND);
      EnsureVisible(item);
      return SelectItem(item);
    }
  }
  if (!IsFolder(path)) return FALSE;
  // The drive whose mount point holds the path (the deepest one).
  HTREEITEM drive = nullptr;
  std::size_t driveLength = 0;
  for (HTREEITEM item = GetRootItem(); item != nullptr; item = GetNextSiblingItem(item)) {
    if (SpecialRootOf(item) >= 0) continue;
    const std::string root = GetDisplayText(item);
    // Mount points can nest: with drives "/" and "/mnt/data", the path "/mnt/data/Music" lies in
    // both, and the longer root (9 characters against 1) wins.
    if (IsPathInFolder(path, root) && (drive == nullptr || root.size() > driveLength)) {
      drive = item;
      driveLength = root.size();
    }
  }
  if (!drive) return FALSE;
  std::vector<std::string> components;
  // In that example the rest is "/Music" and yields the single component "Music"; empty parts from
  // leading or doubled separators are dropped below. A path equal to the drive root gives no
  // components, so the drive itself is selected.
  const std::string rest = std::string(TrimTrailingSeparators(path)).substr(std::min(driveLength, path.size()));
  for (std::size_t start = 0; start < rest.size();) {
    const std::size_t end = rest.find_first_of("/\\", start);
    const std::string part = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!part.empty()) components.push_back(part);
    if (end == std::string::npos) break;
    start = end + 1;
  }

  // Each folder on the way is read again: one expanded before is reset to
  // a placeholder first.
  const auto reopen = [&](HTREEITEM item) {
    // A Win32 tree view sends no TVN_ITEMEXPANDED for a programmatic expansion while
    // TVIS_EXPANDEDONCE is set, so the folder would not be read again. TVE_COLLAPSERESET clears
    // the flag and removes the children; the placeholder then gives the next Expand something to
    // open.
    if (GetItemState(item, TVIS_EXPANDEDONCE) & TVIS_EXPANDEDONCE) {
      Expand(item, TVE_EXPAND);
      Expand(item, TVE_COLLAPSE | TVE_COLLAPSERESET);
      InsertPlaceholder(item);
    }
    Expand(item, TVE_EXPAND);
    EnsureVisible(item);
  };
  SetRedraw(FALSE);
  HTREEITEM found = drive;
  reopen(found);
  for (const std::string& component : components) {
    HTREEITEM next = nullptr;
    // These children were just read by reopen, so a folder created since the last expansion is
    // found too.
    for (HTREEITEM child = GetChildItem(found); child != nullptr; child = GetNextSiblingItem(child)) {
      if (IsSamePath(GetDisplayText(child), component)) {
        next = child;
        break;
      }
    }
    if (!next) {
      found = nullptr;
      break;
    }
    found = next;
    reopen(found);
  }
  SetRedraw(TRUE);
  if (!found) return FALSE;
  return SelectItem(found);
}

void CDirTreeCtrl::SetChildrenState(std::uint8_t state, HTREEITEM item) {
  // Reaches the items now in the tree, placeholders included, and leaves the given item itself
  // alone. Folders not read yet get their state from the manager when InsertFolder adds them.
  // Nothing is repainted here.
  for (HTREEITEM child = GetChildItem(item); child != nullptr; child = GetNextSiblingItem(child)) {
    CTreeCtrl::SetItemData(child, state);
    SetChildrenState(state, child);
  }
}

std::string CDirTreeCtrl::FindFirstMediaFile(const std::string& folder) {
  std::string first;
  ReadFolderEntries(folder, [&](const ScanEntry& entry) {
    // Returning true goes on to the next entry; the false below stops at the first match, which a
    // later file would otherwise overwrite.
    if (entry.isFolder || entry.special || !IsSupportedMediaFile(entry.path, 1)) return true;
    first = entry.path;
    return false;
  });
  return first;
}

// ---- notifications, drawing, keys -------------------------------------------------------------

BOOL CDirTreeCtrl::OnNotifyReflect(NMHDR* header, LRESULT* result) {
  if (header->code == TVN_ITEMEXPANDED) {
    const auto* change = reinterpret_cast<const NMTREEVIEW*>(header);
    const HTREEITEM item = change->itemNew.hItem;
    // Needed in both directions: on expanding it removes the placeholder or stale children before
    // the folder is read, on collapsing it drops the listed folders so that a fresh placeholder
    // can stand for them.
    DeleteChildren(item);
    if (change->itemNew.state & TVIS_EXPANDED) {
      FillChildren(item, GetItemPath(item));
      EnsureVisible(item);
    } else {
      InsertPlaceholder(item);
    }
    *result = 0;
    return TRUE;
  }
  if (header->code == NM_CUSTOMDRAW) {
    auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(header);
    // Custom draw has to be asked for stage by stage: the first answer requests item
    // notifications, the second a call after the default painting. DrawItem then paints over the
    // finished row.
    switch (draw->nmcd.dwDrawStage) {
      case CDDS_PREPAINT: *result = CDRF_NOTIFYITEMDRAW; break;
      case CDDS_ITEMPREPAINT: *result = CDRF_NOTIFYPOSTPAINT; break;
      case CDDS_ITEMPOSTPAINT:
        DrawItem(*draw->nmcd.hdc, reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec), draw->nmcd.uItemState);
        *result = CDRF_SKIPDEFAULT;
        break;
      default: *result = CDRF_SKIPDEFAULT; break;
    }
    return TRUE;
  }
  return CTreeCtrl::OnNotifyReflect(header, result);
}

CImageBuffer* CDirTreeCtrl::StateImage(std::uint8_t state) const {
  if (state <= 2) return m_stateImages[state].get();
  // Maps 240-242 to indexes 3-5: state 241 gives 241 - 240 + 3 = 4. Other values have no picture,
  // and DrawItem then leaves its room blank.
  if (state >= 240 && state <= 242) return m_stateImages[static_cast<std::size_t>(state - 240 + 3)].get();
  return nullptr;
}

void CDirTreeCtrl::DrawItem(CDC& dc, HTREEITEM item, UINT itemState) {
  RECT rect{};
  // TRUE limits the rectangle to the label. The trailing blanks widen it, which makes up for the
  // text being shifted right by the picture's width.
  if (!IsItem(item) || !GetItemRect(item, &rect, TRUE)) return;
  dc.FillSolidRect(rect, GetSysColor(COLOR_WINDOW));
  RECT text = rect;
  text.left += kStateImageWidth;
  COLORREF ink = RGB(0, 0, 0);
  // Focus is tested first, so an item both focused and selected gets the highlight.
  if (itemState & CDIS_FOCUS) {
    dc.FillSolidRect(text, GetSysColor(COLOR_HIGHLIGHT));
    dc.FrameRect(text, CBrush(GetSysColor(COLOR_HIGHLIGHTTEXT)));
    ink = GetSysColor(COLOR_HIGHLIGHTTEXT);
  } else if (itemState & CDIS_SELECTED) {
    dc.FillSolidRect(text, GetSysColor(COLOR_BTNFACE));
  }
  if (CImageBuffer* image = StateImage(static_cast<std::uint8_t>(CTreeCtrl::GetItemData(item)))) {
    DrawImageToDC(image, dc, rect.left, rect.top, nullptr);
  }
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(GetItemFont());
  CFont* previous = font ? dc.SelectObject(font.get()) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(ink);
  // DT_NOPREFIX keeps an "&" in a folder name from being taken as an underline mark.
  dc.DrawText(GetDisplayText(item), &text, DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_NOPREFIX);
  // The old font goes back before the new one is destroyed at the end of the function, as a font
  // must not be deleted while selected into a DC.
  if (previous) dc.SelectObject(previous);
}

void CDirTreeCtrl::OnLButtonDown(UINT flags, POINT point) {
  // Stored before the base call, so that a click notification sent from inside it already finds
  // the new point.
  m_lastClick = point;
  CTreeCtrl::OnLButtonDown(flags, point);
}

void CDirTreeCtrl::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  // Tab is first reported to the focus manager's owner window, with this control as a CWindow
  // pointer in lParam, so the receiver must cast it back to that type. The key still goes to the
  // base class afterwards.
  if (vk == VK_TAB) {
    if (HWND owner = GetGraphFocusManager().GetOwnerWindow()) {
      ::SendMessage(owner, WM_FOCUS_RING, VK_TAB, reinterpret_cast<LPARAM>(static_cast<CWindow*>(this)));
    }
  }
  CTreeCtrl::OnKeyDown(vk, repeat, flags);
}

void CDirTreeCtrl::OnSetFocus(CWindow* oldFocus) {
  CTreeCtrl::OnSetFocus(oldFocus);
  // Tells the focus manager that the tree now has the focus, also when it came by mouse and not
  // through the Tab handling.
  GetGraphFocusManager().SetFocusControl(this, nullptr);
}
