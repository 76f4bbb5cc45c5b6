/*
 * Holds one counter per decimal page in a flat table, addressed through EntryOf, which rejects
 * other pages with -1 before the table is touched. A presence flag gates the lookups, the copy and
 * the raising. FreeIndex clears that flag for good, since ClearIndex only zeroes the counters and
 * does not set it again.
 */
#include "libs/teletext/pages/page_index.h"

CTtxPageIndex::CTtxPageIndex() { ClearIndex(); }

int CTtxPageIndex::EntryOf(int magazine, int page) {
  if (magazine < 1 || magazine > 8 || page < 0 || page > 0x99) return -1;
  const int tens = page >> 4;
  const int units = page & 0x0F;
  if (tens > 9 || units > 9) return -1;
  // Magazine 8, page 0x99 gives 700 + 90 + 9 = 799, the last entry.
  return (magazine - 1) * 100 + tens * 10 + units;
}

LONG CTtxPageIndex::GetSubpageCount(int magazine, int page) const {
  const int entry = EntryOf(magazine, page);
  if (entry < 0 || !m_bPresent.load(std::memory_order_acquire)) return 0;
  return m_counts[static_cast<std::size_t>(entry)].load(std::memory_order_relaxed);
}

HRESULT CTtxPageIndex::FreeIndex() {
  if (!m_bPresent.exchange(false)) return E_FAIL;
  for (auto& count : m_counts) count.store(0, std::memory_order_relaxed);
  return S_OK;
}

void CTtxPageIndex::CopyIndex(LONG* destination) const {
  if (!destination) return;
  const bool present = m_bPresent.load(std::memory_order_acquire);
  for (int i = 0; i < kEntries; ++i) {
    destination[i] = present ? m_counts[static_cast<std::size_t>(i)].load(std::memory_order_relaxed) : 0;
  }
}

void CTtxPageIndex::SetSubpageCount(int magazine, int page, int count) {
  const int entry = EntryOf(magazine, page);
  if (entry < 0 || !m_bPresent.load(std::memory_order_acquire)) return;
  const LONG wanted = count <= 0 ? 1 : count;
  std::atomic<LONG>& slot = m_counts[static_cast<std::size_t>(entry)];
  LONG held = slot.load(std::memory_order_relaxed);
  // A failed exchange reloads `held`, so the loop also ends when another thread has meanwhile
  // stored as much or more.
  while (held < wanted && !slot.compare_exchange_weak(held, wanted, std::memory_order_relaxed)) {
  }
}

void CTtxPageIndex::ClearIndex() {
  for (auto& count : m_counts) count.store(0, std::memory_order_relaxed);
}
