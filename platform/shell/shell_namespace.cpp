/*
 * Presents the file system as a shell namespace: a Desktop holding Documents, Computer, Home and
 * Internet, with drives below Computer and entries below those. A place is named by a list of byte
 * items. DecodeList checks and splits a list, Walk turns its items into a Node, and CShellFolder
 * answers from that Node when it lists, compares, names or binds. ShellParsePath goes the other
 * way, from a path to a list. Lists come from one allocator, whose block table also bounds their
 * decoding, and installed callbacks supply drives, icons and views.
 */
#include "platform/shell/shell_namespace.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>

#include "platform/com/local_object.h"
#include "platform/shell/shell_data_object.h"
#include "platform/win/module_path.h"
#include "platform/win/text.h"

namespace {

// ---- allocator --------------------------------------------------------------------------------------------------

class CShellMalloc final : public IMalloc {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMalloc) {
      *object = static_cast<IMalloc*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The allocator lives as long as the process: the counts only tell users.
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override { return m_refs > 0 ? --m_refs : 0; }

  // The block is recorded with the size asked for, which GetSize and BytesAvailable answer from. A
  // request for 0 bytes still gets a block of its own, recorded as 0 long, so that null means only
  // a failed allocation.
  void* Alloc(std::size_t bytes) override {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (!block) return nullptr;
    std::lock_guard lock(m_mutex);
    m_blocks[static_cast<const BYTE*>(block)] = bytes;
    return block;
  }
  // Null allocates, and size 0 frees and gives null. A pointer the table does not know gives null,
  // and a failed move leaves the old block and its entry as they were.
  void* Realloc(void* block, std::size_t bytes) override {
    if (!block) return Alloc(bytes);
    if (bytes == 0) {
      // Free locks the same mutex, which is not recursive, so this call has to come before the
      // lock below.
      Free(block);
      return nullptr;
    }
    std::lock_guard lock(m_mutex);
    const auto found = m_blocks.find(static_cast<const BYTE*>(block));
    if (found == m_blocks.end()) return nullptr;
    void* moved = std::realloc(block, bytes);
    if (!moved) return nullptr;
    // Erased before the new entry is written, because realloc may return the same address and the
    // other order would delete the entry just made. The lock is still held, so another thread
    // given the old address can record it only afterwards.
    m_blocks.erase(found);
    m_blocks[static_cast<const BYTE*>(moved)] = bytes;
    return moved;
  }
  // The entry is erased before the memory is given back. In the other order a second thread could
  // be given the same address and record it, and this erase would then drop that thread's entry.
  void Free(void* block) override {
    if (!block) return;
    {
      std::lock_guard lock(m_mutex);
      // A pointer that is not one of ours is left alone rather than freed.
      if (m_blocks.erase(static_cast<const BYTE*>(block)) == 0) return;
    }
    std::free(block);
  }
  std::size_t GetSize(void* block) override {
    std::lock_guard lock(m_mutex);
    const auto found = m_blocks.find(static_cast<const BYTE*>(block));
    return found == m_blocks.end() ? static_cast<std::size_t>(-1) : found->second;
  }
  int DidAlloc(void* block) override {
    std::lock_guard lock(m_mutex);
    return m_blocks.count(static_cast<const BYTE*>(block)) ? 1 : 0;
  }
  void HeapMinimize() override {}

  std::size_t LiveBlocks() {
    std::lock_guard lock(m_mutex);
    return m_blocks.size();
  }
  // The bytes left from p to the end of the block that holds it: 4 bytes into a block of 10 gives
  // 6. That block is the last one starting at or before p, hence upper_bound and one step back.
  // Outside the recorded blocks the answer is the largest size_t, meaning that no bound is known.
  std::size_t BytesAvailable(const void* p) {
    const BYTE* at = static_cast<const BYTE*>(p);
    std::lock_guard lock(m_mutex);
    auto found = m_blocks.upper_bound(at);
    if (found == m_blocks.begin()) return static_cast<std::size_t>(-1);
    --found;
    const BYTE* start = found->first;
    if (at >= start + found->second) return static_cast<std::size_t>(-1);
    return static_cast<std::size_t>(start + found->second - at);
  }

 private:
  std::atomic<ULONG> m_refs{0};
  std::mutex m_mutex;
  std::map<const BYTE*, std::size_t> m_blocks;
};

CShellMalloc& Allocator() {
  static CShellMalloc* allocator = new CShellMalloc();  // lives until the process ends
  return *allocator;
}

// ---- sources ------------------------------------------------------------------------------------------------

std::mutex g_sourceMutex;
// These callbacks are read and replaced under g_sourceMutex. Readers copy one out and run it after
// unlocking, so that a callback may call back into this code without locking the mutex twice.
ShellDriveSource g_driveSource;
ShellIconSource g_iconSource;
ShellUIObjectFactory g_uiObjectFactory;
ShellViewFactory g_viewFactory;

// stat follows links, so a link to a folder counts as a folder; Exists uses lstat, so a dangling
// link exists although it is no folder.
bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}
bool IsSymlink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The entries of a folder (without "." and ".."), each with whether it is
// a folder (links followed), sorted by byte order so that every listing is
// the same.
std::vector<std::pair<std::string, bool>> ReadFolder(const std::string& path, bool* opened = nullptr) {
  std::vector<std::pair<std::string, bool>> entries;
  DIR* dir = ::opendir(path.c_str());
  if (opened) *opened = dir != nullptr;
  if (!dir) return entries;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    // The entry's type saves a stat; links and unknown types are asked.
    bool folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) folder = IsDirectory(JoinPath(path, entry->d_name));
    entries.emplace_back(entry->d_name, folder);
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end());
  return entries;
}

