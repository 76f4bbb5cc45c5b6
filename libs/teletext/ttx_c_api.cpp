/*
 * Forwards the flat TT_ calls to one engine object held in a file-level pointer, and the EPGDB_
 * calls to a guide database held in a second one. TT_Init creates the engine and TT_Done deletes
 * it; the calls between test the pointer, pass their arguments on and hand back the engine's
 * result. The database has its own EPGDB_Init and EPGDB_Done and works without an engine. The two
 * groups report a missing object differently: E_FAIL for the engine, E_POINTER for the database.
 */
#include "libs/teletext/ttx_c_api.h"

#include <new>
#include <string>

#include "libs/teletext/core/ttx_settings.h"
#include "libs/teletext/guide/epg_database.h"
#include "libs/teletext/guide/epg_mjd.h"
#include "libs/teletext/guide/epg_programming.h"
#include "libs/teletext/ttx_engine.h"

namespace {

// Owned here: set by TT_Init, deleted and nulled by TT_Done. Null means that no engine exists.
CTtxEngine* g_engine = nullptr;
// The separate guide database of the EPGDB_ functions.
CEPGDatabase* g_database = nullptr;

}  // namespace

// Lends the engine without giving up ownership. The result is null before TT_Init and after
// TT_Done, so a caller should fetch it anew instead of keeping it.
CTtxEngine* TtxEngine() { return g_engine; }

// ---- life and events ---------------------------------------------------------------------------

HRESULT TT_Init() {
  // A repeated call succeeds without starting anything and is not counted, so a single TT_Done
  // ends the engine for every user.
  if (g_engine) return S_OK;
  g_engine = new (std::nothrow) CTtxEngine();
  // The nothrow form turns a failed allocation into null, which is reported as a result code
  // instead of a thrown std::bad_alloc.
  if (!g_engine) return E_FAIL;
  return g_engine->Start();
}

HRESULT TT_Done() {
  if (!g_engine) return E_FAIL;
  // The pointer is still set while Stop runs, so code reached from Stop can still find the engine
  // through TtxEngine().
  g_engine->Stop();
  CTtxEngine* engine = g_engine;
  // Cleared before the delete, so a TT_ call made from the destructor gets E_FAIL instead of
  // reaching a half-destroyed engine.
  g_engine = nullptr;
  delete engine;
  return S_OK;
}

HRESULT TT_SetCallback(VBIDATA_EVENT_CALLBACK callback) {
  return g_engine ? g_engine->SetCallback(callback) : E_FAIL;
}

HRESULT TT_CallbackData(DWORD eventId, WORD channelId, tTextpage* page, void* data, int count) {
  if (!g_engine) return E_FAIL;
  // The engine takes both pointers as integers wide enough to hold them; nothing is read through
  // them here.
  return g_engine->CallbackData(eventId, channelId, reinterpret_cast<std::uintptr_t>(page),
                                reinterpret_cast<std::uintptr_t>(data), count);
}

// ---- decoding ----------------------------------------------------------------------------------

HRESULT TT_DecodeVBI(const BYTE* data, DWORD size) { return g_engine ? g_engine->DecodeVBI(data, size) : E_FAIL; }

// Count and size travel separately, so the decoder still sees the unit boundaries. TT_DecodeVBI
// gets only a total length.
HRESULT TtxDecodeData(const BYTE* data, WORD count, std::size_t size, BYTE kind) {
  return g_engine ? g_engine->DecodeData(data, count, size, kind) : E_FAIL;
}

HRESULT TT_DVB_DecodeTS(unsigned char* packet, DWORD length) {
  return g_engine ? g_engine->DVB_DecodeTS(packet, length) : E_FAIL;
}

// Length comes before pid here, while the feeder's hook VIDTEXT_DVB_DecodePS takes pid first. Both
// are integers, so the compiler would not catch a swap.
HRESULT TT_DVB_DecodePS(unsigned char* data, DWORD length, DWORD pid) {
  return g_engine ? g_engine->DVB_DecodePS(data, length, pid) : E_FAIL;
}

