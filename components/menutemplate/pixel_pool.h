#pragma once
// Reuse of large pixel blocks. A page of the menu renderer allocates and
// frees a few blocks of a megabyte or more (the page, resampled pictures,
// the packed DIB) on every render; fresh blocks from the system cost a page
// fault per 4 KiB on first touch, which took most of a render's time. Freed
// blocks are kept (a few, up to a bound) and handed out again for requests
// of up to their size and at least half of it.

#include <cstddef>
#include <cstdint>

// A block of at least `bytes` bytes (contents undefined); null when memory
// runs out. `capacity` receives the block's real size, which PoolFree needs.
std::uint8_t* PoolAlloc(std::size_t bytes, std::size_t* capacity);
// Returns a block of PoolAlloc; null is ignored.
void PoolFree(std::uint8_t* block, std::size_t capacity);