bool FolderHasSubfolder(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (entry->d_type == DT_DIR || ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) &&
                                    IsDirectory(JoinPath(path, entry->d_name)))) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// ---- items -----------------------------------------------------------------------------------------------------

std::size_t ReadCount(const BYTE* p) { return static_cast<std::size_t>(p[0]) | (static_cast<std::size_t>(p[1]) << 8); }

// Puts a two-byte count in front, low byte first. The count includes itself: a file item for
// "a.txt" has a body of 7 bytes (kind, five characters, zero) and a count of 9. The total must
// stay within 65535, the most two bytes hold.
std::vector<BYTE> WithCount(std::vector<BYTE> body) {
  const std::size_t count = body.size() + 2;
  body.insert(body.begin(), {static_cast<BYTE>(count & 0xFF), static_cast<BYTE>(count >> 8)});
  return body;
}

// The items of a list, each bounded by the list's block; nothing when an
// item cannot be read.
std::optional<std::vector<ShellItemFields>> DecodeList(const ITEMIDLIST* list) {
  std::vector<ShellItemFields> items;
  if (!list) return items;
  const BYTE* p = reinterpret_cast<const BYTE*>(list);
  // For a list from the shell allocator this is what is left of its block. For memory from
  // elsewhere no bound is known, and the list's own counts and end mark must be right.
  std::size_t available = ShellBytesAvailable(p);
  while (true) {
    // Even the end mark takes two bytes, so a block that stops without one is refused rather than
    // read past.
    if (available < 2) return std::nullopt;
    const std::size_t count = ReadCount(p);
    if (count == 0) return items;
    ShellItemFields fields;
    if (!DecodeShellItem(p, available, &fields)) return std::nullopt;
    items.push_back(std::move(fields));
    // DecodeShellItem has accepted the item, so its count is at least 3 and at most what is
    // available: the loop moves on and the subtraction cannot wrap.
    p += count;
    available -= count;
  }
}

// Also the test for a supported root: DecodeShellItem and SHGetSpecialFolderLocation refuse an id
// that has no name here. A new root needs an entry here, in RootOrder, in Walk and in EnumObjects.
const char* RootName(int csidl) {
  switch (csidl) {
    case CSIDL_PERSONAL: return "My Documents";
    case CSIDL_DRIVES: return "My Computer";
    case CSIDL_PROFILE: return "Home Folder";
    case CSIDL_INTERNET: return "Internet";
    default: return nullptr;
  }
}
std::string RootText(int csidl) {
  const char* name = RootName(csidl);
  return name ? name : "";
}
// The same order in which EnumObjects lists the roots, so that sorting with CompareIDs keeps it.
int RootOrder(int csidl) {
  switch (csidl) {
    case CSIDL_PERSONAL: return 0;
    case CSIDL_DRIVES: return 1;
    case CSIDL_PROFILE: return 2;
    case CSIDL_INTERNET: return 3;
    default: return 4;
  }
}

// Where a list leads.
enum class NodeKind { kDesktop, kComputer, kInternet, kPath };
// The result of following a list. Walk starts a fresh Node for each item, so the drive fields
// describe only the drive's own node, not the folders below it.
struct Node {
  NodeKind kind = NodeKind::kDesktop;
  // Empty for the Desktop, Computer and Internet, and for a drive with no file system.
  std::string path;
  bool drive = false;
  UINT driveType = 0;
  char letter = 0;
  // False only for a file item; Walk lets nothing follow such a node.
  bool folder = true;
  ShellItemFields last;
};

std::optional<ShellDrive> FindDrive(char letter) {
  for (const ShellDrive& drive : GetShellDrives()) {
    if (ToUpperAscii(drive.letter) == ToUpperAscii(letter)) return drive;
  }
  return std::nullopt;
}

// Follows items from a node; nothing for an item that does not belong
// where it stands.
std::optional<Node> Walk(Node node, const std::vector<ShellItemFields>& items) {
  // With C mounted at "/", the items Computer, drive C and folder "home" lead from the Desktop to
  // Computer, then to "/", then to "/home". Whether "/home" exists is not asked here.
  for (const ShellItemFields& item : items) {
    if (!node.folder) return std::nullopt;
    Node next;
    next.last = item;
    switch (item.kind) {
      case kShellItemRoot:
        if (node.kind != NodeKind::kDesktop) return std::nullopt;
        switch (item.csidl) {
          case CSIDL_PERSONAL: next.kind = NodeKind::kPath; next.path = ShellDocumentsDirectory(); break;
          case CSIDL_PROFILE: next.kind = NodeKind::kPath; next.path = ShellHomeDirectory(); break;
          case CSIDL_DRIVES: next.kind = NodeKind::kComputer; break;
          case CSIDL_INTERNET: next.kind = NodeKind::kInternet; break;
          default: return std::nullopt;
        }
        break;
      case kShellItemDrive: {
        if (node.kind != NodeKind::kComputer) return std::nullopt;
        next.kind = NodeKind::kPath;
        // The path comes from the item and only the type from the drive table, so a list kept
        // after its drive has gone still gives the path, with the type unknown.
        next.path = item.text;
        next.drive = true;
        next.letter = item.letter;
        const std::optional<ShellDrive> drive = FindDrive(item.letter);
        next.driveType = drive ? drive->type : kShellDriveUnknown;
        break;
      }
      case kShellItemFolder:
      case kShellItemFile:
        if (node.kind == NodeKind::kDesktop) {
          next.path = JoinPath(ShellDesktopDirectory(), item.text);
        } else if (node.kind == NodeKind::kPath && !node.path.empty()) {
          next.path = JoinPath(node.path, item.text);
        } else {
          return std::nullopt;
        }
        next.kind = NodeKind::kPath;
        next.folder = item.kind == kShellItemFolder;
        break;
      default:
        return std::nullopt;
    }
    node = std::move(next);
  }
  return node;
}

