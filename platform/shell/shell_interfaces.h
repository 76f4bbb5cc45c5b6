#pragma once
// The shell namespace's types and interfaces: item-id lists, display-name
// results (STRRET), the shell allocator (IMalloc), folders (IShellFolder),
// their enumerations (IEnumIDList) and the data objects of their items
// (IDataObject with CF_HDROP).
//
// An item-id list is a run of items, each a 16-bit little-endian byte count
// (the two count bytes included) and the item's bytes, closed by a 16-bit
// zero. The namespace's own items (shell_namespace.h) carry a kind byte
// first.
//
// Plain C++; any thread.

#include <cstddef>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/win/types.h"

struct SHITEMID {
  USHORT cb;
  BYTE abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;
using PITEMID_CHILD = ITEMIDLIST*;
using PCUITEMID_CHILD = const ITEMIDLIST*;
using PCUITEMID_CHILD_ARRAY = const ITEMIDLIST* const*;

// Special folders (CSIDL).
constexpr int CSIDL_DESKTOP = 0;
constexpr int CSIDL_INTERNET = 1;
constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_DRIVES = 17;
constexpr int CSIDL_PROFILE = 40;

// Display-name results.
constexpr UINT STRRET_WSTR = 0;
constexpr UINT STRRET_OFFSET = 1;
constexpr UINT STRRET_CSTR = 2;
struct STRRET {
  UINT uType = STRRET_WSTR;
  union {
    WCHAR* pOleStr;
    UINT uOffset;
    char cStr[MAX_PATH];
  };
  STRRET() : cStr{} {}
};

// GetDisplayNameOf flags.
constexpr DWORD SHGDN_NORMAL = 0x0000;
constexpr DWORD SHGDN_INFOLDER = 0x0001;
constexpr DWORD SHGDN_FORPARSING = 0x8000;

// EnumObjects flags.
constexpr DWORD SHCONTF_FOLDERS = 0x0020;
constexpr DWORD SHCONTF_NONFOLDERS = 0x0040;
constexpr DWORD SHCONTF_INCLUDEHIDDEN = 0x0080;

// Attributes (GetAttributesOf).
constexpr ULONG SFGAO_LINK = 0x00010000;
constexpr ULONG SFGAO_SHARE = 0x00020000;
constexpr ULONG SFGAO_GHOSTED = 0x00080000;
constexpr ULONG SFGAO_REMOVABLE = 0x02000000;
constexpr ULONG SFGAO_FILESYSTEM = 0x40000000;
constexpr ULONG SFGAO_FOLDER = 0x20000000;
constexpr ULONG SFGAO_HASSUBFOLDER = 0x80000000;

// Clipboard data of GetData.
constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD DVASPECT_CONTENT = 1;
struct FORMATETC {
  WORD cfFormat = 0;
  void* ptd = nullptr;
  DWORD dwAspect = DVASPECT_CONTENT;
  LONG lindex = -1;
  DWORD tymed = TYMED_HGLOBAL;
};
// The medium: the bytes of a TYMED_HGLOBAL block.
struct STGMEDIUM {
  DWORD tymed = TYMED_NULL;
  std::vector<BYTE> hGlobal;
};
inline void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  medium->tymed = TYMED_NULL;
  medium->hGlobal.clear();
}
constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069u);

struct IMalloc : IUnknown {
  virtual void* Alloc(std::size_t bytes) = 0;
  virtual void* Realloc(void* block, std::size_t bytes) = 0;
  virtual void Free(void* block) = 0;
  // The size of a block of this allocator; (std::size_t)-1 for any other pointer.
  virtual std::size_t GetSize(void* block) = 0;
  // 1 for a live block of this allocator, 0 for another pointer.
  virtual int DidAlloc(void* block) = 0;
  virtual void HeapMinimize() = 0;
};
constexpr IID IID_IMalloc = MakeGuid("{00000002-0000-0000-C000-000000000046}");
CORVALA_DECLARE_IID(IMalloc, IID_IMalloc);

struct IEnumIDList : IUnknown {
  // Up to `count` lists, each a new one-item list from the shell allocator;
  // S_FALSE when fewer were left.
  virtual HRESULT Next(ULONG count, PITEMID_CHILD* items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumIDList** out) = 0;
};
constexpr IID IID_IEnumIDList = MakeGuid("{000214F2-0000-0000-C000-000000000046}");
CORVALA_DECLARE_IID(IEnumIDList, IID_IEnumIDList);

struct IDataObject : IUnknown {
  virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(FORMATETC* format) = 0;
};
constexpr IID IID_IDataObject = MakeGuid("{0000010E-0000-0000-C000-000000000046}");
CORVALA_DECLARE_IID(IDataObject, IID_IDataObject);

