/*
 * Takes the decoder's events, keeps the received pages in one chain per magazine and refreshes the
 * page on display. A finished page is copied into m_incoming, completed with rows of its stored
 * version, copied to m_CurrentPage and shown if it is the requested or current one, and then
 * stored. The recursive m_mutex guards the store's state, while the flag m_bLocked guards the
 * chains and cannot be taken twice, even by one thread. Code that needs both takes the mutex
 * first, and helpers that run with the flag held must not take it again.
 */
#include "libs/teletext/pages/page_store.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "libs/teletext/core/ttx_settings.h"
#include "platform/com/task_memory.h"

namespace {

// Magazine m lives in chain m - 1, so magazines 1-9 fill indexes 0-8.
constexpr int kMagazineChains = 9;
constexpr WORD kSubtitleBits = kControlNewsflash | kControlSubtitle;
constexpr int kChainWaits = 9;
constexpr auto kChainWait = std::chrono::milliseconds(20);

// Expects a plain 7-bit code; callers mask off bit 7 first.
bool IsDigit(BYTE code) { return code >= '0' && code <= '9'; }

// Copies a record's header and cells into `destination`, keeping the
// destination's two references.
void CopyRecord(tTextpage& destination, const tTextpage& source) {
  // The struct assignment below overwrites both pointers. Without saving them, the destination
  // would lose its own buffers and share those of the source.
  BYTE* cells = destination.data;
  WORD* links = destination.cellLinks;
  destination = source;
  destination.data = cells;
  destination.cellLinks = links;
  // Both cell buffers must hold kTextpageDataBytes. The link table is not copied, so the
  // destination's links still belong to its former cells until FindLinks runs.
  std::memcpy(cells, source.data, kTextpageDataBytes);
}

}  // namespace

// ---- life ------------------------------------------------------------------------------------------

CTtxPageDB::CTtxPageDB() {
  RetainDataFolder();
  // The trailing parentheses zero the cells. Unlike the buffers made in Reset, a failed allocation
  // here throws.
  m_incomingCells.reset(new BYTE[kTextpageDataBytes]());
  m_incoming.data = m_incomingCells.get();
  // Must come before DB_PageDone, which clears the link table made here and shows the current
  // page. No station is named yet, so that call saves nothing.
  Reset(true, false);
  DB_PageDone();
  ClearHistory();
}

CTtxPageDB::~CTtxPageDB() {
  // Saving comes first because it needs the station name, the chains and the data folder, which
  // the next three lines give up in turn.
  DB_PageDone();
  Reset(false, true);
  m_pChains.reset();
  ReleaseDataFolder();
}

// `free` wins over `allocate`. With neither set, the buffers stay and are only zeroed.
void CTtxPageDB::Reset(bool allocate, bool free) {
  std::lock_guard lock(m_mutex);
  m_nRequestedPage = 0;
  m_nCurrentPage = 0;
  m_bSearching = false;
  m_bTopSeen = false;
  if (free) {
    m_station = SStation{};
    m_currentCells.reset();
    m_currentLinks.reset();
  } else if (allocate) {
    // A failed allocation leaves a null pointer instead of throwing; CopyPage then answers E_FAIL
    // for the current page. An existing buffer is reused.
    if (!m_currentCells) m_currentCells.reset(new (std::nothrow) BYTE[kTextpageDataBytes]);
    if (!m_currentLinks) m_currentLinks.reset(new (std::nothrow) WORD[kTextpageLinkEntries]);
  }
  // The record only borrows its buffers, so after being zeroed it must be pointed at the owners'
  // memory again, or at null after freeing.
  m_CurrentPage = tTextpage{};
  m_CurrentPage.data = m_currentCells.get();
  m_CurrentPage.cellLinks = m_currentLinks.get();
  if (m_currentCells) std::memset(m_currentCells.get(), 0, kTextpageDataBytes);
  if (m_currentLinks) std::fill(m_currentLinks.get(), m_currentLinks.get() + kTextpageLinkEntries, WORD{0});
  m_subtitles.clear();
  m_newsflashes.clear();
}

// ---- the chains' busy flag -------------------------------------------------------------------------

bool CTtxPageDB::TryLockChains() { return !m_bLocked.test_and_set(std::memory_order_acquire); }

