#pragma once
// CPathIndex: a map from a path text to a media index. Keys are matched
// byte by byte (case matters: "C:\a" and "c:\a" are two keys). Inserting a
// key that is present keeps the present entry.
//
// Look-ups go through a hash table whose keys lie in one block of text: a
// load of many paths costs no allocation per path and no sort, and a
// look-up is one probe. The keys in byte order (Entries, and the cursor of
// First, Next and Seek) are made the first time they are asked for and
// kept up to date from then on, so that a table only looked up never pays
// for them.
//
// The index always keeps its own copies of the keys, so a key can never
// outlive the text it was made from; the copying flag of the constructor
// only says how the caller thinks of it.
//
// Threads: any number of readers at once (Find, ForEach, Entries), a writer
// alone, as for a standard container. The first Entries of several readers
// at once is safe: the ordered keys are made once, under a lock.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/storage/record_block.h"

class CPathIndex {
 public:
  explicit CPathIndex(bool copying = true) : m_copying(copying) {}
  CPathIndex(const CPathIndex&) = delete;
  CPathIndex& operator=(const CPathIndex&) = delete;

  // The hash of a path as the index computes it (ForEach hands it over, so
  // that another index can be probed without hashing the path again).
  static std::uint32_t Hash(std::string_view path);

  // Room for `count` entries whose keys take `keyBytes` bytes in all.
  void Reserve(std::size_t count, std::size_t keyBytes);
  // False (nothing changed) when the path is present.
  bool Insert(std::string_view path, std::int32_t index);
  void Erase(std::string_view path);
  // The index, -1 when absent.
  std::int32_t Find(std::string_view path) const { return FindHashed(path, Hash(path)); }
  // Find with the path's Hash given.
  std::int32_t FindHashed(std::string_view path, std::uint32_t hash) const;
  // Like Find, and leaves the cursor on the entry when found.
  std::int32_t Seek(std::string_view path);
  // The first entry's index in key order (-1 when empty) with its path;
  // cursor on it.
  std::int32_t First(std::string* path = nullptr);
  // The entry after the cursor (-1 at the end).
  std::int32_t Next(std::string* path = nullptr);
  void Clear();

  std::size_t GetCount() const { return m_count; }
  bool IsCopying() const { return m_copying; }

  // Calls visit(path, index, hash) for every entry, in no particular order.
  template <class Visit>
  void ForEach(Visit&& visit) const {
    for (const Slot& slot : m_slots) {
      if (slot.length < kErased) visit(KeyOf(slot), slot.index, slot.hash);
    }
  }

  using Map = std::map<std::string, std::int32_t, std::less<>>;
  // Every entry in key order.
  const Map& Entries() const;

 private:
  // A slot of the hash table: empty (length kEmpty), erased (kErased), or
  // an entry whose key is `length` bytes at `offset` of the key text.
  struct Slot {
    std::uint32_t hash = 0;
    std::int32_t index = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = kEmpty;
  };
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static constexpr std::uint32_t kErased = 0xFFFFFFFEu;

  std::string_view KeyOf(const Slot& slot) const { return {m_keys.data() + slot.offset, slot.length}; }
  // The slot holding the path, or null.
  const Slot* Locate(std::string_view path, std::uint32_t hash) const;
  // Makes the table hold `capacity` slots (a power of two) and puts every
  // entry in again; with packText their keys are packed into new key text
  // (the text of erased keys dropped).
  void Rebuild(std::size_t capacity, bool packText);
  // Room for one more entry of `keyBytes` bytes.
  void MakeRoom(std::size_t keyBytes);
  void EnsureOrdered() const;

  bool m_copying;
  // The key text: one block, grown by copying it into a block twice as
  // large.
  class CKeyText {
   public:
    CKeyText() = default;
    ~CKeyText() { FreeArrayMemory(m_data, m_capacity); }
    CKeyText(const CKeyText&) = delete;
    CKeyText& operator=(const CKeyText&) = delete;
    const char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    void clear() { m_size = 0; }
    // Room for `bytes` bytes in all.
    void reserve(std::size_t bytes);
    void append(const char* bytes, std::size_t count) {
      if (count > m_capacity - m_size) reserve(std::max(m_size + count, 2 * m_capacity));
      if (count > 0) std::memcpy(m_data + m_size, bytes, count);
      m_size += count;
    }
    void swap(CKeyText& other) noexcept {
      std::swap(m_data, other.m_data);
      std::swap(m_size, other.m_size);
      std::swap(m_capacity, other.m_capacity);
    }

   private:
    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
  };

  std::vector<Slot, CLargePageAllocator<Slot>> m_slots;  // a power of two, or none
  CKeyText m_keys;  // erased keys leave their bytes
  std::size_t m_count = 0;
  std::size_t m_erased = 0;    // erased slots
  std::size_t m_deadBytes = 0; // key text of erased entries

  // The keys in order, once asked for.
  mutable std::mutex m_orderLock;
  mutable std::atomic<bool> m_ordered{false};
  mutable Map m_map;
  Map::const_iterator m_cursor = m_map.end();
};
