#pragma once
// The page index of the page store: one count per display page of
// magazines 1-8 (page bytes 0x00-0x99 with both digits below 10), 0 for a
// page never received, else the highest subpage number seen (1 for a page
// without subpages). Entry (magazine - 1) * 100 + tens * 10 + units; 800
// signed 32-bit entries, 3,200 bytes when copied out.
//
// The entries are atomics: the decoder's thread raises them while the
// window's thread reads them.

#include <array>
#include <atomic>

#include "platform/win/types.h"

class CTtxPageIndex {
 public:
  static constexpr int kEntries = 800;

  CTtxPageIndex();
  virtual ~CTtxPageIndex() = default;
  CTtxPageIndex(const CTtxPageIndex&) = delete;
  CTtxPageIndex& operator=(const CTtxPageIndex&) = delete;

  // The entry of a page; 0 for a magazine outside 1-8, a digit above 9 or
  // a page byte of 0xA0 or more.
  virtual LONG GetSubpageCount(int magazine, int page) const;
  // Drops the table (every entry reads 0 and none is raised afterwards):
  // 0; E_FAIL when it is already gone.
  virtual HRESULT FreeIndex();
  // The 800 entries into `destination` (zeros without a table).
  virtual void CopyIndex(LONG* destination) const;
  // Raises the entry to `count` (0 or less counts as 1); invalid pages
  // are ignored.
  virtual void SetSubpageCount(int magazine, int page, int count);
  // Every entry 0.
  virtual void ClearIndex();

  // The entry number of a page, -1 for none.
  static int EntryOf(int magazine, int page);

 private:
  std::array<std::atomic<LONG>, kEntries> m_counts{};
  std::atomic<bool> m_bPresent{true};
};
