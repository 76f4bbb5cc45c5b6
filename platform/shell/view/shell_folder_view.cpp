/*
 * Shows the contents of one shell folder in a list control and handles opening, renaming,
 * trashing, copying and pasting its items. CreateViewWindow binds the folder, finds the browser,
 * builds the window and calls Fill, which reads and sorts the children and rebuilds both the list
 * and m_entries. Each list item carries its index into m_entries as item data, and the commands go
 * through that index to reach an id list or a path. Window messages pass from CFolderViewWindow to
 * the view, which may lose its window while it handles one. For this reason the window is detached
 * first, destroyed next, and its object deleted later from the event loop.
 */
#include "platform/shell/view/shell_folder_view.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QMimeDatabase>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/com/local_object.h"
#include "platform/shell/file_operations.h"
#include "platform/shell/shell_launcher.h"
#include "platform/shell/shell_namespace.h"
#include "platform/shell/shell_pidl.h"
#include "platform/ui/controls/custom_draw.h"
#include "platform/ui/controls/list_ctrl.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/gdi/system_image_list.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/win/message_box.h"

namespace {

namespace fs = std::filesystem;

constexpr UINT kListId = 1;
// LVS_EDITLABELS is what makes the list send the label notices that renaming relies on.
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_EDITLABELS | LVS_SHOWSELALWAYS;
// Ids start at 1 because TrackPopupMenu returns 0 when nothing was chosen. The background ids may
// overlap this range, as the two menus are separate popups with separate handling.
constexpr UINT kItemMenuFirst = 1;
constexpr UINT kItemMenuLast = 0x7FFF;
constexpr UINT kBackgroundRefresh = 1;
constexpr UINT kBackgroundPaste = 2;
constexpr UINT kBackgroundProperties = 3;

// The values are the column indexes of the list, so the InsertColumn calls must keep this order.
enum Column { kColumnName, kColumnSize, kColumnType, kColumnModified };

// The files the last Ctrl+X put on the clipboard: a paste of exactly these
// moves them.
std::vector<std::string>& CutPaths() {
  // One list for the whole program: files cut in one view can be moved by a paste in another.
  static std::vector<std::string> paths;
  return paths;
}

// Window objects of views whose windows ended: deleted once the event loop
// runs again, since a view's window often ends inside its own message
// handling (a double click that browses elsewhere). Those retired after the
// last turn of the loop (the program closing) go with the list at exit.
std::vector<std::unique_ptr<CWindow>>& RetiredWindows() {
  static std::vector<std::unique_ptr<CWindow>> windows;
  return windows;
}

// Destroys the native window at once but puts off deleting its object, whose methods may still be
// on the call stack. The caller's pointer is already null while DestroyWindow runs, since
// ownership has moved into the parameter.
void RetireWindow(std::unique_ptr<CWindow> window) {
  if (!window) return;
  window->DestroyWindow();
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object there is no loop to wait for, and the window object is deleted
  // on return.
  if (!app) return;
  std::vector<std::unique_ptr<CWindow>>& retired = RetiredWindows();
  retired.push_back(std::move(window));
  // Only the first window of a batch posts the clean-up; a second one retired before it runs finds
  // size 2 and is deleted by the same call.
  if (retired.size() == 1) {
    QMetaObject::invokeMethod(app, [] {
      // Taken out first: a window deleted here may retire another.
      std::vector<std::unique_ptr<CWindow>> doomed = std::move(RetiredWindows());
      // A moved-from vector need not be empty. Clearing it makes sure the next window retired sees
      // size 1 and posts a new clean-up; the doomed windows are deleted after this, when the
      // lambda ends.
      RetiredWindows().clear();
    }, Qt::QueuedConnection);
  }
}

// Rounds up to whole kilobytes, so 1 byte gives "1 KB" and 0 bytes "0 KB". 1234567 bytes give 1206
// and then "1,206 KB".
std::string SizeText(std::uint64_t bytes) {
  const std::uint64_t kb = (bytes + 1023) / 1024;
  std::string digits = std::to_string(kb);
  // Commas go in from the right, so an insertion does not shift the positions still to come.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return digits + " KB";
}

// Gives local time. With a four-digit year the text takes 16 characters, well within the buffer.
std::string DateText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M", &local);
  return text;
}

std::string DriveTypeText(UINT type) {
  switch (type) {
    case kShellDriveRemovable:
      return "Removable Disk";
    case kShellDriveRemote:
      return "Network Drive";
    case kShellDriveCdrom:
      return "CD Drive";
    // Any type not listed above reads as a local disk.
    default:
      return "Local Disk";
  }
}

