#pragma once
// Zero-filled allocations for the engines' string class and the UTF-16 to
// UTF-8 conversion behind it: the program's zero-filled heap blocks
// (imaging/core/heap_blocks.h), which remember their size, so that growing
// one zeroes exactly the new bytes.

#include <cstddef>

#include "imaging/core/heap_blocks.h"

// The size a block was allocated with (0 for null).
std::size_t HeapBlockSize(const void* block);

// A new UTF-8 string (free with HeapFreeSafe) for a UTF-16 string; nullptr
// for nullptr.
char* WideToAnsi(const char16_t* wide);
