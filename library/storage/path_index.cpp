#include "library/storage/path_index.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

namespace {

// The table is grown before it is more than this full (slots in use and
// erased ones), in fifths: a table of 100,000 paths takes 131,072 slots.
constexpr std::size_t kMaxLoadFifths = 4;
constexpr std::size_t kMinSlots = 16;
// The key text is addressed with 32-bit offsets.
constexpr std::size_t kMaxKeyBytes = 0xFFFFFFF0u;

std::size_t SlotsFor(std::size_t entries) {
  std::size_t slots = kMinSlots;
  while (slots * kMaxLoadFifths / 5 <= entries) slots *= 2;
  return slots;
}

}  // namespace

void CPathIndex::CKeyText::reserve(std::size_t bytes) {
  if (bytes <= m_capacity) return;
  constexpr std::size_t kMinBytes = 4096;
  bytes = std::max(bytes, kMinBytes);
  auto* data = static_cast<char*>(AllocateArrayMemory(bytes));
  if (m_size > 0) std::memcpy(data, m_data, m_size);
  FreeArrayMemory(m_data, m_capacity);
  m_data = data;
  m_capacity = bytes;
}

std::uint32_t CPathIndex::Hash(std::string_view path) {
  const std::size_t full = std::hash<std::string_view>()(path);
  return static_cast<std::uint32_t>(full ^ (static_cast<std::uint64_t>(full) >> 32));
}

const CPathIndex::Slot* CPathIndex::Locate(std::string_view path, std::uint32_t hash) const {
  if (m_slots.empty()) return nullptr;
  const std::size_t mask = m_slots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = m_slots[at];
    if (slot.length == kEmpty) return nullptr;
    // An empty path may have no storage at all: memcmp takes no null
    // pointer even for no bytes.
    if (slot.hash == hash && slot.length == path.size() &&
        (path.empty() || std::memcmp(m_keys.data() + slot.offset, path.data(), path.size()) == 0)) {
      return &slot;
    }
  }
}

std::int32_t CPathIndex::FindHashed(std::string_view path, std::uint32_t hash) const {
  const Slot* slot = Locate(path, hash);
  return slot != nullptr ? slot->index : -1;
}

void CPathIndex::Rebuild(std::size_t capacity, bool packText) {
  std::vector<Slot, CLargePageAllocator<Slot>> slots(capacity);
  CKeyText keys;
  if (packText) keys.reserve(m_keys.size() - m_deadBytes);
  const std::size_t mask = capacity - 1;
  for (const Slot& old : m_slots) {
    if (old.length >= kErased) continue;
    std::size_t at = old.hash & mask;
    while (slots[at].length != kEmpty) at = (at + 1) & mask;
    Slot& slot = slots[at];
    slot = old;
    if (packText) {
      slot.offset = static_cast<std::uint32_t>(keys.size());
      keys.append(m_keys.data() + old.offset, old.length);
    }
  }
  m_slots.swap(slots);
  if (packText) {
    m_keys.swap(keys);
    m_deadBytes = 0;
  }
  m_erased = 0;
}

void CPathIndex::Reserve(std::size_t count, std::size_t keyBytes) {
  const std::size_t liveBytes = m_keys.size() - m_deadBytes;
  if (keyBytes > kMaxKeyBytes - liveBytes) throw std::bad_alloc();
  const std::size_t wanted = SlotsFor(m_count + count);
  if (wanted > m_slots.size()) Rebuild(wanted, false);
  m_keys.reserve(m_keys.size() + keyBytes);
}

void CPathIndex::MakeRoom(std::size_t keyBytes) {
  const std::size_t liveBytes = m_keys.size() - m_deadBytes;
  if (keyBytes > kMaxKeyBytes - liveBytes) throw std::bad_alloc();
  const bool textFull = keyBytes > kMaxKeyBytes - m_keys.size();
  const bool tableFull = (m_count + m_erased + 1) * 5 > m_slots.size() * kMaxLoadFifths;
  if (!tableFull && !textFull) return;
  // Erased slots go with the rebuild, and the text of erased keys when it
  // takes much of the text (or the text is full): otherwise the keys stay
  // where they are, so that a growing index copies no text. The table
  // grows only when the entries themselves need it.
  const bool packText = textFull || (m_deadBytes > 0 && m_deadBytes >= liveBytes / 2);
  Rebuild(std::max(m_slots.size(), SlotsFor(m_count + 1)), packText);
}

