#pragma once
// The interfaces between a folder's view and the window that hosts it:
// IShellView (the view of one folder, a child window of its browser),
// IShellBrowser (the host: its window, its status line, the active view),
// ICommDlgBrowser (the host's say on which items show, what a selection
// change and the default command do), and the shortcut object IShellLink
// with IPersistFile, which resolves symbolic links.
//
// Plain C++; the views themselves are UI thread only.

#include <cstdint>

#include "platform/shell/shell_interfaces.h"

// The folder settings a view is made with.
constexpr UINT FVM_ICON = 1;
constexpr UINT FVM_SMALLICON = 2;
constexpr UINT FVM_LIST = 3;
constexpr UINT FVM_DETAILS = 4;
constexpr UINT FWF_AUTOARRANGE = 0x0001;
constexpr UINT FWF_SNAPTOGRID = 0x0004;
struct FOLDERSETTINGS {
  UINT ViewMode = FVM_DETAILS;
  UINT fFlags = 0;
};

// UIActivate states.
constexpr UINT SVUIA_DEACTIVATE = 0;
constexpr UINT SVUIA_ACTIVATE_NOFOCUS = 1;
constexpr UINT SVUIA_ACTIVATE_FOCUS = 2;
// SelectItem flags.
constexpr UINT SVSI_DESELECT = 0x0000;
constexpr UINT SVSI_SELECT = 0x0001;
constexpr UINT SVSI_DESELECTOTHERS = 0x0004;
constexpr UINT SVSI_ENSUREVISIBLE = 0x0008;
constexpr UINT SVSI_FOCUSED = 0x0010;
// GetItemObject: which items.
constexpr UINT SVGIO_BACKGROUND = 0x0000;
constexpr UINT SVGIO_SELECTION = 0x0001;
constexpr UINT SVGIO_ALLVIEW = 0x0002;
// GetControlWindow / SendControlMsg ids.
constexpr UINT FCW_STATUS = 0x0001;
constexpr UINT FCW_TOOLBAR = 0x0002;
constexpr UINT FCW_TREE = 0x0003;
// ICommDlgBrowser::OnStateChange codes.
constexpr ULONG CDBOSC_SETFOCUS = 0x0000;
constexpr ULONG CDBOSC_KILLFOCUS = 0x0001;
constexpr ULONG CDBOSC_SELCHANGE = 0x0002;
constexpr ULONG CDBOSC_RENAME = 0x0003;

// The message a view sends its owner window for the owner's IShellBrowser
// (the answer, without a reference added).
constexpr UINT CWM_GETISHELLBROWSER = 0x0407;

struct IShellBrowser;

struct IOleWindow : IUnknown {
  virtual HRESULT GetWindow(HWND* window) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enter) = 0;
};
constexpr IID IID_IOleWindow = MakeGuid("{00000114-0000-0000-C000-000000000046}");
CORVALA_DECLARE_IID(IOleWindow, IID_IOleWindow);

struct IShellView : IOleWindow {
  // S_OK when the message was one of the view's accelerators (handled),
  // S_FALSE otherwise.
  virtual HRESULT TranslateAccelerator(MSG* message) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
  virtual HRESULT UIActivate(UINT state) = 0;
  virtual HRESULT Refresh() = 0;
  virtual HRESULT CreateViewWindow(IShellView* previous, const FOLDERSETTINGS* settings, IShellBrowser* browser,
                                   RECT* rect, HWND* window) = 0;
  virtual HRESULT DestroyViewWindow() = 0;
  virtual HRESULT GetCurrentInfo(FOLDERSETTINGS* settings) = 0;
  virtual HRESULT AddPropertySheetPages(DWORD reserved, void* addPage, LPARAM lParam) = 0;
  virtual HRESULT SaveViewState() = 0;
  virtual HRESULT SelectItem(PCUITEMID_CHILD item, UINT flags) = 0;
  virtual HRESULT GetItemObject(UINT which, REFIID riid, void** out) = 0;
};
constexpr IID IID_IShellView = MakeGuid("{000214E3-0000-0000-C000-000000000046}");
CORVALA_DECLARE_IID(IShellView, IID_IShellView);

