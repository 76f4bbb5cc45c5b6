#pragma once
// The teletext library's C interface. TT_ functions create, drive and end
// the one engine of the process (ttx_engine.h); every one but TT_Init
// answers E_FAIL while no engine exists (TT_EPG_GetData null). Results are
// COM codes: 0 done, 1 nothing done, negative a failure. The EPGDB_
// functions keep a second guide database of their own for readers that
// need the guide without a decoder.
//
// Functions exported under their bare names are declared extern "C"; the
// others keep C++ linkage (their exported names carry their argument
// types).
//
// Calling order: TT_Init; optionally TT_SetCallback; TT_DSP_Init with the
// page frame and the window, then TT_DSP_DlgProc for its messages; the
// guide (TT_EPG_Init); while receiving TT_DecodeVBI per VBI sample (or the
// DVB functions), TT_SetVbiFormat, TT_SetMode, TT_ChannelChanged after
// tuning; at the end TT_EPG_Done, TT_DSP_Done, TT_Done (TT_Done alone also
// tears everything down).

#include <cstdint>

#include "idl/teletext.h"
#include "libs/teletext/core/ttx_export.h"
#include "platform/win/types.h"

#define VELTHAR_API TTX_EXPORT

class CWindow;
class CEPGProgramming;

extern "C" {
// ---- life and events ----
VELTHAR_API HRESULT TT_Init();
VELTHAR_API HRESULT TT_Done();
VELTHAR_API HRESULT TT_SetCallback(VBIDATA_EVENT_CALLBACK callback);

// ---- decoding ----
// Below 46 bytes: ignored, 0.
VELTHAR_API HRESULT TT_DecodeVBI(const BYTE* data, DWORD size);
// Nonzero: NTSC captions and XDS; 0: teletext.
VELTHAR_API HRESULT TT_SetMode(int mode);
// The decoder's channel state reset, the store cleared, page 100 shown.
VELTHAR_API HRESULT TT_ChannelChanged();

// ---- queries ----
VELTHAR_API HRESULT TT_GetStationName(char* buffer, int size);
VELTHAR_API HRESULT TT_GetNTSCData(BYTE* buffer512);
VELTHAR_API HRESULT TT_GetVtsStation(tVTS_TSP_STATION* station);
// Page: magazine x 256 + page byte (0: the page on screen); `value` is not
// read. 1 without a file name.
VELTHAR_API HRESULT TT_PageSave(const char* fileName, int pageNumber, int value, int format);

// ---- display ----
VELTHAR_API HRESULT TT_DSP_Init(const RECT* frame, HWND window);
VELTHAR_API HRESULT TT_DSP_Done();
VELTHAR_API LRESULT TT_DSP_DlgProc(UINT message, WPARAM wParam, LPARAM lParam);
VELTHAR_API HRESULT TT_Navigate(int pageNumber, int command);
// Zero steps normal, upper half, lower half; nonzero normal.
VELTHAR_API HRESULT TT_DSP_DoubleHeight(int flag);
// Zero toggles reveal and conceal; nonzero conceals.
VELTHAR_API HRESULT TT_DSP_Reveal(int flag);
// Zero toggles transparent (keyed by `key`) and opaque; nonzero opaque.
VELTHAR_API HRESULT TT_DSP_Transparent(int flag, DWORD key);

// ---- programme guide ----
VELTHAR_API HRESULT TT_EPG_Done();
VELTHAR_API HRESULT TT_EPG_SetFonts(int kind, int points, const char* face);
VELTHAR_API HRESULT TT_EPG_SetNavigationButtons(int pair, int width, int height, int upA, int downA, int upB,
                                                int downB);
VELTHAR_API HRESULT TT_EPG_SetParameters(int timeBarHeight, int informationHeight, int rowHeight, int rowGap,
                                         int channelWidth, int columnGap, int unused1, int unused2, int slotCount);

// ---- the separate guide database ----
VELTHAR_API HRESULT EPGDB_Init();
VELTHAR_API HRESULT EPGDB_Done();
VELTHAR_API HRESULT EPGDB_GetDataAI(const tAI** ai);
VELTHAR_API HRESULT EPGDB_GetProgramming(DWORD network, CEPGProgramming** first);
VELTHAR_API HRESULT EPGDB_EnumCurNetworkProgramming(void* handle, DWORD network, bool first,
                                                    CEPGProgramming** cursor, tProgramming** data);
VELTHAR_API HRESULT EPGDB_GetEPGMJD(DWORD word, bool twoDigitYear, int* year, int* month, int* day, int* hours,
                                    int* minutes);
}

// ---- with C++ linkage ----
VELTHAR_API HRESULT TT_CallbackData(DWORD eventId, WORD channelId, tTextpage* page, void* data, int count);
// One 188-byte transport stream packet.
VELTHAR_API HRESULT TT_DVB_DecodeTS(unsigned char* packet, DWORD length);
VELTHAR_API HRESULT TT_DVB_DecodePS(unsigned char* data, DWORD length, DWORD pid);
VELTHAR_API HRESULT TT_DVB_SetPID(DWORD pid);
VELTHAR_API HRESULT TT_SetVbiFormat(tVbiFormat* format);
// Three blocks of the task allocator; the caller frees each with
// CoTaskMemFree. E_FAIL and null when no subtitle or news page is known.
VELTHAR_API HRESULT TT_GetSubtitles(tSubtitlePages*& pages);
VELTHAR_API HRESULT TT_DSP_Hold(bool flag);
VELTHAR_API HRESULT TT_DSP_SetDisplayMode(WORD mode, DWORD value);
// The guide from the running program's folder ("db/EPGData.dat" there).
VELTHAR_API HRESULT TT_EPG_Init();
// The guide from the teletext data folder and, with a parent, its grid
// window; 1 when a grid exists already. `window` is not written, `flag`
// has no effect.
VELTHAR_API HRESULT TT_EPG_Init(CWindow* parent, const RECT& rect, CWindow*& window, bool flag);
VELTHAR_API HRESULT TT_EPG_Process(WORD value, DWORD kind, void* record);
// A guide item (kinds 0x101, 0x102, 0x112, 0x122, 0x182 of the database);
// for 0x102 with a date (year << 16 | month << 8 | day) the first
// programme of the station that has not ended by the time (hour << 8 |
// minute). Null when none.
VELTHAR_API void* TT_EPG_GetData(DWORD kind, DWORD station, DWORD date, DWORD time);

// Inside the library: a buffer of a kind (0x80 data units, 0xC0 guide
// records) to the decoder; E_FAIL without engine.
HRESULT TtxDecodeData(const BYTE* data, WORD count, std::size_t size, BYTE kind);