struct IShellFolder : IUnknown {
  // A list relative to this folder for a display name (a path); *eaten
  // receives the characters used and *attributes (when given) is answered
  // as GetAttributesOf would.
  virtual HRESULT ParseDisplayName(HWND owner, void* bindContext, LPCWSTR name, ULONG* eaten,
                                   PIDLIST_ABSOLUTE* list, ULONG* attributes) = 0;
  virtual HRESULT EnumObjects(HWND owner, DWORD flags, IEnumIDList** out) = 0;
  virtual HRESULT BindToObject(LPCITEMIDLIST list, void* bindContext, REFIID riid, void** out) = 0;
  virtual HRESULT BindToStorage(LPCITEMIDLIST list, void* bindContext, REFIID riid, void** out) = 0;
  // The order of two relative lists: the sign of the low 16 bits of the
  // result (as a signed 16-bit number).
  virtual HRESULT CompareIDs(LPARAM how, LPCITEMIDLIST first, LPCITEMIDLIST second) = 0;
  virtual HRESULT CreateViewObject(HWND owner, REFIID riid, void** out) = 0;
  // *attributes asks for the given bits; the answer keeps those the items
  // all have.
  virtual HRESULT GetAttributesOf(UINT count, PCUITEMID_CHILD_ARRAY items, ULONG* attributes) = 0;
  virtual HRESULT GetUIObjectOf(HWND owner, UINT count, PCUITEMID_CHILD_ARRAY items, REFIID riid, UINT* reserved,
                                void** out) = 0;
  virtual HRESULT GetDisplayNameOf(PCUITEMID_CHILD item, DWORD flags, STRRET* name) = 0;
  virtual HRESULT SetNameOf(HWND owner, PCUITEMID_CHILD item, LPCWSTR name, DWORD flags, PITEMID_CHILD* out) = 0;
};
constexpr IID IID_IShellFolder = MakeGuid("{000214E6-0000-0000-C000-000000000046}");
CORVALA_DECLARE_IID(IShellFolder, IID_IShellFolder);

// SHGetFileInfo flags.
constexpr UINT SHGFI_SMALLICON = 0x000001;
constexpr UINT SHGFI_OPENICON = 0x000002;
constexpr UINT SHGFI_PIDL = 0x000008;
constexpr UINT SHGFI_SYSICONINDEX = 0x004000;
struct SHFILEINFO {
  int iIcon = -1;
  DWORD dwAttributes = 0;
  char szDisplayName[MAX_PATH]{};
};

// ---- context menus ---------------------------------------------------------------------------------------------
// Menus are the window layer's CMenu, named here by pointer only.
class CMenu;
using HMENU = CMenu*;

// QueryContextMenu flags.
constexpr UINT CMF_NORMAL = 0x0000;
// GetCommandString kinds.
constexpr UINT GCS_VERBA = 0x0000;
constexpr UINT GCS_HELPTEXTA = 0x0001;
constexpr UINT GCS_VERBW = 0x0004;
constexpr UINT GCS_HELPTEXTW = 0x0005;

// The invoke record; callers fill cbSize with the design's record size.
constexpr DWORD kCmInvokeCommandInfoSize = 36;
struct CMINVOKECOMMANDINFO {
  DWORD cbSize = 0;
  DWORD fMask = 0;
  HWND hwnd = nullptr;
  // A command offset as an integer resource (below 0x10000), or a verb.
  const char* lpVerb = nullptr;
  const char* lpParameters = nullptr;
  const char* lpDirectory = nullptr;
  int nShow = 0;
  DWORD dwHotKey = 0;
  HANDLE hIcon = nullptr;
};
inline bool IsIntResource(const char* verb) { return reinterpret_cast<ULONG_PTR>(verb) < 0x10000; }
inline const char* MakeIntResource(UINT id) {
  return reinterpret_cast<const char*>(static_cast<ULONG_PTR>(id & 0xFFFF));
}

struct IContextMenu : IUnknown {
  // Adds the menu's items at `index` with ids from `first` (at most `last`);
  // success with the low 16 bits the number of ids used.
  virtual HRESULT QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last, UINT flags) = 0;
  virtual HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) = 0;
  // The help text or verb of a command offset into `name` (`size`
  // characters; wide kinds write WCHARs).
  virtual HRESULT GetCommandString(UINT_PTR command, UINT kind, UINT* reserved, char* name, UINT size) = 0;
};
constexpr IID IID_IContextMenu = MakeGuid("{000214E4-0000-0000-C000-000000000046}");
CORVALA_DECLARE_IID(IContextMenu, IID_IContextMenu);

struct IContextMenu2 : IContextMenu {
  // Owner-draw and pop-up messages of the menu's own items.
  virtual HRESULT HandleMenuMsg(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};
constexpr IID IID_IContextMenu2 = MakeGuid("{000214F4-0000-0000-C000-000000000046}");
CORVALA_DECLARE_IID(IContextMenu2, IID_IContextMenu2);

struct IContextMenu3 : IContextMenu2 {
  virtual HRESULT HandleMenuMsg2(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
};
constexpr IID IID_IContextMenu3 = MakeGuid("{BCFCE0A0-EC17-11D0-8D10-00A0C90F2719}");
CORVALA_DECLARE_IID(IContextMenu3, IID_IContextMenu3);
