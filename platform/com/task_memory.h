#pragma once
// The task allocator: memory that one component hands to another, which
// frees it. Any library of the process may allocate a block and any other
// free it: both sides reach the same C heap.

#include <cstddef>

// A block of `bytes` bytes (uninitialised); null when out of memory. A
// request of 0 bytes gives a valid block of its own.
void* CoTaskMemAlloc(std::size_t bytes);
// Frees a block of CoTaskMemAlloc; null does nothing.
void CoTaskMemFree(void* block);
