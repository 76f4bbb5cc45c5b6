#pragma once
// The page store: every teletext page received on the current station, the
// page shown (the current page) with its link table, navigation between
// pages (page_navigation.cpp), the station's name and CNI, and the page
// store file ".vtx" that keeps a station's pages between visits
// (page_store_file.cpp).
//
// It takes the decoder's events as the library's engine routes them
// (OnEvent) and tells the page display what to show through one of two
// callback pairs (Notify). Page export (page_store_export.cpp) goes through
// its third base, the exporter CVTDisplayDLL (page_export.h): the save
// dialog and the clipboard through the desktop of desktop_port.h.
//
// Threads: the decoder's events arrive on the thread that delivers VBI
// data, navigation and queries come from the window's thread. Every
// operation runs under one recursive lock of the store (a callback may call
// back into the store). The page chains have their own busy flag, an
// atomic test-and-set: storing and retrieving fail at once while it is
// taken, clearing the store waits up to 9 x 20 ms for it.
//
// The .vtx file (little-endian): "RYX" and a NUL; the 40-byte station block
// (reserved word, CNI, 34-byte NUL-terminated name); the TOP block when
// titles are known (top_nav.h); then per page "TTX" and a NUL, the 68-byte
// page record (idl/teletext.h, references written as 0) and its 1,000
// cells, ascending by magazine 1-8 and page byte 0x00-0x99, the merged
// version of each page only.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "idl/teletext.h"
#include "libs/teletext/core/text_page.h"
#include "libs/teletext/pages/page_export.h"
#include "libs/teletext/pages/page_index.h"
#include "libs/teletext/pages/top_nav.h"

class CTtxArchive;

// A callback pair's function: event, three values, the pair's context, a
// record and one more value (DisplayCallbackThunk of
// libs/teletext/core/ttx_settings.h has this form).
using TtxPageCallback = HRESULT (*)(DWORD event, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, void* context,
                                    std::uintptr_t record, std::uintptr_t d);

// Callback events.
constexpr DWORD kPageEventHeaderRow = 0x10000000;  // a: national option, b: searching, record: header row
constexpr DWORD kPageEventPageNumber = 0x20000000; // a: page number, b: searched number or -1, c: searching
constexpr DWORD kPageEventShowPage = 0x40000000;   // record: the page, c: clear
constexpr DWORD kPageEventGetPage = 0x41000000;    // record: filled with the shown page
constexpr DWORD kPageEventStatus = 0x80000000;     // a: bits, b: on
constexpr DWORD kPageEventExportPage = 0x01000000; // record: filled with the page to export

// Status bits.
constexpr DWORD kStatusTopData = 0x10;
constexpr DWORD kStatusHistoryBack = 0x20;
constexpr DWORD kStatusHistoryForward = 0x40;
constexpr DWORD kStatusPageStored = 0x100;
constexpr DWORD kStatusPageShown = 0x200;
constexpr DWORD kStatusAll = 0xFFFFFF;

// Navigation commands (0x4000 plus a code; codes 1-7 also come alone).
constexpr int kNavGoTo = 0;
constexpr int kNavNextPage = 0x4001;
constexpr int kNavPreviousPage = 0x4002;
constexpr int kNavNextSubpage = 0x4003;
constexpr int kNavPreviousSubpage = 0x4004;
constexpr int kNavNothing = 0x4005;
constexpr int kNavHistoryBack = 0x4006;
constexpr int kNavHistoryForward = 0x4007;
constexpr int kNavRed = 0x4008;
constexpr int kNavGreen = 0x4009;
constexpr int kNavBlue = 0x400A;
constexpr int kNavYellow = 0x400B;
constexpr int kNavLink5 = 0x400C;
constexpr int kNavLink6 = 0x400D;

// SelectCallback's types.
constexpr int kCallbackSelectA = 0x10;
constexpr int kCallbackSelectB = 0x12;

class CTtxPageDB : public CTtxPageIndex, public CTtxTopNav, public CVTDisplayDLL {
 public:
  static constexpr int kHistoryEntries = 100;
  static constexpr std::size_t kStationNameBytes = 34;

  // Allocates the shown page's buffers, clears the store and the history.
  CTtxPageDB();
  // Saves the station's file (when a station is named) and frees all.
  ~CTtxPageDB() override;

