/*
 * Builds, walks, compares and frees shell item lists, and wraps lists, folder pointers and
 * returned names in owning classes. List helpers measure their input with DataBytes, which stops
 * at the end of the shell allocator's block, and the copying ones build their result in
 * AllocWithTerminator. The desktop folder and the allocator are shared pointers behind one mutex;
 * each successful acquire needs a matching release. A path becomes a list through the desktop
 * folder, and a list becomes a folder by binding from there.
 */
#include "platform/shell/shell_pidl.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/shell/shell_namespace.h"
#include "platform/win/text.h"

namespace {

// Guards the three shared values below. It is not recursive, so nothing called while it is held
// may come back into the acquire and release functions.
std::mutex g_sharedMutex;
IShellFolder* g_desktop = nullptr;
ULONG g_desktopRefs = 0;
IMalloc* g_allocator = nullptr;

// Low byte first: the bytes 2C 01 give 44 + 256 = 300. Reading bytewise also works at odd
// addresses, where items may start.
std::size_t CountAt(const BYTE* p) { return static_cast<std::size_t>(p[0]) | (static_cast<std::size_t>(p[1]) << 8); }

// The data bytes of a list: every whole item before the terminator, a count
// below 2, or the end of the list's block.
std::size_t DataBytes(LPCITEMIDLIST list) {
  if (!list) return 0;
  const BYTE* p = reinterpret_cast<const BYTE*>(list);
  const std::size_t available = ShellBytesAvailable(p);
  std::size_t size = 0;
  // No accepted count exceeds the bytes left, so the subtraction cannot wrap. Items of 6 and 8
  // bytes followed by a zero count give 14. For memory outside the shell allocator the bound is
  // the largest size_t, so there only a count below 2 ends the walk.
  while (available - size >= 2 && size < available) {
    const std::size_t count = CountAt(p + size);
    if (count < 2 || count > available - size) break;
    size += count;
  }
  return size;
}

LPITEMIDLIST AllocWithTerminator(const BYTE* data, std::size_t size) {
  // The vector starts zeroed, so the two bytes after the data already form the terminator. A size
  // of 0 yields a valid empty list and never reads data, which may then be null.
  std::vector<BYTE> bytes(size + 2, 0);
  if (size) std::memcpy(bytes.data(), data, size);
  IMalloc* allocator = AcquireShellAllocator();
  LPITEMIDLIST list = allocator ? ShellAllocList(bytes) : nullptr;
  ReleaseShellAllocator();
  return list;
}

}  // namespace

// ---- shared pointers ----------------------------------------------------------------------------------------

IShellFolder* AcquireDesktopFolder() {
  std::lock_guard lock(g_sharedMutex);
  // Creation happens under the lock, so two threads cannot both create the pointer and lose one of
  // them.
  if (!g_desktop) {
    if (SHGetDesktopFolder(&g_desktop) != S_OK) {
      g_desktop = nullptr;
      return nullptr;
    }
    g_desktopRefs = 1;
  } else {
    // The count is the one the object reports, so it includes references taken directly on the
    // folder, as BindChild does for an empty list.
    g_desktopRefs = g_desktop->AddRef();
  }
  return g_desktop;
}

void ReleaseDesktopFolder() {
  std::lock_guard lock(g_sharedMutex);
  if (!g_desktop) return;
  g_desktopRefs = g_desktop->Release();
  // The stored pointer is dropped once the object reports no references, so the next acquire asks
  // for a new one instead of using a dead object.
  if (g_desktopRefs == 0) g_desktop = nullptr;
}

ULONG DesktopFolderReferences() {
  std::lock_guard lock(g_sharedMutex);
  return g_desktop ? g_desktopRefs : 0;
}

IMalloc* AcquireShellAllocator() {
  std::lock_guard lock(g_sharedMutex);
  if (!g_allocator) {
    if (SHGetMalloc(&g_allocator) != S_OK) g_allocator = nullptr;
  } else {
    g_allocator->AddRef();
  }
  return g_allocator;
}

void ReleaseShellAllocator() {
  std::lock_guard lock(g_sharedMutex);
  if (g_allocator && g_allocator->Release() == 0) g_allocator = nullptr;
}

// ---- utilities -------------------------------------------------------------------------------------------------

UINT ItemIdList_GetSize(LPCITEMIDLIST list) { return list ? static_cast<UINT>(DataBytes(list) + 2) : 0; }

// Leaves out the terminator, so an empty list and null both give 0; ItemIdList_GetSize tells them
// apart with 2 and 0.
UINT ItemIdList_GetDataSize(LPCITEMIDLIST list) { return static_cast<UINT>(DataBytes(list)); }

