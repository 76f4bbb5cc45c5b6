/*
 * Thin layer over the aligned blocks: a failed resize throws, while a failed first allocation
 * returns null for the caller to test.
 */
#include "imaging/core/heap_blocks.h"

#include <new>

#include "imaging/core/memory_blocks.h"

void* HeapAllocZero(std::size_t bytes) { return AlignedAllocZero(bytes, true); }

void* HeapReAllocZero(void* block, std::size_t bytes) {
  void* resized = AlignedReallocZero(block, bytes);
  if (!resized) throw std::bad_alloc();
  return resized;
}

bool HeapFreeSafe(void* block) {
  if (!block) return false;
  AlignedFree(block);
  return true;
}
