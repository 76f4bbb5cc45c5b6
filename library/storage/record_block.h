#pragma once
// The memory of the many small objects a load makes (media records, tag
// values): one mapping for as many as the file can hold instead of one heap
// allocation each, on large pages where the system gives them. A fresh
// process pays a page fault per small page it touches, so a library file
// of 100,000 entries costs far less to open this way.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

// Marks an object made in a block: its deleter only destroys it (the block
// frees the memory). A copy of the object never inherits the mark.
struct CBlockMark {
  bool on = false;
  CBlockMark() = default;
  CBlockMark(const CBlockMark&) {}
  CBlockMark& operator=(const CBlockMark&) { return *this; }
};

// Deletes an object that carries a CBlockMark as `m_inBlock`: one made in a
// block is only destroyed, any other is deleted.
template <class T>
struct CBlockDeleter {
  void operator()(T* object) const {
    if (object == nullptr) return;
    if (object->m_inBlock.on) {
      object->~T();
    } else {
      delete object;
    }
  }
};

// Memory for an array: one of kLargeArrayBytes or more is mapped on its own,
// on large pages where the system gives them (a fresh process then pays a
// page fault per large page instead of one per small page); a smaller one
// comes from the heap. FreeArrayMemory takes the same byte count.
inline constexpr std::size_t kLargeArrayBytes = 1024 * 1024;
void* AllocateArrayMemory(std::size_t bytes);  // std::bad_alloc when none
void FreeArrayMemory(void* memory, std::size_t bytes);

// A standard allocator over AllocateArrayMemory, for the large arrays of an
// index that a load fills at once.
template <class T>
struct CLargePageAllocator {
  using value_type = T;
  CLargePageAllocator() = default;
  template <class U>
  CLargePageAllocator(const CLargePageAllocator<U>&) {}
  T* allocate(std::size_t count) { return static_cast<T*>(AllocateArrayMemory(count * sizeof(T))); }
  void deallocate(T* memory, std::size_t count) { FreeArrayMemory(memory, count * sizeof(T)); }
  template <class U>
  bool operator==(const CLargePageAllocator<U>&) const {
    return true;
  }
};

class CRecordBlock {
 public:
  CRecordBlock() = default;
  ~CRecordBlock() { Release(); }
  CRecordBlock(const CRecordBlock&) = delete;
  CRecordBlock& operator=(const CRecordBlock&) = delete;

  // Room for `count` objects of `objectBytes` each. The block must hold no
  // living object: the memory of the previous objects is given back.
  void Reset(std::size_t count, std::size_t objectBytes);
  // Memory for one more object, null when the block is full (or could not
  // be mapped): the caller then allocates the object on its own.
  void* Take();
  void Release();

 private:
  void* m_memory = nullptr;
  std::size_t m_bytes = 0;
  std::size_t m_stride = 0;
  std::size_t m_capacity = 0;
  std::size_t m_used = 0;
};

// Bytes for the many small arrays a load makes (the tag values of media
// records): one mapping, on large pages where the system gives them, handed
// out in turn; nothing is given back before Reset or Release. The arrays
// must all be gone by then.
class CByteArena {
 public:
  CByteArena() = default;
  ~CByteArena() { Release(); }
  CByteArena(const CByteArena&) = delete;
  CByteArena& operator=(const CByteArena&) = delete;

  // Room for `bytes` bytes; the memory of the previous arrays is given back.
  void Reset(std::size_t bytes);
  // `bytes` bytes aligned to 8, null when the arena is full (or could not
  // be mapped): the caller then allocates them on its own.
  void* Take(std::size_t bytes);
  bool Holds(const void* memory) const {
    const auto* at = static_cast<const unsigned char*>(memory);
    const auto* start = static_cast<const unsigned char*>(m_memory);
    return m_memory != nullptr && at >= start && at < start + m_bytes;
  }
  void Release();

 private:
  void* m_memory = nullptr;
  std::size_t m_bytes = 0;
  std::size_t m_used = 0;
};

// A standard allocator that takes from an arena when it has one and room,
// and from the heap otherwise; memory of the arena is never freed one array
// at a time. A copy of a container gets a heap allocator (a copy never
// points into an arena it might outlive); a move or swap carries the
// allocator along with the memory.
template <class T>
struct CArenaAllocator {
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using propagate_on_container_copy_assignment = std::false_type;

  CArenaAllocator() = default;
  explicit CArenaAllocator(CByteArena* arena) : m_arena(arena) {}
  template <class U>
  CArenaAllocator(const CArenaAllocator<U>& other) : m_arena(other.m_arena) {}

  T* allocate(std::size_t count) {
    if (m_arena != nullptr && count <= SIZE_MAX / sizeof(T)) {
      if (void* memory = m_arena->Take(count * sizeof(T))) return static_cast<T*>(memory);
    }
    return static_cast<T*>(::operator new(count * sizeof(T)));
  }
  void deallocate(T* memory, std::size_t) {
    if (m_arena != nullptr && m_arena->Holds(memory)) return;
    ::operator delete(memory);
  }
  CArenaAllocator select_on_container_copy_construction() const { return CArenaAllocator(); }
  template <class U>
  bool operator==(const CArenaAllocator<U>& other) const {
    return m_arena == other.m_arena;
  }

  CByteArena* m_arena = nullptr;
};

// Follows the growth of the process's heap during a load of many small
// objects that cannot come from a block (the texts of records): each time
// the heap has grown, the new part is made present in one system call
// instead of one page fault per page the allocations touch. Only the heap
// of the main thread's allocations grows so; elsewhere this does nothing.
class CHeapGrowthFaulter {
 public:
  CHeapGrowthFaulter();
  // Cheap (no system call) while the heap has not grown.
  void Update();

 private:
  std::uintptr_t m_seen = 0;
};
