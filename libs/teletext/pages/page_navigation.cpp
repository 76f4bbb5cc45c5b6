// The navigation side of the page store: the current page, typed and
// clicked page numbers, next and previous page and subpage, the coloured
// keys, the history, hold, the clock of row 0 and the callbacks to the
// page display.

#include <algorithm>
#include <cstring>

#include "libs/teletext/pages/page_store.h"

namespace {

constexpr int kFirstPage = 0x100;
constexpr int kLastPage = 0x899;
// GoToPage accepts page bytes with hex digits up to this number, whereas stepping to the next page
// ends at kLastPage.
constexpr int kHighestTarget = 2303;  // 0x8FF
constexpr int kNavigationRowStart = 24 * kTextpageColumns;

// The next page number in BCD: a units digit above 9 carries into the
// tens, tens above 9 into the magazine.
int NextBcd(int number) {
  // 0x199 becomes 0x19A, then 0x1A0, then 0x200. The units must be carried first, as that carry
  // can push the tens above 9.
  ++number;
  if ((number & 0x0F) > 9) number = (number & ~0x0F) + 0x10;
  if (((number >> 4) & 0x0F) > 9) number = (number & ~0xFF) + 0x100;
  return number;
}

// The previous page number in BCD: a units digit above 9 becomes 9, a
// page byte above 0x99 becomes 0x99.
int PreviousBcd(int number) {
  // 0x200 becomes 0x1FF, then 0x1F9, then 0x199.
  --number;
  if ((number & 0x0F) > 9) number = (number & ~0x0F) | 0x09;
  if ((number & 0xFF) > 0x99) number = (number & ~0xFF) | 0x99;
  return number;
}

}  // namespace

// ---- callbacks -------------------------------------------------------------------------------------

void CTtxPageDB::SetCallback(TtxPageCallback function, void* context, bool which) {
  std::lock_guard lock(m_mutex);
  m_callbacks[which ? 1 : 0] = function;
  m_callbackContexts[which ? 1 : 0] = context;
}

void CTtxPageDB::SelectCallback(int type) {
  std::lock_guard lock(m_mutex);
  // Any other type leaves the selection as it is.
  if (type == kCallbackSelectA) m_selected = 0;
  if (type == kCallbackSelectB) m_selected = 1;
}

// Only the selected callback gets the event. It runs with the lock held, and callers such as
// ShowStoredPage already hold it, so m_mutex has to be recursive.
HRESULT CTtxPageDB::Notify(DWORD event, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, const void* record,
                           std::uintptr_t d) {
  std::lock_guard lock(m_mutex);
  const TtxPageCallback function = m_callbacks[m_selected];
  if (!function) return E_NOINTERFACE;
  return function(event, a, b, c, m_callbackContexts[m_selected], reinterpret_cast<std::uintptr_t>(record), d);
}

HRESULT CTtxPageDB::SetStatus(DWORD bits, bool on) { return Notify(kPageEventStatus, bits, on ? 1 : 0, 0, nullptr, 0); }

HRESULT CTtxPageDB::ShowPageNumber(int pageNumber, int searched, int searching) {
  // Going through intptr_t keeps the sign: the -1 sent by ShowStoredPage arrives with every bit
  // set and can be cast back.
  return Notify(kPageEventPageNumber, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(pageNumber)),
                static_cast<std::uintptr_t>(static_cast<std::intptr_t>(searched)),
                static_cast<std::uintptr_t>(static_cast<std::intptr_t>(searching)), nullptr, 0);
}

HRESULT CTtxPageDB::ShowPage(const tTextpage* record, int clear) {
  return Notify(kPageEventShowPage, 0, 0, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(clear)), record, 0);
}

HRESULT CTtxPageDB::GetShownPage(tTextpage* record) {
  if (!record) return E_FAIL;
  *record = tTextpage{};
  // The record's address goes out as an integer for the callback to fill. Without a callback the
  // caller keeps the cleared record and gets E_NOINTERFACE.
  return Notify(kPageEventGetPage, 0, 0, 0, record, 0);
}

void CTtxPageDB::SetHold(int flag) {
  std::lock_guard lock(m_mutex);
  m_bHold = (flag & 1) != 0;
}

// ---- navigation ------------------------------------------------------------------------------------