std::optional<Node> NodeOf(const ITEMIDLIST* absolute) {
  const auto items = DecodeList(absolute);
  if (!items) return std::nullopt;
  return Walk(Node{}, *items);
}

// Names without case, runs of digits by their value.
int CompareNames(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      std::size_t ei = i;
      std::size_t ej = j;
      while (ei < a.size() && isDigit(a[ei])) ++ei;
      while (ej < b.size() && isDigit(b[ej])) ++ej;
      // The runs are compared as text once leading zeros are gone: the longer one is the larger
      // number, and equal lengths compare digit by digit. So "file9" comes before "file10", one
      // digit against two, and a long run cannot overflow. One zero is kept, so "0" and "00" are
      // equal.
      std::string_view da = a.substr(i, ei - i);
      std::string_view db = b.substr(j, ej - j);
      while (da.size() > 1 && da.front() == '0') da.remove_prefix(1);
      while (db.size() > 1 && db.front() == '0') db.remove_prefix(1);
      if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
      if (const int c = da.compare(db); c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    const char32_t ca = ToLowerChar(DecodeUtf8(a, i));
    const char32_t cb = ToLowerChar(DecodeUtf8(b, j));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

int KindRank(const ShellItemFields& item) {
  switch (item.kind) {
    case kShellItemRoot: return 0;
    case kShellItemDrive: return 1;
    case kShellItemFolder: return 2;
    default: return 3;
  }
}

// For folders and files the result is 0 only when the names are the same byte for byte.
// CompareNames finds "a1" and "a01" equal, and the byte comparison then puts "a01" first.
int CompareItems(const ShellItemFields& a, const ShellItemFields& b) {
  if (KindRank(a) != KindRank(b)) return KindRank(a) < KindRank(b) ? -1 : 1;
  switch (a.kind) {
    case kShellItemRoot:
      return RootOrder(a.csidl) == RootOrder(b.csidl) ? 0 : (RootOrder(a.csidl) < RootOrder(b.csidl) ? -1 : 1);
    case kShellItemDrive: {
      const char la = ToUpperAscii(a.letter);
      const char lb = ToUpperAscii(b.letter);
      return la == lb ? 0 : (la < lb ? -1 : 1);
    }
    default: {
      const int byName = CompareNames(a.text, b.text);
      if (byName != 0) return byName;
      // Names equal without case stay apart by their bytes.
      const int bytes = a.text.compare(b.text);
      return bytes == 0 ? 0 : (bytes < 0 ? -1 : 1);
    }
  }
}

std::string DriveName(const ShellDrive& drive) {
  std::string label = drive.label;
  if (label.empty()) {
    switch (drive.type) {
      case kShellDriveRemovable: label = "Removable Disk"; break;
      case kShellDriveCdrom: label = "CD Drive"; break;
      case kShellDriveRemote: label = "Network Drive"; break;
      default: label = "Local Disk"; break;
    }
  }
  return label + " (" + std::string(1, ToUpperAscii(drive.letter)) + ":)";
}

// The text lies in a block of the shell allocator, with one unit more for the final zero, because
// the receiver of a STRRET frees it through IMalloc. Null when memory runs out.
WCHAR* AllocWide(const std::string& text) {
  const std::u16string wide = Utf8ToUtf16(text);
  auto* out = static_cast<WCHAR*>(Allocator().Alloc((wide.size() + 1) * sizeof(WCHAR)));
  if (!out) return nullptr;
  std::copy(wide.begin(), wide.end(), out);
  out[wide.size()] = 0;
  return out;
}

// ---- enumeration -----------------------------------------------------------------------------------------------

class CShellEnum final : public CLocalComObject<CShellEnum, IEnumIDList> {
 public:
  explicit CShellEnum(std::vector<std::vector<BYTE>> items) : m_items(std::move(items)) {}

  HRESULT Next(ULONG count, PITEMID_CHILD* items, ULONG* fetched) override {
    if (!items) return E_POINTER;
    ULONG given = 0;
    while (given < count && m_next < m_items.size()) {
      std::vector<BYTE> bytes = m_items[m_next++];
      // The two zero bytes are the end mark that makes the stored item a list of its own, which
      // the caller has to free.
      bytes.push_back(0);
      bytes.push_back(0);
      items[given] = ShellAllocList(bytes);
      if (!items[given]) break;
      ++given;
    }
    if (fetched) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    m_next = std::min(m_items.size(), m_next + count);
    return m_next < m_items.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    m_next = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumIDList** out) override {
    if (!out) return E_POINTER;
    auto* copy = new CShellEnum(m_items);
    copy->m_next = m_next;
    *out = copy;
    copy->AddRef();
    return S_OK;
  }

 private:
  std::vector<std::vector<BYTE>> m_items;
  std::size_t m_next = 0;
};

// ---- folders ---------------------------------------------------------------------------------------------------

class CShellFolder final : public IShellFolder {
 public:
  // The reference count starts at 0, so whoever creates a folder calls AddRef before handing it
  // out. Both arguments must describe the same place: lists for items below are built from the
  // first, their paths from the second.
  CShellFolder(std::vector<BYTE> absolute, Node node, bool permanent = false)
      : m_permanent(permanent), m_absolute(std::move(absolute)), m_node(std::move(node)) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IShellFolder) {
      *object = static_cast<IShellFolder*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_refs; }
  // The Desktop is one object for the process: its count reaches 0 without
  // ending it, so that a holder's last release never leaves the shared
  // pointer dangling.
  ULONG Release() override {
    const ULONG left = --m_refs;
    if (left == 0 && !m_permanent) delete this;
    return left;
  }

  HRESULT ParseDisplayName(HWND, void*, LPCWSTR name, ULONG* eaten, PIDLIST_ABSOLUTE* list,
                           ULONG* attributes) override {
    if (!list) return E_POINTER;
    *list = nullptr;
    if (!name) return E_INVALIDARG;
    // Paths are parsed from the Desktop only: every list it gives is
    // absolute.
    if (m_node.kind != NodeKind::kDesktop) return E_NOTIMPL;
    const std::u16string_view wide(name);
    *list = ShellParsePath(Utf16ToUtf8(wide));
    if (!*list) return HRESULT_FROM_WIN32(2);  // ERROR_FILE_NOT_FOUND
    if (eaten) *eaten = static_cast<ULONG>(wide.size());
    if (attributes) {
      const auto node = NodeOf(*list);
      *attributes = node ? (*attributes & AttributesOf(*node)) : 0;
    }
    return S_OK;
  }

  // Gathers the items up front, so the enumerator is a snapshot: later changes on disk show only
  // when the folder is enumerated again.
  HRESULT EnumObjects(HWND, DWORD flags, IEnumIDList** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    const bool folders = flags & SHCONTF_FOLDERS;
    const bool files = flags & SHCONTF_NONFOLDERS;
    const bool hidden = flags & SHCONTF_INCLUDEHIDDEN;
    std::vector<std::vector<BYTE>> items;
    auto addEntries = [&](const std::string& folder) -> bool {
      bool opened = false;
      for (const auto& [name, isFolder] : ReadFolder(folder, &opened)) {
        if (!hidden && name.front() == '.') continue;
        if (isFolder ? !folders : !files) continue;
        items.push_back(EncodeShellEntryItem(isFolder, name));
      }
      return opened;
    };
    switch (m_node.kind) {
      case NodeKind::kDesktop:
        if (folders) {
          // Roots count as folders, so a listing of files alone leaves them out.
          for (int csidl : {CSIDL_PERSONAL, CSIDL_DRIVES, CSIDL_PROFILE, CSIDL_INTERNET}) {
            items.push_back(EncodeShellRootItem(csidl));
          }
        }
        // The result is ignored: without a readable desktop folder the roots are still listed.
        addEntries(ShellDesktopDirectory());
        break;
      case NodeKind::kComputer:
        if (folders) {
          for (const ShellDrive& drive : GetShellDrives()) {
            items.push_back(EncodeShellDriveItem(drive.letter, drive.mountPoint));
          }
        }
        break;
      case NodeKind::kInternet:
        break;
      case NodeKind::kPath:
        // A drive with no file system lists nothing; a folder that cannot
        // be read has no enumeration.
        if (m_node.path.empty()) break;
        if (!addEntries(m_node.path)) return E_ACCESSDENIED;
        break;
    }
    auto* enumerator = new CShellEnum(std::move(items));
    enumerator->AddRef();
    *out = enumerator;
    return S_OK;
  }

  HRESULT BindToObject(LPCITEMIDLIST list, void*, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid != IID_IShellFolder && riid != IID_IUnknown) return E_NOINTERFACE;
    const auto items = DecodeList(list);
    // The empty list, meaning this folder itself, is refused here; a list of several items binds
    // straight to the deepest one.
    if (!items || items->empty()) return E_INVALIDARG;
    const auto node = Walk(m_node, *items);
    if (!node || !node->folder) return E_FAIL;
    // A drive with no file system binds as an empty folder.
    const bool noFileSystem = node->drive && node->path.empty();
    // Items carry the kind they had when they were made, so the disk is asked again before a
    // folder object is made for a path that may be gone.
    if (node->kind == NodeKind::kPath && !noFileSystem && !IsDirectory(node->path)) return HRESULT_FROM_WIN32(3);
    // The new folder's list is this folder's items followed by the given ones. The end mark is
    // left off, so that the result can be extended the same way.
    std::vector<BYTE> absolute = m_absolute;
    const std::size_t data = ListDataSize(list);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(list);
    absolute.insert(absolute.end(), bytes, bytes + data);
    auto* folder = new CShellFolder(std::move(absolute), *node);
    folder->AddRef();
    *out = static_cast<IShellFolder*>(folder);
    return S_OK;
  }
  HRESULT BindToStorage(LPCITEMIDLIST, void*, REFIID, void** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }

  // Compares level by level, and the first difference decides. If one list is the start of the
  // other, the shorter comes first, so a folder stands before its contents.
  HRESULT CompareIDs(LPARAM, LPCITEMIDLIST first, LPCITEMIDLIST second) override {
    const auto a = DecodeList(first);
    const auto b = DecodeList(second);
    if (!a || !b) return E_INVALIDARG;
    int result = 0;
    const std::size_t common = std::min(a->size(), b->size());
    for (std::size_t i = 0; i < common && result == 0; ++i) result = CompareItems((*a)[i], (*b)[i]);
    if (result == 0 && a->size() != b->size()) result = a->size() < b->size() ? -1 : 1;
    // The answer travels in the low 16 bits: -1 becomes 0xFFFF and the result 0x0000FFFF, which
    // still counts as success. Converting -1 directly would give 0xFFFFFFFF, a failure code.
    // Callers read the low word back as a signed short.
    return static_cast<HRESULT>(static_cast<USHORT>(static_cast<SHORT>(result)));
  }

  HRESULT CreateViewObject(HWND owner, REFIID riid, void** out) override;

  HRESULT GetAttributesOf(UINT count, PCUITEMID_CHILD_ARRAY items, ULONG* attributes) override {
    if (!attributes) return E_POINTER;
    if (count == 0 || !items) {
      // The folder itself.
      *attributes &= AttributesOf(m_node);
      return S_OK;
    }
    // Starts as the flags asked for and loses those an item lacks, so what remains is shared by
    // the whole selection: a folder and a file together do not report SFGAO_FOLDER. The caller's
    // value changes only on success.
    ULONG answer = *attributes;
    for (UINT i = 0; i < count; ++i) {
      const auto decoded = DecodeList(items[i]);
      if (!decoded) return E_INVALIDARG;
      // The empty list is the folder itself.
      const auto node = Walk(m_node, *decoded);
      if (!node) return E_INVALIDARG;
      answer &= AttributesOf(*node, *attributes);
    }
    *attributes = answer;
    return S_OK;
  }

  HRESULT GetUIObjectOf(HWND owner, UINT count, PCUITEMID_CHILD_ARRAY items, REFIID riid, UINT*,
                        void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (count == 0 || !items) return E_INVALIDARG;
    std::vector<std::string> paths;
    std::vector<std::vector<BYTE>> absolutes;
    // One item such as Computer or Internet makes the whole selection pathless: the data object or
    // factory then gets an empty path list instead of part of the selection.
    bool allPaths = true;
    for (UINT i = 0; i < count; ++i) {
      const auto decoded = DecodeList(items[i]);
      if (!decoded || decoded->empty()) return E_INVALIDARG;
      const auto node = Walk(m_node, *decoded);
      if (!node) return E_INVALIDARG;
      if (node->kind == NodeKind::kPath) {
        paths.push_back(node->path);
      } else {
        allPaths = false;
      }
      std::vector<BYTE> absolute = m_absolute;
      const BYTE* bytes = reinterpret_cast<const BYTE*>(items[i]);
      absolute.insert(absolute.end(), bytes, bytes + ListDataSize(items[i]));
      absolutes.push_back(std::move(absolute));
    }
    if (riid == IID_IDataObject) {
      IDataObject* data = CreateShellDataObject(allPaths ? paths : std::vector<std::string>{}, allPaths);
      *out = data;
      return data ? S_OK : E_OUTOFMEMORY;
    }
    ShellUIObjectFactory factory;
    {
      std::lock_guard lock(g_sourceMutex);
      factory = g_uiObjectFactory;
    }
    if (!factory) return E_NOINTERFACE;
    return factory(owner, absolutes, allPaths ? paths : std::vector<std::string>{}, riid, out);
  }

  HRESULT GetDisplayNameOf(PCUITEMID_CHILD item, DWORD flags, STRRET* name) override {
    if (!name) return E_POINTER;
    const auto decoded = DecodeList(item);
    if (!decoded) return E_INVALIDARG;
    if (decoded->empty()) {
      // The empty list names the folder itself.
      name->uType = STRRET_WSTR;
      name->pOleStr = AllocWide(m_node.kind == NodeKind::kDesktop ? std::string("Desktop") : OwnName());
      return name->pOleStr ? S_OK : E_OUTOFMEMORY;
    }
    const auto node = Walk(m_node, *decoded);
    if (!node) return E_INVALIDARG;
    if (flags & SHGDN_FORPARSING) {
      std::string text = node->kind == NodeKind::kPath ? node->path : RootText(node->last.csidl);
      name->uType = STRRET_WSTR;
      name->pOleStr = AllocWide(text);
      return name->pOleStr ? S_OK : E_OUTOFMEMORY;
    }
    const ShellItemFields& last = decoded->back();
    switch (last.kind) {
      case kShellItemRoot:
        name->uType = STRRET_WSTR;
        name->pOleStr = AllocWide(RootText(last.csidl));
        return name->pOleStr ? S_OK : E_OUTOFMEMORY;
      case kShellItemDrive: {
        ShellDrive drive;
        if (const auto found = FindDrive(last.letter)) drive = *found;
        // Set again because the drive may have gone from the table; a default ShellDrive then
        // still shows the item's letter.
        drive.letter = last.letter;
        const std::string text = DriveName(drive);
        name->uType = STRRET_CSTR;
        std::memset(name->cStr, 0, sizeof(name->cStr));
        // At most one byte less than the buffer is copied, so the zeros set above still end the
        // text; a longer name is cut.
        std::memcpy(name->cStr, text.data(), std::min(text.size(), sizeof(name->cStr) - 1));
        return S_OK;
      }
      default: {
        // The name inside the last item: its offset from the list's start.
        const std::size_t lastOffset = ListDataSize(item) - ReadCount(LastItem(item));
        name->uType = STRRET_OFFSET;
        name->uOffset = static_cast<UINT>(lastOffset + last.textOffset);
        return S_OK;
      }
    }
  }

  HRESULT SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, DWORD, PITEMID_CHILD* out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }

  // The folder's own display name.
  std::string OwnName() const {
    switch (m_node.last.kind) {
      case kShellItemRoot: return RootText(m_node.last.csidl);
      case kShellItemDrive: {
        ShellDrive drive;
        if (const auto found = FindDrive(m_node.last.letter)) drive = *found;
        drive.letter = m_node.last.letter;
        return DriveName(drive);
      }
      default: return m_node.last.text;
    }
  }

  const Node& GetNode() const { return m_node; }
  const std::vector<BYTE>& GetAbsolute() const { return m_absolute; }

 private:
  // Bytes of the items without the end mark. It follows the counts with no bound and does not
  // accept null, so DecodeList must first have accepted the list and found an item in it.
  static std::size_t ListDataSize(LPCITEMIDLIST list) {
    const BYTE* p = reinterpret_cast<const BYTE*>(list);
    std::size_t size = 0;
    while (ReadCount(p + size) != 0) size += ReadCount(p + size);
    return size;
  }
  static const BYTE* LastItem(LPCITEMIDLIST list) {
    const BYTE* p = reinterpret_cast<const BYTE*>(list);
    const BYTE* last = p;
    while (ReadCount(p) != 0) {
      last = p;
      p += ReadCount(p);
    }
    return last;
  }

  // The flags asked for only save work: the link test and the search for a subfolder, which touch
  // the disk, run when their flag is among them. Other flags may be set unasked, so callers mask
  // the result.
  static ULONG AttributesOf(const Node& node, ULONG asked = ~0u) {
    ULONG attributes = 0;
    switch (node.kind) {
      case NodeKind::kDesktop:
      case NodeKind::kComputer:
        attributes = SFGAO_FOLDER | SFGAO_HASSUBFOLDER;
        break;
      case NodeKind::kInternet:
        attributes = SFGAO_FOLDER;
        break;
      case NodeKind::kPath: {
        // A drive with no file system (a recorder without a disc) is an
        // empty folder with no path.
        if (node.drive && node.path.empty()) {
          attributes = SFGAO_FOLDER;
          if (node.driveType == kShellDriveRemovable || node.driveType == kShellDriveCdrom) attributes |= SFGAO_REMOVABLE;
          break;
        }
        // Entries carry their kind (read when they were listed or parsed);
        // drives and the user's folders are asked.
        const bool entry = node.last.kind == kShellItemFolder || node.last.kind == kShellItemFile;
        const bool folder = entry ? node.folder : IsDirectory(node.path);
        attributes = SFGAO_FILESYSTEM | (folder ? SFGAO_FOLDER : 0);
        if (node.drive) {
          if (node.driveType == kShellDriveRemovable || node.driveType == kShellDriveCdrom) {
            attributes |= SFGAO_REMOVABLE;
          }
          // A network drive answers yes without being read.
          if (node.driveType == kShellDriveRemote) {
            attributes |= SFGAO_HASSUBFOLDER;
            break;
          }
        } else {
          if ((asked & SFGAO_LINK) && IsSymlink(node.path)) attributes |= SFGAO_LINK;
          if (!node.last.text.empty() && node.last.text.front() == '.') attributes |= SFGAO_GHOSTED;
        }
        if (folder && (asked & SFGAO_HASSUBFOLDER) && FolderHasSubfolder(node.path)) attributes |= SFGAO_HASSUBFOLDER;
        break;
      }
    }
    return attributes;
  }

  std::atomic<ULONG> m_refs{0};
  const bool m_permanent;
  std::vector<BYTE> m_absolute;  // without the terminator
  Node m_node;
};