// Tries once at once, then after each of nine 20 ms sleeps, so it gives up after about 180 ms.
bool CTtxPageDB::LockChainsWaiting() {
  if (TryLockChains()) return true;
  for (int wait = 0; wait < kChainWaits; ++wait) {
    std::this_thread::sleep_for(kChainWait);
    if (TryLockChains()) return true;
  }
  return false;
}

// Call only after a successful lock: the flag has no owner and would also drop another thread's
// hold. The release pairs with the acquire in TryLockChains, making chain changes visible to the
// next holder.
void CTtxPageDB::UnlockChains() { m_bLocked.clear(std::memory_order_release); }

// Empties the chains but keeps their array, which is null until the first page is stored. The
// caller holds the busy flag.
void CTtxPageDB::ClearChains() {
  if (!m_pChains) return;
  for (int m = 0; m < kMagazineChains; ++m) m_pChains[m].Clear();
}

// ---- decoder events --------------------------------------------------------------------------------

HRESULT CTtxPageDB::OnEvent(DWORD event, WORD value, std::uintptr_t record, std::uintptr_t data, LONG length) {
  std::lock_guard lock(m_mutex);
  auto* page = reinterpret_cast<tTextpage*>(record);
  switch (event) {
    case VBIDATA_EVENT_PAGE_DONE:
      return OnPageDone(page);
    case VBIDATA_EVENT_STATION:
      if (data == 0 || length < static_cast<LONG>(sizeof(tVTS_TSP_STATION))) return E_FAIL;
      return OnStation(value, reinterpret_cast<const tVTS_TSP_STATION*>(data));
    case VBIDATA_EVENT_HEADER:
      if (!page || !page->data) return E_FAIL;
      return UpdateClock(page->data, page->nationalOption);
    case VBIDATA_EVENT_PACKET27:
      if (!page || data == 0 || length < 42) return E_FAIL;
      return DecodeX27(page, reinterpret_cast<const BYTE*>(data), 0);
    case VBIDATA_EVENT_RESET:
      return OnChannelReset();
    default:
      return S_FALSE;
  }
}

HRESULT CTtxPageDB::OnPageDone(const tTextpage* record) {
  if (!record || !record->data) return E_FAIL;
  m_bReceiving = true;
  // These pages feed the navigation titles only. Their page byte is above 0x99, so they skip the
  // display step below and DB_PageStore refuses them.
  if (record->page >= 0xF0 && record->page <= 0xF2) {
    if (DecodeAit(record) == S_OK) {
      SetStatus(kStatusTopData, true);
      // Only the first success since the last reset redraws the shown page with its new navigation
      // row.
      if (!m_bTopSeen) {
        m_bTopSeen = true;
        if (m_nCurrentPage != 0) {
          BuildNavRow(&m_CurrentPage);
          ShowPage(&m_CurrentPage, 0);
        }
      }
    }
  }
  // The store works on its own copy: the decoder's record stays as sent.
  CopyRecord(m_incoming, *record);
  m_incoming.cellLinks = nullptr;
  if (record->page >= 0 && record->page <= 0x99 && record->magazine >= 1 && record->magazine <= 8) {
    FillMissingRows(&m_incoming);
    // The page byte holds two decimal digits as nibbles: magazine 1 with page 0x23 gives 0x123,
    // which reads as page 123.
    const int pageNumber = record->magazine * 256 + record->page;
    // Hold stops updates of the page already shown, but a page that was asked for still comes
    // through.
    if (pageNumber == m_nRequestedPage || (pageNumber == m_nCurrentPage && !m_bHold)) {
      // Read before m_nCurrentPage is set below; it makes the first page shown clear the display.
      const bool first = m_nCurrentPage == 0;
      CopyPage(&m_CurrentPage, &m_incoming);
      BuildNavRow(&m_CurrentPage);
      ShowPage(&m_CurrentPage, first ? 1 : 0);
      SetStatus(kStatusPageShown, true);
      if (pageNumber == m_nRequestedPage) {
        m_nCurrentPage = pageNumber;
        m_bSearching = false;
        m_nRequestedPage = 0;
        ShowPageNumber(m_nCurrentPage, 0, 0);
      }
    }
  }
  // Runs after FillMissingRows, so the version stored includes the rows taken from the earlier
  // one.
  return DB_PageStore(&m_incoming);
}

