/*
 * Hosts a shell folder view inside a window and steers it through the two callback interfaces that
 * the view asks its browser for. BrowseTo swaps the view through CreateView and then brings the
 * tree, the history and the folder watch into line, while the view calls back for default commands
 * and selection changes. The view's inner list control is subclassed, so keys, focus and right
 * clicks are seen here before the control gets them. Menu choices come back as posted WM_COMMAND
 * messages and are carried out in WindowProc. Replacing a view needs a strict order: the new one
 * is built while the old one still exists, the list hook moves over, and only then is the old view
 * destroyed.
 */
#include "import/datamodule/shell_file_list.h"

#include <sys/stat.h>

#include <atomic>
#include <cctype>

#include "idl/messages.h"
#include "import/datamodule/data_module_host.h"
#include "import/datamodule/data_module_menu.h"
#include "import/datamodule/folder_change_watcher.h"
#include "platform/com/activation.h"
#include "platform/com/com_runtime.h"
#include "platform/shell/mapi_mail.h"
#include "platform/shell/shell_data_object.h"
#include "platform/shell/shell_launcher.h"
#include "platform/shell/shell_namespace.h"
#include "platform/ui/controls/list_ctrl.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/win/clock.h"
#include "platform/win/text.h"
#include "skin/controls/skin_header_ctrl.h"
#include "skin/pages/focus_manager.h"

// True only while BrowseTo selects a tree item itself, so that this selection can be told from one
// made by the user.
bool SkipTreeBrowse = false;
// Says which side holds the Data module's selection. OnSelectionChange clears it when the file
// list gains files; nothing here sets it back to true.
bool DataTreeActive = true;