bool CPathIndex::Insert(std::string_view path, std::int32_t index) {
  const std::uint32_t hash = Hash(path);
  if (Locate(path, hash) != nullptr) return false;
  MakeRoom(path.size());
  const std::size_t mask = m_slots.size() - 1;
  std::size_t at = hash & mask;
  // The first empty or erased slot of the run: the path is not in it.
  while (m_slots[at].length < kErased) at = (at + 1) & mask;
  // What may fail comes first, so that a failure leaves no half entry.
  const std::size_t offset = m_keys.size();
  m_keys.append(path.data(), path.size());
  if (m_ordered.load(std::memory_order_relaxed)) {
    try {
      m_map.emplace(std::string(path), index);
    } catch (...) {
      m_deadBytes += path.size();
      throw;
    }
  }
  Slot& slot = m_slots[at];
  if (slot.length == kErased) --m_erased;
  slot.hash = hash;
  slot.index = index;
  slot.offset = static_cast<std::uint32_t>(offset);
  slot.length = static_cast<std::uint32_t>(path.size());
  ++m_count;
  return true;
}

void CPathIndex::Erase(std::string_view path) {
  const Slot* found = Locate(path, Hash(path));
  if (found == nullptr) return;
  Slot& slot = m_slots[static_cast<std::size_t>(found - m_slots.data())];
  m_deadBytes += slot.length;
  slot.length = kErased;
  --m_count;
  ++m_erased;
  if (m_count == 0) {
    // Nothing left: the table starts afresh (no run of erased slots stays).
    std::fill(m_slots.begin(), m_slots.end(), Slot{});
    m_keys.clear();
    m_erased = 0;
    m_deadBytes = 0;
  }
  if (m_ordered.load(std::memory_order_relaxed)) {
    const auto at = m_map.find(path);
    if (at != m_map.end()) {
      if (m_cursor == at) m_cursor = m_map.end();
      m_map.erase(at);
    }
  }
}

void CPathIndex::EnsureOrdered() const {
  if (m_ordered.load(std::memory_order_acquire)) return;
  std::lock_guard lock(m_orderLock);
  if (m_ordered.load(std::memory_order_relaxed)) return;
  m_map.clear();
  std::vector<std::pair<std::string_view, std::int32_t>> entries;
  entries.reserve(m_count);
  ForEach([&](std::string_view path, std::int32_t index, std::uint32_t) { entries.emplace_back(path, index); });
  std::sort(entries.begin(), entries.end());
  auto hint = m_map.end();
  for (const auto& [path, index] : entries) {
    // In key order each entry goes in at the end of those before it: the
    // hint makes the insert cost no search.
    hint = m_map.emplace_hint(hint, std::string(path), index);
    ++hint;
  }
  m_ordered.store(true, std::memory_order_release);
}

const CPathIndex::Map& CPathIndex::Entries() const {
  EnsureOrdered();
  return m_map;
}

std::int32_t CPathIndex::Seek(std::string_view path) {
  EnsureOrdered();
  const auto found = m_map.find(path);
  if (found == m_map.end()) return -1;
  m_cursor = found;
  return found->second;
}

std::int32_t CPathIndex::First(std::string* path) {
  EnsureOrdered();
  m_cursor = m_map.begin();
  if (m_cursor == m_map.end()) return -1;
  if (path != nullptr) *path = m_cursor->first;
  return m_cursor->second;
}

std::int32_t CPathIndex::Next(std::string* path) {
  if (!m_ordered.load(std::memory_order_relaxed) || m_cursor == m_map.end()) return -1;
  ++m_cursor;
  if (m_cursor == m_map.end()) return -1;
  if (path != nullptr) *path = m_cursor->first;
  return m_cursor->second;
}

void CPathIndex::Clear() {
  // The storage stays for the entries to come (a table loaded again, a
  // scan run again), as a cleared container keeps its room.
  std::fill(m_slots.begin(), m_slots.end(), Slot{});
  m_keys.clear();
  m_count = 0;
  m_erased = 0;
  m_deadBytes = 0;
  m_map.clear();
  m_cursor = m_map.end();
  m_ordered.store(false, std::memory_order_relaxed);
}