HRESULT CTtxPageDB::OnStation(WORD cni, const tVTS_TSP_STATION* station) {
  // One byte longer than the field, so a name that fills it without a NUL is still terminated.
  char name[sizeof station->name + 1] = {};
  std::memcpy(name, station->name, strnlen(station->name, sizeof station->name));
  if (name[0] == 0) return S_FALSE;
  // A repeat of the known station stops here, so the file is not loaded again over the pages
  // received since.
  if (cni == m_station.cni && HasStationName()) return S_FALSE;
  // Set before the load because MakeFilePath builds the path from it.
  SetStationName(name);
  std::string path;
  if (MakeFilePath(path) == S_OK) LoadFile(path.c_str());
  // Loading took the station block of the file.
  SetStationName(name);
  m_station.cni = cni;
  m_station.reserved = 0;
  Navigate(0x100, kNavGoTo);
  return S_OK;
}

HRESULT CTtxPageDB::OnChannelReset() {
  if (m_station.cni == 0) return S_FALSE;
  DB_PageDone();
  // DB_PageDone does this too, but not when it gives up on busy chains, so the station is dropped
  // here in either case.
  m_station = SStation{};
  m_bReceiving = false;
  m_bTopSeen = false;
  Navigate(0x100, kNavGoTo);
  return S_OK;
}

void CTtxPageDB::SetStationName(const char* name) {
  // Zeroing all bytes and copying at most 33 keeps the name terminated. `name` must not point into
  // m_station, since it would be erased first.
  std::memset(m_station.name, 0, sizeof m_station.name);
  std::strncpy(m_station.name, name, sizeof m_station.name - 1);
}

// ---- storing and retrieving ------------------------------------------------------------------------

HRESULT CTtxPageDB::DB_PageStore(tTextpage* record) {
  std::lock_guard lock(m_mutex);
  if (!record || !record->data || record->magazine < 1 || record->magazine > 9 || record->page < 0 ||
      record->page > 0x99) {
    return E_FAIL;
  }
  // Does not wait: when the chains are busy, this copy of the page is dropped.
  if (!TryLockChains()) {
    TtxTrace("DB_PageStore(): The DB is locked!");
    return E_FAIL;
  }
  if (record->controlBits & kSubtitleBits) {
    AddSubtitlePage(record->magazine * 256 + record->page, record->nationalOption, record->controlBits);
  }
  const HRESULT stored = StoreLocked(record);
  UnlockChains();
  // Sent after the flag is released, since a callback may come back into the store and would find
  // the chains locked.
  if (stored == S_OK) SetStatus(kStatusPageStored, true);
  return stored;
}

// The caller holds the busy flag. The index entry is written only once Add succeeds, so a failed
// store adds none.
HRESULT CTtxPageDB::StoreLocked(tTextpage* record) {
  if (!m_pChains) {
    m_pChains.reset(new (std::nothrow) CTextPage[kMagazineChains]);
    if (!m_pChains) return E_FAIL;
  }
  if (!m_pChains[record->magazine - 1].Add(record)) return E_FAIL;
  SetSubpageCount(record->magazine, record->page, record->subcode);
  return S_OK;
}

// Locks nothing itself. The callers here hold the mutex and the busy flag while they use the
// record returned.
tTextpage* CTtxPageDB::GetPage(int magazine, int page, int subpage) {
  if (GetSubpageCount(magazine, page) == 0 || page < 0 || page > 0x99 || magazine < 1 || magazine > 9) {
    return nullptr;
  }
  if (!m_pChains) return nullptr;
  return m_pChains[magazine - 1].GetData(magazine, page, subpage);
}

LONG CTtxPageDB::GetSubpageCountOf(int pageNumber) {
  if (pageNumber < 0) return 0;
  return GetSubpageCount(pageNumber / 256, pageNumber & 0xFF);
}