// The type of a file by its name's MIME type, one look-up per extension.
std::string FileTypeText(const std::string& name) {
  // Kept until the program ends and filled without a lock, so calls must come from one thread.
  static std::unordered_map<std::string, std::string> byExtension;
  const std::size_t dot = name.find_last_of('.');
  // The last dot counts: "a.tar.gz" gives ".gz". A name that only starts with a dot, such as
  // ".profile", has no extension and stays "File".
  const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
  const auto found = byExtension.find(extension);
  if (found != byExtension.end()) return found->second;
  std::string text = "File";
  if (!extension.empty()) {
    static const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension);
    // The default MIME type means that nothing matched, and "File" says more to the user than its
    // comment would.
    if (type.isValid() && !type.isDefault()) text = type.comment().toStdString();
  }
  byExtension.emplace(extension, text);
  return text;
}

class CShellFolderView;

// The view's window: the list control over its whole client area.
class CFolderViewWindow : public CWindow {
 public:
  explicit CFolderViewWindow(CShellFolderView* view) : m_view(view) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // After this call messages go to the base class only. The window object can outlive the view, so
  // the pointer must be cleared before the view goes.
  void Detach() { m_view = nullptr; }

  CListCtrl list;

 private:
  CShellFolderView* m_view;
};

// The view can exist without a window: the constructor only stores the place, and CreateViewWindow
// does the rest. The browser references are held from there until DestroyViewWindow or the
// destructor.
class CShellFolderView final : public CLocalComObject<CShellFolderView, IShellView, IOleWindow> {
 public:
  CShellFolderView(HWND owner, std::vector<BYTE> absolute, std::string path)
      : m_owner(owner), m_absolute(std::move(absolute)), m_path(std::move(path)) {
    std::vector<BYTE> bytes = m_absolute;
    // An item id list ends with a zero 16-bit size. m_absolute leaves it out, so the two bytes are
    // added before the list is allocated.
    bytes.push_back(0);
    bytes.push_back(0);
    if (PIDLIST_ABSOLUTE list = ShellAllocList(bytes)) {
      m_list = CShellPidl(list);
      ItemIdList_Free(list);
    }
  }
  ~CShellFolderView() {
    // The window is detached before anything else goes, so that no message reaches a view that is
    // being destroyed.
    EndWindow();
    ReleaseBrowser();
  }

  // IOleWindow
  HRESULT GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = m_window ? m_window->GetSafeHwnd() : nullptr;
    return *window ? S_OK : E_FAIL;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IShellView
  HRESULT TranslateAccelerator(MSG* message) override;
  HRESULT EnableModeless(BOOL) override { return E_NOTIMPL; }
  HRESULT UIActivate(UINT state) override {
    m_uiState = state;
    // Only the focus state moves the keyboard to the list; other activation states leave the focus
    // where it is.
    if (state == SVUIA_ACTIVATE_FOCUS && m_window) m_window->list.SetFocus();
    return S_OK;
  }
  HRESULT Refresh() override;
  HRESULT CreateViewWindow(IShellView* previous, const FOLDERSETTINGS* settings, IShellBrowser* browser, RECT* rect,
                           HWND* window) override;
  // Can be called again without effect, as both steps do nothing once their pointers are null.
  HRESULT DestroyViewWindow() override {
    EndWindow();
    ReleaseBrowser();
    return S_OK;
  }
  // Gives back the settings CreateViewWindow was called with, once there has been such a call.
  HRESULT GetCurrentInfo(FOLDERSETTINGS* settings) override {
    if (!settings) return E_POINTER;
    *settings = m_settings;
    return S_OK;
  }
  HRESULT AddPropertySheetPages(DWORD, void*, LPARAM) override { return E_NOTIMPL; }
  HRESULT SaveViewState() override { return S_OK; }
  HRESULT SelectItem(PCUITEMID_CHILD item, UINT flags) override;
  HRESULT GetItemObject(UINT which, REFIID riid, void** out) override;

