#pragma once
// Movable global memory blocks, as the picture conversion hands out a packed
// DIB: a heap block with a lock count. GlobalLock gives the bytes (and
// counts a lock), GlobalUnlock drops a lock, GlobalFree releases the block
// whatever its lock count.

#include <cstddef>

#include "platform/win/types.h"

using HGLOBAL = struct GlobalBlock*;

inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;

// A block of `bytes` bytes (zeroed with GMEM_ZEROINIT); null when memory
// runs out or `bytes` is 0.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
// The block's bytes; null for a null handle.
void* GlobalLock(HGLOBAL block);
// FALSE when the block is no longer locked (or the handle is null).
BOOL GlobalUnlock(HGLOBAL block);
// Null on success, the handle back for a null handle.
HGLOBAL GlobalFree(HGLOBAL block);
std::size_t GlobalSize(HGLOBAL block);
