#include "imaging/core/memory_blocks.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#define CORVALA_HAVE_SSE2 1
#endif

namespace {

// Bookkeeping just before every block: its size, then the heap allocation.
struct BlockHeader {
  std::size_t size;
  void* allocation;
};
static_assert(sizeof(BlockHeader) == 16, "the header fills the 16 bytes before a block");

constexpr std::size_t kAlignment = 16;
constexpr std::size_t kOverhead = sizeof(BlockHeader) + kAlignment - 1;

// Blocks of this size and more (whole pictures) are mapped on their own and
// asked to be backed by 2 MB pages: a new 24-megapixel picture then costs
// about 50 page faults instead of 24,000, and the memory goes back to the
// system when the block is freed. The mapping is marked by bit 0 of the
// allocation address (mappings are page-aligned, heap allocations 16-byte
// aligned, so the bit is free in both).
constexpr std::size_t kMappedBlockMinimum = std::size_t{8} << 20;
constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr std::uintptr_t kMappedMark = 1;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers watch heap allocations only: everything stays on the heap.
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif

// The length of the mapping that holds a block of `size` bytes with its
// header, starting on a large-page boundary.
std::size_t MappingLength(std::size_t size) { return size + kLargePage + kAlignment; }

BlockHeader* HeaderOf(const void* block) {
  return reinterpret_cast<BlockHeader*>(
      const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(block)) - sizeof(BlockHeader));
}

void CopyPlain(void* destination, const void* source, std::size_t count) {
  auto* dst = static_cast<std::uint8_t*>(destination);
  const auto* src = static_cast<const std::uint8_t*>(source);
  const std::size_t words = count / 4;
  for (std::size_t i = 0; i < words; ++i) {
    std::uint32_t word;
    std::memcpy(&word, src + i * 4, 4);
    std::memcpy(dst + i * 4, &word, 4);
  }
  for (std::size_t i = words * 4; i < count; ++i) {
    dst[i] = src[i];
  }
}

#ifdef CORVALA_HAVE_SSE2
void CopySse2(void* destination, const void* source, std::size_t count) {
  const auto dstAddress = reinterpret_cast<std::uintptr_t>(destination);
  const auto srcAddress = reinterpret_cast<std::uintptr_t>(source);
  if (count < 128 || (dstAddress % 16) != 0 || (srcAddress % 16) != 0) {
    CopyPlain(destination, source, count);
    return;
  }
  auto* dst = static_cast<std::uint8_t*>(destination);
  const auto* src = static_cast<const std::uint8_t*>(source);
  const std::size_t blocks = count / 128;
  for (std::size_t b = 0; b < blocks; ++b) {
    const auto* s = reinterpret_cast<const __m128i*>(src + b * 128);
    auto* d = reinterpret_cast<__m128i*>(dst + b * 128);
    _mm_prefetch(reinterpret_cast<const char*>(s), _MM_HINT_NTA);
    const __m128i x0 = _mm_load_si128(s + 0);
    const __m128i x1 = _mm_load_si128(s + 1);
    const __m128i x2 = _mm_load_si128(s + 2);
    const __m128i x3 = _mm_load_si128(s + 3);
    const __m128i x4 = _mm_load_si128(s + 4);
    const __m128i x5 = _mm_load_si128(s + 5);
    const __m128i x6 = _mm_load_si128(s + 6);
    const __m128i x7 = _mm_load_si128(s + 7);
    _mm_stream_si128(d + 0, x0);
    _mm_stream_si128(d + 1, x1);
    _mm_stream_si128(d + 2, x2);
    _mm_stream_si128(d + 3, x3);
    _mm_stream_si128(d + 4, x4);
    _mm_stream_si128(d + 5, x5);
    _mm_stream_si128(d + 6, x6);
    _mm_stream_si128(d + 7, x7);
  }
  for (std::size_t i = blocks * 128; i < count; ++i) {
    dst[i] = src[i];
  }
  // Non-temporal stores are weakly ordered: fence before anyone reads them.
  _mm_sfence();
}
#else
void CopySse2(void* destination, const void* source, std::size_t count) {
  CopyPlain(destination, source, count);
}
#endif