LPCITEMIDLIST ItemIdList_Next(LPCITEMIDLIST item) {
  if (!item) return nullptr;
  const BYTE* p = reinterpret_cast<const BYTE*>(item);
  const std::size_t available = ShellBytesAvailable(p);
  if (available < 2) return nullptr;
  const std::size_t count = CountAt(p);
  // The following count must also be readable: an item of 14 bytes needs 16 in the block. Null
  // therefore means either the end of the list or a broken item, and loops stop on both.
  if (count < 2 || available < count + 2) return nullptr;
  const BYTE* next = p + count;
  if (CountAt(next) < 2) return nullptr;
  return reinterpret_cast<LPCITEMIDLIST>(next);
}

// An empty list returns itself, pointing at the terminator, so callers that need a real item must
// check the data size first.
LPCITEMIDLIST ItemIdList_Last(LPCITEMIDLIST list) {
  if (!list) return nullptr;
  LPCITEMIDLIST last = list;
  for (LPCITEMIDLIST next = ItemIdList_Next(list); next; next = ItemIdList_Next(next)) last = next;
  return last;
}

LPITEMIDLIST ItemIdList_Concat(LPCITEMIDLIST a, LPCITEMIDLIST b) {
  // One null side counts as empty, which makes the result a copy of the other; two nulls give null
  // rather than an empty list.
  if (!a && !b) return nullptr;
  const std::size_t sizeA = DataBytes(a);
  const std::size_t sizeB = DataBytes(b);
  std::vector<BYTE> bytes(sizeA + sizeB);
  if (sizeA) std::memcpy(bytes.data(), a, sizeA);
  if (sizeB) std::memcpy(bytes.data() + sizeA, b, sizeB);
  return AllocWithTerminator(bytes.data(), bytes.size());
}

LPITEMIDLIST ItemIdList_CopyBytes(LPCITEMIDLIST list, UINT bytes) {
  if (!list) return nullptr;
  const std::size_t available = ShellBytesAvailable(list);
  // The request is capped at the block: asking for 100 bytes where 16 remain copies 16. Item
  // counts are not looked at here, so the caller must choose a length that ends on an item
  // boundary.
  const std::size_t size = std::min<std::size_t>(bytes, available);
  return AllocWithTerminator(reinterpret_cast<const BYTE*>(list), size);
}

LPITEMIDLIST ItemIdList_Copy(LPCITEMIDLIST list) {
  if (!list) return nullptr;
  return AllocWithTerminator(reinterpret_cast<const BYTE*>(list), DataBytes(list));
}

LPITEMIDLIST ItemIdList_CopyFirst(LPCITEMIDLIST list) {
  if (!list) return nullptr;
  const std::size_t data = DataBytes(list);
  // DataBytes has already checked the first item, so its count lies within the data. An empty list
  // gives an empty copy, not null.
  const std::size_t first = data >= 2 ? CountAt(reinterpret_cast<const BYTE*>(list)) : 0;
  return AllocWithTerminator(reinterpret_cast<const BYTE*>(list), std::min(first, data));
}

// The item at `to` is excluded, and equal pointers give an empty list. Both must point into the
// same list, because the length is their plain distance.
LPITEMIDLIST ItemIdList_CopyRange(LPCITEMIDLIST from, LPCITEMIDLIST to) {
  if (!from || !to) return nullptr;
  const BYTE* start = reinterpret_cast<const BYTE*>(from);
  const BYTE* end = reinterpret_cast<const BYTE*>(to);
  if (end < start) return nullptr;
  const std::size_t size = static_cast<std::size_t>(end - start);
  if (size > ShellBytesAvailable(start)) return nullptr;
  return AllocWithTerminator(start, size);
}

LPITEMIDLIST ItemIdList_FromPath(const std::string& path, HWND owner) {
  IShellFolder* desktop = AcquireDesktopFolder();
  if (!desktop) return nullptr;
  // The whole path: a path is never cut to a fixed length, where the cut one
  // could name another file.
  const std::u16string wide = Utf8ToUtf16(path);
  // The parsed list belongs to the caller, who frees it with ItemIdList_Free.
  PIDLIST_ABSOLUTE list = nullptr;
  ULONG eaten = 0;
  if (desktop->ParseDisplayName(owner, nullptr, wide.c_str(), &eaten, &list, nullptr) != S_OK) list = nullptr;
  ReleaseDesktopFolder();
  return list;
}

// Compares bytes only, so two empty lists are equal while a null equals nothing, not even another
// null. SameShellItem asks the folder instead.
bool ItemIdList_Equal(LPCITEMIDLIST a, LPCITEMIDLIST b) {
  if (!a || !b) return false;
  const std::size_t sizeA = DataBytes(a);
  const std::size_t sizeB = DataBytes(b);
  return sizeA == sizeB && std::memcmp(a, b, sizeA) == 0;
}