HRESULT CTtxPageDB::DB_PageRetrieve(int magazine, int page, int subpage, tTextpage* destination) {
  std::lock_guard lock(m_mutex);
  if (!destination || !destination->data) return S_FALSE;
  if (GetSubpageCount(magazine, page) == 0) return E_FAIL;
  if (!TryLockChains()) {
    TtxTrace("DB_PageRetrieve(): The DB is locked!");
    return E_FAIL;
  }
  const tTextpage* stored = GetPage(magazine, page, subpage);
  if (stored && stored != destination) CopyRecord(*destination, *stored);
  UnlockChains();
  if (!stored) return E_FAIL;
  // Columns 32-39 of row 0 hold the clock. The stored page carries the time of its reception, so
  // the last confirmed one replaces it in the copy.
  if (m_bClockConfirmed) std::memcpy(destination->data + 32, m_confirmedClock.data(), m_confirmedClock.size());
  PushHistory(magazine * 256 + page);
  return S_OK;
}

HRESULT CTtxPageDB::FillMissingRows(tTextpage* record) {
  std::lock_guard lock(m_mutex);
  if (!record || !record->data) return E_FAIL;
  if ((record->rowMask & kRowMaskComplete) == kRowMaskComplete) return S_FALSE;
  if (!TryLockChains()) return S_FALSE;
  // The low byte of a positive subcode selects the subpage: 0x0102 asks for 2. Zero or a negative
  // subcode asks for 0.
  const tTextpage* stored = GetPage(record->magazine, record->page, record->subcode > 0 ? record->subcode & 0xFF : 0);
  DWORD added = 0;
  if (stored && stored != record) {
    // Rows the stored version has and the record lacks: stored 0111 and received 0101 leave 0010,
    // so only row 1 is copied and received rows are never overwritten.
    added = stored->rowMask & ~record->rowMask & kRowMaskComplete;
    for (int row = 0; row < 24; ++row) {
      if ((added >> row) & 1u) {
        std::memcpy(record->data + row * kTextpageColumns, stored->data + row * kTextpageColumns, kTextpageColumns);
      }
    }
    record->rowMask |= added;
  }
  UnlockChains();
  return added != 0 ? S_OK : S_FALSE;
}

HRESULT CTtxPageDB::FindLinks(tTextpage* record) {
  if (!record || !record->data || !record->cellLinks) return E_FAIL;
  std::fill(record->cellLinks, record->cellLinks + kTextpageLinkEntries, WORD{0});
  for (int row = 0; row < 24; ++row) {
    const BYTE* cells = record->data + row * kTextpageColumns;
    WORD* links = record->cellLinks + row * kTextpageColumns;
    int column = 0;
    while (column < kTextpageColumns) {
      if (!IsDigit(cells[column] & 0x7F)) {
        ++column;
        continue;
      }
      const int start = column;
      while (column < kTextpageColumns && IsDigit(cells[column] & 0x7F)) ++column;
      // The whole run of digits was consumed first, so "1234" gives no link instead of one to 123
      // or 234.
      if (column - start != 3) continue;
      const int magazine = (cells[start] & 0x7F) - '0';
      // For "123" the magazine is 1 and the page (2 << 4) | 3 = 0x23, so all three cells get
      // kCellLink + 0x123.
      const int page = (((cells[start + 1] & 0x7F) - '0') << 4) | ((cells[start + 2] & 0x7F) - '0');
      if (GetSubpageCount(magazine, page) == 0) continue;
      const WORD link = static_cast<WORD>(kCellLink + magazine * 256 + page);
      links[start] = links[start + 1] = links[start + 2] = link;
    }
  }
  return S_OK;
}

HRESULT CTtxPageDB::CopyPage(tTextpage* destination, const tTextpage* source) {
  std::lock_guard lock(m_mutex);
  if (!destination || !source || !destination->data || !source->data) return E_FAIL;
  if (source != &m_CurrentPage && source != destination) CopyRecord(*destination, *source);
  // The result is ignored on purpose of the return value: a destination without a link table still
  // counts as copied.
  FindLinks(destination);
  return S_OK;
}