HRESULT TT_DVB_SetPID(DWORD pid) { return g_engine ? g_engine->DVB_SetPID(pid) : E_FAIL; }
HRESULT TT_SetVbiFormat(tVbiFormat* format) { return g_engine ? g_engine->SetVbiFormat(format) : E_FAIL; }
HRESULT TT_SetMode(int mode) { return g_engine ? g_engine->SetMode(mode) : E_FAIL; }
HRESULT TT_ChannelChanged() { return g_engine ? g_engine->ChannelChanged() : E_FAIL; }

// ---- queries -----------------------------------------------------------------------------------

HRESULT TT_GetStationName(char* buffer, int size) {
  return g_engine ? g_engine->GetStationName(buffer, size) : E_FAIL;
}

HRESULT TT_GetNTSCData(BYTE* buffer512) { return g_engine ? g_engine->GetNTSCData(buffer512) : E_FAIL; }
HRESULT TT_GetVtsStation(tVTS_TSP_STATION* station) { return g_engine ? g_engine->GetVtsStation(station) : E_FAIL; }

HRESULT TT_GetSubtitles(tSubtitlePages*& pages) {
  if (!g_engine) {
    // Nulled because no engine is there to write it; the caller never sees a stale pointer that it
    // might free.
    pages = nullptr;
    return E_FAIL;
  }
  return g_engine->GetSubtitles(pages);
}

HRESULT TT_PageSave(const char* fileName, int pageNumber, int value, int format) {
  return g_engine ? g_engine->PageSave(fileName, pageNumber, value, format) : E_FAIL;
}

// ---- display -----------------------------------------------------------------------------------

HRESULT TT_DSP_Init(const RECT* frame, HWND window) { return g_engine ? g_engine->DSP_Init(frame, window) : E_FAIL; }
HRESULT TT_DSP_Done() { return g_engine ? g_engine->DSP_Done() : E_FAIL; }

LRESULT TT_DSP_DlgProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Without an engine the message result is E_FAIL, which is not zero, so a window procedure must
  // not take it for a handled message.
  return g_engine ? g_engine->DSP_DlgProc(message, wParam, lParam) : E_FAIL;
}

HRESULT TT_Navigate(int pageNumber, int command) { return g_engine ? g_engine->Navigate(pageNumber, command) : E_FAIL; }
HRESULT TT_DSP_DoubleHeight(int flag) { return g_engine ? g_engine->DSP_DoubleHeight(flag) : E_FAIL; }
HRESULT TT_DSP_Reveal(int flag) { return g_engine ? g_engine->DSP_Reveal(flag) : E_FAIL; }
HRESULT TT_DSP_Transparent(int flag, DWORD key) { return g_engine ? g_engine->DSP_Transparent(flag, key) : E_FAIL; }
HRESULT TT_DSP_Hold(bool flag) { return g_engine ? g_engine->DSP_Hold(flag) : E_FAIL; }

HRESULT TT_DSP_SetDisplayMode(WORD mode, DWORD value) {
  return g_engine ? g_engine->DSP_SetDisplayMode(mode, value) : E_FAIL;
}

// ---- programme guide ---------------------------------------------------------------------------

HRESULT TT_EPG_Init() { return g_engine ? g_engine->EPG_InitFromProgramFolder() : E_FAIL; }

HRESULT TT_EPG_Init(CWindow* parent, const RECT& rect, CWindow*& window, bool flag) {
  return g_engine ? g_engine->EPG_Init(parent, rect, window, flag) : E_FAIL;
}

HRESULT TT_EPG_Done() { return g_engine ? g_engine->EPG_Done() : E_FAIL; }

HRESULT TT_EPG_Process(WORD value, DWORD kind, void* record) {
  return g_engine ? g_engine->EPG_Process(value, kind, record) : E_FAIL;
}

void* TT_EPG_GetData(DWORD kind, DWORD station, DWORD date, DWORD time) {
  if (!g_engine) return nullptr;
  // The engine returns the item as an integer, turned back into a pointer here. In the packed
  // arguments 5 March 2024 is 0x07E80305 and 20:15 is 0x140F.
  return reinterpret_cast<void*>(g_engine->EPG_GetData(kind, station, date, time));
}

HRESULT TT_EPG_SetFonts(int kind, int points, const char* face) {
  return g_engine ? g_engine->EPG_SetFonts(kind, points, face) : E_FAIL;
}