HRESULT CTtxPageDB::Navigate(int pageNumber, int command) {
  std::lock_guard lock(m_mutex);
  // Commands 1-7 are short forms: 3 becomes 0x4003.
  if (command >= 1 && command <= 7) command |= 0x4000;
  switch (command) {
    case kNavGoTo:
      return GoToPage(pageNumber, false);
    case kNavNextPage: {
      // Without a current page the walk starts at 0x0FF, so that the first number tried is 0x100.
      int number = std::max(m_nCurrentPage, kFirstPage - 1);
      do {
        number = NextBcd(number);
      } while (number <= kLastPage && GetSubpageCountOf(number) == 0);
      // Past the last page the walk wraps to 0x100 without checking its count; if it is not
      // stored, GoToPage starts a search for it.
      return GoToPage(number <= kLastPage ? number : kFirstPage, false);
    }
    case kNavPreviousPage: {
      // From 0x100 or below the walk restarts at 0x899, which is itself tested. From higher pages
      // it does not wrap: with nothing stored below, the result is S_FALSE.
      int number = m_nCurrentPage <= kFirstPage ? kLastPage : PreviousBcd(m_nCurrentPage);
      while (number >= kFirstPage && GetSubpageCountOf(number) == 0) number = PreviousBcd(number);
      if (number < kFirstPage) return S_FALSE;
      return GoToPage(number, false);
    }
    case kNavNextSubpage:
    case kNavPreviousSubpage: {
      if (DB_PageRetrieve(m_nCurrentPage / 256, m_nCurrentPage & 0xFF, command == kNavNextSubpage ? -1 : -2,
                          &m_CurrentPage) != S_OK) {
        return S_FALSE;
      }
      // Hold, so that the next transmitted subpage does not replace the
      // one chosen.
      ShowStoredPage(&m_CurrentPage, true, true, true);
      return S_OK;
    }
    case kNavHistoryBack:
    case kNavHistoryForward: {
      int target = 0;
      const HRESULT moved = command == kNavHistoryBack ? HistoryBack(&target) : HistoryForward(&target);
      if (moved != S_OK) return S_FALSE;
      // The history position has already moved, so GoToPage must not push the page again.
      return GoToPage(target, true);
    }
    case kNavRed:
    case kNavGreen:
    case kNavBlue:
    case kNavYellow: {
      const WORD keyMap = m_CurrentPage.keyMap;
      if (keyMap != 0) {
        // Each key owns four bits of the map, holding a link number from 1. With 0x1234 red takes
        // link 1, green 2, yellow 3 and blue 4; 0 or a number above 6 means no link.
        const int shift = command == kNavRed ? 12 : command == kNavGreen ? 8 : command == kNavBlue ? 0 : 4;
        const int index = (keyMap >> shift) & 0x0F;
        if (index < 1 || index > 6) return S_FALSE;
        return RunLink(m_CurrentPage.flofLinks[index - 1]);
      }
      // Without a key map the link comes from one fixed cell per key in row 24.
      if (!m_CurrentPage.cellLinks) return S_FALSE;
      const int column = command == kNavRed ? 1 : command == kNavGreen ? 6 : command == kNavYellow ? 11 : 26;
      return RunLink(m_CurrentPage.cellLinks[kNavigationRowStart + column]);
    }
    case kNavLink5:
      return RunLink(m_CurrentPage.flofLinks[4]);
    case kNavLink6:
      return RunLink(m_CurrentPage.flofLinks[5]);
    default:
      return S_FALSE;
  }
}

HRESULT CTtxPageDB::RunLink(std::int32_t value) {
  // Setting the flag and then subtracting it removes it whether or not it was set, so marked and
  // plain values give the same target. Results 1-7 are commands and go back through Navigate.
  const std::int32_t target = (value | kCellLink) - kCellLink;
  if (target >= kFirstPage) return GoToPage(target, false);
  if (target >= 1 && target <= 7) return Navigate(0, kCellLink + target);
  return S_FALSE;
}

// Takes no lock itself and relies on the caller's, as Navigate holds it. S_FALSE means the target
// was refused; E_FAIL means the page is not at hand and a search for it has begun, with
// m_nCurrentPage unchanged.
HRESULT CTtxPageDB::GoToPage(int target, bool fromHistory) {
  if (target < kFirstPage || target > kHighestTarget) return S_FALSE;
  m_bHold = false;
  bool present = false;
  if (GetSubpageCountOf(target) != 0 && m_CurrentPage.data && LockChainsWaiting()) {
    const tTextpage* stored = GetPage(target / 256, target & 0xFF, 0);
    if (stored) {
      // `stored` points into the chains, so it is copied before they are unlocked.
      CopyPage(&m_CurrentPage, stored);
      present = true;
    }
    UnlockChains();
  }
  if (present) {
    // Set before ShowStoredPage, which reports this number to the display.
    m_nCurrentPage = target;
    // The stored header still carries the time of its reception; the last eight columns get the
    // confirmed clock instead.
    if (m_bClockConfirmed) std::memcpy(m_CurrentPage.data + 32, m_confirmedClock.data(), m_confirmedClock.size());
    ShowStoredPage(&m_CurrentPage, false, true, !fromHistory);
    return S_OK;
  }
  m_bSearching = true;
  m_nRequestedPage = target;
  ShowPageNumber(target, 0, 1);
  SetStatus(kStatusPageShown, false);
  return E_FAIL;
}

