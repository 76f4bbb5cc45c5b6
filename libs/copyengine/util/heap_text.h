#pragma once
// Zero-filled allocations for the engines' string class and the UTF-16 to
// UTF-8 conversion behind it. A block remembers its size, so that growing
// it zeroes exactly the new bytes.

#include <cstddef>

void* HeapAllocZero(std::size_t bytes);
// The block resized (a null block is allocated), new bytes zeroed; throws
// std::bad_alloc when the memory is not there.
void* HeapReAllocZero(void* block, std::size_t bytes);
// True when a block was freed; false for a null block.
bool HeapFreeSafe(void* block);
// The size a block was allocated with (0 for null).
std::size_t HeapBlockSize(const void* block);

// A new UTF-8 string (free with HeapFreeSafe) for a UTF-16 string; nullptr
// for nullptr.
char* WideToAnsi(const char16_t* wide);
