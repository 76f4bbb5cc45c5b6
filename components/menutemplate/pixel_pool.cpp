/*
 * Hands large pixel blocks back out after they are freed. PoolFree gives a block and its capacity
 * to one process-wide CPool, and a later PoolAlloc that finds a near enough fit takes it out of
 * the list again. One mutex guards the list and its byte count.
 */
#include "components/menutemplate/pixel_pool.h"

#include <mutex>
#include <new>
#include <vector>

namespace {

// Blocks below this size come from the allocator directly.
constexpr std::size_t kPooledMinimum = 64 * 1024;
constexpr std::size_t kMaxKeptBlocks = 8;
constexpr std::size_t kMaxKeptBytes = 24 * 1024 * 1024;

struct Kept {
  std::uint8_t* block;
  std::size_t capacity;
};

class CPool {
 public:
  static CPool& Get() {
    static CPool* pool = new CPool;  // lives to the end of the process
    return *pool;
  }
  std::uint8_t* Take(std::size_t bytes, std::size_t* capacity) {
    if (bytes >= kPooledMinimum) {
      std::lock_guard lock(m_lock);
      for (std::size_t i = 0; i < m_kept.size(); ++i) {
        // Allows a request down to half the block: a kept 3 MiB block serves 1.5 to 3 MiB, so
        // small requests never tie up a large one.
        if (m_kept[i].capacity >= bytes && m_kept[i].capacity / 2 <= bytes) {
          const Kept kept = m_kept[i];
          m_kept.erase(m_kept.begin() + static_cast<std::ptrdiff_t>(i));
          m_keptBytes -= kept.capacity;
          *capacity = kept.capacity;
          return kept.block;
        }
      }
    }
    auto* block = new (std::nothrow) std::uint8_t[bytes];
    *capacity = block ? bytes : 0;
    return block;
  }
  void Give(std::uint8_t* block, std::size_t capacity) {
    if (!block) return;
    if (capacity >= kPooledMinimum) {
      std::lock_guard lock(m_lock);
      // Past either bound the block is freed below, after the lock is released.
      if (m_kept.size() < kMaxKeptBlocks && m_keptBytes + capacity <= kMaxKeptBytes) {
        m_kept.push_back({block, capacity});
        m_keptBytes += capacity;
        return;
      }
    }
    delete[] block;
  }

 private:
  std::mutex m_lock;
  std::vector<Kept> m_kept;
  std::size_t m_keptBytes = 0;
};

}  // namespace

std::uint8_t* PoolAlloc(std::size_t bytes, std::size_t* capacity) { return CPool::Get().Take(bytes, capacity); }

void PoolFree(std::uint8_t* block, std::size_t capacity) { CPool::Get().Give(block, capacity); }