  LRESULT OnWindowMessage(CFolderViewWindow& window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  // One child of the folder. Its index here is the item data of its list item, which is not the
  // same thing as a row number.
  struct Entry {
    CShellPidl child;  // relative to the folder
    std::string path;  // "" for items without one
    bool folder = false;
  };

  // The pointer belongs to m_folder; callers use it without releasing it.
  IShellFolder* Folder() const { return m_folder.Folder(); }
  void EndWindow() {
    if (!m_window) return;
    // Detaching comes first because destroying the window sends messages. In the destructor these
    // would otherwise add and release references on a view that is already going away.
    m_window->Detach();
    RetireWindow(std::move(m_window));
  }
  // Gives back the references taken in CreateViewWindow. The pointers are set to null so that a
  // later call, such as the destructor's, does not release them twice.
  void ReleaseBrowser() {
    if (m_commDlg) m_commDlg->Release();
    m_commDlg = nullptr;
    if (m_browser) m_browser->Release();
    m_browser = nullptr;
  }
  HRESULT Fill();
  std::vector<int> SelectedEntries() const;
  std::vector<std::string> SelectedPaths() const;
  void OnNotify(const NMHDR& header, LRESULT* result);
  void DefaultCommand();
  void DeleteSelection();
  LRESULT EndRename(const NMLVDISPINFO& info);
  void OnContextMenu(LPARAM lParam);
  void ShowItemMenu(POINT screen);
  void ShowBackgroundMenu(POINT screen);
  void CopySelection(bool cut);
  void Paste();

  // Asked for its browser in CreateViewWindow.
  HWND m_owner;
  std::vector<BYTE> m_absolute;  // without the terminator
  std::string m_path;
  CShellPidl m_list;
  // Bound to m_list in CreateViewWindow; Fill and GetItemObject give up when it holds no folder.
  CShellFolderPtr m_folder;
  IShellBrowser* m_browser = nullptr;
  // Null unless the browser offers this interface, so each use tests it first.
  ICommDlgBrowser* m_commDlg = nullptr;
  FOLDERSETTINGS m_settings;
  UINT m_uiState = SVUIA_DEACTIVATE;
  std::unique_ptr<CFolderViewWindow> m_window;
  std::vector<Entry> m_entries;  // by the list items' data
};

LRESULT CFolderViewWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A detached window still receives messages, for instance while it is being destroyed.
  if (!m_view) return CWindow::WindowProc(message, wParam, lParam);
  // The browser may let the view go while it handles a message.
  CShellFolderView* view = m_view;
  view->AddRef();
  const LRESULT result = view->OnWindowMessage(*this, message, wParam, lParam);
  // Goes through the local pointer: m_view may have been cleared by Detach during the call. This
  // release may delete the view, so nothing after it may touch it.
  view->Release();
  return result;
}

// Works on the window passed in and not on m_window, which can become null while a message is
// handled.
LRESULT CShellFolderView::OnWindowMessage(CFolderViewWindow& window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      // For WM_SIZE the low word is the new client width and the high word the height, so the list
      // keeps covering the whole area.
      window.list.MoveWindow(0, 0, LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam)));
      return window.CWindow::WindowProc(message, wParam, lParam);
    case WM_SETFOCUS:
      window.list.SetFocus();
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      LRESULT result = 0;
      // Only notices of the list itself are handled; others get the result 0.
      if (header && header->hwndFrom == window.list.GetSafeHwnd()) OnNotify(*header, &result);
      return result;
    }
    case WM_CONTEXTMENU:
      OnContextMenu(lParam);
      return 0;
    default:
      return window.CWindow::WindowProc(message, wParam, lParam);
  }
}

// Builds the window in steps that depend on each other: parent, folder, browser, window and list,
// columns, contents. On failure *window stays null, and from the creation of the window on, a
// failing step also undoes the window and the browser references.
HRESULT CShellFolderView::CreateViewWindow(IShellView*, const FOLDERSETTINGS* settings, IShellBrowser* browser,
                                           RECT* rect, HWND* window) {
  if (!window) return E_POINTER;
  *window = nullptr;
  if (!browser || !settings) return E_INVALIDARG;
  // One window at a time: DestroyViewWindow has to come before a second call.
  if (m_window) return E_UNEXPECTED;
  HWND parentHwnd = nullptr;
  CWindow* parent = browser->GetWindow(&parentHwnd) == S_OK ? CWindow::FromHandle(parentHwnd) : nullptr;
  if (!parent) return E_FAIL;
  // Fill lists the children through this folder, so a place that cannot be bound fails before any
  // window is made.
  if (!m_folder.FromPath(m_list)) return E_FAIL;

  m_settings = *settings;
  // References left from an earlier window are given back before the pointers are overwritten.
  ReleaseBrowser();
  // The owner names its browser; the one handed in stands in when it does
  // not answer.
  auto* asked = reinterpret_cast<IShellBrowser*>(::SendMessage(m_owner, CWM_GETISHELLBROWSER, 0, 0));
  m_browser = asked ? asked : browser;
  // The pointer arrives as a plain message result or parameter, so the view takes a reference of
  // its own.
  m_browser->AddRef();
  void* commDlg = nullptr;
  // A successful QueryInterface has added a reference already; m_commDlg keeps it until
  // ReleaseBrowser.
  if (m_browser->QueryInterface(IID_ICommDlgBrowser, &commDlg) == S_OK) m_commDlg = static_cast<ICommDlgBrowser*>(commDlg);

  // Without a rectangle the window starts empty, and WM_SIZE gives the list its size later.
  const RECT area = rect ? *rect : RECT{};
  m_window = std::make_unique<CFolderViewWindow>(this);
  // The list is created only if its parent window was, since the right side of || is skipped on
  // the first failure.
  if (!m_window->Create(parent, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, area, 0) ||
      !m_window->list.Create(m_window.get(), kListStyle,
                             RECT{0, 0, area.right - area.left, area.bottom - area.top}, kListId)) {
    EndWindow();
    ReleaseBrowser();
    return E_FAIL;
  }
  CListCtrl& list = m_window->list;
  // The columns must exist before Fill, which writes texts into them.
  list.InsertColumn(kColumnName, "Name", LVCFMT_LEFT, 220);
  list.InsertColumn(kColumnSize, "Size", LVCFMT_RIGHT, 80);
  list.InsertColumn(kColumnType, "Type", LVCFMT_LEFT, 150);
  list.InsertColumn(kColumnModified, "Date Modified", LVCFMT_LEFT, 130);
  list.SetImageDrawer([](CDC& dc, int image, int x, int y) { DrawSystemIcon(dc, image, x, y); });
  const UINT mode = m_settings.ViewMode;
  // Any mode other than the three icon and list modes shows the details view.
  list.SetView(mode == FVM_ICON ? LV_VIEW_ICON
                                : mode == FVM_SMALLICON ? LV_VIEW_SMALLICON
                                                        : mode == FVM_LIST ? LV_VIEW_LIST : LV_VIEW_DETAILS);
  const HRESULT filled = Fill();
  if (FAILED(filled)) {
    EndWindow();
    ReleaseBrowser();
    return filled;
  }
  *window = m_window->GetSafeHwnd();
  return S_OK;
}

