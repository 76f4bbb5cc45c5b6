/*
 * Shows the shell namespace as a tree whose items each own a heap record with the parent folder
 * and the absolute id list. InsertRoot adds the Desktop; PopulateChildren then runs LoadChildren,
 * which puts sub-folders through InsertShellItem and FillItemInfo. The record lives in the item
 * data and is freed by the delete notice or, for items still present, by the destructor. Copy,
 * drag and e-mail start from the CF_HDROP block that GetItemDropData fetches. A context menu
 * choice is posted back as WM_COMMAND, with m_rightClicked and m_contextMenu carrying the item and
 * the shell menu over to the handler.
 */
#include "import/datamodule/shell_tree.h"

#include <cstring>
#include <memory>
#include <string>

#include "import/datamodule/data_module_host.h"
#include "import/datamodule/data_module_menu.h"
#include "import/datamodule/shell_icons.h"
#include "platform/shell/mapi_mail.h"
#include "platform/shell/shell_data_object.h"
#include "platform/shell/shell_namespace.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/gdi/system_image_list.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/ui/transfer/ole_drop_source.h"

namespace {

constexpr UINT kTextLimit = MAX_PATH;
constexpr UINT TVIS_CUT_STATE = TVIS_CUT;

// The small icon and, for folders, the open icon.
constexpr UINT SHGFI_SMALL = SHGFI_SMALLICON;

}  // namespace

CShellTree::CShellTree() : m_desktop(AcquireDesktopFolder()) { RegisterDataModuleMenu(); }

CShellTree::~CShellTree() {
  m_contextMenu.SetOwnerWindow(nullptr);
  // The records of items still in the control.
  for (HTREEITEM item = GetFirstPostOrderItem(); item; item = GetNextPostOrderItem(item)) {
    delete reinterpret_cast<CShellTreeItem*>(GetItemData(item));
    // Zeroed so that a delete notice arriving later finds a null record and frees nothing twice.
    SetItemData(item, 0);
  }
  // Comes last because the root item's record names this folder as its parent until the loop above
  // has freed it.
  if (m_desktop) ReleaseDesktopFolder();
}

CShellTreeItem* CShellTree::GetItemRecord(HTREEITEM item) const {
  // IsItem comes before the item data is read, so a handle that has left the tree gives null.
  if (!item || item == TVI_ROOT || !IsItem(item)) return nullptr;
  return reinterpret_cast<CShellTreeItem*>(GetItemData(item));
}

HTREEITEM CShellTree::InsertRoot() {
  const CShellPidl desktop(CSIDL_DESKTOP, GetSafeHwnd());
  if (desktop.IsEmpty() || !m_desktop) return nullptr;
  return InsertShellItem(TVI_ROOT, m_desktop, nullptr, desktop, 0, TVI_LAST);
}

HTREEITEM CShellTree::InsertShellItem(HTREEITEM parent, IShellFolder* parentFolder, LPCITEMIDLIST parentList,
                                      LPCITEMIDLIST childList, UINT flags, HTREEITEM insertAfter) {
  if (!parentFolder) return nullptr;
  auto record = std::make_unique<CShellTreeItem>();
  // The record needs a reference of its own, since the caller goes on using and releasing its
  // folder independently of the item's life.
  parentFolder->AddRef();
  record->parentFolder.Attach(parentFolder, IID_IShellFolder);
  record->list.Combine(parentList, childList);
  record->flags = flags;
  if (record->list.IsEmpty()) return nullptr;
  // The control holds only a raw pointer. Until InsertItem succeeds the unique_ptr still owns the
  // record, so the early returns free it; after that, release() hands it over to the item.
  const HTREEITEM item = InsertItem("", reinterpret_cast<LPARAM>(record.get()), parent, insertAfter);
  if (!item) return nullptr;
  FillItemInfo(item, *record.release());
  return item;
}