namespace {

// Shortcut resolution: no user interface, any match, 100 ms at most.
constexpr DWORD kResolveFlags = 0x00640003;
// Paths of shortcut targets: as long as the system allows, never cut.
constexpr int kTargetPathChars = 4096;
constexpr UINT kListId = 1;

// Searches depth first, and needs both the id and the CListCtrl type to match. A child with the
// right id but another type is still searched for a list below it.
CListCtrl* FindListControl(CWindow* window) {
  if (!window) return nullptr;
  for (CWindow* child : window->GetChildren()) {
    if (child->GetDlgCtrlID() == kListId) {
      if (auto* list = dynamic_cast<CListCtrl*>(child)) return list;
    }
    if (CListCtrl* found = FindListControl(child)) return found;
  }
  return nullptr;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts to unsigned char matter: tolower is undefined for negative values, which bytes
    // above 0x7F would give where char is signed.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  // A path that is empty or cannot be queried counts as no directory, so callers need no separate
  // check for existence.
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// ---- the two COM parts -----------------------------------------------------------------------------------------

struct CShellFileList::Parts {
  // Both parts get a reference to the same counter, so a reference taken through one interface can
  // be given back through the other.
  explicit Parts(CShellFileList& owner) : browser(owner, refs), commDlg(owner, refs) {}

  class Browser final : public IShellBrowser {
   public:
    Browser(CShellFileList& owner, std::atomic<ULONG>& refs) : m_owner(owner), m_refs(refs) {}
    HRESULT QueryInterface(REFIID riid, void** out) override { return m_owner.m_parts->Query(riid, out); }
    ULONG AddRef() override { return ++m_refs; }
    // Reaching zero deletes nothing, since the parts live inside the file list, and a surplus
    // release stays at zero instead of wrapping around.
    ULONG Release() override { return m_refs > 0 ? --m_refs : 0; }
    HRESULT GetWindow(HWND* window) override {
      if (!window) return E_POINTER;
      *window = m_owner.GetSafeHwnd();
      return S_OK;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT InsertMenusSB(HMENU, void*) override { return E_NOTIMPL; }
    HRESULT SetMenuSB(HMENU, HANDLE, HWND) override { return E_NOTIMPL; }
    HRESULT RemoveMenusSB(HMENU) override { return E_NOTIMPL; }
    HRESULT SetStatusTextSB(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT EnableModelessSB(BOOL) override { return E_NOTIMPL; }
    HRESULT TranslateAcceleratorSB(MSG*, WORD) override { return E_NOTIMPL; }
    // Browsing inside the list goes through OpenSelection.
    HRESULT BrowseObject(PCUITEMID_CHILD, UINT) override { return S_OK; }
    HRESULT GetViewStateStream(DWORD, IUnknown**) override { return E_NOTIMPL; }
    HRESULT GetControlWindow(UINT id, HWND* window) override {
      if (!window) return E_POINTER;
      *window = nullptr;
      // The list's own window stands in for the status bar. Other control ids, such as the
      // toolbar's, are answered as not implemented.
      if (id != FCW_STATUS) return E_NOTIMPL;
      *window = m_owner.GetSafeHwnd();
      return S_OK;
    }
    HRESULT SendControlMsg(UINT id, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
      if (!result) return E_POINTER;
      *result = 0;
      if (id != FCW_STATUS) return E_NOTIMPL;
      *result = m_owner.SendMessage(message, wParam, lParam);
      return S_OK;
    }
    HRESULT QueryActiveShellView(IShellView** view) override {
      if (!view) return E_POINTER;
      *view = m_owner.m_view;
      // CreateView keeps m_view null while a new view is being made, so a query from inside that
      // creation fails here. On success the caller owns the added reference.
      if (!*view) return E_FAIL;
      (*view)->AddRef();
      return S_OK;
    }
    HRESULT OnViewWindowActive(IShellView*) override { return E_NOTIMPL; }
    HRESULT SetToolbarItems(void*, UINT, UINT) override { return E_NOTIMPL; }

   private:
    CShellFileList& m_owner;
    std::atomic<ULONG>& m_refs;
  };

  class CommDlg final : public ICommDlgBrowser {
   public:
    CommDlg(CShellFileList& owner, std::atomic<ULONG>& refs) : m_owner(owner), m_refs(refs) {}
    HRESULT QueryInterface(REFIID riid, void** out) override { return m_owner.m_parts->Query(riid, out); }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return m_refs > 0 ? --m_refs : 0; }
    // S_OK tells the view that the command has been dealt with; any other answer leaves the view
    // to run its own default action.
    HRESULT OnDefaultCommand(IShellView*) override { return m_owner.OpenSelection() ? S_OK : E_NOTIMPL; }
    HRESULT OnStateChange(IShellView*, ULONG) override {
      m_owner.OnSelectionChange();
      return E_NOTIMPL;
    }
    HRESULT IncludeObject(IShellView*, PCUITEMID_CHILD) override { return S_OK; }

   private:
    CShellFileList& m_owner;
    std::atomic<ULONG>& m_refs;
  };

  // Serves QueryInterface for both parts. IID_IUnknown gives the browser part whichever part was
  // asked, which keeps the single identity COM demands of one object. The out pointer is null on
  // every failure that had one to fill.
  HRESULT Query(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IOleWindow || riid == IID_IShellBrowser) {
      *out = static_cast<IShellBrowser*>(&browser);
    } else if (riid == IID_ICommDlgBrowser) {
      *out = static_cast<ICommDlgBrowser*>(&commDlg);
    } else {
      return E_NOINTERFACE;
    }
    ++refs;
    return S_OK;
  }

  std::atomic<ULONG> refs{0};
  Browser browser;
  CommDlg commDlg;
};

// ---- life ------------------------------------------------------------------------------------------------------

CShellFileList::CShellFileList() : m_parts(std::make_unique<Parts>(*this)), m_current(CSIDL_DRIVES, nullptr) {
  RegisterDataModuleMenu();
}

CShellFileList::~CShellFileList() {
  // The order counts: the menu subclassing ends and the list's procedure is restored while their
  // windows still exist. The views go next, then this window, and the header object and the folder
  // last.
  m_contextMenu.SetOwnerWindow(nullptr);
  m_contextMenu.Release();
  UnhookListView();
  for (IShellView** view : {&m_oldView, &m_view}) {
    if (*view) {
      (*view)->DestroyViewWindow();
      (*view)->Release();
      *view = nullptr;
    }
  }
  DestroyWindow();
  m_header.reset();
  m_folder.Release();
}

IShellBrowser* CShellFileList::GetShellBrowser() { return &m_parts->browser; }
ICommDlgBrowser* CShellFileList::GetCommDlgBrowser() { return &m_parts->commDlg; }
// For information only: the object's life does not depend on this number.
ULONG CShellFileList::GetReferenceCount() const { return m_parts->refs; }

CListCtrl* CShellFileList::GetListCtrl() const {
  return m_listWindow ? dynamic_cast<CListCtrl*>(CWindow::FromHandle(m_listWindow)) : nullptr;
}

// ---- browsing --------------------------------------------------------------------------------------------------

BOOL CShellFileList::BrowseTo(LPCITEMIDLIST list, BOOL fromTree) {
  // The tree is required even for a request that came from it. Without a tree or a list nothing
  // changes.
  if (!m_tree || !list) return FALSE;
  CShellFolderPtr folder;
  if (!folder.FromPath(list)) return FALSE;
  // The list is copied first: it may be one of the lists changed below.
  const CShellPidl target(list);
  // Kept so that a failed CreateView can put the old folder back. CreateView reads m_folder, so
  // the new folder has to be set before the call.
  CShellFolderPtr shown = m_folder;
  m_folder = folder;
  if (FAILED(CreateView())) {
    m_folder = shown;
    // The folder shown before is shown again, once: when its view cannot be
    // made either, the list keeps what it shows.
    if (!fromTree && !m_inFallback && !m_current.IsEmpty()) {
      // The flag stops the recursion: when the inner call fails too, it finds the flag set and
      // returns. m_current still names the old folder at this point, because it changes only after
      // a view was made.
      m_inFallback = true;
      const CShellPidl before = m_current;
      BrowseTo(before, FALSE);
      m_inFallback = false;
    }
    return FALSE;
  }
  m_view->UIActivate(SVUIA_ACTIVATE_NOFOCUS);
  // The list shows the new folder from here on, whether or not the tree
  // can follow it.
  m_previous = m_current;
  m_current = target;
  // A request from the tree ends here. The Up button, the history and the folder watch are left as
  // they are.
  if (fromTree) return TRUE;

  const HTREEITEM item = m_tree->FindChildByPidl(target);
  // FALSE does not mean that the list stayed put: the new folder is already shown and recorded,
  // but the tree has no item for it. The old folder watch also keeps running in this case.
  if (!item) return FALSE;
  m_tree->ExpandTreeItem(item);
  // Must be set before the selection changes, because that change can lead the tree to ask for a
  // browse to the folder already shown here.
  SkipTreeBrowse = true;
  m_tree->SelectTreeItem(item);
  // A selection that did not change leaves nothing to skip.
  SkipTreeBrowse = false;
  m_tree->EnableUpButton(m_tree->HasParentFolder(item));
  m_tree->AddToHistory(item);
  std::string path = target.GetPath();
  if (path.empty()) path = "C:\\";
  // The old watch is stopped first, so that the watch follows the one folder on display.
  StopFolderWatch();
  StartFolderWatch(m_tree->GetWatchWindow(), path);
  return TRUE;
}

// Makes a view for m_folder and puts it in place of the current one. On failure the former view is
// put back in m_view, so the list goes on showing it. The caller must set m_folder first and
// restore it after a failure.
HRESULT CShellFileList::CreateView() {
  if (m_oldView) {
    m_oldView->DestroyViewWindow();
    m_oldView->Release();
  }
  // The reference moves from m_view to m_oldView without a change of count. Each failure path
  // below moves it back, so exactly one of the two members owns the former view.
  m_oldView = m_view;
  m_view = nullptr;
  const FOLDERSETTINGS saved = m_settings;
  // Normally the mode the user chose in the old view carries over to the new one, and the very
  // first view gets the initial settings. After a failed window creation the settings saved before
  // that attempt are used as they stand.
  if (!m_lastCreateFailed) {
    if (m_oldView) {
      m_oldView->GetCurrentInfo(&m_settings);
    } else {
      m_settings.ViewMode = kInitialViewMode;
      m_settings.fFlags = kInitialViewFlags;
    }
  }
  void* out = nullptr;
  HRESULT hr = m_folder.Folder() ? m_folder.Folder()->CreateViewObject(GetSafeHwnd(), IID_IShellView, &out) : E_FAIL;
  // A success code without an object is treated as a failure too, since there would be nothing to
  // show.
  if (FAILED(hr) || !out) {
    m_view = m_oldView;
    m_oldView = nullptr;
    return FAILED(hr) ? hr : E_FAIL;
  }
  IShellView* view = static_cast<IShellView*>(out);
  RECT empty{};
  HWND window = nullptr;
  // The old view is passed along while it is still alive, so the new one can take over from it.
  // The rectangle is empty because PlaceView sizes the window afterwards.
  hr = view->CreateViewWindow(m_oldView, &m_settings, GetShellBrowser(), &empty, &window);
  if (FAILED(hr)) {
    m_lastCreateFailed = true;
    m_settings = saved;
    // The new view never got a window, so releasing it is enough; DestroyViewWindow is not needed.
    view->Release();
    m_view = m_oldView;
    m_oldView = nullptr;
    return hr;
  }
  m_lastCreateFailed = false;
  m_view = view;
  m_viewWindow = window;

  // The first sub-folder has the focus.
  CShellFolderPtr enumerator;
  if (enumerator.EnumChildren(m_folder.Folder(), SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN, nullptr)) {
    CShellPidl child;
    ULONG fetched = 0;
    // Only one child is fetched. A folder without sub-folders simply gets no focused item.
    // SVSI_FOCUSED moves the focus without selecting, so no file counts as chosen.
    if (enumerator.Enum()->Next(1, child.Receive(), &fetched) == S_OK && fetched == 1 && !child.IsEmpty()) {
      m_view->SelectItem(child, SVSI_FOCUSED);
    }
  }

  PlaceView();
  // The old list's procedure is restored before its window is destroyed below, and before
  // HookListView overwrites m_listWindow and m_listProc with those of the new list.
  UnhookListView();
  HookListView();
  if (m_oldView) {
    m_oldView->UIActivate(SVUIA_DEACTIVATE);
    m_oldView->DestroyViewWindow();
    m_oldView->Release();
    m_oldView = nullptr;
  }
  return S_OK;
}

void CShellFileList::PlaceView() {
  CWindow* window = CWindow::FromHandle(m_viewWindow);
  if (!window) return;
  RECT client{};
  GetClientRect(&client);
  // Fills the whole client area. Runs both for a new view and on each resize.
  window->SetWindowPos(nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER);
}

void CShellFileList::HookListView() {
  CListCtrl* list = FindListControl(CWindow::FromHandle(m_viewWindow));
  // A view without such a list control still works, only without the key, menu and header
  // handling.
  if (!list) return;
  // Item labels are not edited in place.
  list->ModifyStyle(LVS_EDITLABELS, 0);
  m_listWindow = list->GetSafeHwnd();
  // The property goes on before the procedure is swapped, because ListViewProc finds its object
  // through it from the very first message.
  SetProp(m_listWindow, kShellViewWndProp, this);
  m_listProc = SetWindowProc(m_listWindow, &CShellFileList::ListViewProc);
  // The header the old list had goes first.
  m_header.reset();
  m_header = std::make_unique<CSkinHeaderCtrl>(kFileListHeaderColor);
  // If the control's header cannot be taken over, the skinned object is dropped and the plain
  // header stays.
  if (!list->SubclassHeader(m_header.get())) m_header.reset();
}

void CShellFileList::UnhookListView() {
  // The window may already be gone, or its property may belong to another object. The procedure is
  // restored only when neither is so; the members are cleared in every case.
  if (m_listWindow && IsWindow(m_listWindow) && GetProp(m_listWindow, kShellViewWndProp) == this) {
    RemoveProp(m_listWindow, kShellViewWndProp);
    SetWindowProc(m_listWindow, m_listProc);
  }
  m_listWindow = nullptr;
  m_listProc = nullptr;
}

LRESULT CShellFileList::ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<CShellFileList*>(GetProp(hwnd, kShellViewWndProp));
  // Without the property there is no object and no saved procedure to call, so the window's own
  // procedure takes the message.
  if (!self) return OwnWindowProc(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  if (self->FilterListMessage(message, wParam, lParam, &result)) return result;
  return CallWindowProc(self->m_listProc ? self->m_listProc : &OwnWindowProc, hwnd, message, wParam, lParam);
}

// TRUE means the message ends here with *result as its answer; FALSE passes it on to the list's
// former procedure.
BOOL CShellFileList::FilterListMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  switch (message) {
    case WM_SETFOCUS:
      // Only records the list as the focused control; the message still goes on, so the control
      // handles its focus as usual.
      GetGraphFocusManager().SetFocusControl(this, nullptr);
      return FALSE;
    case WM_CONTEXTMENU:
      return OnListContextMenu(lParam);
    case WM_KEYDOWN:
    case WM_KEYUP: {
      const auto key = static_cast<UINT>(wParam);
      if (key == VK_DELETE) return FALSE;
      if (key == VK_TAB) {
        // The ring is told on key down only, or one press of Tab would move it twice.
        if (message == WM_KEYDOWN) {
          if (const HWND ring = GetGraphFocusManager().GetOwnerWindow()) {
            ::SendMessage(ring, WM_FOCUS_RING, key, reinterpret_cast<LPARAM>(GetSafeHwnd()));
          }
        }
        return FALSE;
      }
      // A negative key state means that the key is held down. Returning here skips
      // TranslateAccelerator, which is what keeps the view from cutting or pasting.
      if (GetKeyState(VK_CONTROL) < 0 && (key == 'V' || key == 'X')) return FALSE;
      if (m_view) {
        MSG msg;
        // The accelerator message names this window, not the inner list control. The view's answer
        // is not used, so keys other than F5 also reach the list afterwards.
        msg.hwnd = GetSafeHwnd();
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = lParam;
        msg.time = GetTickCount();
        msg.pt = GetCursorPos();
        m_view->TranslateAccelerator(&msg);
      }
      if (key == VK_F5) {
        // Refreshes once per press, on key down, while key up is swallowed as well so that the
        // control sees neither half.
        if (message == WM_KEYDOWN && m_view) m_view->Refresh();
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// ---- menus and commands ------------------------------------------------------------------------------------------

BOOL CShellFileList::OnListContextMenu(LPARAM lParam) {
  CLoadedMenu loaded;
  if (!loaded.Load(IDR_DATA_ITEM_MENU)) return TRUE;
  CMenu* popup = loaded.GetFirstPopup();
  void* out = nullptr;
  // FALSE hands the message back to the list when nothing is selected, and the view can then show
  // its own menu.
  if (!m_view || m_view->GetItemObject(SVGIO_SELECTION, IID_IContextMenu, &out) != S_OK || !out) return FALSE;
  auto* menu = static_cast<IContextMenu*>(out);
  m_contextMenu.Attach(menu, nullptr);
  // Attach took a reference of its own, so the one from GetItemObject is given back here.
  menu->Release();
  // Inserted at the end before any removal: the program's entries hold positions 0 to 2, which the
  // loop below relies on.
  m_contextMenu.AddLastShellItem(popup, 3, kShellCommandFirst, kShellCommandLast);

  const CShellPidl computer(CSIDL_DRIVES, GetSafeHwnd());
  if (ItemIdList_Equal(m_current, computer) || !HasFileData()) {
    // Position 0 is removed three times because the rest move up after each removal. Only the
    // shell's command is left.
    for (int i = 0; i < 3; ++i) popup->RemoveMenu(0, MF_BYPOSITION);
  }
  IDataModuleHost* host = GetDataModuleHost();
  if (!host || host->GetCurrentProjectType() == kNoProject) {
    popup->EnableMenuItem(ID_DATA_ADD_TO_PROJECT, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);
  }
  // The casts to SHORT keep the sign, since a monitor left of the main one has negative
  // coordinates. For example, a low word of 0xFF38 becomes -200, not 65336.
  POINT screen{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))),
               static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
  // Both values are -1 when the menu was opened from the keyboard; the cursor then gives the
  // place.
  if (screen.x == -1 && screen.y == -1) screen = GetCursorPos();
  // The subclassing must cover the whole time that TrackPopupMenu runs, and ends right after it.
  m_contextMenu.SetOwnerWindow(GetSafeHwnd());
  const auto chosen = static_cast<UINT>(
      popup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, CWindow::FromHandle(m_viewWindow)));
  m_contextMenu.SetOwnerWindow(nullptr);
  // For a shell command the menu must outlive this method: the posted WM_COMMAND is handled later
  // and needs it to run the command, after which WindowProc releases it. For any other choice, or
  // none, it can go now.
  if (!m_contextMenu.IsOwnCommand(chosen)) m_contextMenu.Release();
  PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
  return TRUE;
}

// An empty block means that there are no files to use, whether the selection is missing or has no
// CF_HDROP data. gotData separates the two: it is true as soon as the view gave a data object.
std::vector<BYTE> CShellFileList::GetSelectionDropData(bool* gotData) {
  if (gotData) *gotData = false;
  void* out = nullptr;
  if (!m_view || m_view->GetItemObject(SVGIO_SELECTION, IID_IDataObject, &out) != S_OK || !out) return {};
  if (gotData) *gotData = true;
  auto* data = static_cast<IDataObject*>(out);
  FORMATETC format;
  format.cfFormat = kShellFormatHdrop;
  format.dwAspect = DVASPECT_CONTENT;
  format.lindex = -1;
  format.tymed = TYMED_HGLOBAL;
  STGMEDIUM medium;
  std::vector<BYTE> block;
  // The block is moved out before the medium is released, so the returned bytes do not depend on
  // it.
  if (data->GetData(&format, &medium) == S_OK && medium.tymed == TYMED_HGLOBAL) block = std::move(medium.hGlobal);
  ReleaseStgMedium(&medium);
  data->Release();
  return block;
}

BOOL CShellFileList::HasFileData() { return GetSelectionDropData().empty() ? FALSE : TRUE; }

void CShellFileList::CopyToClipboard() {
  // The clipboard is emptied first, whatever follows.
  COleDataSource::SetClipboard(std::make_unique<COleDataSource>());
  std::vector<BYTE> block = GetSelectionDropData();
  // Without files the clipboard stays empty, so a later paste cannot pick up older content.
  if (block.empty()) return;
  auto source = std::make_unique<COleDataSource>();
  source->CacheGlobalData(CF_HDROP, std::move(block));
  COleDataSource::SetClipboard(std::move(source));
}

// Hands the files over by way of the clipboard. The host and the project type are checked first,
// so a project that takes no files leaves the clipboard untouched.
void CShellFileList::OnAddToProject() {
  IDataModuleHost* host = GetDataModuleHost();
  if (!host) return;
  const int projectType = host->GetCurrentProjectType();
  if (!ProjectTakesFiles(projectType)) return;
  CopyToClipboard();
  if (IDiscProjectPaste* paste = host->GetDiscProjectPaste()) paste->PasteFromClipboard(DiscPasteViewOf(projectType));
}

void CShellFileList::OnEmail() {
  bool gotData = false;
  const std::vector<BYTE> block = GetSelectionDropData(&gotData);
  // Only a missing data object stops the mail. A selection without files goes on with an empty
  // list and a count of 0.
  if (!gotData) return;
  // Index 0xFFFFFFFF asks DragQueryFile for the number of files instead of a name.
  const UINT count = block.empty() ? 0 : DragQueryFile(block, 0xFFFFFFFF, nullptr);
  std::string list;
  for (UINT i = 0; i < count; ++i) {
    std::string path;
    DragQueryFile(block, i, &path);
    // Each path ends with a semicolon, the last one too: two files give "a;b;".
    list += path + ";";
  }
  CMapiMail mail;
  mail.SendFiles(list.c_str(), count);
}

void CShellFileList::OnSelectionChange() {
  CWindow* parent = GetParent();
  if (!parent) return;
  if (HasFileData()) {
    DataTreeActive = false;
    // The flag is cleared before the message is sent, so the parent's handler already sees the
    // file list as the active side.
    parent->SendMessage(WM_DATAPANE_NOTIFY, 0, 1);
  } else if (!DataTreeActive) {
    parent->SendMessage(WM_DATAPANE_NOTIFY, 0, 0);
  }
}

// ---- the default command -----------------------------------------------------------------------------------------

BOOL CShellFileList::OpenSelection() {
  // 1. The list and its first selected item; the selection's data.
  CListCtrl* list = GetListCtrl();
  if (!list) return FALSE;
  // Starting at -1 makes the search include item 0.
  const int item = static_cast<int>(list->SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  void* out = nullptr;
  if (!m_view || m_view->GetItemObject(SVGIO_SELECTION, IID_IDataObject, &out) != S_OK || !out) return FALSE;
  auto* data = static_cast<IDataObject*>(out);

  // 2. The name and the path (a virtual item has its name as its path).
  std::string name = list->GetItemText(item, 0);
  std::string path;
  FORMATETC format;
  format.cfFormat = kShellFormatHdrop;
  format.tymed = TYMED_HGLOBAL;
  STGMEDIUM medium;
  const HRESULT got = data->GetData(&format, &medium);
  data->Release();
  if (got != S_OK) {
    path = name;
  } else {
    if (medium.tymed != TYMED_HGLOBAL) return FALSE;
    DragQueryFile(medium.hGlobal, 0, &path);
    ReleaseStgMedium(&medium);
    if (name.empty()) {
      const std::size_t slash = path.find_last_of('/');
      // Takes the part after the last slash: "/data/pics" gives "pics". A path without a slash is
      // used whole.
      name = slash == std::string::npos ? path : path.substr(slash + 1);
    }
  }

  // 3.
  const bool directory = IsDirectory(path);

  // 4. A sub-folder of the current folder with that name.
  CShellFolderPtr current;
  // A folder object is built from m_current for the lookup, so m_folder is not touched.
  if (!current.FromPath(m_current)) return FALSE;
  CShellFolderPtr enumerator;
  CShellPidl found;
  ULONG attributes = SFGAO_FOLDER | SFGAO_HASSUBFOLDER;
  HRESULT asked = E_FAIL;
  if (enumerator.EnumChildren(current.Folder(), SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN, nullptr)) {
    // Two lists alternate, so that a child pointer given twice in a row
    // (a broken enumeration) is seen as such.
    CShellPidl children[2];
    LPCITEMIDLIST last = nullptr;
    for (int turn = 0;; turn ^= 1) {
      CShellPidl& child = children[turn];
      ULONG fetched = 0;
      if (enumerator.Enum()->Next(1, child.Receive(), &fetched) != S_OK || fetched != 1 || child.IsEmpty()) break;
      if (child.Get() == last) break;
      last = child.Get();
      CShellStrRet text;
      if (current.Folder()->GetDisplayNameOf(child, SHGDN_INFOLDER, text.Prepare(child, STRRET_WSTR)) == S_OK &&
          EqualNoCase(text.ToString(), name)) {
        LPCITEMIDLIST items[] = {child.Get()};
        // Reset before the call, because GetAttributesOf reads the mask as the question and
        // overwrites it with the answer.
        attributes = SFGAO_FOLDER | SFGAO_HASSUBFOLDER;
        asked = current.Folder()->GetAttributesOf(1, items, &attributes);
        found = child;
        break;
      }
    }
  }

  // 5.
  const CShellPidl internet(CSIDL_INTERNET, GetSafeHwnd());
  // The Internet item is excluded even though it may report itself as a folder. It falls through
  // to the later steps instead of opening inside the list.
  if (!found.IsEmpty() && !SameShellItem(current.Folder(), found, internet.GetLastItem()) && asked == S_OK &&
      (attributes & SFGAO_FOLDER)) {
    CShellPidl child;
    // The child's list is relative to the current folder, while BrowseTo needs an absolute one, so
    // the two are joined first.
    child.Combine(m_current, found);
    return BrowseTo(child, FALSE);
  }
  // 6.
  if (directory) {
    const CShellPidl byPath(path, GetSafeHwnd());
    return byPath.IsEmpty() ? FALSE : BrowseTo(byPath, FALSE);
  }
  // 7.
  std::string targetPath;
  CShellPidl targetList;
  // An empty target path is accepted, since a virtual folder has a list but no path. A shortcut to
  // a file fails the test and is opened by the launcher below.
  if (ResolveShortcut(m_viewWindow, path, &targetPath, &targetList) == S_OK && !targetList.IsEmpty() &&
      (targetPath.empty() || IsDirectory(targetPath))) {
    return BrowseTo(targetList, FALSE);
  }
  // 8.
  const std::size_t slash = path.find_last_of('/');
  // The working directory is the part before the last slash: "/data/a.txt" runs in "/data". By the
  // convention of ShellExecute, results of 32 and below are errors.
  return GetShellLauncher().Open(path, slash == std::string::npos ? std::string() : path.substr(0, slash)) > 32
             ? TRUE
             : FALSE;
}

HRESULT CShellFileList::ResolveShortcut(HWND owner, const std::string& path, std::string* targetPath,
                                        CShellPidl* targetList) {
  // The outputs are emptied first, so after a failure they hold nothing from an earlier call.
  if (targetPath) targetPath->clear();
  if (targetList) targetList->Reset();
  void* out = nullptr;
  HRESULT hr = CobindCoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, &out);
  if (FAILED(hr) || !out) return FAILED(hr) ? hr : E_FAIL;
  auto* link = static_cast<IShellLinkA*>(out);
  void* persistOut = nullptr;
  hr = link->QueryInterface(IID_IPersistFile, &persistOut);
  if (SUCCEEDED(hr)) {
    auto* persist = static_cast<IPersistFile*>(persistOut);
    const std::u16string wide = Utf8ToUtf16(path);
    hr = persist->Load(wide.c_str(), STGM_READ);
    if (SUCCEEDED(hr)) hr = link->Resolve(owner, kResolveFlags);
    // Exactly S_OK is needed: Resolve can return S_FALSE, which is a success code but gives no
    // resolved target.
    if (hr == S_OK) {
      std::vector<char> buffer(kTargetPathChars, '\0');
      WIN32_FIND_DATA found;
      hr = link->GetPath(buffer.data(), kTargetPathChars, &found, 0);
      if (SUCCEEDED(hr) && targetPath) *targetPath = buffer.data();
      PIDLIST_ABSOLUTE list = nullptr;
      // Overwrites the result of GetPath on purpose of the return value: a target without a path
      // can still succeed through its list.
      hr = link->GetIDList(&list);
      if (SUCCEEDED(hr) && list) {
        if (targetList) *targetList = CShellPidl(list);
        // The list returned by GetIDList belongs to the caller and has to be freed here.
        ItemIdList_Free(list);
      }
    }
    persist->Release();
  }
  link->Release();
  return hr;
}

// ---- window ------------------------------------------------------------------------------------------------------

LRESULT CShellFileList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case CWM_GETISHELLBROWSER:
      // The pointer is lent without raising the count, as is usual for this message; a view that
      // keeps it must add its own reference.
      return reinterpret_cast<LRESULT>(GetShellBrowser());
    case WM_COMMAND: {
      const UINT id = LOWORD(wParam);
      // These ids come from the range given to AddLastShellItem. The menu kept by
      // OnListContextMenu is used once and then released.
      if (id >= kShellCommandFirst && id <= kShellCommandLast) {
        m_contextMenu.InvokeCommand(id);
        m_contextMenu.Release();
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
  return CWindow::WindowProc(message, wParam, lParam);
}

// Painting is the view's: the list validates only.
void CShellFileList::OnPaint(CDC&) {}

void CShellFileList::OnSize(UINT type, int cx, int cy) {
  CWindow::OnSize(type, cx, cy);
  PlaceView();
}

void CShellFileList::OnSetFocus(CWindow* oldFocus) {
  CWindow::OnSetFocus(oldFocus);
  // Passes the focus on to the inner list, whose WM_SETFOCUS then runs through FilterListMessage
  // and reaches the focus manager.
  if (CListCtrl* list = GetListCtrl()) list->SetFocus();
}
