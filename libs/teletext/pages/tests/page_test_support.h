/*
 * Gives tests both ends of a page store: input it can be fed and a log of what it sends back. An
 * SPage owns the buffers its record points at, and the Send helpers pass the addresses of such
 * records to OnEvent as integers. The store answers through the callback that SDisplayLog::Attach
 * registers, which copies page contents into vectors, so tests can compare them after the store
 * has moved on.
 */
#pragma once
// What the page store tests share: page records with their own cells and
// link tables, the decoder's events as the engine routes them, and a
// recording display that keeps what the store tells it.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "idl/teletext.h"
#include "libs/teletext/pages/page_store.h"

namespace page_test {

// A page record with its own 1,000 cells and link table.
struct SPage {
  tTextpage record{};
  std::vector<BYTE> cells = std::vector<BYTE>(kTextpageDataBytes, 0);
  std::vector<WORD> links = std::vector<WORD>(kTextpageLinkEntries, 0);

  SPage() { Bind(); }
  // A page as the decoder finishes it: rows 0-24 present, text in rows
  // 1-23 naming the page.
  explicit SPage(int pageNumber, int subcode = 0, WORD control = 0) {
    Bind();
    // The number is hex digits with the magazine on top: 0x234 gives magazine 2 and page 0x34,
    // which Number() joins again.
    record.magazine = pageNumber >> 8;
    record.page = pageNumber & 0xFF;
    record.subcode = subcode;
    record.controlBits = control;
    record.rowMask = kRowMaskAll;
    // Rows 0 and 24 keep their zero bytes, although the row mask marks them as present.
    for (int row = 1; row <= 23; ++row) {
      char text[41];
      std::snprintf(text, sizeof text, "PAGE %03X SUB %04X ROW %02d", pageNumber, subcode, row);
      SetRow(row, text);
    }
  }
  // The copied record still points into the other page's vectors; Bind() turns it to this page's
  // own. Declaring the copy operations also suppresses the implicit moves, so a moved SPage is
  // copied and rebound too.
  SPage(const SPage& other) : record(other.record), cells(other.cells), links(other.links) { Bind(); }
  SPage& operator=(const SPage& other) {
    record = other.record;
    cells = other.cells;
    links = other.links;
    Bind();
    return *this;
  }
  // Must run again after anything that reallocates or replaces either vector, or the record keeps
  // stale pointers.
  void Bind() {
    record.data = cells.data();
    record.cellLinks = links.data();
  }
  // 40 characters of a row (padded with spaces).
  void SetRow(int row, std::string_view text) {
    // Text longer than the row is cut off. Row 5 starts at cell 5 * 40 = 200.
    for (int column = 0; column < kTextpageColumns; ++column) {
      cells[static_cast<std::size_t>(row * kTextpageColumns + column)] =
          static_cast<BYTE>(column < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(column)] : ' ');
    }
  }
  std::string Row(int row) const {
    std::string text;
    // The mask drops bit 7, so a cell sent with a parity bit compares as its plain character.
    for (int column = 0; column < kTextpageColumns; ++column) {
      text += static_cast<char>(cells[static_cast<std::size_t>(row * kTextpageColumns + column)] & 0x7F);
    }
    return text;
  }
  int Number() const { return record.magazine * 256 + record.page; }
  tTextpage* get() { return &record; }
};

// For bare cell copies such as SShown::cells, which must hold the whole row: the vector of a show
// event without page data is empty.
inline std::string RowOf(const std::vector<BYTE>& cells, int row) {
  std::string text;
  for (int column = 0; column < kTextpageColumns; ++column) {
    text += static_cast<char>(cells[static_cast<std::size_t>(row * kTextpageColumns + column)] & 0x7F);
  }
  return text;
}