// Collects and sorts the children first and touches the list only afterwards. Both failure returns
// come before DeleteAllItems, so a failed call leaves the old items and m_entries as they were.
HRESULT CShellFolderView::Fill() {
  if (!m_window || !Folder()) return E_FAIL;
  DWORD flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;
  if (IsExplorerShowingHidden()) flags |= SHCONTF_INCLUDEHIDDEN;
  CShellFolderPtr enumerator;
  IEnumIDList* raw = nullptr;
  const HRESULT enumerated = Folder()->EnumObjects(m_window->GetSafeHwnd(), flags, &raw);
  // Success without an enumerator counts as a failure too.
  if (FAILED(enumerated) || !raw) return FAILED(enumerated) ? enumerated : E_FAIL;
  enumerator.Attach(raw, IID_IEnumIDList);

  std::vector<Entry> entries;
  CShellPidl child;
  ULONG fetched = 0;
  // Ends at the first answer that is not exactly one non-empty item, which covers the normal end
  // as well as an error.
  while (enumerator.Enum()->Next(1, child.Receive(), &fetched) == S_OK && fetched == 1 && !child.IsEmpty()) {
    // The dialog browser can filter items, for example by file type; any answer but S_OK leaves
    // the item out.
    if (m_commDlg && m_commDlg->IncludeObject(this, child) != S_OK) continue;
    Entry entry;
    entry.child = child;
    entries.push_back(std::move(entry));
  }
  IShellFolder* folder = Folder();
  // The order is sorted by index: entries are not moved around.
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [folder, &entries](std::size_t a, std::size_t b) {
    const HRESULT hr = folder->CompareIDs(0, entries[a].child, entries[b].child);
    // CompareIDs returns the order in the low 16 bits as a signed number: 0xFFFF is -1, so a comes
    // first. A failed comparison counts as equal, and the stable sort then keeps the enumerated
    // order.
    return SUCCEEDED(hr) && static_cast<SHORT>(hr & 0xFFFF) < 0;
  });
  std::vector<Entry> sorted;
  sorted.reserve(entries.size());
  for (std::size_t i : order) sorted.push_back(std::move(entries[i]));
  entries = std::move(sorted);

  CListCtrl& list = m_window->list;
  // Drawing is off until the list is complete, so the rows do not appear one by one.
  list.SetRedraw(FALSE);
  list.DeleteAllItems();
  std::unordered_map<std::string, int> icons;
  // The new item data index the local entries, while m_entries holds the former items until the
  // end. Nothing in this loop may look up an item through m_entries.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Entry& entry = entries[i];
    LPCITEMIDLIST item = entry.child;
    ULONG attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM;
    // The value is a mask of the questions on the way in and the answers on the way out. After a
    // failure no bit can be relied on, so the item is treated as a plain file.
    if (folder->GetAttributesOf(1, &item, &attributes) != S_OK) attributes = 0;
    entry.folder = (attributes & SFGAO_FOLDER) != 0;
    CShellStrRet name;
    std::string text;
    if (folder->GetDisplayNameOf(item, SHGDN_INFOLDER, name.Prepare(item, STRRET_WSTR)) == S_OK) {
      text = name.ToString();
    }
    CShellPidl absolute;
    // The path, and the icon look-up further down, need the full id list and not just the child's
    // part.
    absolute.Combine(m_list, item);
    entry.path = absolute.GetPath();
    // Files of one extension share their icon: it is looked up once.
    int icon = -1;
    const std::size_t dot = text.find_last_of('.');
    // Folders and names without an extension get an empty one and are looked up singly, since
    // their icons may differ from item to item.
    const std::string extension =
        entry.folder || dot == std::string::npos || dot == 0 ? std::string() : text.substr(dot);
    const auto known = extension.empty() ? icons.end() : icons.find(extension);
    if (known != icons.end()) {
      icon = known->second;
    } else {
      icon = GetSysIconIndex(absolute, SHGFI_SMALLICON);
      if (!extension.empty()) icons.emplace(extension, icon);
    }
    const int index = list.InsertItem(static_cast<int>(i), text, icon);
    list.SetItemData(index, static_cast<LPARAM>(i));

    std::string type;
    struct stat info {};
    // stat follows symbolic links, so size and date are those of the target; a broken link shows
    // neither.
    const bool stated = !entry.path.empty() && ::stat(entry.path.c_str(), &info) == 0;
    ShellItemFields fields;
    const bool decoded = DecodeShellItem(reinterpret_cast<const BYTE*>(item), ItemIdList_GetSize(item), &fields);
    // Drives are tested before folders, or a drive that reports the folder attribute would read
    // "Folder".
    if (decoded && fields.kind == kShellItemDrive) {
      type = DriveTypeText(GetShellDriveType(entry.path));
    } else if (entry.folder) {
      type = "Folder";
    } else {
      type = FileTypeText(text);
      // Folders get no size text, only files that stat could read.
      if (stated) list.SetItemText(index, kColumnSize, SizeText(static_cast<std::uint64_t>(info.st_size)));
    }
    list.SetItemText(index, kColumnType, type);
    if (stated && !(decoded && fields.kind == kShellItemDrive)) {
      list.SetItemText(index, kColumnModified, DateText(info.st_mtime));
    }
  }
  // From here on the item data set above match m_entries.
  m_entries = std::move(entries);
  list.SetRedraw(TRUE);
  return S_OK;
}