void CShellTree::FillItemInfo(HTREEITEM item, const CShellTreeItem& record) {
  IShellFolder* parent = record.parentFolder.Folder();
  LPCITEMIDLIST last = record.list.GetLastItem();
  // The Desktop's record holds the empty list: it names itself.
  if (ItemIdList_GetDataSize(record.list) == 0) last = record.list.Get();

  // Text.
  CShellStrRet name;
  if (parent->GetDisplayNameOf(last, SHGDN_INFOLDER, name.Prepare(last, STRRET_WSTR)) == S_OK) {
    std::string text = name.ToString();
    // Leaves one place below the limit: with MAX_PATH at 260, a name of 300 bytes is cut to 259.
    if (text.size() >= kTextLimit) text.resize(kTextLimit - 1);
    SetItemText(item, text);
  }

  // Images and state; the same answer tells a removable drive (asked at
  // once, so that the item is looked at once).
  ULONG attributes = SFGAO_FOLDER | SFGAO_SHARE | SFGAO_LINK | SFGAO_GHOSTED | SFGAO_REMOVABLE;
  // The call reads the wanted bits from `attributes` and leaves there those the item has. If it
  // fails, state, images and children flag all stay as they were.
  const bool known = parent->GetAttributesOf(1, &last, &attributes) == S_OK;
  if (known) {
    UINT state = 0;
    if (attributes & SFGAO_GHOSTED) state |= TVIS_CUT_STATE;
    if (attributes & SFGAO_SHARE) {
      // Overlay numbers 1 and 2 are the ones SetSystemImageList registers. An item both shared and
      // linked shows the shared overlay alone.
      state |= INDEXTOOVERLAYMASK(1);
    } else if (attributes & SFGAO_LINK) {
      state |= INDEXTOOVERLAYMASK(2);
    }
    // The mask confines the change to the cut and overlay bits: stale ones are cleared, while
    // expansion and selection are left alone.
    SetItemState(item, state, TVIS_CUT | TVIS_OVERLAYMASK);
    const int image = GetSysIconIndex(record.list, SHGFI_SMALL);
    const int selected = (attributes & SFGAO_FOLDER) ? GetSysIconIndex(record.list, SHGFI_SMALL | SHGFI_OPENICON)
                                                     : image;
    SetItemImage(item, image, selected);
  }

  // Children flag: removable media are not read; other folders say whether
  // they hold a sub-folder.
  if (known) {
    int children = 0;
    if (attributes & SFGAO_FOLDER) {
      if (attributes & SFGAO_REMOVABLE) {
        children = 1;
      } else {
        ULONG sub = SFGAO_HASSUBFOLDER;
        children = parent->GetAttributesOf(1, &last, &sub) == S_OK && (sub & SFGAO_HASSUBFOLDER) ? 1 : 0;
      }
    }
    SetItemChildren(item, children);
  }
}

// Returns FALSE only when the folder cannot be bound; an enumeration that fails or finds nothing
// still counts as loaded. The list is absolute, which is why binding starts from the Desktop.
BOOL CShellTree::LoadChildren(HTREEITEM item, LPCITEMIDLIST folderList, UINT flags) {
  CShellFolderPtr folder;
  if (!folder.BindChild(m_desktop, folderList)) return FALSE;
  DWORD enumFlags = SHCONTF_FOLDERS | flags;
  if (IsExplorerShowingHidden()) enumFlags |= SHCONTF_INCLUDEHIDDEN;
  CShellFolderPtr enumerator;
  if (enumerator.EnumChildren(folder.Folder(), enumFlags, GetSafeHwnd())) {
    ResetLoadCount(0, 0);
    const CShellPidl internet(CSIDL_INTERNET, GetSafeHwnd());
    const CShellPidl computer(CSIDL_DRIVES, GetSafeHwnd());
    CShellPidl child;
    ULONG fetched = 0;
    while (enumerator.Enum()->Next(1, child.Receive(), &fetched) == S_OK && fetched == 1 && !child.IsEmpty()) {
      if (SameShellItem(folder.Folder(), child, internet)) continue;
      // Only the low four bits of the flags go into the child's record, which hands them on when
      // that child is loaded in turn.
      const HTREEITEM inserted = InsertShellItem(item, folder.Folder(), folderList, child, flags & 0x0F, TVI_LAST);
      // My Computer is recognised by its ids, not its text, and the handle is kept until the item
      // is deleted.
      if (inserted && SameShellItem(folder.Folder(), child, computer)) m_myComputer = inserted;
      CountLoadedChild(1);
    }
    if (GetLoadCount() > 0) SortChildrenCB(item, &CShellTree::CompareItems, 0);
  }
  ResetLoadCount(1, 1);
  m_loaded = true;
  return TRUE;
}