HRESULT CShellFolder::CreateViewObject(HWND owner, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ShellViewFactory factory;
  {
    std::lock_guard lock(g_sourceMutex);
    factory = g_viewFactory;
  }
  if (!factory) return E_NOINTERFACE;
  return factory(owner, m_absolute, m_node.kind == NodeKind::kPath ? m_node.path : std::string(), riid, out);
}

}  // namespace

// ---- sources -------------------------------------------------------------------------------------------------

void SetShellDriveSource(ShellDriveSource source) {
  std::lock_guard lock(g_sourceMutex);
  g_driveSource = std::move(source);
}

std::vector<ShellDrive> GetShellDrives() {
  ShellDriveSource source;
  {
    std::lock_guard lock(g_sourceMutex);
    source = g_driveSource;
  }
  if (!source) return {ShellDrive{}};
  return source();
}

// Takes a drive text such as "C:" or an absolute path. A path belongs to the longest mount point
// that holds it: with drives at "/" and "/media/usb", "/media/usb/a" takes the second one's type.
UINT GetShellDriveType(const std::string& rootOrPath) {
  const std::vector<ShellDrive> drives = GetShellDrives();
  if (rootOrPath.size() >= 2 && rootOrPath[1] == ':') {
    for (const ShellDrive& drive : drives) {
      if (ToUpperAscii(drive.letter) == ToUpperAscii(rootOrPath[0])) return drive.type;
    }
    return kShellDriveUnknown;
  }
  const ShellDrive* best = nullptr;
  for (const ShellDrive& drive : drives) {
    const std::string& mount = drive.mountPoint;
    if (mount.empty()) continue;
    // The match must end at a slash: "/media/usb" does not hold "/media/usb2", where the next
    // character is '2'.
    const bool holds = mount == "/" || rootOrPath == mount ||
                       (rootOrPath.size() > mount.size() && rootOrPath.compare(0, mount.size(), mount) == 0 &&
                        rootOrPath[mount.size()] == '/');
    if (holds && (!best || mount.size() > best->mountPoint.size())) best = &drive;
  }
  // A relative or empty path is turned away here, since a drive at "/" would have matched it
  // above.
  return best && !rootOrPath.empty() && rootOrPath.front() == '/' ? best->type : kShellDriveUnknown;
}