// Remembers selection and focus by name, because Fill renumbers rows and item data. An item that
// was renamed or removed in between loses them, and new items start unselected.
HRESULT CShellFolderView::Refresh() {
  if (!m_window) return E_FAIL;
  // The selection and the focus stay on the same items.
  std::vector<std::string> selected;
  std::string focused;
  CListCtrl& list = m_window->list;
  for (int i = 0; i < list.GetItemCount(); ++i) {
    const std::string name = list.GetItemText(i, kColumnName);
    if (list.GetItemState(i, LVIS_SELECTED)) selected.push_back(name);
    if (list.GetItemState(i, LVIS_FOCUSED)) focused = name;
  }
  const HRESULT filled = Fill();
  // Fill failed before it changed the list, so there is nothing to restore.
  if (FAILED(filled)) return filled;
  for (int i = 0; i < list.GetItemCount(); ++i) {
    const std::string name = list.GetItemText(i, kColumnName);
    UINT state = 0;
    if (std::find(selected.begin(), selected.end(), name) != selected.end()) state |= LVIS_SELECTED;
    if (!focused.empty() && name == focused) state |= LVIS_FOCUSED;
    // The state is its own mask: bits are only set here, and items that were not remembered are
    // left alone.
    if (state) list.SetItemState(i, state, state);
  }
  return S_OK;
}

// Finds the item by its id list and applies the flags to it. SVSI_DESELECTOTHERS takes effect even
// if the item is then not found.
HRESULT CShellFolderView::SelectItem(PCUITEMID_CHILD item, UINT flags) {
  if (!m_window) return E_FAIL;
  CListCtrl& list = m_window->list;
  // Index -1 addresses all items. This has to run before the loop, or it would undo the new
  // selection.
  if (flags & SVSI_DESELECTOTHERS) list.SetItemState(-1, 0, LVIS_SELECTED);
  for (int i = 0; i < list.GetItemCount(); ++i) {
    const auto entry = static_cast<std::size_t>(list.GetItemData(i));
    if (entry >= m_entries.size() || !ItemIdList_Equal(m_entries[entry].child, item)) continue;
    // The mask names the bits to change and the state their new values. SVSI_SELECT with
    // SVSI_FOCUSED sets both bits; SVSI_DESELECT is 0, so it is recognised by the absence of the
    // other flags and puts the selected bit in the mask alone.
    UINT state = 0;
    UINT mask = 0;
    if (flags & SVSI_FOCUSED) {
      state |= LVIS_FOCUSED;
      mask |= LVIS_FOCUSED;
    }
    if (flags & SVSI_SELECT) {
      state |= LVIS_SELECTED;
      mask |= LVIS_SELECTED;
    } else if (!(flags & (SVSI_FOCUSED | SVSI_ENSUREVISIBLE))) {
      mask |= LVIS_SELECTED;  // SVSI_DESELECT
    }
    // With SVSI_ENSUREVISIBLE alone the mask is 0, and the item is only scrolled into view.
    if (mask) list.SetItemState(i, state, mask);
    if (flags & SVSI_ENSUREVISIBLE) list.EnsureVisible(i);
    return S_OK;
  }
  return E_INVALIDARG;
}

// Returns indexes into m_entries in list order, not row numbers. They hold only until the next
// Fill.
std::vector<int> CShellFolderView::SelectedEntries() const {
  std::vector<int> selected;
  if (!m_window) return selected;
  const CListCtrl& list = m_window->list;
  for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list.GetNextItem(i, LVNI_SELECTED)) {
    const auto entry = static_cast<std::size_t>(list.GetItemData(i));
    if (entry < m_entries.size()) selected.push_back(static_cast<int>(entry));
  }
  return selected;
}

