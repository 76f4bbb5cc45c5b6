/*
 * Maps memory straight from the system in whole 2 MB units and hands it out piece by piece.
 * CRecordBlock gives slots of one size and CByteArena gives pieces of varying size. Both move a
 * used mark forward, and when a mapping fails they stay empty, so that Take answers null. The two
 * array functions choose between heap and mapping by the byte count alone. CHeapGrowthFaulter
 * remembers where the heap ended and has the system fill in what was added since.
 */
#include "library/storage/record_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

void CRecordBlock::Reset(std::size_t count, std::size_t objectBytes) {
  Release();
  if (count == 0 || objectBytes == 0) return;
  constexpr std::size_t kAlign = alignof(std::max_align_t);
  // Rounds the object size up so that each slot keeps the strictest standard alignment: where that
  // is 16, objects of 40 bytes lie 48 bytes apart.
  const std::size_t stride = (objectBytes + kAlign - 1) / kAlign * kAlign;
  // Dividing keeps the test itself from overflowing, and the limit of half the range leaves room
  // for the rounding up below.
  if (count > SIZE_MAX / 2 / stride) return;
  // Whole large pages (2 MB), so the system can back the block with them.
  constexpr std::size_t kLargePage = 2 * 1024 * 1024;
  const std::size_t bytes = (count * stride + kLargePage - 1) / kLargePage * kLargePage;
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  ::madvise(memory, bytes, MADV_HUGEPAGE);
  m_memory = memory;
  m_bytes = bytes;
  m_stride = stride;
  m_capacity = count;
  m_used = 0;
}

void* CRecordBlock::Take() {
  if (m_used >= m_capacity) return nullptr;
  return static_cast<std::uint8_t*>(m_memory) + m_stride * m_used++;
}

void CRecordBlock::Release() {
  if (m_memory != nullptr) ::munmap(m_memory, m_bytes);
  m_memory = nullptr;
  m_bytes = 0;
  m_stride = 0;
  m_capacity = 0;
  m_used = 0;
}

void CByteArena::Reset(std::size_t bytes) {
  Release();
  if (bytes == 0 || bytes > SIZE_MAX / 2) return;
  constexpr std::size_t kLargePage = 2 * 1024 * 1024;
  const std::size_t mapped = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  void* memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  ::madvise(memory, mapped, MADV_HUGEPAGE);
  m_memory = memory;
  m_bytes = mapped;
  m_used = 0;
}

void* CByteArena::Take(std::size_t bytes) {
  const std::size_t rounded = (bytes + 7) / 8 * 8;
  // A count near SIZE_MAX wraps around when rounded and then shows as smaller than the request.
  if (bytes == 0 || m_memory == nullptr || rounded < bytes || rounded > m_bytes - m_used) return nullptr;
  void* at = static_cast<std::uint8_t*>(m_memory) + m_used;
  m_used += rounded;
  return at;
}

void CByteArena::Release() {
  if (m_memory != nullptr) ::munmap(m_memory, m_bytes);
  m_memory = nullptr;
  m_bytes = 0;
  m_used = 0;
}

namespace {

constexpr std::size_t kLargePageBytes = 2 * 1024 * 1024;

std::size_t MappedBytes(std::size_t bytes) {
  return (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
}

}  // namespace

void* AllocateArrayMemory(std::size_t bytes) {
  if (bytes < kLargeArrayBytes) return ::operator new(bytes);
  if (bytes > SIZE_MAX - kLargePageBytes) throw std::bad_alloc();
  void* memory = ::mmap(nullptr, MappedBytes(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  ::madvise(memory, MappedBytes(bytes), MADV_HUGEPAGE);
  return memory;
}

void FreeArrayMemory(void* memory, std::size_t bytes) {
  if (memory == nullptr) return;
  // The byte count decides how the memory is freed, so a count other than the allocated one could
  // hand mapped memory to the heap.
  if (bytes < kLargeArrayBytes) {
    ::operator delete(memory);
    return;
  }
  ::munmap(memory, MappedBytes(bytes));
}

CHeapGrowthFaulter::CHeapGrowthFaulter() {
  m_seen = reinterpret_cast<std::uintptr_t>(::sbrk(0));
}

void CHeapGrowthFaulter::Update() {
  const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  // The mark stays at the highest end seen, so a heap that shrank and grows back below it is
  // passed over.
  if (end <= m_seen) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Starts at the first page boundary at or after the old end: with pages of 4096 bytes and an old
  // end of 10000, that is 12288.
  const std::uintptr_t start = (m_seen + page - 1) / page * page;
  m_seen = end;
#ifdef MADV_POPULATE_WRITE
  // Pages already present stay as they are; a system without the advice
  // refuses it and the pages fault in one by one as before.
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#endif
}
