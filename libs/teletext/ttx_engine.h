#pragma once
// `CTtxEngine`: the one object per process behind the teletext library's C
// interface (ttx_c_api.h). It joins the library's parts: the page renderer,
// the page store, the decoder chain (station part, sampling clock, guide
// block decoder, NTSC decoder), the guide database and the DVB teletext
// input, and routes the decoder's events between them and the host's
// callback. Every TT_ function checks that the engine exists and calls the
// operation of the same name here with its arguments unchanged.
//
// Threads: decoding (DecodeVBI, the DVB input, the events it raises) runs
// on the thread that delivers the data; display, navigation and guide
// operations on the display window's thread. The engine itself takes no
// lock; its parts guard their own data. Start and Stop run on one thread.

#include <atomic>
#include <cstdint>
#include <memory>

#include "idl/teletext.h"
#include "libs/teletext/core/channels.h"
#include "libs/teletext/core/dvb_teletext.h"
#include "libs/teletext/core/ntsc_decode.h"
#include "libs/teletext/core/ttx_settings.h"
#include "libs/teletext/core/vbi_synch.h"
#include "libs/teletext/guide/epg_block_decoder.h"
#include "libs/teletext/guide/epg_database.h"
#include "libs/teletext/pages/page_store.h"
#include "libs/teletext/windows/vt_display.h"
#include "platform/win/types.h"

class CWindow;
class CEPGWindow;

// The range of event ids passed on to the host's callback.
constexpr DWORD kUserEventFirst = 0x23035F80;
constexpr DWORD kUserEventLast = 0x23035F9F;

class CTtxEngine final : public ITtxEventTarget {
 public:
  CTtxEngine();
  ~CTtxEngine();
  CTtxEngine(const CTtxEngine&) = delete;
  CTtxEngine& operator=(const CTtxEngine&) = delete;

  // The renderer's callbacks become the store's first pair, the decoder
  // reports through ForwardDecoderEvent, page 100 is asked for. The
  // decoder's registration result (0, or 1 when its buffers could not be
  // made).
  HRESULT Start();
  // Host callback gone, the store's first pair gone, guide done, display
  // done. Harmless a second time.
  HRESULT Stop();

  // ---- events ----
  // 0x23035F16: the store's second callback pair (p, q); 0x23035F15: the
  // VBI format (q); anything else: the page store, then the host's
  // callback for 0x23035F80-0x23035F9F. The store's answer.
  HRESULT CallbackData(DWORD eventId, WORD channelId, std::uintptr_t p, std::uintptr_t q, LONG n);
  HRESULT OnDecoderEvent(DWORD eventId, WORD channelId, std::uintptr_t first, std::uintptr_t second,
                         LONG third) override;
  HRESULT SetCallback(VBIDATA_EVENT_CALLBACK callback);

  // ---- decoding ----
  HRESULT DecodeVBI(const BYTE* data, std::size_t size);
  // One buffer of a kind (data units 0x80, guide records 0xC0): as the
  // decoder's DecodeData takes them.
  HRESULT DecodeData(const BYTE* data, WORD count, std::size_t size, BYTE kind);
  HRESULT DVB_DecodeTS(const BYTE* packet, std::size_t length);
  HRESULT DVB_DecodePS(const BYTE* data, std::size_t length, DWORD pid);
  HRESULT DVB_SetPID(DWORD pid);
  HRESULT SetVbiFormat(const tVbiFormat* format);
  HRESULT SetMode(int mode);
  HRESULT ChannelChanged();

  // ---- queries ----
  HRESULT GetStationName(char* buffer, int size);
  HRESULT GetNTSCData(BYTE* buffer);
  HRESULT GetVtsStation(tVTS_TSP_STATION* station);
  HRESULT GetSubtitles(tSubtitlePages*& pages);
  HRESULT PageSave(const char* fileName, int pageNumber, int value, int format);