// Items without a path are dropped, so the result can be shorter than the selection or empty.
std::vector<std::string> CShellFolderView::SelectedPaths() const {
  std::vector<std::string> paths;
  for (int entry : SelectedEntries()) {
    const std::string& path = m_entries[static_cast<std::size_t>(entry)].path;
    if (!path.empty()) paths.push_back(path);
  }
  return paths;
}

HRESULT CShellFolderView::GetItemObject(UINT which, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (which != SVGIO_SELECTION) return E_NOTIMPL;
  if (!Folder()) return E_FAIL;
  const std::vector<int> selected = SelectedEntries();
  if (selected.empty()) return E_FAIL;
  std::vector<LPCITEMIDLIST> items;
  // These are pointers into m_entries, which must not be refilled before GetUIObjectOf returns.
  for (int entry : selected) items.push_back(m_entries[static_cast<std::size_t>(entry)].child);
  return Folder()->GetUIObjectOf(m_window ? m_window->GetSafeHwnd() : nullptr, static_cast<UINT>(items.size()),
                                 items.data(), riid, nullptr, out);
}

void CShellFolderView::OnNotify(const NMHDR& header, LRESULT* result) {
  switch (header.code) {
    case LVN_ITEMCHANGED: {
      const auto& notice = reinterpret_cast<const NMLISTVIEW&>(header);
      // The exclusive or leaves the selected bit set only if it changed, so a mere focus change is
      // not reported.
      if (((notice.uOldState ^ notice.uNewState) & LVIS_SELECTED) && m_commDlg) {
        m_commDlg->OnStateChange(this, CDBOSC_SELCHANGE);
      }
      break;
    }
    case LVN_ITEMACTIVATE:
      DefaultCommand();
      break;
    case LVN_KEYDOWN:
      if (reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey == VK_DELETE) DeleteSelection();
      break;
    case LVN_BEGINLABELEDIT: {
      const auto& info = reinterpret_cast<const NMLVDISPINFO&>(header);
      // The result 0 lets the edit begin and 1 cancels it.
      const auto entry = static_cast<std::size_t>(info.item.lParam);
      // Only items with a path can be renamed.
      *result = entry < m_entries.size() && !m_entries[entry].path.empty() ? 0 : 1;
      break;
    }
    case LVN_ENDLABELEDIT:
      *result = EndRename(reinterpret_cast<const NMLVDISPINFO&>(header));
      break;
    default:
      break;
  }
}

void CShellFolderView::DefaultCommand() {
  // The dialog browser is asked first, so that a file dialog can take the item as its choice; S_OK
  // means it is done.
  if (m_commDlg && m_commDlg->OnDefaultCommand(this) == S_OK) return;
  // The view's own default: open the focused selected item.
  if (!m_window) return;
  const CListCtrl& list = m_window->list;
  // Prefers the item that has both focus and selection, then the first selected one.
  int item = list.GetNextItem(-1, LVNI_SELECTED | LVNI_FOCUSED);
  if (item < 0) item = list.GetNextItem(-1, LVNI_SELECTED);
  if (item < 0) return;
  const auto entry = static_cast<std::size_t>(list.GetItemData(item));
  if (entry >= m_entries.size()) return;
  if (m_entries[entry].folder) {
    CShellPidl absolute;
    absolute.Combine(m_list, m_entries[entry].child);
    // Browsing may end this view's window, so nothing of the view is used after it.
    if (m_browser) m_browser->BrowseObject(absolute, 0);
    return;
  }
  if (!m_entries[entry].path.empty()) GetShellLauncher().Open(m_entries[entry].path, m_path);
}