void SetShellUIObjectFactory(ShellUIObjectFactory factory) {
  std::lock_guard lock(g_sourceMutex);
  g_uiObjectFactory = std::move(factory);
}

void SetShellViewFactory(ShellViewFactory factory) {
  std::lock_guard lock(g_sourceMutex);
  g_viewFactory = std::move(factory);
}

void SetShellIconSource(ShellIconSource source) {
  std::lock_guard lock(g_sourceMutex);
  g_iconSource = std::move(source);
}

// ---- items ---------------------------------------------------------------------------------------------------

bool DecodeShellItem(const BYTE* item, std::size_t available, ShellItemFields* fields) {
  if (!item || available < 2) return false;
  const std::size_t count = ReadCount(item);
  // An item has at least its count and a kind byte. A count beyond the available bytes would lead
  // the reads below out of the block.
  if (count < 3 || count > available) return false;
  ShellItemFields out;
  out.kind = item[2];
  // Reads a text that must end with a zero inside the item; bytes after that zero are ignored. The
  // offset is checked first, as the length given to memchr would wrap for an offset beyond the
  // count.
  auto textAt = [&](std::size_t offset) -> bool {
    if (offset >= count) return false;
    const void* nul = std::memchr(item + offset, 0, count - offset);
    if (!nul) return false;
    out.textOffset = offset;
    out.text.assign(reinterpret_cast<const char*>(item + offset), static_cast<const BYTE*>(nul) - (item + offset));
    return true;
  };
  switch (out.kind) {
    case kShellItemRoot:
      if (count != 4) return false;
      out.csidl = item[3];
      if (!RootName(out.csidl)) return false;
      break;
    case kShellItemDrive:
      if (count < 5) return false;
      out.letter = static_cast<char>(item[3]);
      // The mount point; empty for a drive with no file system.
      if (!textAt(4) || (!out.text.empty() && out.text.front() != '/')) return false;
      break;
    case kShellItemFolder:
    case kShellItemFile:
      // A name must be one step of a path. With a slash or ".." in it, Walk would build a path
      // that is not a direct child of the folder.
      if (!textAt(3) || out.text.empty() || out.text.find('/') != std::string::npos || out.text == "." ||
          out.text == "..") {
        return false;
      }
      break;
    default:
      return false;
  }
  if (fields) *fields = std::move(out);
  return true;
}

