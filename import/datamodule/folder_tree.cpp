#include "import/datamodule/folder_tree.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "idl/messages.h"
#include "import/datamodule/folder_change_watcher.h"
#include "import/datamodule/shell_file_list.h"
#include "platform/shell/shell_namespace.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/skin_messages.h"

namespace {

// Up to this many new children of a refresh go in at their place one by
// one; more are appended and the children sorted once.
constexpr std::size_t kFolderTreePlacedInserts = 16;

// The bytes of a list: equal lists give equal keys.
std::string FolderTreeListKey(LPCITEMIDLIST list) {
  if (!list) return {};
  return std::string(reinterpret_cast<const char*>(list), ItemIdList_GetDataSize(list));
}

// Whether a folder's path is known to be gone. A path that cannot be
// looked at for another reason (no permission, a slow share) is kept.
bool FolderTreePathGone(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

bool FolderTreeRemovableDrive(const std::string& path) {
  if (path.empty()) return false;
  const UINT type = GetShellDriveType(path);
  return type == kShellDriveRemovable || type == kShellDriveCdrom;
}

}  // namespace

CFolderTree::CFolderTree(COLORREF background) : m_background(background) {}

CFolderTree::~CFolderTree() = default;

BOOL CFolderTree::Create(CWindow* parent, const RECT& rect, UINT id, DWORD style) {
  return CWindow::Create(parent, style | WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | TVS_TRACKSELECT, rect, id);
}

void CFolderTree::InitImages() {
  SetSystemImageList(m_background);
  SetBkColor(m_background);
}

CShellFileList* CFolderTree::GetFileList() const { return m_pane ? m_pane->GetFileList() : nullptr; }

void CFolderTree::EnableButton(UINT command, bool enable) {
  if (m_pane) m_pane->EnablePaneButton(command, enable);
}

void CFolderTree::BrowseSelection(HTREEITEM item) {
  if (SkipTreeBrowse) {
    SkipTreeBrowse = false;
    return;
  }
  m_current = GetItemPidl(item);
  CShellFileList* list = GetFileList();
  if (!list || !list->GetSafeHwnd()) return;

  if (list->BrowseTo(m_current, TRUE)) {
    if (!IsCollapsing()) Expand(item, TVE_EXPAND);
    std::string path = m_current.GetPath();
    if (path.empty()) path = "C:\\";
    StopFolderWatch();
    StartFolderWatch(GetSafeHwnd(), path);
  } else if (m_previous) {
    Select(m_previous, TVGN_CARET);
  }
  if (!m_navigating) AddToHistory(item);
  m_navigating = false;
  EnableUpButton(HasParentFolder(item));
  NotifyFileData();
  SetFocus();
}

void CFolderTree::AddToHistory(HTREEITEM item) {
  if (!m_pane || !item) return;
  if (m_history.empty() || m_history.back() != item) {
    if (m_historyPos >= 0 && m_historyPos + 1 < static_cast<int>(m_history.size())) {
      m_history.erase(m_history.begin() + m_historyPos + 1, m_history.end());
    }
    m_history.push_back(item);
  }
  // The position is the newest entry; the buttons follow it (Backward only
  // with an entry behind it).
  m_historyPos = static_cast<int>(m_history.size()) - 1;
  UpdateHistoryButtons();
}

void CFolderTree::SelectFromHistory() {
  if (m_historyPos >= 0 && m_historyPos < static_cast<int>(m_history.size())) {
    if (const HTREEITEM item = m_history[static_cast<size_t>(m_historyPos)]) {
      m_navigating = true;
      SelectItem(item);
      // A selection that did not change browses nothing: the flag must not
      // hold over to the next selection.
      m_navigating = false;
    }
  }
  UpdateHistoryButtons();
}

void CFolderTree::GoBack() {
  if (m_historyPos > 0) --m_historyPos;
  SelectFromHistory();
}

void CFolderTree::GoForward() {
  if (m_historyPos + 1 < static_cast<int>(m_history.size())) ++m_historyPos;
  SelectFromHistory();
}

void CFolderTree::UpdateHistoryButtons() {
  EnableButton(ID_DATA_BACKWARD, m_historyPos > 0);
  EnableButton(ID_DATA_FORWARD, m_historyPos + 1 < static_cast<int>(m_history.size()));
}

BOOL CFolderTree::GoUp() {
  const HTREEITEM selected = GetSelectedItem();
  if (!selected || selected == m_previous) return FALSE;
  const HTREEITEM parent = GetParentItem(selected);
  if (!parent || parent == TVI_ROOT) return FALSE;
  SelectItem(parent);
  return TRUE;
}

void CFolderTree::RemoveFromHistory(HTREEITEM item) {
  if (!item || std::find(m_history.begin(), m_history.end(), item) == m_history.end()) return;
  // The item's entries leave; neighbours that became equal merge, so that
  // Back and Forward always move to another folder. The position moves to
  // the entry kept at or before it.
  std::vector<HTREEITEM> kept;
  int position = -1;
  for (size_t i = 0; i < m_history.size(); ++i) {
    const HTREEITEM entry = m_history[i];
    if (entry != item && (kept.empty() || kept.back() != entry)) kept.push_back(entry);
    if (static_cast<int>(i) == m_historyPos) position = static_cast<int>(kept.size()) - 1;
  }
  if (position < 0 && !kept.empty()) position = 0;
  m_history = std::move(kept);
  m_historyPos = position;
  UpdateHistoryButtons();
}

HTREEITEM CFolderTree::FindChildByPidl(LPCITEMIDLIST list) {
  const HTREEITEM selected = GetSelectedItem();
  if (!selected) return nullptr;
  Expand(selected, TVE_EXPAND);
  for (HTREEITEM child = GetChildItem(selected); child; child = GetNextSiblingItem(child)) {
    if (ItemIdList_Equal(GetItemPidl(child), list)) return child;
  }
  return nullptr;
}

void CFolderTree::ExpandTreeItem(HTREEITEM item) { Expand(item, TVE_EXPAND); }

void CFolderTree::SelectTreeItem(HTREEITEM item) { SelectItem(item); }

bool CFolderTree::HasParentFolder(HTREEITEM item) {
  const HTREEITEM parent = item ? GetParentItem(item) : nullptr;
  return parent != nullptr && parent != TVI_ROOT;
}

void CFolderTree::EnableUpButton(bool enable) { EnableButton(ID_DATA_UP, enable); }

void CFolderTree::NotifyFileData() {
  if (!m_pane) return;
  const HWND pane = m_pane->GetPaneWindow();
  if (pane) ::SendMessage(pane, WM_DATAPANE_NOTIFY, 0, HasFileData() ? 1 : 0);
}

std::vector<HTREEITEM> CFolderTree::PruneChildren(HTREEITEM parent, const std::unordered_set<std::string>& listed) {
  std::vector<HTREEITEM> kept;
  HTREEITEM child = GetChildItem(parent);
  while (child) {
    const HTREEITEM next = GetNextSiblingItem(child);
    const CShellTreeItem* record = GetItemRecord(child);
    // A child the folder lists exists; any other is looked at on disk.
    bool gone = false;
    if (record && !listed.count(FolderTreeListKey(record->list))) {
      const std::string path = record->list.GetPath();
      gone = !path.empty() && FolderTreePathGone(path);
    }
    // Deleting the item takes its history entries (TVN_DELETEITEM).
    if (gone) {
      DeleteItem(child);
    } else {
      kept.push_back(child);
    }
    child = next;
  }
  return kept;
}

LRESULT CFolderTree::OnRefreshFolder() {
  const HTREEITEM selected = GetSelectedItem();
  if (!selected) return 0;
  CShellTreeItem* record = GetItemRecord(selected);
  if (!record) return 1;
  const CShellPidl computer(CSIDL_DRIVES, GetSafeHwnd());
  if (ItemIdList_Equal(record->list, computer)) return 0;
  const CShellPidl folderList = record->list;
  const UINT childFlags = record->flags & 0x0F;

  CShellFolderPtr folder;
  if (!folder.BindChild(m_desktop, folderList)) return 0;
  DWORD enumFlags = SHCONTF_FOLDERS;
  if (IsExplorerShowingHidden()) enumFlags |= SHCONTF_INCLUDEHIDDEN;

  // The children shown, by list.
  std::unordered_set<std::string> present;
  for (HTREEITEM child = GetChildItem(selected); child; child = GetNextSiblingItem(child)) {
    if (const CShellTreeItem* childRecord = GetItemRecord(child)) present.insert(FolderTreeListKey(childRecord->list));
  }
  // What the folder holds now, read once: every child by list, and those
  // not shown yet.
  ResetLoadCount(0, 0);
  std::unordered_set<std::string> listed;
  std::vector<CShellPidl> missing;
  CShellFolderPtr enumerator;
  if (enumerator.EnumChildren(folder.Folder(), enumFlags, GetSafeHwnd())) {
    const CShellPidl internet(CSIDL_INTERNET, GetSafeHwnd());
    CShellPidl child;
    ULONG fetched = 0;
    while (enumerator.Enum()->Next(1, child.Receive(), &fetched) == S_OK && fetched == 1 && !child.IsEmpty()) {
      if (SameShellItem(folder.Folder(), child, internet)) continue;
      CShellPidl absolute;
      absolute.Combine(folderList, child);
      std::string key = FolderTreeListKey(absolute);
      if (!present.count(key) && !listed.count(key)) missing.push_back(child);
      listed.insert(std::move(key));
      CountLoadedChild(1);
    }
  }

  // The gone children leave (each child looked at once); the missing ones
  // come in.
  std::vector<HTREEITEM> kept = PruneChildren(selected, listed);
  if (!missing.empty()) InsertMissingChildren(selected, folder.Folder(), folderList, childFlags, missing, kept);
  ResetLoadCount(1, 1);
  return 1;
}

void CFolderTree::InsertMissingChildren(HTREEITEM parent, IShellFolder* folder, LPCITEMIDLIST folderList, UINT flags,
                                        const std::vector<CShellPidl>& missing, std::vector<HTREEITEM>& kept) {
  auto lastItemOf = [&](HTREEITEM item) -> LPCITEMIDLIST {
    const CShellTreeItem* record = GetItemRecord(item);
    return record ? record->list.GetLastItem() : nullptr;
  };
  // The folder's order, as CShellTree::CompareItems gives it.
  auto compare = [&](LPCITEMIDLIST a, LPCITEMIDLIST b) {
    if (!a || !b) return 0;
    const HRESULT hr = folder->CompareIDs(0, a, b);
    if (hr < 0) return 0;
    const auto order = static_cast<SHORT>(hr & 0xFFFF);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  };
  // A few children go in at their place among children already in order (a
  // search each); many, or children out of order, are appended and all of
  // them sorted once. Either way the children end in the folder's order.
  bool inOrder = missing.size() <= kFolderTreePlacedInserts;
  for (std::size_t i = 1; i < kept.size() && inOrder; ++i) {
    inOrder = compare(lastItemOf(kept[i - 1]), lastItemOf(kept[i])) <= 0;
  }
  for (const CShellPidl& child : missing) {
    if (!inOrder) {
      InsertShellItem(parent, folder, folderList, child, flags, TVI_LAST);
      continue;
    }
    // After the last child that does not come after it.
    const auto comesBefore = [&](LPCITEMIDLIST name, HTREEITEM item) { return compare(name, lastItemOf(item)) < 0; };
    const auto at = std::upper_bound(kept.begin(), kept.end(), child.GetLastItem(), comesBefore);
    const HTREEITEM after = at == kept.begin() ? TVI_FIRST : *(at - 1);
    if (const HTREEITEM item = InsertShellItem(parent, folder, folderList, child, flags, after)) kept.insert(at, item);
  }
  if (!inOrder) SortChildrenCB(parent, &CShellTree::CompareItems, 0);
}

void CFolderTree::InsertDrives() {
  // Without My Computer's item there is nothing to re-read; the Desktop's
  // own children are never touched here.
  const HTREEITEM computerItem = m_myComputer;
  if (!computerItem) return;
  const CShellPidl computer(CSIDL_DRIVES, GetSafeHwnd());
  CShellFolderPtr folder;
  if (!folder.BindChild(m_desktop, computer)) return;
  CShellTreeItem* computerRecord = GetItemRecord(computerItem);
  const UINT childFlags = computerRecord ? (computerRecord->flags & 0x0F) : 0;

  // My Computer's children as listed now.
  std::vector<CShellPidl> listed;
  {
    CShellFolderPtr enumerator;
    if (!enumerator.EnumChildren(folder.Folder(), SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN, nullptr)) return;
    CShellPidl child;
    ULONG fetched = 0;
    while (enumerator.Enum()->Next(1, child.Receive(), &fetched) == S_OK && fetched == 1 && !child.IsEmpty()) {
      listed.push_back(child);
    }
  }
  std::set<std::string> listedKeys;
  for (const CShellPidl& child : listed) {
    CShellPidl absolute;
    absolute.Combine(computer, child);
    listedKeys.insert(FolderTreeListKey(absolute));
  }

  // Drives no longer listed leave (with their history entries).
  HTREEITEM item = GetChildItem(computerItem);
  while (item) {
    const HTREEITEM next = GetNextSiblingItem(item);
    if (!listedKeys.count(FolderTreeListKey(GetItemPidl(item)))) DeleteItem(item);
    item = next;
  }

  // Removable and optical drives come back collapsed, at their place.
  for (const CShellPidl& child : listed) {
    CShellPidl absolute;
    absolute.Combine(computer, child);
    if (!FolderTreeRemovableDrive(absolute.GetPath())) continue;
    HTREEITEM insertAfter = nullptr;
    HTREEITEM old = nullptr;
    for (HTREEITEM sibling = GetChildItem(computerItem); sibling; sibling = GetNextSiblingItem(sibling)) {
      const CShellPidl siblingList = GetItemPidl(sibling);
      if (ItemIdList_Equal(siblingList, absolute)) {
        old = sibling;
        break;
      }
      if (!siblingList.GetPath().empty()) insertAfter = sibling;
    }
    if (old) {
      insertAfter = GetPrevSiblingItem(old);
      if (!insertAfter) insertAfter = TVI_FIRST;
    }
    const HTREEITEM fresh =
        InsertShellItem(computerItem, folder.Folder(), computer, child, childFlags, insertAfter ? insertAfter : TVI_LAST);
    if (!old) continue;
    if (fresh) std::replace(m_history.begin(), m_history.end(), old, fresh);
    DeleteItem(old);
  }
}

BOOL CFolderTree::OnNotifyReflect(NMHDR* header, LRESULT* result) {
  switch (header->code) {
    case TVN_SELCHANGED: {
      const auto* change = reinterpret_cast<const NMTREEVIEW*>(header);
      *result = 0;
      m_previous = change->itemOld.hItem;
      if (change->itemNew.hItem && change->itemNew.hItem != change->itemOld.hItem) {
        BrowseSelection(change->itemNew.hItem);
      }
      return TRUE;
    }
    case TVN_DELETEITEM: {
      const HTREEITEM item = reinterpret_cast<const NMTREEVIEW*>(header)->itemOld.hItem;
      if (item == m_previous) m_previous = nullptr;
      RemoveFromHistory(item);
      break;
    }
    default:
      break;
  }
  return CShellTree::OnNotifyReflect(header, result);
}

LRESULT CFolderTree::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_FOLDERTREE_REFRESH:
      return OnRefreshFolder();
    case WM_SETFOCUS: {
      const LRESULT result = CShellTree::WindowProc(message, wParam, lParam);
      DataTreeActive = true;
      NotifyFileData();
      GetGraphFocusManager().SetFocusControl(this, nullptr);
      return result;
    }
    case WM_KILLFOCUS:
      return 0;
    case WM_ERASEBKGND:
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      SetFocus();
      break;
    case WM_KEYDOWN: {
      const auto key = static_cast<UINT>(wParam);
      if (key == VK_DELETE || key == VK_F5) return 0;
      if (key == VK_TAB) {
        if (const HWND ring = GetGraphFocusManager().GetOwnerWindow()) {
          ::SendMessage(ring, WM_FOCUS_RING, key, reinterpret_cast<LPARAM>(GetSafeHwnd()));
        }
      }
      break;
    }
    default:
      break;
  }
  return CShellTree::WindowProc(message, wParam, lParam);
}