// Does nothing for a selection without paths. The paths are copied out before the question, so the
// final Refresh can rebuild m_entries freely.
void CShellFolderView::DeleteSelection() {
  const std::vector<std::string> paths = SelectedPaths();
  if (paths.empty()) return;
  const HWND owner = m_window ? m_window->GetSafeHwnd() : nullptr;
  const std::string question = paths.size() == 1
                                   ? "Move \"" + fs::path(paths.front()).filename().string() + "\" to the trash?"
                                   : "Move these " + std::to_string(paths.size()) + " items to the trash?";
  if (MessageBox(owner, question, kFolderViewDeleteCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  std::string failed;
  if (!MoveToTrash(paths, &failed)) {
    MessageBox(owner, "\"" + failed + "\" could not be moved to the trash.", kFolderViewDeleteCaption,
               MB_OK | MB_ICONERROR);
  }
  // Also runs after a failure, so that the list shows what is in the folder now.
  Refresh();
}

// Returns FALSE on every path, so the list does not take over the typed text itself; after a
// successful rename Refresh has set the label.
LRESULT CShellFolderView::EndRename(const NMLVDISPINFO& info) {
  const auto entry = static_cast<std::size_t>(info.item.lParam);
  // The text is null when the user cancelled the edit.
  if (!info.item.pszText || entry >= m_entries.size() || m_entries[entry].path.empty()) return FALSE;
  const std::string name = info.item.pszText;
  const fs::path from = m_entries[entry].path;
  // A slash would make the name a path and move the file to another folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    MessageBox(m_window ? m_window->GetSafeHwnd() : nullptr, "\"" + name + "\" is not a valid name.",
               kFolderViewRenameCaption, MB_OK | MB_ICONERROR);
    return FALSE;
  }
  if (from.filename() == name) return FALSE;
  const fs::path to = from.parent_path() / name;
  std::error_code error;
  // symlink_status does not follow links, so even a broken link counts as taken. The test matters
  // because rename would replace an existing file without asking. The comma expression renames
  // only when the name is free and then yields the error.
  if (fs::exists(fs::symlink_status(to, error)) || (fs::rename(from, to, error), error)) {
    MessageBox(m_window ? m_window->GetSafeHwnd() : nullptr,
               "\"" + from.string() + "\" could not be renamed to \"" + name + "\".", kFolderViewRenameCaption,
               MB_OK | MB_ICONERROR);
    return FALSE;
  }
  Refresh();
  // The list was filled again: the label is set already.
  return FALSE;
}

void CShellFolderView::OnContextMenu(LPARAM lParam) {
  if (!m_window) return;
  // The words are read as signed, since a monitor left of or above the main one has negative
  // coordinates: 0xFFFF becomes -1. Both at -1 mean the menu was asked for from the keyboard.
  POINT screen{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))),
               static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
  CListCtrl& list = m_window->list;
  bool onSelection = false;
  if (screen.x == -1 && screen.y == -1) {
    // From the keyboard: at the focused item, else the top left.
    const int focused = list.GetNextItem(-1, LVNI_FOCUSED);
    RECT row{};
    if (focused >= 0 && list.GetItemRect(focused, &row)) {
      onSelection = list.GetItemState(focused, LVIS_SELECTED) != 0;
      // Just below the item, 8 pixels in from its left edge, so the menu does not cover the name.
      screen = POINT{row.left + 8, row.bottom};
    } else {
      screen = POINT{0, 0};
    }
    list.ClientToScreen(&screen);
  } else {
    POINT client = screen;
    list.ScreenToClient(&client);
    const int item = list.HitTest(client);
    // A click on an item that is not selected gets the background menu, because the item menu acts
    // on the selection.
    onSelection = item >= 0 && list.GetItemState(item, LVIS_SELECTED);
  }
  if (onSelection) {
    ShowItemMenu(screen);
  } else {
    ShowBackgroundMenu(screen);
  }
}

void CShellFolderView::ShowItemMenu(POINT screen) {
  void* out = nullptr;
  if (GetItemObject(SVGIO_SELECTION, IID_IContextMenu, &out) != S_OK || !out) return;
  auto* menu = static_cast<IContextMenu*>(out);
  CMenu popup;
  popup.CreatePopupMenu();
  // The menu object numbers its commands from kItemMenuFirst, and the chosen id is turned back
  // into an offset below.
  const HRESULT used = menu->QueryContextMenu(&popup, 0, kItemMenuFirst, kItemMenuLast, CMF_NORMAL);
  UINT chosen = 0;
  if (SUCCEEDED(used) && popup.GetMenuItemCount() > 0) {
    chosen = static_cast<UINT>(popup.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y,
                                                    m_window.get()));
  }
  if (chosen >= kItemMenuFirst && chosen <= kItemMenuLast) {
    CMINVOKECOMMANDINFO info;
    info.cbSize = kCmInvokeCommandInfoSize;
    // m_window is tested again, as it may have ended while the popup was open.
    info.hwnd = m_window ? m_window->GetSafeHwnd() : nullptr;
    // The object expects a zero-based offset: id 3 becomes 2.
    info.lpVerb = MakeIntResource(chosen - kItemMenuFirst);
    info.nShow = SW_SHOWNORMAL;
    menu->InvokeCommand(&info);
    // The command may have moved or removed items of this folder.
    Refresh();
  }
  menu->Release();
}