std::vector<BYTE> EncodeShellRootItem(int csidl) {
  return WithCount({kShellItemRoot, static_cast<BYTE>(csidl)});
}

std::vector<BYTE> EncodeShellDriveItem(char letter, const std::string& mountPoint) {
  std::vector<BYTE> body{kShellItemDrive, static_cast<BYTE>(letter)};
  body.insert(body.end(), mountPoint.begin(), mountPoint.end());
  body.push_back(0);
  return WithCount(std::move(body));
}

std::vector<BYTE> EncodeShellEntryItem(bool folder, const std::string& name) {
  std::vector<BYTE> body{folder ? kShellItemFolder : kShellItemFile};
  body.insert(body.end(), name.begin(), name.end());
  body.push_back(0);
  return WithCount(std::move(body));
}

// ---- allocator -------------------------------------------------------------------------------------------------

HRESULT SHGetMalloc(IMalloc** out) {
  if (!out) return E_POINTER;
  *out = &Allocator();
  Allocator().AddRef();
  return S_OK;
}

std::size_t ShellAllocatorLiveBlocks() { return Allocator().LiveBlocks(); }

std::size_t ShellBytesAvailable(const void* p) { return Allocator().BytesAvailable(p); }

// Copies the bytes into a block of exactly their size, which gives DecodeList a tight bound. The
// bytes must already end with the two-byte end mark; fewer than 2 cannot even hold that and give
// null. The caller frees the block through the shell allocator.
PIDLIST_ABSOLUTE ShellAllocList(const std::vector<BYTE>& bytes) {
  if (bytes.size() < 2) return nullptr;
  void* block = Allocator().Alloc(bytes.size());
  if (!block) return nullptr;
  std::memcpy(block, bytes.data(), bytes.size());
  return static_cast<PIDLIST_ABSOLUTE>(block);
}