void ItemIdList_Free(LPITEMIDLIST list) {
  if (!list) return;
  IMalloc* allocator = AcquireShellAllocator();
  if (allocator) allocator->Free(list);
  ReleaseShellAllocator();
}

bool SameShellItem(IShellFolder* folder, LPCITEMIDLIST a, LPCITEMIDLIST b) {
  if (!a || !b) return false;
  IShellFolder* desktop = nullptr;
  // Without a folder the desktop compares, so both lists must then be absolute. With one, they are
  // relative to that folder.
  if (!folder) {
    desktop = AcquireDesktopFolder();
    folder = desktop;
  }
  const bool same = folder && folder->CompareIDs(0, a, b) == S_OK;
  if (desktop) ReleaseDesktopFolder();
  return same;
}

int GetSysIconIndex(LPCITEMIDLIST absolute, UINT flags) {
  SHFILEINFO info;
  // The structure is read only after success. A result of -1 may also come from the icon source,
  // so it does not prove that the call failed.
  if (!SHGetFileInfo(absolute, 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_PIDL | flags)) return -1;
  return info.iIcon;
}

// ---- CShellPidl ------------------------------------------------------------------------------------------------

CShellPidl::CShellPidl(const CShellPidl& other) : m_list(ItemIdList_Copy(other.m_list)) {}

CShellPidl::CShellPidl(int csidl, HWND owner) {
  if (SHGetSpecialFolderLocation(owner, csidl, &m_list) != S_OK) m_list = nullptr;
}

CShellPidl::CShellPidl(const std::string& path, HWND owner) : m_list(ItemIdList_FromPath(path, owner)) {}

CShellPidl::CShellPidl(LPCITEMIDLIST list) : m_list(ItemIdList_Copy(list)) {}

CShellPidl::~CShellPidl() { Reset(); }

CShellPidl& CShellPidl::operator=(const CShellPidl& other) {
  if (this == &other) return *this;
  // Copied before the old list is freed; the self-assignment check above keeps the list and saves
  // a copy.
  LPITEMIDLIST copy = ItemIdList_Copy(other.m_list);
  Reset();
  m_list = copy;
  return *this;
}

void CShellPidl::Reset() {
  ItemIdList_Free(m_list);
  m_list = nullptr;
}

LPITEMIDLIST CShellPidl::Duplicate() const { return ItemIdList_Copy(m_list); }

void CShellPidl::Combine(LPCITEMIDLIST parent, LPCITEMIDLIST child) {
  // Joined before Reset, because parent or child may be this object's own list, as when an item is
  // appended in place.
  LPITEMIDLIST combined = ItemIdList_Concat(parent, child);
  Reset();
  m_list = combined;
}

void CShellPidl::SetToParent(LPCITEMIDLIST list) {
  LPITEMIDLIST parent = nullptr;
  if (list) {
    LPCITEMIDLIST last = ItemIdList_Last(list);
    // The parent is everything before the last item: for a list ending in the 9-byte file item
    // "a.jpg", all data but those 9 bytes. A single item leaves an empty list, the desktop. The
    // new list is made before Reset, since the argument may be the list held here.
    const std::size_t size = DataBytes(list) == 0 ? 0
                                                  : static_cast<std::size_t>(reinterpret_cast<const BYTE*>(last) -
                                                                             reinterpret_cast<const BYTE*>(list));
    parent = AllocWithTerminator(reinterpret_cast<const BYTE*>(list), size);
  }
  Reset();
  m_list = parent;
}

// Points into the held list: it must not be freed, and it dies with the next Reset or assignment.
LPCITEMIDLIST CShellPidl::GetLastItem() const { return ItemIdList_Last(m_list); }

std::string CShellPidl::GetPath() const {
  std::string path;
  if (!m_list || !ShellPathFromIDList(m_list, &path)) return {};
  return path;
}

// ---- CShellFolderPtr -----------------------------------------------------------------------------------------

CShellFolderPtr::CShellFolderPtr(const CShellFolderPtr& other) : m_pointer(other.m_pointer), m_iid(other.m_iid) {
  if (m_pointer) m_pointer->AddRef();
}

CShellFolderPtr& CShellFolderPtr::operator=(const CShellFolderPtr& other) {
  // The new pointer gains its reference before the old one loses its own.
  if (other.m_pointer) other.m_pointer->AddRef();
  // Assigning an object to itself adds one reference and removes one, leaving the count unchanged.
  IUnknown* old = m_pointer;
  m_pointer = other.m_pointer;
  m_iid = other.m_iid;
  if (old) old->Release();
  return *this;
}

CShellFolderPtr::~CShellFolderPtr() { Release(); }

// Takes over the caller's reference without adding one, so a borrowed pointer needs an AddRef
// first.
void CShellFolderPtr::Attach(IUnknown* pointer, REFIID iid) {
  Release();
  m_pointer = pointer;
  m_iid = iid;
}