void CShellFolderView::ShowBackgroundMenu(POINT screen) {
  if (!m_window) return;
  CMenu popup;
  popup.CreatePopupMenu();
  popup.AppendMenu(MF_STRING, kBackgroundRefresh, kFolderViewRefreshText);
  COleDataObject clipboard;
  // Pasting needs a folder on disk and a file list on the clipboard; otherwise the entry is shown
  // gray.
  const bool canPaste = !m_path.empty() && clipboard.AttachClipboard() && clipboard.IsDataAvailable(CF_HDROP);
  popup.AppendMenu(MF_STRING | (canPaste ? 0 : MF_GRAYED), kBackgroundPaste, kFolderViewPasteText);
  popup.AppendMenu(MF_SEPARATOR);
  popup.AppendMenu(MF_STRING, kBackgroundProperties, kFolderViewPropertiesText);
  const auto chosen = static_cast<UINT>(
      popup.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, m_window.get()));
  switch (chosen) {
    case kBackgroundRefresh:
      Refresh();
      break;
    case kBackgroundPaste:
      Paste();
      break;
    case kBackgroundProperties:
      // The empty path is tested first, so the file manager is asked only about a real folder. If
      // it does not answer, the box below describes the folder.
      if (m_path.empty() || !ShowItemPropertiesInFileManager({m_path})) {
        MessageBox(m_window ? m_window->GetSafeHwnd() : nullptr,
                   m_path.empty() ? std::string("A place of the computer with no folder on disk.")
                                  : DescribeItemProperties(m_path),
                   kFolderViewPropertiesText, MB_OK | MB_ICONINFORMATION);
      }
      break;
    default:
      break;
  }
}

// A cut leaves the files where they are and only remembers their paths; Paste does the moving.
// With no paths selected, the clipboard and an earlier cut stay as they are.
void CShellFolderView::CopySelection(bool cut) {
  const std::vector<std::string> paths = SelectedPaths();
  if (paths.empty()) return;
  auto source = std::make_unique<COleDataSource>();
  source->CacheGlobalData(CF_HDROP, BuildDropFiles(paths));
  COleDataSource::SetClipboard(std::move(source));
  // A plain copy clears the remembered cut, or pasting the same files would move them.
  CutPaths() = cut ? paths : std::vector<std::string>{};
}

void CShellFolderView::Paste() {
  if (m_path.empty()) return;
  COleDataObject clipboard;
  if (!clipboard.AttachClipboard()) return;
  const std::vector<BYTE> block = clipboard.GetGlobalData(CF_HDROP);
  // Index 0xFFFFFFFF asks DragQueryFile for the number of files instead of a name.
  const UINT count = block.empty() ? 0 : DragQueryFile(block, 0xFFFFFFFF, nullptr);
  std::vector<std::string> paths;
  for (UINT i = 0; i < count; ++i) {
    std::string path;
    if (DragQueryFile(block, i, &path) > 0) paths.push_back(path);
  }
  if (paths.empty()) return;
  // The lists must match in content and order. If something else was put on the clipboard since
  // the cut, they differ and the files are copied.
  const bool move = paths == CutPaths();
  for (const std::string& path : paths) {
    const fs::path from = path;
    const fs::path to = fs::path(m_path) / from.filename();
    std::error_code error;
    if (fs::exists(fs::symlink_status(to, error))) {
      // Pasting a file into its own folder finds the file itself; it is skipped without a message.
      if (fs::equivalent(from, to, error)) continue;
      MessageBox(m_window ? m_window->GetSafeHwnd() : nullptr, "\"" + to.string() + "\" exists already.",
                 kFolderViewPasteCaption, MB_OK | MB_ICONERROR);
      // A name taken by another file ends the paste. Files handled before it stay where they were
      // put.
      break;
    }
    if (move) {
      fs::rename(from, to, error);
    } else {
      // Folders are copied with their contents, and symbolic links as links, not as the files they
      // point to.
      fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    }
    if (error) {
      MessageBox(m_window ? m_window->GetSafeHwnd() : nullptr, "\"" + path + "\" could not be pasted.",
                 kFolderViewPasteCaption, MB_OK | MB_ICONERROR);
      break;
    }
  }
  // A cut serves for one paste only.
  if (move) CutPaths().clear();
  Refresh();
}

HRESULT CShellFolderView::TranslateAccelerator(MSG* message) {
  // GetKeyState is negative while the key is down, so a value of 0 or more means Ctrl is not held.
  // S_FALSE tells the caller to treat the message as usual.
  if (!message || message->message != WM_KEYDOWN || GetKeyState(VK_CONTROL) >= 0) return S_FALSE;
  // The virtual key codes of letters equal their capitals, whatever the state of Shift.
  switch (message->wParam) {
    case 'C':
      CopySelection(false);
      return S_OK;
    case 'X':
      CopySelection(true);
      return S_OK;
    case 'V':
      Paste();
      return S_OK;
    default:
      return S_FALSE;
  }
}

}  // namespace

HRESULT CreateShellFolderView(HWND owner, const std::vector<BYTE>& absolute, const std::string& path, REFIID riid,
                              void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The three ids can share one pointer, because IShellView derives from IOleWindow and that from
  // IUnknown.
  if (riid != IID_IShellView && riid != IID_IOleWindow && riid != IID_IUnknown) return E_NOINTERFACE;
  auto* view = new CShellFolderView(owner, absolute, path);
  // This is the caller's reference; releasing it ends the view unless others hold it too.
  view->AddRef();
  *out = static_cast<IShellView*>(view);
  return S_OK;
}