// The second half of the reallocations: moves the first min(old size, size)
// bytes of `block` into the new block `fresh` of `size` bytes and frees
// `block`. When `fresh` is null the old block is left as it is.
void* MoveIntoNewBlock(void* fresh, void* block, std::size_t size) {
  if (fresh == nullptr) {
    return nullptr;
  }
  if (block != nullptr) {
    const std::size_t oldSize = AlignedBlockSize(block);
    std::memcpy(fresh, block, oldSize < size ? oldSize : size);
    AlignedFree(block);
  }
  return fresh;
}

}  // namespace

namespace {

// A mapped block (see kMappedBlockMinimum); null when the mapping fails.
void* MappedAlloc(std::size_t size) {
  const std::size_t length = MappingLength(size);
  void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) {
    return nullptr;
  }
  const auto start = reinterpret_cast<std::uintptr_t>(base) + sizeof(BlockHeader);
  const auto aligned = (start + kLargePage - 1) & ~static_cast<std::uintptr_t>(kLargePage - 1);
  void* block = reinterpret_cast<void*>(aligned);
  // Only a hint: without large pages the block works the same.
  madvise(block, size, MADV_HUGEPAGE);
  BlockHeader* header = HeaderOf(block);
  header->size = size;
  header->allocation = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(base) | kMappedMark);
  return block;
}

bool IsMapped(const void* block) {
  return (reinterpret_cast<std::uintptr_t>(HeaderOf(block)->allocation) & kMappedMark) != 0;
}

}  // namespace

void* AlignedAlloc(std::size_t size, bool /*align16*/) {
  if (size > std::numeric_limits<std::size_t>::max() - kOverhead - kLargePage) {
    return nullptr;
  }
  if (kMapLargeBlocks && size >= kMappedBlockMinimum) {
    if (void* block = MappedAlloc(size)) {
      return block;
    }
  }
  void* allocation = std::malloc(size + kOverhead);
  if (allocation == nullptr) {
    return nullptr;
  }
  const auto start = reinterpret_cast<std::uintptr_t>(allocation) + sizeof(BlockHeader);
  const auto aligned = (start + kAlignment - 1) & ~static_cast<std::uintptr_t>(kAlignment - 1);
  void* block = reinterpret_cast<void*>(aligned);
  BlockHeader* header = HeaderOf(block);
  header->size = size;
  header->allocation = allocation;
  return block;
}

void* AlignedAllocZero(std::size_t size, bool align16) {
  void* block = AlignedAlloc(size, align16);
  // A new mapping reads as zeros already.
  if (block != nullptr && !IsMapped(block)) {
    std::memset(block, 0, size);
  }
  return block;
}

void AlignedFree(void* block) {
  if (block == nullptr) {
    return;
  }
  BlockHeader* header = HeaderOf(block);
  if (IsMapped(block)) {
    const auto base = reinterpret_cast<std::uintptr_t>(header->allocation) & ~kMappedMark;
    munmap(reinterpret_cast<void*>(base), MappingLength(header->size));
    return;
  }
  std::free(header->allocation);
}

std::size_t AlignedBlockSize(const void* block) {
  return block == nullptr ? 0 : HeaderOf(block)->size;
}

void* AlignedRealloc(void* block, std::size_t size) {
  return MoveIntoNewBlock(AlignedAlloc(size, true), block, size);
}

void* AlignedReallocZero(void* block, std::size_t size) {
  return MoveIntoNewBlock(AlignedAllocZero(size, true), block, size);
}