  // ---- callbacks and display (page_navigation.cpp) ----
  // Callback A (`which` false) or B (true).
  virtual void SetCallback(TtxPageCallback function, void* context, bool which);
  // Hold: bit 0 of `flag`.
  virtual void SetHold(int flag);
  // The selected pair with the event; E_NOINTERFACE when it has no
  // function, else its answer.
  virtual HRESULT Notify(DWORD event, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, const void* record,
                         std::uintptr_t d);
  // Type 0x10 selects callback A, 0x12 callback B; others change nothing.
  virtual void SelectCallback(int type);
  virtual HRESULT SetStatus(DWORD bits, bool on);
  virtual HRESULT ShowPageNumber(int pageNumber, int searched, int searching);
  virtual HRESULT ShowPage(const tTextpage* record, int clear);
  // Zeroes the record's 68 bytes and asks the display to fill it; E_FAIL
  // for none.
  virtual HRESULT GetShownPage(tTextpage* record);

  // ---- navigation (page_navigation.cpp) ----
  // 0 when a page was shown, E_FAIL when it is searched for, 1 when
  // nothing was done.
  virtual HRESULT Navigate(int pageNumber, int command);
  // Shows a page record: 1 for none or one without cells.
  virtual HRESULT ShowStoredPage(tTextpage* record, bool hold, bool clearSearching, bool pushHistory);
  // A page header's row 0: the clock is confirmed once two headers in a
  // row carry it; the header goes to the display while searching or when
  // a clock is confirmed.
  virtual HRESULT UpdateClock(const BYTE* row, int nationalOption);
  virtual void ClearHistory();
  virtual HRESULT HistoryForward(int* pageNumber);
  virtual HRESULT HistoryBack(int* pageNumber);
  virtual HRESULT PushHistory(int pageNumber);

  // ---- events, pages, station (page_store.cpp) ----
  // A decoder event: its id, the channel id, the record, the data and
  // the count, as the decoder raised it.
  virtual HRESULT OnEvent(DWORD event, WORD value, std::uintptr_t record, std::uintptr_t data, LONG length);
  // ---- export (page_store_export.cpp) ----
  // Empties the clipboard and puts the page (none: the current page) on it
  // as text, bitmap, Rich Text and HTML, in that order, under the wait
  // cursor: 0; 1 for a page without cells; E_FAIL without a desktop or a
  // clipboard.
  virtual HRESULT CopyToClipboard(HWND window, const tTextpage* record);
  // Exports the page the display shows (event 0x01000000; without an
  // answer the current page). Format 0 or outside 1-6, or no path: the
  // save dialog first (the last format preselected, the chosen one kept);
  // a dialog index 0 takes the format from the extension (RTF 4, TXT 2,
  // TTX 5, HTML 6, BMP 1). 0; E_FAIL when the dialog is cancelled or cannot
  // show, or the export fails.
  virtual HRESULT SavePageAs(const char* path, int format);
  // Exports a stored page (0: the current page): 0; 1 without a path;
  // E_FAIL when the page is absent or the export fails. Format 1 paints
  // the page as the bitmap export does.
  virtual HRESULT SavePage(const char* path, int pageNumber, int ignored, int format);
  // Keeps the language; reading answers the last format chosen, else the
  // format is set.
  virtual HRESULT ExportSettings(WORD language, int format, bool read);
  virtual void SetExportWindow(HWND window);
  using CVTDisplayDLL::SavePage;
  // The stored record: needs an index entry, a page byte 0-0x99 and a
  // magazine 1-9; subpage as CTextPage::GetData. The record lives in the
  // store until the store is cleared.
  virtual tTextpage* GetPage(int magazine, int page, int subpage);
  virtual LONG GetSubpageCountOf(int pageNumber);
  // The link table of a record with cells and a link table (E_FAIL
  // otherwise): every three-digit number of rows 0-23 that names a stored
  // page links to it. No table is allocated into a caller's record.
  virtual HRESULT FindLinks(tTextpage* record);
  // Header and cells into `destination` (keeping its references; skipped
  // when the source is the current page), then its links.
  virtual HRESULT CopyPage(tTextpage* destination, const tTextpage* source);
  // Saves the station's file, then clears the store: 0, E_FAIL when the
  // chains stayed busy.
  virtual HRESULT DB_PageDone();
  // Rows 0-23 that the record lacks, from the stored version: 0 when rows
  // were added, 1 otherwise.
  virtual HRESULT FillMissingRows(tTextpage* record);
  // The data folder of every page store of the process (none: the
  // teletext data folder); a separator is appended when missing.
  virtual void SetDataFolder(const char* path);
  virtual HRESULT DB_PageRetrieve(int magazine, int page, int subpage, tTextpage* destination);
  virtual HRESULT DB_PageStore(tTextpage* record);
  // Resets the navigation state; with `free` the shown page's buffers go,
  // else with `allocate` they are made.
  virtual void Reset(bool allocate, bool free);
  // Bit 0 receiving, bit 1 TOP seen; the index into `index` (800
  // entries) when given.
  virtual HRESULT GetStatus(LONG* index, BYTE* status);
  // The station name in at most size - 1 characters: 0; 1 without buffer
  // or size; E_FAIL when no name is known.
  virtual HRESULT GetStationName(char* buffer, int size);
  // The navigation row's key flags (see CTtxTopNav) under the store's lock:
  // the capture thread asks for them while the window's thread builds the
  // row of the page it shows.
  DWORD GetFlags(DWORD& flags) const override;
  // Both lists in blocks of the task allocator (free each of the three
  // with CoTaskMemFree); E_FAIL and null when both are empty.
  virtual HRESULT GetSubtitleLists(tSubtitlePages** out);
  // C5: the newsflash list, else C6: the subtitle list (once each);
  // E_FAIL without either bit; 1 when already listed.
  virtual HRESULT AddSubtitlePage(int pageNumber, int nationalOption, int controlBits);