// Folders that fail to bind and folders without a path, such as My Computer, answer TRUE before
// any drive is asked about.
BOOL CShellTree::PopulateChildren(HTREEITEM item) {
  CShellTreeItem* record = GetItemRecord(item);
  if (!record) return TRUE;
  if (!LoadChildren(item, record->list, record->flags)) return TRUE;
  std::string path;
  if (!ShellPathFromIDList(record->list, &path)) return TRUE;
  // The drive holding the folder: only a fixed drive's empty folder loses
  // its button.
  return GetShellDriveType(path) == kShellDriveFixed ? TRUE : FALSE;
}

// Sort callback over the item data of two siblings, so one parent folder can compare the last ids
// of both lists. A failed comparison counts as equal.
int CShellTree::CompareItems(LPARAM first, LPARAM second, LPARAM) {
  const auto* a = reinterpret_cast<const CShellTreeItem*>(first);
  const auto* b = reinterpret_cast<const CShellTreeItem*>(second);
  if (!a || !b || !b->parentFolder.Folder()) return 0;
  const HRESULT hr = b->parentFolder.Folder()->CompareIDs(0, a->list.GetLastItem(), b->list.GetLastItem());
  if (hr < 0) return 0;
  // The order is a signed 16-bit number in the low word: 0x0000FFFF is a success code, yet reads
  // as -1 and puts the first item ahead. Testing the sign of hr itself would miss that.
  const auto order = static_cast<SHORT>(hr & 0xFFFF);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void CShellTree::SetSystemImageList(COLORREF background) {
  SetBkColor(background);
  SetImageList([](CDC& dc, int image, int x, int y) { DrawSystemIcon(dc, image, x, y); }, kSmallIconSize,
               kSmallIconSize);
  SetOverlayImage(GetShellShareOverlayIndex(), 1);
  SetOverlayImage(GetShellLinkOverlayIndex(), 2);
}

CShellPidl CShellTree::GetItemPidl(HTREEITEM item) const {
  const CShellTreeItem* record = GetItemRecord(item);
  return record ? record->list : CShellPidl();
}

// Asks the parent folder for the item's data object and takes its file list. No record, the
// Desktop's empty list, a parent that cannot be bound and an object without files all give an
// empty block, so callers test only for that.
std::vector<BYTE> CShellTree::GetItemDropData(HTREEITEM item, HWND owner) const {
  const CShellTreeItem* record = GetItemRecord(item);
  if (!record || record->list.IsEmpty()) return {};
  CShellPidl parentList;
  parentList.SetToParent(record->list);
  CShellFolderPtr parent;
  if (!parent.FromPath(parentList)) return {};
  LPCITEMIDLIST last = record->list.GetLastItem();
  if (ItemIdList_GetDataSize(record->list) == 0) return {};
  void* out = nullptr;
  if (parent.Folder()->GetUIObjectOf(owner, 1, &last, IID_IDataObject, nullptr, &out) != S_OK || !out) return {};
  auto* data = static_cast<IDataObject*>(out);
  FORMATETC format;
  format.cfFormat = kShellFormatHdrop;
  format.tymed = TYMED_HGLOBAL;
  STGMEDIUM medium;
  std::vector<BYTE> block;
  // Moved out of the medium, so the bytes outlive the data object released next.
  if (data->GetData(&format, &medium) == S_OK && medium.tymed == TYMED_HGLOBAL) block = std::move(medium.hGlobal);
  data->Release();
  return block;
}

BOOL CShellTree::HasFileData() { return GetItemDropData(GetSelectedItem(), nullptr).empty() ? FALSE : TRUE; }

void CShellTree::CopyToClipboard(BOOL drag) {
  // The clipboard is emptied first, whatever follows.
  COleDataSource::SetClipboard(std::make_unique<COleDataSource>());
  HTREEITEM item = m_rightClicked;
  if (item) {
    // The right-clicked item is used once and then forgotten, so a later copy takes the selection
    // again.
    m_rightClicked = nullptr;
  } else {
    item = GetSelectedItem();
  }
  if (!item) return;
  std::vector<BYTE> block = GetItemDropData(item, nullptr);
  if (block.empty()) return;
  auto source = std::make_unique<COleDataSource>();
  source->CacheGlobalData(CF_HDROP, block);
  if (drag) {
    // The clipboard takes one source; the drag uses a copy of it.
    auto dragged = std::make_unique<COleDataSource>();
    dragged->CacheGlobalData(CF_HDROP, std::move(block));
    COleDataSource::SetClipboard(std::move(source));
    dragged->DoDragDrop(DROPEFFECT_COPY);
    return;
  }
  COleDataSource::SetClipboard(std::move(source));
}

// A drag also puts the item on the clipboard. Without file data neither happens and the clipboard
// keeps its contents, unlike in CopyToClipboard, which empties it first.
void CShellTree::OnBeginDrag(HTREEITEM item) {
  std::vector<BYTE> block = GetItemDropData(item, nullptr);
  if (block.empty()) return;
  auto source = std::make_unique<COleDataSource>();
  source->CacheGlobalData(CF_HDROP, block);
  auto dragged = std::make_unique<COleDataSource>();
  dragged->CacheGlobalData(CF_HDROP, std::move(block));
  COleDataSource::SetClipboard(std::move(source));
  // The tree waited for the mouse to move already: no wait again.
  const RECT noWait{};
  dragged->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, &noWait);
}