std::uint8_t** AllocRowArray(std::size_t rowBytes, std::size_t rows) {
  if (rowBytes > std::numeric_limits<std::size_t>::max() - 15) {
    return nullptr;
  }
  const std::size_t stride = (rowBytes + 15) & ~static_cast<std::size_t>(15);
  if (stride != 0 && rows > std::numeric_limits<std::size_t>::max() / stride) {
    return nullptr;
  }
  const std::size_t entries = rows == 0 ? 1 : rows;
  if (entries > std::numeric_limits<std::size_t>::max() / sizeof(std::uint8_t*)) {
    return nullptr;
  }
  auto** table = static_cast<std::uint8_t**>(AlignedAlloc(entries * sizeof(std::uint8_t*), true));
  if (table == nullptr) {
    return nullptr;
  }
  auto* rowBlock = static_cast<std::uint8_t*>(AlignedAlloc(stride * rows, true));
  if (rowBlock == nullptr) {
    AlignedFree(table);
    return nullptr;
  }
  table[0] = rowBlock;
  for (std::size_t i = 1; i < rows; ++i) {
    table[i] = rowBlock + i * stride;
  }
  return table;
}

void FreeRowArray(std::uint8_t** table) {
  if (table == nullptr) {
    return;
  }
  AlignedFree(table[0]);
  AlignedFree(table);
}

const std::array<FastMemCopyRoutine, kCpuLevelCount> kFastMemCopyTable = {
    CopyPlain,
    CopySse2,
    CopySse2,  // no MMX on x86-64: the SSE2 copy serves level 2
};

void FastMemCopy(void* destination, const void* source, std::size_t count) {
  SelectRoutine(kFastMemCopyTable)(destination, source, count);
}

void FillBytes(void* pointer, int value, std::size_t count) {
  std::memset(pointer, value & 0xFF, count);
}

void FillDwords(void* pointer, std::uint32_t value, std::size_t count) {
  auto* p = static_cast<std::uint8_t*>(pointer);
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(p + i * 4, &value, 4);
  }
}

void FillWords(void* pointer, std::uint16_t value, std::size_t count) {
  auto* p = static_cast<std::uint8_t*>(pointer);
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(p + i * 2, &value, 2);
  }
}

void ZeroBytes(void* pointer, std::size_t count) {
  std::memset(pointer, 0, count);
}

void FillPixels(void* pointer, std::uint64_t pixel, std::size_t byteCount, int bytesPerPixel) {
  auto* p = static_cast<std::uint8_t*>(pointer);
  switch (bytesPerPixel) {
    case 1:
      FillBytes(pointer, static_cast<int>(pixel & 0xFF), byteCount);
      return;
    case 2:
      FillWords(pointer, static_cast<std::uint16_t>(pixel), byteCount / 2);
      return;
    case 3: {
      const std::uint8_t b0 = static_cast<std::uint8_t>(pixel);
      const std::uint8_t b1 = static_cast<std::uint8_t>(pixel >> 8);
      const std::uint8_t b2 = static_cast<std::uint8_t>(pixel >> 16);
      const std::size_t pixels = byteCount / 3;
      for (std::size_t i = 0; i < pixels; ++i) {
        p[i * 3] = b0;
        p[i * 3 + 1] = b1;
        p[i * 3 + 2] = b2;
      }
      return;
    }
    case 4:
      FillDwords(pointer, static_cast<std::uint32_t>(pixel), byteCount / 4);
      return;
    default:
      if (bytesPerPixel > 4) {
        const std::size_t patterns = byteCount / 8;
        for (std::size_t i = 0; i < patterns; ++i) {
          std::memcpy(p + i * 8, &pixel, 8);
        }
      }
      return;
  }
}

std::uint64_t PackColorForDepth(std::int32_t red, std::int32_t green, std::int32_t blue,
                                int bitsPerPixel) {
  if (bitsPerPixel < 24) {
    return 0;
  }
  const auto r = static_cast<std::int64_t>(red);
  const auto g = static_cast<std::int64_t>(green);
  const auto b = static_cast<std::int64_t>(blue);
  if (bitsPerPixel <= 32) {
    return static_cast<std::uint32_t>(r * 65536 + g * 256 + b);
  }
  return static_cast<std::uint64_t>((r * 65536 + g) * 65536 + b);
}
