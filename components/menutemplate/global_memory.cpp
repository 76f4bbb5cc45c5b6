/*
 * Implements lockable memory blocks as a small heap record that owns bytes from the pixel pool.
 * The lock count affects just what GlobalUnlock returns: the bytes do not move, and GlobalFree
 * ignores it.
 */
#include "components/menutemplate/global_memory.h"

#include <cstring>
#include <memory>
#include <new>

#include "components/menutemplate/pixel_pool.h"

// The bytes come from the pixel pool: the renderer's picture blocks are
// large and made on every render.
struct GlobalBlock {
  ~GlobalBlock() { PoolFree(bytes, capacity); }
  BYTE* bytes = nullptr;
  std::size_t capacity = 0;
  std::size_t size = 0;
  int locks = 0;
};

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
  if (bytes == 0) return nullptr;
  // Holding the record here means a failed pool allocation also deletes it; release passes
  // ownership to the caller.
  auto block = std::unique_ptr<GlobalBlock>(new (std::nothrow) GlobalBlock);
  if (!block) return nullptr;
  block->bytes = PoolAlloc(bytes, &block->capacity);
  if (!block->bytes) return nullptr;
  if (flags & GMEM_ZEROINIT) std::memset(block->bytes, 0, bytes);
  // The requested size, which GlobalSize reports, is kept apart from the capacity that goes back
  // to PoolFree.
  block->size = bytes;
  return block.release();
}

void* GlobalLock(HGLOBAL block) {
  if (!block) return nullptr;
  ++block->locks;
  return block->bytes;
}

BOOL GlobalUnlock(HGLOBAL block) {
  if (!block || block->locks == 0) return FALSE;
  --block->locks;
  return block->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  if (!block) return block;
  delete block;
  return nullptr;
}

std::size_t GlobalSize(HGLOBAL block) { return block ? block->size : 0; }