void CShellFolderPtr::Release() {
  if (IUnknown* old = m_pointer) {
    // Cleared before the call, so code that runs during the final release finds no stale pointer
    // here.
    m_pointer = nullptr;
    old->Release();
  }
}

BOOL CShellFolderPtr::BindChild(IShellFolder* parent, LPCITEMIDLIST relative) {
  Release();
  if (!parent) return FALSE;
  // An empty list names the parent itself, so the parent is shared instead of bound. DataBytes is
  // also 0 for null, hence the separate test; a null list goes on to BindToObject.
  if (relative && DataBytes(relative) == 0) {
    parent->AddRef();
    Attach(parent, IID_IShellFolder);
    return TRUE;
  }
  void* folder = nullptr;
  if (parent->BindToObject(relative, nullptr, IID_IShellFolder, &folder) != S_OK || !folder) return FALSE;
  // The void pointer must be cast to the interface that was asked for before it converts to
  // IUnknown.
  Attach(static_cast<IShellFolder*>(folder), IID_IShellFolder);
  return TRUE;
}

BOOL CShellFolderPtr::FromPath(LPCITEMIDLIST absolute) {
  IShellFolder* desktop = AcquireDesktopFolder();
  const BOOL bound = desktop ? BindChild(desktop, absolute) : FALSE;
  if (!desktop) Release();
  // The bound folder holds its own reference, even when an empty list made it the desktop itself,
  // so the shared one can go now.
  ReleaseDesktopFolder();
  return bound;
}

BOOL CShellFolderPtr::EnumChildren(IShellFolder* folder, DWORD flags, HWND owner) {
  Release();
  if (!folder) return FALSE;
  IEnumIDList* enumerator = nullptr;
  // Only S_OK counts: a folder that answers S_FALSE, having nothing to list, gives FALSE and
  // leaves this object empty.
  if (folder->EnumObjects(owner, flags, &enumerator) != S_OK || !enumerator) return FALSE;
  Attach(enumerator, IID_IEnumIDList);
  return TRUE;
}

// ---- CShellStrRet ---------------------------------------------------------------------------------------------

STRRET* CShellStrRet::Prepare(LPCITEMIDLIST item, UINT type) {
  Clear();
  // The item is copied because an offset result refers to bytes inside it, and ToString may run
  // after the caller has freed the original.
  m_item = CShellPidl(item);
  m_strret.uType = type;
  return &m_strret;
}

std::string CShellStrRet::ToString() const {
  switch (m_strret.uType) {
    case STRRET_WSTR:
      return m_strret.pOleStr ? Utf16ToUtf8(std::u16string_view(m_strret.pOleStr)) : std::string();
    case STRRET_OFFSET: {
      const BYTE* bytes = reinterpret_cast<const BYTE*>(m_item.Get());
      const std::size_t size = DataBytes(m_item.Get());
      if (!bytes || m_strret.uOffset >= size) return {};
      // The search stays inside the item data. For a 9-byte file item with offset 3, it looks at 6
      // bytes, finds the NUL after "a.jpg" and returns those five characters. Without a NUL the
      // result is empty.
      const void* nul = std::memchr(bytes + m_strret.uOffset, 0, size - m_strret.uOffset);
      if (!nul) return {};
      return std::string(reinterpret_cast<const char*>(bytes + m_strret.uOffset),
                         static_cast<const BYTE*>(nul) - (bytes + m_strret.uOffset));
    }
    case STRRET_CSTR: {
      const void* nul = std::memchr(m_strret.cStr, 0, sizeof(m_strret.cStr));
      if (!nul) return {};
      return std::string(m_strret.cStr, static_cast<const char*>(nul) - m_strret.cStr);
    }
    default:
      return {};
  }
}

void CShellStrRet::Clear() {
  // A wide string belongs to this object and came from the shell allocator, so it goes back there.
  // In STRRET the buffer shares storage with the pointer, so wiping it below keeps a second Clear
  // from freeing the string again.
  if (m_strret.uType == STRRET_WSTR && m_strret.pOleStr) {
    IMalloc* allocator = AcquireShellAllocator();
    if (allocator) allocator->Free(m_strret.pOleStr);
    ReleaseShellAllocator();
  }
  m_strret.uType = 0;
  std::memset(m_strret.cStr, 0, sizeof(m_strret.cStr));
}

// ---- settings -------------------------------------------------------------------------------------------------

bool IsExplorerShowingHidden() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kExplorerAdvancedKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof(value);
  const LONG read = RegQueryValueEx(key, "Hidden", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // A missing, mistyped or wrongly sized value reads as not showing hidden files. Otherwise only 2
  // means hidden, so 0 and 1 both give true.
  if (read != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value)) return false;
  return value != 2;
}