// ---- namespace ------------------------------------------------------------------------------------------------

HRESULT SHGetDesktopFolder(IShellFolder** out) {
  if (!out) return E_POINTER;
  static CShellFolder* desktop = new CShellFolder({}, Node{}, true);  // lives until the process ends
  desktop->AddRef();
  *out = desktop;
  return S_OK;
}

HRESULT SHGetSpecialFolderLocation(HWND, int csidl, PIDLIST_ABSOLUTE* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::vector<BYTE> bytes;
  // The Desktop is the end mark alone, 2 bytes; another root is its 4-byte item and the end mark,
  // 6 bytes.
  if (csidl != CSIDL_DESKTOP) {
    if (!RootName(csidl)) return E_INVALIDARG;
    bytes = EncodeShellRootItem(csidl);
  }
  bytes.push_back(0);
  bytes.push_back(0);
  *out = ShellAllocList(bytes);
  return *out ? S_OK : E_OUTOFMEMORY;
}

bool ShellPathFromIDList(PCIDLIST_ABSOLUTE list, std::string* path) {
  if (path) path->clear();
  const auto node = NodeOf(list);
  if (!node || node->kind != NodeKind::kPath || node->path.empty()) return false;
  if (path) *path = node->path;
  return true;
}

BOOL SHGetPathFromIDList(PCIDLIST_ABSOLUTE list, char* path) {
  if (!path) return FALSE;
  path[0] = '\0';
  std::string text;
  // The caller's buffer must hold MAX_PATH characters, the final zero included, so a path of
  // exactly MAX_PATH fails too. It is refused rather than cut, as a cut path could name another
  // file.
  if (!ShellPathFromIDList(list, &text) || text.size() >= static_cast<std::size_t>(MAX_PATH)) return FALSE;
  std::memcpy(path, text.c_str(), text.size() + 1);
  return TRUE;
}