HRESULT TT_EPG_SetNavigationButtons(int pair, int width, int height, int upA, int downA, int upB, int downB) {
  return g_engine ? g_engine->EPG_SetNavigationButtons(pair, width, height, upA, downA, upB, downB) : E_FAIL;
}

HRESULT TT_EPG_SetParameters(int timeBarHeight, int informationHeight, int rowHeight, int rowGap, int channelWidth,
                             int columnGap, int unused1, int unused2, int slotCount) {
  if (!g_engine) return E_FAIL;
  // Nine integers matched by position alone: a change of order here must be made in the engine's
  // method and in TtxEPG_SetParameters too.
  return g_engine->EPG_SetParameters(timeBarHeight, informationHeight, rowHeight, rowGap, channelWidth, columnGap,
                                     unused1, unused2, slotCount);
}

// ---- the separate guide database ----------------------------------------------------------------

HRESULT EPGDB_Init() {
  // A database that exists already is kept as it is; the data file is not opened again.
  if (g_database) return S_OK;
  g_database = new (std::nothrow) CEPGDatabase();
  if (!g_database) return E_FAIL;
  std::string folder;
  if (GetTeletextFolder(folder) != S_OK) return E_FAIL;
  // The file name is appended without a separator, so a folder must end in one: "data/" gives
  // "data/db/EPGData.dat". An empty folder falls back to the current directory.
  if (folder.empty()) folder = "./";
  return g_database->Init(0, (folder + "db/EPGData.dat").c_str(), nullptr, 0);
}

HRESULT EPGDB_Done() {
  if (!g_database) return E_POINTER;
  // Done runs while the database is still reachable; the pointer is then cleared before the
  // delete, in the same order as in TT_Done.
  g_database->Done(false);
  CEPGDatabase* database = g_database;
  g_database = nullptr;
  delete database;
  return S_OK;
}

HRESULT EPGDB_GetDataAI(const tAI** ai) { return g_database ? g_database->GetAI(ai) : E_POINTER; }

HRESULT EPGDB_GetProgramming(DWORD network, CEPGProgramming** first) {
  return g_database ? g_database->GetFirstProgramme(network, first) : E_POINTER;
}

// Walks a network's programmes one per call, with *cursor as the only state between calls. For
// programmes A, B and C, a call with `first` true gives A, the next two give B and C, and the
// fourth gives E_FAIL with both outputs null. `network` matters only on the first call, and
// `handle` is only tested for null.
HRESULT EPGDB_EnumCurNetworkProgramming(void* handle, DWORD network, bool first, CEPGProgramming** cursor,
                                        tProgramming** data) {
  if (!handle || !cursor || !data) return E_FAIL;
  if (first) {
    *cursor = nullptr;
    *data = nullptr;
    // Both outputs are null before this lookup, so they stay null when no database exists and
    // E_POINTER comes back.
    const HRESULT result = EPGDB_GetProgramming(network, cursor);
    if (*cursor) *data = (*cursor)->GetData();
    return result;
  }
  // Read before the output is cleared, since the same variable carries the old position in and the
  // new one out.
  CEPGProgramming* current = *cursor;
  *cursor = nullptr;
  *data = nullptr;
  // A null cursor is what the end of the walk leaves behind, so calling again after the end fails
  // the same way.
  if (!current) return E_FAIL;
  CEPGProgramming* next = current->GetNext();
  if (!next) return E_FAIL;
  *cursor = next;
  *data = next->GetData();
  return S_OK;
}

HRESULT EPGDB_GetEPGMJD(DWORD word, bool twoDigitYear, int* year, int* month, int* day, int* hours, int* minutes) {
  // All outputs are checked before one is written, so a failure leaves them untouched. The
  // database must exist even though the conversion below does not read it.
  if (!g_database || !year || !month || !day || !hours || !minutes) return E_POINTER;
  // The conversion depends on `word` alone; `twoDigitYear` affects only the year.
  const CEPGMJD time(word);
  *year = time.GetYear(twoDigitYear);
  *month = time.GetMonth();
  *day = time.GetDay();
  *hours = time.GetHours();
  *minutes = time.GetMinutes();
  return S_OK;
}
