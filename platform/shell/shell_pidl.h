#pragma once
// The small layer over the shell namespace that names folders and files by
// item-id lists: the owning wrapper of one list (CShellPidl), the holder of
// one shell interface (CShellFolderPtr), the process-wide desktop folder and
// shell allocator with scoped users, the list utilities, display-name
// results (CShellStrRet) and the setting for showing hidden files.
//
// Every list made or freed here goes through the shell allocator. No
// operation throws: a failed shell call leaves the wrapper or holder empty,
// or answers null or false. Walks over a list stop at an item count below
// 2 and never leave the allocator block the list lives in.
//
// Any thread; the shared pointers are guarded.

#include <cstddef>
#include <string>

#include "platform/shell/shell_interfaces.h"

// ---- shared desktop folder and allocator ----------------------------------------------------------------------
// Acquire asks the shell on first use (or after the last release) and adds
// a reference otherwise; release drops one and forgets the pointer when the
// count reaches 0.
IShellFolder* AcquireDesktopFolder();
void ReleaseDesktopFolder();
IMalloc* AcquireShellAllocator();
void ReleaseShellAllocator();
// The reference count of the shared desktop folder (0 when none is held).
ULONG DesktopFolderReferences();

// ---- list utilities (all accept null) ---------------------------------------------------------------------------
UINT ItemIdList_GetSize(LPCITEMIDLIST list);
UINT ItemIdList_GetDataSize(LPCITEMIDLIST list);
LPCITEMIDLIST ItemIdList_Next(LPCITEMIDLIST item);
LPCITEMIDLIST ItemIdList_Last(LPCITEMIDLIST list);
LPITEMIDLIST ItemIdList_Concat(LPCITEMIDLIST a, LPCITEMIDLIST b);
LPITEMIDLIST ItemIdList_CopyBytes(LPCITEMIDLIST list, UINT bytes);
LPITEMIDLIST ItemIdList_Copy(LPCITEMIDLIST list);
LPITEMIDLIST ItemIdList_CopyFirst(LPCITEMIDLIST list);
LPITEMIDLIST ItemIdList_CopyRange(LPCITEMIDLIST from, LPCITEMIDLIST to);
LPITEMIDLIST ItemIdList_FromPath(const std::string& path, HWND owner);
// Equal sizes and equal bytes (a relative and an absolute list of one item
// are not equal).
bool ItemIdList_Equal(LPCITEMIDLIST a, LPCITEMIDLIST b);
void ItemIdList_Free(LPITEMIDLIST list);
bool SameShellItem(IShellFolder* folder, LPCITEMIDLIST a, LPCITEMIDLIST b);
int GetSysIconIndex(LPCITEMIDLIST absolute, UINT flags);

// ---- CShellPidl ---------------------------------------------------------------------------------------------------
class CShellPidl {
 public:
  CShellPidl() = default;
  CShellPidl(const CShellPidl& other);
  CShellPidl(int csidl, HWND owner);
  CShellPidl(const std::string& path, HWND owner);
  explicit CShellPidl(LPCITEMIDLIST list);
  virtual ~CShellPidl();
  CShellPidl& operator=(const CShellPidl& other);

  void Reset();
  LPITEMIDLIST Duplicate() const;
  void Combine(LPCITEMIDLIST parent, LPCITEMIDLIST child);
  void SetToParent(LPCITEMIDLIST list);
  LPCITEMIDLIST GetLastItem() const;
  // The file-system path, "" when the list has none (never cut).
  std::string GetPath() const;

  LPITEMIDLIST Get() const { return m_list; }
  // Where an enumerator's Next writes a new list (the wrapper is reset).
  LPITEMIDLIST* Receive() {
    Reset();
    return &m_list;
  }
  bool IsEmpty() const { return m_list == nullptr; }
  operator LPCITEMIDLIST() const { return m_list; }

 private:
  LPITEMIDLIST m_list = nullptr;
};

// ---- CShellFolderPtr ---------------------------------------------------------------------------------------------
// Holds one interface pointer (IShellFolder, IEnumIDList, a context menu)
// with the id it was asked for, so that the typed accessors hand it out
// only as that interface.
class CShellFolderPtr {
 public:
  CShellFolderPtr() = default;
  CShellFolderPtr(const CShellFolderPtr& other);
  CShellFolderPtr& operator=(const CShellFolderPtr& other);
  ~CShellFolderPtr();

  BOOL FromPath(LPCITEMIDLIST absolute);
  BOOL BindChild(IShellFolder* parent, LPCITEMIDLIST relative);
  BOOL EnumChildren(IShellFolder* folder, DWORD flags, HWND owner);
  // Takes over a reference of an interface asked for with `iid`.
  void Attach(IUnknown* pointer, REFIID iid);
  void Release();

  template <class T>
  T* As() const {
    return m_pointer && m_iid == IID_OF<T>() ? static_cast<T*>(m_pointer) : nullptr;
  }
  IShellFolder* Folder() const { return As<IShellFolder>(); }
  IEnumIDList* Enum() const { return As<IEnumIDList>(); }
  bool IsEmpty() const { return m_pointer == nullptr; }

 private:
  IUnknown* m_pointer = nullptr;
  IID m_iid{};
};

// ---- CShellStrRet ------------------------------------------------------------------------------------------------
class CShellStrRet {
 public:
  CShellStrRet() = default;
  CShellStrRet(const CShellStrRet&) = delete;
  CShellStrRet& operator=(const CShellStrRet&) = delete;
  ~CShellStrRet() { Clear(); }

  STRRET* Prepare(LPCITEMIDLIST item, UINT type);
  // The text; an offset or in-place text that does not end inside its item
  // (or its 260 bytes) gives "".
  std::string ToString() const;
  void Clear();

 private:
  CShellPidl m_item;
  STRRET m_strret;
};

// Whether hidden folders are listed: the registry's Explorer "Hidden" value
// is anything but 2; false when it cannot be read.
bool IsExplorerShowingHidden();
inline constexpr const char* kExplorerAdvancedKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
