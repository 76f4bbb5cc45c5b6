#include "components/menutemplate/global_memory.h"

#include <memory>
#include <new>

struct GlobalBlock {
  std::unique_ptr<BYTE[]> bytes;
  std::size_t size = 0;
  int locks = 0;
};

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
  if (bytes == 0) return nullptr;
  auto block = std::unique_ptr<GlobalBlock>(new (std::nothrow) GlobalBlock);
  if (!block) return nullptr;
  block->bytes.reset((flags & GMEM_ZEROINIT) ? new (std::nothrow) BYTE[bytes]() : new (std::nothrow) BYTE[bytes]);
  if (!block->bytes) return nullptr;
  block->size = bytes;
  return block.release();
}

void* GlobalLock(HGLOBAL block) {
  if (!block) return nullptr;
  ++block->locks;
  return block->bytes.get();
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