// Builds Computer, the drive and one item for each step of the path, so a file in the documents
// folder is not given below the Documents root. Null when the path is relative, missing or on no
// known drive.
PIDLIST_ABSOLUTE ShellParsePath(const std::string& input) {
  std::string path = input;
  std::vector<BYTE> bytes;
  // A drive letter is first turned into a path: with C mounted at "/mnt/c", "C:\docs" leaves
  // "/docs", which loses its slash and is joined to "/mnt/c/docs". Backslashes are changed only
  // here, as they are ordinary characters in other paths.
  if (path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    const std::optional<ShellDrive> drive = FindDrive(path[0]);
    if (!drive || drive->mountPoint.empty()) return nullptr;
    std::string rest = path.substr(2);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    path = JoinPath(drive->mountPoint, rest.empty() || rest.front() != '/' ? rest : rest.substr(1));
  }
  if (path.empty() || path.front() != '/') return nullptr;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (!Exists(path)) return nullptr;
  // The drive of the longest mount point that holds the path.
  const ShellDrive* best = nullptr;
  const std::vector<ShellDrive> drives = GetShellDrives();
  for (const ShellDrive& drive : drives) {
    const std::string& mount = drive.mountPoint;
    if (mount.empty()) continue;
    const bool holds = mount == "/" || path == mount ||
                       (path.size() > mount.size() && path.compare(0, mount.size(), mount) == 0 &&
                        path[mount.size()] == '/');
    if (holds && (!best || mount.size() > best->mountPoint.size())) best = &drive;
  }
  if (!best) return nullptr;
  const std::vector<BYTE> computer = EncodeShellRootItem(CSIDL_DRIVES);
  bytes.insert(bytes.end(), computer.begin(), computer.end());
  const std::vector<BYTE> drive = EncodeShellDriveItem(best->letter, best->mountPoint);
  bytes.insert(bytes.end(), drive.begin(), drive.end());
  std::string walked = best->mountPoint;
  // The first character after the mount point and its slash: 1 for "/", 11 for "/media/usb". If
  // the path is the mount point itself, this lies at or past its end and the loop adds nothing.
  std::size_t pos = best->mountPoint == "/" ? 1 : best->mountPoint.size() + 1;
  while (pos < path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(pos, end - pos);
    pos = end + 1;
    // Doubled slashes and "." add no step, so "/a//./b" gives the same list as "/a/b".
    if (name.empty() || name == ".") continue;
    // The decoder refuses "..", and the limit keeps the count within two bytes: 0xFFF0 for the
    // name and 4 more make 0xFFF4.
    if (name == ".." || name.size() > 0xFFF0) return nullptr;
    walked = JoinPath(walked, name);
    const std::vector<BYTE> item = EncodeShellEntryItem(IsDirectory(walked), name);
    bytes.insert(bytes.end(), item.begin(), item.end());
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return ShellAllocList(bytes);
}

DWORD_PTR SHGetFileInfo(PCIDLIST_ABSOLUTE list, DWORD, SHFILEINFO* info, UINT, UINT flags) {
  if (!info || !(flags & SHGFI_PIDL)) return 0;
  const auto items = DecodeList(list);
  if (!items) return 0;
  const auto node = Walk(Node{}, *items);
  if (!node) return 0;
  ShellIconQuery query;
  // The empty list is the Desktop, which has no last item: kind 0 and id -1 stand for it.
  query.kind = items->empty() ? 0 : items->back().kind;
  query.csidl = items->empty() ? -1 : items->back().csidl;
  query.driveType = node->driveType;
  if (node->kind == NodeKind::kPath) query.path = node->path;
  // Entries carry their kind; the path is not asked again.
  query.folder = node->folder;
  query.open = (flags & SHGFI_OPENICON) != 0;
  ShellIconSource source;
  {
    std::lock_guard lock(g_sourceMutex);
    source = g_iconSource;
  }
  // Without an icon source the call still succeeds, with -1 as the index. No other field of the
  // caller's structure is written.
  info->iIcon = source ? source(query) : -1;
  return 1;
}

std::string ShellHomeDirectory() { return GetHomeFolder(); }
std::string ShellDesktopDirectory() { return GetXdgUserFolder("XDG_DESKTOP_DIR", "Desktop"); }
std::string ShellDocumentsDirectory() {
  // A tree root must be a folder: a documents folder that was never made
  // shows the home folder instead.
  std::string documents = GetXdgUserFolder("XDG_DOCUMENTS_DIR", "Documents");
  return IsDirectory(documents) ? documents : ShellHomeDirectory();
}