HRESULT CTtxPageDB::DB_PageDone() {
  std::lock_guard lock(m_mutex);
  SetStatus(kStatusAll, false);
  if (!LockChainsWaiting()) {
    TtxTrace("DB_PageDone(): The DB is locked!");
    return E_FAIL;
  }
  // Must precede the clearing below, which removes the pages and the name the file is made from.
  // The busy flag is already held, hence the Locked variant.
  if (HasStationName()) {
    std::string path;
    if (MakeFilePath(path) == S_OK) SaveFileLocked(path);
  }
  CTtxTopNav::Clear();
  if (m_CurrentPage.cellLinks) {
    std::fill(m_CurrentPage.cellLinks, m_CurrentPage.cellLinks + kTextpageLinkEntries, WORD{0});
  }
  m_subtitles.clear();
  m_newsflashes.clear();
  ShowPage(&m_CurrentPage, 1);
  ClearChains();
  m_station = SStation{};
  ClearIndex();
  UnlockChains();
  return S_OK;
}

// ---- station, status, lists ------------------------------------------------------------------------

HRESULT CTtxPageDB::GetStatus(LONG* index, BYTE* status) {
  std::lock_guard lock(m_mutex);
  if (status) *status = static_cast<BYTE>((m_bReceiving ? 1 : 0) | (m_bTopSeen ? 2 : 0));
  CopyIndex(index);
  return S_OK;
}

DWORD CTtxPageDB::GetFlags(DWORD& flags) const {
  std::lock_guard lock(m_mutex);
  return CTtxTopNav::GetFlags(flags);
}

HRESULT CTtxPageDB::GetStationName(char* buffer, int size) {
  std::lock_guard lock(m_mutex);
  if (!buffer || size <= 0) return S_FALSE;
  if (!HasStationName()) return E_FAIL;
  // One byte is kept for the NUL: size 5 and "ABCDEF" give "ABCD", and size 1 gives an empty
  // string.
  const std::size_t length = std::min(strnlen(m_station.name, sizeof m_station.name), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, m_station.name, length);
  buffer[length] = 0;
  return S_OK;
}

HRESULT CTtxPageDB::AddSubtitlePage(int pageNumber, int nationalOption, int controlBits) {
  std::lock_guard lock(m_mutex);
  if ((controlBits & kSubtitleBits) == 0) return E_FAIL;
  // With both bits set the page goes to the newsflash list only. Duplicates are looked for in the
  // chosen list alone, and an existing entry keeps its old option and bits.
  std::vector<tSubtitlePage>& list = (controlBits & kControlNewsflash) ? m_newsflashes : m_subtitles;
  for (const tSubtitlePage& entry : list) {
    if (entry.pageNumber == pageNumber) return S_FALSE;
  }
  list.push_back({pageNumber, nationalOption, controlBits});
  return S_OK;
}

HRESULT CTtxPageDB::GetSubtitleLists(tSubtitlePages** out) {
  std::lock_guard lock(m_mutex);
  if (!out) return E_POINTER;
  *out = nullptr;
  if (m_subtitles.empty() && m_newsflashes.empty()) return E_FAIL;
  // An empty list counts as success with a null array; false means only that memory ran out.
  auto copy = [](const std::vector<tSubtitlePage>& list, tSubtitlePage*& array) {
    array = nullptr;
    if (list.empty()) return true;
    array = static_cast<tSubtitlePage*>(CoTaskMemAlloc(list.size() * sizeof(tSubtitlePage)));
    if (!array) return false;
    std::memcpy(array, list.data(), list.size() * sizeof(tSubtitlePage));
    return true;
  };
  auto* head = static_cast<tSubtitlePages*>(CoTaskMemAlloc(sizeof(tSubtitlePages)));
  if (!head) return E_OUTOFMEMORY;
  *head = tSubtitlePages{};
  if (!copy(m_subtitles, head->subtitles) || !copy(m_newsflashes, head->newsflashes)) {
    // The first array may exist when the second fails. Pointers not yet filled are null from the
    // initialisation above, which CoTaskMemFree accepts.
    CoTaskMemFree(head->subtitles);
    CoTaskMemFree(head->newsflashes);
    CoTaskMemFree(head);
    return E_OUTOFMEMORY;
  }
  head->subtitleCount = static_cast<std::int32_t>(m_subtitles.size());
  head->newsflashCount = static_cast<std::int32_t>(m_newsflashes.size());
  *out = head;
  return S_OK;
}

void CTtxPageDB::SetExportWindow(HWND window) {
  std::lock_guard lock(m_mutex);
  m_hExportWnd = window;
}