struct IShellBrowser : IOleWindow {
  virtual HRESULT InsertMenusSB(HMENU shared, void* widths) = 0;
  virtual HRESULT SetMenuSB(HMENU shared, HANDLE oleMenu, HWND activeObject) = 0;
  virtual HRESULT RemoveMenusSB(HMENU shared) = 0;
  virtual HRESULT SetStatusTextSB(LPCWSTR text) = 0;
  virtual HRESULT EnableModelessSB(BOOL enable) = 0;
  virtual HRESULT TranslateAcceleratorSB(MSG* message, WORD id) = 0;
  virtual HRESULT BrowseObject(PCUITEMID_CHILD list, UINT flags) = 0;
  virtual HRESULT GetViewStateStream(DWORD mode, IUnknown** stream) = 0;
  virtual HRESULT GetControlWindow(UINT id, HWND* window) = 0;
  virtual HRESULT SendControlMsg(UINT id, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
  virtual HRESULT QueryActiveShellView(IShellView** view) = 0;
  virtual HRESULT OnViewWindowActive(IShellView* view) = 0;
  virtual HRESULT SetToolbarItems(void* buttons, UINT count, UINT flags) = 0;
};
constexpr IID IID_IShellBrowser = MakeGuid("{000214E2-0000-0000-C000-000000000046}");
CORVALA_DECLARE_IID(IShellBrowser, IID_IShellBrowser);

struct ICommDlgBrowser : IUnknown {
  // S_OK: the browser ran the default command; otherwise the view runs its
  // own.
  virtual HRESULT OnDefaultCommand(IShellView* view) = 0;
  virtual HRESULT OnStateChange(IShellView* view, ULONG change) = 0;
  // S_OK shows the item (a relative list of the view's folder).
  virtual HRESULT IncludeObject(IShellView* view, PCUITEMID_CHILD item) = 0;
};
constexpr IID IID_ICommDlgBrowser = MakeGuid("{000214F1-0000-0000-C000-000000000046}");
CORVALA_DECLARE_IID(ICommDlgBrowser, IID_ICommDlgBrowser);

// ---- shortcuts ------------------------------------------------------------------------------------------------
// Resolve flags; the high word is a time-out in milliseconds with SLR_NO_UI.
constexpr DWORD SLR_NO_UI = 0x0001;
constexpr DWORD SLR_ANY_MATCH = 0x0002;
constexpr DWORD STGM_READ = 0x00000000;
constexpr HRESULT E_NOT_SUFFICIENT_BUFFER = HRESULT_FROM_WIN32(122);

struct WIN32_FIND_DATA {
  DWORD dwFileAttributes = 0;
  std::uint64_t nFileSize = 0;
  char cFileName[MAX_PATH]{};
};

struct IPersistFile : IUnknown {
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(LPCWSTR fileName, DWORD mode) = 0;
  virtual HRESULT Save(LPCWSTR fileName, BOOL remember) = 0;
  virtual HRESULT GetCurFile(LPWSTR* fileName) = 0;
};
constexpr IID IID_IPersistFile = MakeGuid("{0000010B-0000-0000-C000-000000000046}");
CORVALA_DECLARE_IID(IPersistFile, IID_IPersistFile);

struct IShellLinkA : IUnknown {
  // The target's path into `path` (`size` characters); S_FALSE with an
  // empty buffer when the target has no path, E_NOT_SUFFICIENT_BUFFER (and
  // an empty buffer) when it does not fit: a path is never cut.
  virtual HRESULT GetPath(char* path, int size, WIN32_FIND_DATA* data, DWORD flags) = 0;
  // A new absolute list of the target (the caller frees it).
  virtual HRESULT GetIDList(PIDLIST_ABSOLUTE* list) = 0;
  virtual HRESULT SetPath(const char* path) = 0;
  virtual HRESULT Resolve(HWND window, DWORD flags) = 0;
};
constexpr IID IID_IShellLinkA = MakeGuid("{000214EE-0000-0000-C000-000000000046}");
CORVALA_DECLARE_IID(IShellLinkA, IID_IShellLinkA);

constexpr CLSID CLSID_ShellLink = MakeGuid("{00021401-0000-0000-C000-000000000046}");