HRESULT CTtxPageDB::ShowStoredPage(tTextpage* record, bool hold, bool clearSearching, bool pushHistory) {
  std::lock_guard lock(m_mutex);
  if (!record || !record->data) return S_FALSE;
  m_bHold = hold;
  if (clearSearching) m_bSearching = false;
  // Navigate and GoToPage pass m_CurrentPage itself, so source and destination can be the same
  // record here.
  CopyPage(&m_CurrentPage, record);
  BuildNavRow(&m_CurrentPage);
  ShowPage(&m_CurrentPage, 1);
  if (pushHistory) PushHistory(record->magazine * 256 + record->page);
  SetStatus(kStatusPageShown, true);
  m_nRequestedPage = 0;
  m_bSearching = false;
  ShowPageNumber(m_nCurrentPage, -1, 0);
  return S_OK;
}

// ---- clock -----------------------------------------------------------------------------------------

HRESULT CTtxPageDB::UpdateClock(const BYTE* row, int nationalOption) {
  std::lock_guard lock(m_mutex);
  if (!row) return E_FAIL;
  // A clock must be read twice before it is passed on, which filters out single reception errors.
  // While searching, every header goes through unchecked and the confirmed clock stays untouched.
  if (!m_bSearching) {
    std::array<BYTE, 8> clock;
    std::memcpy(clock.data(), row + 32, clock.size());
    // A repeat of the confirmed clock leaves the candidate alone, so the two matching readings
    // need not be adjacent.
    if (m_bClockConfirmed && clock == m_confirmedClock) return S_OK;
    if (!m_bClockCandidate || clock != m_candidateClock) {
      m_candidateClock = clock;
      m_bClockCandidate = true;
      return S_OK;
    }
    m_confirmedClock = clock;
    m_bClockConfirmed = true;
  }
  return Notify(kPageEventHeaderRow, static_cast<std::uintptr_t>(nationalOption), m_bSearching ? 1 : 0, 0, row, 0);
}

// ---- history ---------------------------------------------------------------------------------------

void CTtxPageDB::ClearHistory() {
  std::lock_guard lock(m_mutex);
  m_historyCount = 0;
  m_historyPosition = 0;
}

HRESULT CTtxPageDB::PushHistory(int pageNumber) {
  std::lock_guard lock(m_mutex);
  // m_historyPosition counts the entries up to and including the current page, which is therefore
  // at position - 1. Stepping through subpages pushes the same number and ends here, so the pages
  // ahead survive.
  if (m_historyPosition > 0 && m_history[static_cast<std::size_t>(m_historyPosition - 1)] == pageNumber) return S_FALSE;
  // A new page after going back drops the pages ahead.
  if (m_historyCount > m_historyPosition) {
    m_historyCount = m_historyPosition;
    SetStatus(kStatusHistoryForward, false);
  }
  // A full history drops its oldest page.
  if (m_historyCount == kHistoryEntries) {
    // Count and position are equal at this point, the pages ahead having been dropped, so both go
    // down together and leave the last slot free.
    std::copy(m_history.begin() + 1, m_history.end(), m_history.begin());
    --m_historyCount;
    --m_historyPosition;
  }
  m_history[static_cast<std::size_t>(m_historyPosition)] = pageNumber;
  ++m_historyPosition;
  m_historyCount = m_historyPosition;
  SetStatus(kStatusHistoryBack, true);
  return S_OK;
}

HRESULT CTtxPageDB::HistoryBack(int* pageNumber) {
  std::lock_guard lock(m_mutex);
  // The first entry is the current page itself, so going back takes at least two. With 0x100,
  // 0x200, 0x300 and position 3, the position becomes 2 and 0x200 is returned.
  if (m_historyPosition < 2) return E_FAIL;
  --m_historyPosition;
  if (pageNumber) *pageNumber = m_history[static_cast<std::size_t>(m_historyPosition - 1)];
  if (m_historyPosition == 1) SetStatus(kStatusHistoryBack, false);
  SetStatus(kStatusHistoryForward, true);
  return S_OK;
}

HRESULT CTtxPageDB::HistoryForward(int* pageNumber) {
  std::lock_guard lock(m_mutex);
  if (m_historyPosition >= m_historyCount) return E_FAIL;
  // The entry at the position is the first page ahead, so it is read before the position moves.
  if (pageNumber) *pageNumber = m_history[static_cast<std::size_t>(m_historyPosition)];
  ++m_historyPosition;
  SetStatus(kStatusHistoryBack, true);
  if (m_historyPosition == m_historyCount) SetStatus(kStatusHistoryForward, false);
  return S_OK;
}