// The decoder's events, as the engine hands them to the store.
inline HRESULT SendPage(CTtxPageDB& store, SPage& page, WORD channel = 0x0101) {
  return store.OnEvent(VBIDATA_EVENT_PAGE_DONE, channel, reinterpret_cast<std::uintptr_t>(&page.record),
                       reinterpret_cast<std::uintptr_t>(page.record.data), kTextpageDataBytes);
}
inline HRESULT SendStation(CTtxPageDB& store, WORD channel, const char* name) {
  tVTS_TSP_STATION station{};
  // The zeroed struct and the size less one keep the name terminated; longer names are cut.
  std::strncpy(station.name, name, sizeof station.name - 1);
  station.channelId = channel;
  return store.OnEvent(VBIDATA_EVENT_STATION, channel, 0, reinterpret_cast<std::uintptr_t>(&station),
                       sizeof station);
}
inline HRESULT SendReset(CTtxPageDB& store) { return store.OnEvent(VBIDATA_EVENT_RESET, 0, 0, 0, 0); }
inline HRESULT SendHeader(CTtxPageDB& store, SPage& page) {
  return store.OnEvent(VBIDATA_EVENT_HEADER, 0x0101, reinterpret_cast<std::uintptr_t>(&page.record), 0, 0);
}

// The page display's side: every callback event, kept.
struct SDisplayLog {
  struct SShown {
    int pageNumber = 0;
    int subcode = 0;
    WORD keyMap = 0;
    std::uintptr_t clear = 0;
    std::vector<BYTE> cells;
    std::vector<WORD> links;
  };
  struct SNumber {
    int number;
    int searched;
    int searching;
  };
  struct SHeader {
    int nationalOption;
    bool searching;
    std::vector<BYTE> row;
  };

  std::vector<SShown> shown;
  std::vector<SNumber> numbers;
  std::vector<SHeader> headers;
  DWORD status = 0;
  int statusEvents = 0;
  // Run inside every callback (for tests that call back into the store).
  std::function<void(DWORD)> during;

  // The store is given this object's address, so the log must neither move nor die while callbacks
  // can still come.
  void Attach(CTtxPageDB& store, bool which = false) { store.SetCallback(&Callback, this, which); }

  // Needs at least one shown page; the reference may dangle once another is logged.
  const SShown& Last() const { return shown.back(); }

  static HRESULT Callback(DWORD event, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, void* context,
                          std::uintptr_t record, std::uintptr_t) {
    auto* log = static_cast<SDisplayLog*>(context);
    // Only a show event carries a page here; the header event passes raw row bytes in the same
    // argument, so this pointer must not be followed there.
    const auto* page = reinterpret_cast<const tTextpage*>(record);
    switch (event) {
      case kPageEventShowPage: {
        SShown shown;
        shown.clear = c;
        // Without a page the event is still logged, with number 0 and empty cells.
        if (page) {
          shown.pageNumber = page->magazine * 256 + page->page;
          shown.subcode = page->subcode;
          shown.keyMap = page->keyMap;
          if (page->data) shown.cells.assign(page->data, page->data + kTextpageDataBytes);
          if (page->cellLinks) shown.links.assign(page->cellLinks, page->cellLinks + kTextpageLinkEntries);
        }
        log->shown.push_back(std::move(shown));
        break;
      }
      case kPageEventPageNumber:
        log->numbers.push_back({static_cast<int>(a), static_cast<int>(static_cast<std::intptr_t>(b)), static_cast<int>(c)});
        break;
      case kPageEventHeaderRow: {
        const auto* row = reinterpret_cast<const BYTE*>(record);
        log->headers.push_back({static_cast<int>(a), b != 0, std::vector<BYTE>(row, row + kTextpageColumns)});
        break;
      }
      case kPageEventStatus:
        ++log->statusEvents;
        // A nonzero b sets the bits of a, zero clears them: status 5 with a = 4 and b = 0 becomes
        // 1.
        log->status = b ? (log->status | static_cast<DWORD>(a)) : (log->status & ~static_cast<DWORD>(a));
        break;
      default:
        break;
    }
    // Runs after the event is logged, so the hook can already inspect it. If it calls into the
    // store, nested callbacks may add further entries before this one returns.
    if (log->during) log->during(event);
    return S_OK;
  }
};

}  // namespace page_test
