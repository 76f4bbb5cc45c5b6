// Item-id lists as raw bytes: the input is placed in a block of the shell
// allocator of exactly its size, so that every walk is bounded by the block.
// The list utilities must agree with each other (size and data size, a copy
// equal to its list, a concatenation of twice the data, the last item inside
// the list, the parent and the last item making the list again), and the
// namespace must decode the list for its path, icon, display name,
// attributes, order and binding without reading past the block. The
// allocator ends the input with no live block of its own.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/shell/shell_namespace.h"
#include "platform/shell/shell_pidl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t before = ShellAllocatorLiveBlocks();
  {
    LPITEMIDLIST raw = ShellAllocList(std::vector<BYTE>(data, data + size));
    if (!raw) std::abort();
    const UINT dataSize = ItemIdList_GetDataSize(raw);
    if (ItemIdList_GetSize(raw) != dataSize + 2 || dataSize > size) std::abort();

    const CShellPidl copy(raw);
    if (ItemIdList_GetDataSize(copy) != dataSize) std::abort();
    if (std::memcmp(copy.Get(), raw, dataSize) != 0) std::abort();

    LPITEMIDLIST twice = ItemIdList_Concat(raw, raw);
    if (!twice || ItemIdList_GetDataSize(twice) != 2 * dataSize) std::abort();
    ItemIdList_Free(twice);

    LPCITEMIDLIST last = ItemIdList_Last(raw);
    const auto offset = static_cast<std::size_t>(reinterpret_cast<const BYTE*>(last) - reinterpret_cast<BYTE*>(raw));
    if (offset > dataSize) std::abort();
    if (dataSize > 0) {
      CShellPidl parent;
      parent.SetToParent(copy);
      CShellPidl again;
      again.Combine(parent, copy.GetLastItem());
      if (!ItemIdList_Equal(again, copy)) std::abort();
    }
    LPITEMIDLIST first = ItemIdList_CopyFirst(raw);
    if (ItemIdList_GetDataSize(first) > dataSize) std::abort();
    ItemIdList_Free(first);

    // The namespace's decoding.
    std::string path;
    ShellPathFromIDList(raw, &path);
    char buffer[MAX_PATH];
    if (SHGetPathFromIDList(raw, buffer) && std::strlen(buffer) >= static_cast<std::size_t>(MAX_PATH)) std::abort();
    GetSysIconIndex(raw, SHGFI_SMALLICON);
    IShellFolder* desktop = AcquireDesktopFolder();
    if (desktop) {
      CShellStrRet name;
      if (desktop->GetDisplayNameOf(raw, SHGDN_INFOLDER, name.Prepare(raw, STRRET_WSTR)) == S_OK) name.ToString();
      ULONG attributes = SFGAO_FOLDER | SFGAO_LINK | SFGAO_GHOSTED | SFGAO_REMOVABLE;
      LPCITEMIDLIST items[] = {raw};
      desktop->GetAttributesOf(1, items, &attributes);
      const HRESULT order = desktop->CompareIDs(0, raw, copy);
      if (order >= 0 && (order & 0xFFFF) != 0) std::abort();
      CShellFolderPtr bound;
      bound.BindChild(desktop, raw);
    }
    ReleaseDesktopFolder();
    ItemIdList_Free(raw);
  }
  if (ShellAllocatorLiveBlocks() != before) std::abort();
  return 0;
}