  // ---- display ----
  HRESULT DSP_Init(const RECT* frame, HWND window);
  HRESULT DSP_Done();
  LRESULT DSP_DlgProc(UINT message, WPARAM wParam, LPARAM lParam);
  HRESULT Navigate(int pageNumber, int command);
  HRESULT DSP_DoubleHeight(int flag);
  HRESULT DSP_Reveal(int flag);
  HRESULT DSP_Transparent(int flag, DWORD key);
  HRESULT DSP_Hold(bool flag);
  HRESULT DSP_SetDisplayMode(WORD mode, DWORD value);

  // ---- programme guide ----
  // From the folder of the running program: "db/EPGData.dat" there.
  HRESULT EPG_InitFromProgramFolder();
  // From the teletext data folder, armed, teletext mode, and with a parent
  // the guide grid.
  HRESULT EPG_Init(CWindow* parent, const RECT& rect, CWindow*& window, bool flag);
  // Guide done: the database saved and ended, the grid deleted. 0.
  HRESULT EPG_Done();
  HRESULT EPG_Process(WORD value, DWORD kind, void* record);
  std::uintptr_t EPG_GetData(DWORD kind, DWORD station, DWORD date, DWORD time);
  HRESULT EPG_SetFonts(int kind, int points, const char* face);
  HRESULT EPG_SetNavigationButtons(int a, int b, int c, int d, int e, int f, int g);
  HRESULT EPG_SetParameters(int a, int b, int c, int d, int e, int f, int g, int h, int i);
  // Day, month, year (two digits), hours, minutes and 0 of a packed guide
  // time: 0; 1 for a null output.
  HRESULT EPG_DateOf(DWORD word, int out[6]);

  // For tests: the parts.
  CTtxPageDB& Store() { return m_store; }
  CVTDisplay& Display() { return m_display; }
  CNTSCDecode& Decoder() { return m_decoder; }
  CEPGDatabase& Guide() { return m_guide; }
  CEPGWindow* GuideWindow() const { return m_guideWindow; }

 private:
  // The DVB input: complete PES packets to the decoder chain, the guide
  // opened from the program folder before the first decode.
  class CDvbInput final : public CDVBTeletextDecoder {
   public:
    explicit CDvbInput(CTtxEngine& engine) : m_engine(engine) {}
    HRESULT PESComplete(const BYTE* pes, std::size_t length) override;
    HRESULT DecodeTS(const BYTE* packet, std::size_t length) override;
    HRESULT DecodePS(const BYTE* data, std::size_t length, DWORD pid) override;

   private:
    CTtxEngine& m_engine;
  };

  // The guide block decoder's records to this engine's database (not to
  // whichever database the process made last).
  static HRESULT GuideRecord(DWORD code, DWORD identifier, DWORD zero, std::uintptr_t record, DWORD value);
  void OpenGuideForDvb();
  DWORD PackedDateOf(DWORD endWord);

  // Parts, destroyed in reverse: DVB input, guide, decoder chain, store,
  // renderer.
  CVTDisplay m_display;
  CTtxPageDB m_store;
  CChannels m_channels;
  CVBISynch m_clock;
  CEPGBlockDecoder m_blockDecoder;
  CNTSCDecode m_decoder;
  CEPGDatabase m_guide;
  CDvbInput m_dvb;

  // Set on the window's thread, called on the decoding thread.
  std::atomic<VBIDATA_EVENT_CALLBACK> m_callback{nullptr};
  HWND m_window = nullptr;
  int m_doubleHeightStep = 0;
  bool m_guideOpenedForDvb = false;
  CEPGWindow* m_guideWindow = nullptr;
  // TT_EPG_GetData's one-entry cache: the day part last converted and its
  // packed date.
  DWORD m_cachedDay = 0xFFFFFFFF;
  DWORD m_cachedDate = 0;
};

// The engine of the process; null while none exists.
CTtxEngine* TtxEngine();
