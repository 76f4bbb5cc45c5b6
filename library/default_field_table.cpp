#include "library/default_field_table.h"

#include <array>
#include <atomic>

#include "library/storage/tag_table.h"

namespace {

// Relaxed atomics: the entries change only while a library opens, and a
// reader on another thread needs each entry whole, not an order between them.
struct CSlotTable {
  CSlotTable() { Reset(); }
  void Reset() {
    for (int s = 0; s < kDefaultFieldSlots; ++s) entries[static_cast<std::size_t>(s)].store(s, std::memory_order_relaxed);
  }
  std::array<std::atomic<std::int32_t>, kDefaultFieldSlots> entries;
};

CSlotTable& Table() {
  static CSlotTable table;
  return table;
}

}  // namespace

std::int32_t DefaultFieldIndex(int slot) {
  if (slot < 0 || slot >= kDefaultFieldSlots) return -1;
  return Table().entries[static_cast<std::size_t>(slot)].load(std::memory_order_relaxed);
}

void CopyDefaultFieldSlots(const CTagTable& tags) {
  for (int s = 0; s < kDefaultFieldSlots; ++s) {
    Table().entries[static_cast<std::size_t>(s)].store(tags.GetSlotEntry(s), std::memory_order_relaxed);
  }
}

void ResetDefaultFieldSlots() {
  Table().Reset();
}