  // ---- the file (page_store_file.cpp) ----
  // The file body: E_FAIL without a page of magazines 1-8 or when a write
  // fails.
  virtual HRESULT Save(CTtxArchive& archive);
  virtual HRESULT SaveFile(const char* path);
  // Reads a file body: 0 (also for another file tag or a damaged file,
  // which loads what lies before the damage); E_FAIL when reading fails.
  virtual HRESULT Load(CTtxArchive& archive);
  // E_FAIL when the file cannot be opened, the store unchanged.
  virtual HRESULT LoadFile(const char* path);
  // The station's file: the data folder, "db/" (created), the station name
  // made safe for a file name, ".vtx". 1 without a station name.
  virtual HRESULT MakeFilePath(std::string& path);
  // Storing: Save. Loading: Load, then the current (or a requested) page.
  virtual HRESULT Serialize(CTtxArchive& archive) override;

  // The station name as a file name: "/", "\" and control characters
  // become "_", "." and ".." become "_", cut at 255 bytes on a UTF-8
  // boundary; "" stays "" (nothing is saved for it).
  static std::string SafeFileName(const std::string& name);

 protected:
  // The chains' busy flag.
  bool TryLockChains();
  bool LockChainsWaiting();
  void UnlockChains();

 private:
  struct SStation {
    DWORD reserved = 0;
    WORD cni = 0;
    char name[kStationNameBytes] = {};
  };

  HRESULT StoreLocked(tTextpage* record);
  // A copy of the current page (0) or a stored page into `cells`; false
  // when there is none.
  bool CopyPageOut(int pageNumber, tTextpage& record, std::vector<BYTE>& cells);
  HRESULT GoToPage(int target, bool fromHistory);
  HRESULT RunLink(std::int32_t value);
  HRESULT OnPageDone(const tTextpage* record);
  HRESULT OnStation(WORD cni, const tVTS_TSP_STATION* station);
  HRESULT OnChannelReset();
  void ClearChains();
  void SetStationName(const char* name);
  bool HasStationName() const { return m_station.name[0] != 0; }
  // A page of magazines 1-8 is stored (chains locked).
  bool HasPagesToSave();
  HRESULT SaveLocked(CTtxArchive& archive);
  HRESULT SaveFileLocked(const std::string& path);
  HRESULT LoadPages(CTtxArchive& archive);
  // The data folder shared by the page stores of the process, kept while
  // one exists.
  static void RetainDataFolder();
  static void ReleaseDataFolder();
  static std::string DataFolder();

  mutable std::recursive_mutex m_mutex;
  std::atomic_flag m_bLocked = ATOMIC_FLAG_INIT;

  SStation m_station;
  TtxPageCallback m_callbacks[2] = {};
  void* m_callbackContexts[2] = {};
  int m_selected = 0;
  std::vector<tSubtitlePage> m_subtitles;
  std::vector<tSubtitlePage> m_newsflashes;

  tTextpage m_CurrentPage{};
  std::unique_ptr<BYTE[]> m_currentCells;
  std::unique_ptr<WORD[]> m_currentLinks;
  std::unique_ptr<CTextPage[]> m_pChains;  // magazines 1-9 at 0-8

  bool m_bHold = false;
  bool m_bTopSeen = false;
  bool m_bReceiving = false;
  bool m_bSearching = false;
  int m_nRequestedPage = 0;
  int m_nCurrentPage = 0;
  HWND m_hExportWnd = nullptr;
  int m_nExportFormat = 0;
  WORD m_wLanguage = 0x409;

  std::array<BYTE, 8> m_confirmedClock{};
  std::array<BYTE, 8> m_candidateClock{};
  bool m_bClockConfirmed = false;
  bool m_bClockCandidate = false;

  std::array<int, kHistoryEntries> m_history{};
  int m_historyCount = 0;
  int m_historyPosition = 0;

  // The page of an event, copied: the store works on its own copy.
  tTextpage m_incoming{};
  std::unique_ptr<BYTE[]> m_incomingCells;
};
