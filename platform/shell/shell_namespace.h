#pragma once
// The shell namespace over the computer's folders: the Desktop as its root,
// below it My Documents, My Computer (the drives), the Home Folder and the
// Internet item (which has no path and no children), then the entries of
// the user's desktop folder; below a drive or folder its entries.
//
// Items (byte-exact; every count includes its own two bytes):
//   root     count 01 CSIDL            (5, 17, 40 or 1)
//   drive    count 02 letter mount-point NUL
//   folder   count 03 name NUL
//   file     count 04 name NUL
// "/home/u/a.jpg" is My Computer, drive C: ("/"), folder "home", folder
// "u", file "a.jpg", then the 16-bit zero.
//
// Drives come from a drive source (C: is "/" when none was installed); the
// icon indexes of SHGetFileInfo from an icon source (none: -1). Both are
// installed by the program (and by tests) before the namespace is used.
//
// Plain C++; any thread.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/shell/shell_interfaces.h"

constexpr BYTE kShellItemRoot = 1;
constexpr BYTE kShellItemDrive = 2;
constexpr BYTE kShellItemFolder = 3;
constexpr BYTE kShellItemFile = 4;

// The drive kinds the namespace tells apart (the GetDriveType numbers).
constexpr UINT kShellDriveUnknown = 0;
constexpr UINT kShellDriveRemovable = 2;
constexpr UINT kShellDriveFixed = 3;
constexpr UINT kShellDriveRemote = 4;
constexpr UINT kShellDriveCdrom = 5;

struct ShellDrive {
  char letter = 'C';
  // Empty for a drive with no file system to show (a recorder without a
  // disc): an empty folder with no path, which no path lies on.
  std::string mountPoint = "/";
  std::string label;  // empty: a name after the kind
  UINT type = kShellDriveFixed;
};
using ShellDriveSource = std::function<std::vector<ShellDrive>()>;
// Installs the drive source (null: C: "/" alone).
void SetShellDriveSource(ShellDriveSource source);
std::vector<ShellDrive> GetShellDrives();
// The kind of the drive whose root ("C:\") or mount point holds a path
// (the longest mount point); kShellDriveUnknown when none does.
UINT GetShellDriveType(const std::string& rootOrPath);

// What an icon is asked for.
struct ShellIconQuery {
  BYTE kind = 0;        // kShellItem*, 0 for the Desktop
  int csidl = -1;       // roots
  UINT driveType = 0;   // drives
  std::string path;     // "" when the item has none
  bool folder = false;
  bool open = false;
};
using ShellIconSource = std::function<int(const ShellIconQuery&)>;
void SetShellIconSource(ShellIconSource source);

// The objects the namespace's folders hand out beyond their data objects:
// an item's other UI objects (its context menu) and a folder's view. Each
// gets the owner window, the absolute lists (without their terminators) and
// the file-system paths (empty when an item has none). None installed:
// E_NOINTERFACE.
using ShellUIObjectFactory = std::function<HRESULT(HWND owner, const std::vector<std::vector<BYTE>>& absolutes,
                                                   const std::vector<std::string>& paths, REFIID riid, void** out)>;
using ShellViewFactory = std::function<HRESULT(HWND owner, const std::vector<BYTE>& absolute, const std::string& path,
                                               REFIID riid, void** out)>;
void SetShellUIObjectFactory(ShellUIObjectFactory factory);
void SetShellViewFactory(ShellViewFactory factory);

// One decoded item.
struct ShellItemFields {
  BYTE kind = 0;
  int csidl = -1;
  char letter = 0;
  std::string text;  // mount point or name
  std::size_t textOffset = 0;  // where the text starts inside the item
};
// Decodes one item of `available` bytes (its count first); false for an
// item whose count is below 3, past `available`, of an unknown kind, or
// whose text does not end inside it.
bool DecodeShellItem(const BYTE* item, std::size_t available, ShellItemFields* fields);
// The bytes of one item (its count first), without the list's terminator.
std::vector<BYTE> EncodeShellRootItem(int csidl);
std::vector<BYTE> EncodeShellDriveItem(char letter, const std::string& mountPoint);
std::vector<BYTE> EncodeShellEntryItem(bool folder, const std::string& name);

// The shell allocator: a counting allocator whose blocks are known, so
// that a list's walk can be bounded by the block it lives in.
HRESULT SHGetMalloc(IMalloc** out);
// The live blocks of the shell allocator.
std::size_t ShellAllocatorLiveBlocks();
// The bytes from `p` to the end of the shell allocator's block that holds
// it; (std::size_t)-1 when no block of it does.
std::size_t ShellBytesAvailable(const void* p);
// A new list from the shell allocator holding `bytes` (which must end with
// the terminator); null on failure.
PIDLIST_ABSOLUTE ShellAllocList(const std::vector<BYTE>& bytes);

HRESULT SHGetDesktopFolder(IShellFolder** out);
// A new absolute list of a special folder: CSIDL_DESKTOP the empty list,
// CSIDL_INTERNET, CSIDL_PERSONAL, CSIDL_DRIVES, CSIDL_PROFILE their root
// items; E_INVALIDARG for others.
HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, PIDLIST_ABSOLUTE* out);
// The file-system path of an absolute list into a buffer of MAX_PATH
// characters; FALSE (and an empty buffer) when the list has no path or the
// path does not fit: a path is never cut.
BOOL SHGetPathFromIDList(PCIDLIST_ABSOLUTE list, char* path);
// The same without a length limit; false when the list has no path.
bool ShellPathFromIDList(PCIDLIST_ABSOLUTE list, std::string* path);
// An absolute list for a native ("/home/u") or drive ("D:\Photos") path
// that exists; null otherwise.
PIDLIST_ABSOLUTE ShellParsePath(const std::string& path);
// SHGFI_SYSICONINDEX with SHGFI_PIDL: the icon index of an absolute list
// in info->iIcon (from the icon source); 0 when the list cannot be read.
DWORD_PTR SHGetFileInfo(PCIDLIST_ABSOLUTE list, DWORD attributes, SHFILEINFO* info, UINT infoSize, UINT flags);

// The user's folders, read at each call: the XDG desktop and documents
// folders (GetXdgUserFolder: the environment, else user-dirs.dirs, else
// ~/Desktop and ~/Documents; a documents folder that does not exist gives
// the home folder) and the home folder.
std::string ShellDesktopDirectory();
std::string ShellDocumentsDirectory();
std::string ShellHomeDirectory();