BOOL CShellTree::OnNotifyReflect(NMHDR* header, LRESULT* result) {
  switch (header->code) {
    case TVN_DELETEITEM: {
      const auto* notice = reinterpret_cast<const NMTREEVIEW*>(header);
      // Frees the record that InsertShellItem handed over. The kept handles below are cleared as
      // well, so that nothing reaches for the deleted item through them.
      delete reinterpret_cast<CShellTreeItem*>(notice->itemOld.lParam);
      if (notice->itemOld.hItem == m_myComputer) m_myComputer = nullptr;
      if (notice->itemOld.hItem == m_rightClicked) m_rightClicked = nullptr;
      *result = 0;
      return TRUE;
    }
    case NM_RCLICK: {
      *result = 0;
      const POINT cursor = GetCursorPos();
      SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetSafeHwnd()), MAKELPARAM(cursor.x, cursor.y));
      return TRUE;
    }
    case TVN_BEGINDRAG:
      OnBeginDrag(reinterpret_cast<const NMTREEVIEW*>(header)->itemNew.hItem);
      *result = 0;
      return TRUE;
    default:
      return CLazyTreeCtrl::OnNotifyReflect(header, result);
  }
}

LRESULT CShellTree::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CONTEXTMENU:
      // The casts through SHORT keep the sign: on a monitor left of the primary one, x = -200
      // arrives as 0xFF38 and would read as 65336 without them.
      OnContextMenu(reinterpret_cast<HWND>(wParam),
                    POINT{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                          static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)))});
      return 0;
    case WM_COMMAND: {
      const UINT id = LOWORD(wParam);
      if (id >= kShellCommandFirst && id <= kShellCommandLast) {
        // The command arrives by post, so the item may be gone by now; its delete notice cleared
        // m_rightClicked, and the shell command is then dropped.
        if (m_rightClicked) {
          m_contextMenu.InvokeCommand(id);
          m_contextMenu.Release();
          m_rightClicked = nullptr;
        }
        return 0;
      }
      if (id == ID_DATA_ADD_TO_PROJECT) {
        OnAddToProject();
        return 0;
      }
      if (id == ID_DATA_EMAIL) {
        OnEmail();
        return 0;
      }
      break;
    }
    default:
      break;
  }
  return CLazyTreeCtrl::WindowProc(message, wParam, lParam);
}

