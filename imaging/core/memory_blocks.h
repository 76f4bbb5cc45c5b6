#pragma once
// Aligned memory blocks, row arrays, fast copies and fills: the lowest layer
// of the imaging core. Every pixel block, plane, palette and scratch row is
// an aligned block.
//
// An aligned block keeps its size and the address of its underlying heap
// allocation in the 16 bytes just before the block, so AlignedFree and the
// reallocations need nothing but the block pointer. Blocks are always
// 16-byte aligned (the heap gives 16-byte aligned allocations on this
// platform, so the align16 flag costs nothing either way). Blocks of 8 MB
// and more (whole pictures) are mapped on their own, backed by large pages
// where the system allows, and returned to the system when freed.

#include <array>
#include <cstddef>
#include <cstdint>

#include "imaging/core/cpu_info.h"

// A block of size bytes, contents not cleared; null when the heap is exhausted.
void* AlignedAlloc(std::size_t size, bool align16);
// The same, zero-filled.
void* AlignedAllocZero(std::size_t size, bool align16);
// Frees a block of the functions above; nothing for null.
void AlignedFree(void* block);
// A new 16-byte aligned block of size bytes holding the first min(old size,
// size) bytes of block, which is freed; a null block gives a plain new block.
// When the new block cannot be allocated the result is null and the old
// block is left untouched (still owned by the caller).
void* AlignedRealloc(void* block, std::size_t size);
// As AlignedRealloc, but bytes past the old size are 0.
void* AlignedReallocZero(void* block, std::size_t size);
// The size the block was allocated with; 0 for null.
std::size_t AlignedBlockSize(const void* block);

// An aligned block freed at the end of its scope, whatever the pointer then
// designates (a row source may move it).
struct AlignedRowBuffer {
  std::uint8_t* bits = nullptr;
  AlignedRowBuffer() = default;
  AlignedRowBuffer(const AlignedRowBuffer&) = delete;
  AlignedRowBuffer& operator=(const AlignedRowBuffer&) = delete;
  ~AlignedRowBuffer() { AlignedFree(bits); }
};

// A row array: a table of row pointers (an aligned block) and one 16-byte
// aligned block holding all rows, each rounded up to a multiple of 16 bytes.
// Entry i points at row i; entry 0 also holds the row block, so the table
// always has at least one entry. Null when memory is exhausted or the size
// does not fit.
std::uint8_t** AllocRowArray(std::size_t rowBytes, std::size_t rows);
void FreeRowArray(std::uint8_t** table);

// Copies count bytes between areas that do not overlap, choosing the block
// copy by the SIMD level on every call.
void FastMemCopy(void* destination, const void* source, std::size_t count);

using FastMemCopyRoutine = void (*)(void* destination, const void* source, std::size_t count);
// Level 0 plain (4-byte words then the tail); level 1 SSE2 (128-byte blocks
// with non-temporal stores when both addresses are 16-byte aligned and at
// least 128 bytes are copied, else plain); level 2 repeats level 1.
extern const std::array<FastMemCopyRoutine, kCpuLevelCount> kFastMemCopyTable;

// count bytes of the low byte of value.
void FillBytes(void* pointer, int value, std::size_t count);
// count 32-bit values.
void FillDwords(void* pointer, std::uint32_t value, std::size_t count);
// count 16-bit values.
void FillWords(void* pointer, std::uint16_t value, std::size_t count);
void ZeroBytes(void* pointer, std::size_t count);

// Fills byteCount bytes with a pixel value: 1 byte a pixel as FillBytes; 2 as
// 16-bit values; 3: byteCount / 3 pixels of bytes 0, 1, 2 of the value; 4 as
// 32-bit values; more than 4: byteCount rounded down to 8 bytes of the 8-byte
// pattern. A partial last pixel is not written.
void FillPixels(void* pointer, std::uint64_t pixel, std::size_t byteCount, int bytesPerPixel);

// A colour as the pixel value of a depth: 0 below 24 bits; 24 to 32 bits
// red * 65536 + green * 256 + blue; above 32 bits
// ((red * 65536) + green) * 65536 + blue.
std::uint64_t PackColorForDepth(std::int32_t red, std::int32_t green, std::int32_t blue,
                                int bitsPerPixel);
