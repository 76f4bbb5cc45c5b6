#pragma once
// Zero-filled heap blocks for code that grows tables in place: new bytes
// always read as 0. The blocks are aligned blocks (memory_blocks.h), which
// keep their size in front, so a reallocation knows which bytes are new.
// A block of these functions is freed only with HeapFreeSafe (or
// AlignedFree).

#include <cstddef>

// A zero-filled block of `bytes` bytes; null when memory runs out.
void* HeapAllocZero(std::size_t bytes);

// `block` resized to `bytes`: its first min(old size, bytes) bytes kept,
// the bytes past the old size 0, the old block freed. A null block gives a
// new zero-filled block. Throws std::bad_alloc when memory runs out; the
// old block is then left as it was, still the caller's.
void* HeapReAllocZero(void* block, std::size_t bytes);

// Frees a block of the functions above: true when a block was freed, false
// (and nothing done) for null.
bool HeapFreeSafe(void* block);