// Fills m_contextMenu with the shell's menu for the item, asked of its parent folder. The Desktop
// is refused, since its empty list has no last id to name it by.
BOOL CShellTree::CreateItemContextMenu(HTREEITEM item) {
  const CShellTreeItem* record = GetItemRecord(item);
  if (!record || !record->IsValid()) return FALSE;
  CShellPidl parentList;
  parentList.SetToParent(record->list);
  CShellFolderPtr parent;
  if (!parent.FromPath(parentList)) return FALSE;
  LPCITEMIDLIST last = record->list.GetLastItem();
  if (ItemIdList_GetDataSize(record->list) == 0) return FALSE;
  IDataModuleHost* host = GetDataModuleHost();
  return m_contextMenu.Create(parent.Folder(), &last, 1, host ? host->GetMainFrameWindow() : nullptr);
}

void CShellTree::OnContextMenu(HWND window, POINT screen) {
  SetCursor(IDC_ARROW);
  RECT bounds{};
  GetWindowRect(&bounds);
  // Right and bottom are exclusive: with bounds from 0 to 220, x = 219 passes and 220 does not.
  if (screen.x < bounds.left || screen.x >= bounds.right || screen.y < bounds.top || screen.y >= bounds.bottom) {
    return;
  }
  if (window != GetSafeHwnd()) return;
  POINT client = screen;
  ScreenToClient(&client);
  const HTREEITEM item = HitTest(client);
  if (!item) return;
  // Remembered for the command handlers, which run only after the choice has been posted.
  m_rightClicked = item;

  CLoadedMenu loaded;
  if (!loaded.Load(IDR_DATA_ITEM_MENU)) return;
  CMenu* popup = loaded.GetFirstPopup();
  if (!CreateItemContextMenu(item)) return;
  m_contextMenu.AddLastShellItem(popup, 3, kShellCommandFirst, kShellCommandLast);

  // A drive (a child of My Computer) or an item without file data shows the
  // shell's command alone.
  const HTREEITEM parentItem = GetParentItem(item);
  const CShellTreeItem* parentRecord = GetItemRecord(parentItem);
  const CShellPidl computer(CSIDL_DRIVES, GetSafeHwnd());
  const bool drive = parentRecord && ItemIdList_Equal(parentRecord->list, computer);
  if (drive || !HasFileData()) {
    // Each removal moves the rest up, so taking position 0 three times drops the first three
    // entries.
    for (int i = 0; i < 3; ++i) popup->RemoveMenu(0, MF_BYPOSITION);
  }
  IDataModuleHost* host = GetDataModuleHost();
  const int projectType = host ? host->GetCurrentProjectType() : kNoProject;
  if (projectType == kNoProject) popup->EnableMenuItem(ID_DATA_ADD_TO_PROJECT, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);

  m_contextMenu.SetOwnerWindow(GetSafeHwnd());
  const UINT chosen =
      static_cast<UINT>(popup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, this));
  m_contextMenu.SetOwnerWindow(nullptr);
  // A shell command still needs m_contextMenu when the posted message arrives, so only other
  // choices release it here.
  if (!m_contextMenu.IsOwnCommand(chosen)) m_contextMenu.Release();
  PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
}

void CShellTree::OnAddToProject() {
  IDataModuleHost* host = GetDataModuleHost();
  if (!host) return;
  const int projectType = host->GetCurrentProjectType();
  // Tested before the copy, so a project that takes no files leaves the clipboard untouched.
  if (!ProjectTakesFiles(projectType)) return;
  CopyToClipboard(FALSE);
  if (IDiscProjectPaste* paste = host->GetDiscProjectPaste()) paste->PasteFromClipboard(DiscPasteViewOf(projectType));
}

void CShellTree::OnEmail() {
  HTREEITEM item = m_rightClicked;
  if (item) {
    m_rightClicked = nullptr;
  } else {
    item = GetSelectedItem();
  }
  const std::vector<BYTE> block = GetItemDropData(item, nullptr);
  if (block.empty()) return;
  // The index 0xFFFFFFFF asks for the number of files instead of a path.
  const UINT count = DragQueryFile(block, 0xFFFFFFFF, nullptr);
  std::string list;
  for (UINT i = 0; i < count; ++i) {
    std::string path;
    DragQueryFile(block, i, &path);
    // Each path gets a closing semicolon, the last one too: two files give "a;b;".
    list += path + ";";
  }
  CMapiMail mail;
  mail.SendFiles(list.c_str(), count);
}
