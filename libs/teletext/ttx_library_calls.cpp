/*
 * Forwards the teletext window's calls to the library's global TT_ functions and keeps one sink
 * that carries filter notices back to the bound window. BindWindow makes the sink, so it has to
 * come before VBI_Decode or enabling data. The sink remembers whether a renderer pair was
 * accepted, and VBI_Decode uses that when detaching to withdraw the pair.
 */
#include "libs/teletext/ttx_library_calls.h"

#include "libs/teletext/ttx_c_api.h"
#include "libs/teletext/windows/teletext_wnd.h"

CTtxLibraryCalls::CTtxLibraryCalls() = default;
CTtxLibraryCalls::~CTtxLibraryCalls() = default;

// The leading :: matters in each of these forwarders: without it the member would call itself
// without end.
HRESULT CTtxLibraryCalls::TT_Init() { return ::TT_Init(); }
HRESULT CTtxLibraryCalls::TT_Done() { return ::TT_Done(); }
HRESULT CTtxLibraryCalls::TT_SetCallback(VBIDATA_EVENT_CALLBACK callback) { return ::TT_SetCallback(callback); }

HRESULT CTtxLibraryCalls::TT_CallbackData(DWORD eventId, WORD channelId, tTextpage* page, void* data, int count) {
  return ::TT_CallbackData(eventId, channelId, page, data, count);
}

HRESULT CTtxLibraryCalls::TT_GetStationName(char* buffer, int size) { return ::TT_GetStationName(buffer, size); }
HRESULT CTtxLibraryCalls::TT_SetMode(int mode) { return ::TT_SetMode(mode); }
HRESULT CTtxLibraryCalls::TT_Navigate(int pageNumber, int command) { return ::TT_Navigate(pageNumber, command); }
HRESULT CTtxLibraryCalls::TT_ChannelChanged() { return ::TT_ChannelChanged(); }

HRESULT CTtxLibraryCalls::TT_PageSave(const char* fileName, int pageNumber, int value, int format) {
  return ::TT_PageSave(fileName, pageNumber, value, format);
}

HRESULT CTtxLibraryCalls::TT_GetVtsStation(tVTS_TSP_STATION* station) { return ::TT_GetVtsStation(station); }
HRESULT CTtxLibraryCalls::TT_DSP_Init(const RECT* frame, HWND window) { return ::TT_DSP_Init(frame, window); }

LRESULT CTtxLibraryCalls::TT_DSP_DlgProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::TT_DSP_DlgProc(message, wParam, lParam);
}

HRESULT CTtxLibraryCalls::TT_DSP_Transparent(int flag, DWORD key) { return ::TT_DSP_Transparent(flag, key); }
HRESULT CTtxLibraryCalls::TT_DSP_Reveal(int flag) { return ::TT_DSP_Reveal(flag); }
HRESULT CTtxLibraryCalls::TT_DSP_DoubleHeight(int flag) { return ::TT_DSP_DoubleHeight(flag); }
HRESULT CTtxLibraryCalls::TT_DSP_Hold(bool flag) { return ::TT_DSP_Hold(flag); }
HRESULT CTtxLibraryCalls::TT_DSP_SetDisplayMode(WORD mode, DWORD value) { return ::TT_DSP_SetDisplayMode(mode, value); }

HRESULT CTtxLibraryCalls::TT_EPG_Init(CWindow* parent, const RECT& rect, CWindow*& window, bool flag) {
  return ::TT_EPG_Init(parent, rect, window, flag);
}

HRESULT CTtxLibraryCalls::TT_EPG_Done() { return ::TT_EPG_Done(); }

HRESULT CTtxLibraryCalls::BindWindow(CTeletextWnd* window, IGraphBuilder* graph) {
  // The sink (a feeder with its threads) is made once a window needs it.
  if (!m_sink) {
    // With no sink yet there is nothing to unbind.
    if (!window) return S_OK;
    m_sink = std::make_unique<CWindowSink>();
  }
  // Stored before the graph is set, so a notice raised by that step already finds its window. A
  // null window silences an existing sink but does not destroy it.
  m_sink->window.store(window);
  return m_sink->SetGraphBuilder(graph);
}

HRESULT CTtxLibraryCalls::VBI_Decode(bool attach, bool second) {
  if (!m_sink) return E_POINTER;
  // The sink is detached before the pair is withdrawn, so the filter cannot register it again
  // afterwards through this sink. The exchange reads and clears the mark in one step, which keeps
  // a second detach from repeating the withdrawal.
  const HRESULT result = m_sink->VBI_Decode(attach ? 1 : 0, second ? 1 : 0);
  // The filter withdraws its renderer's pair only from a sink still
  // registered when it goes: once unregistered, the page store must not
  // keep drawing into a filter the host may destroy.
  if (!attach && m_sink->rendererPair.exchange(false)) {
    ::TT_CallbackData(VBIDATA_EVENT_RENDER_CALLBACKS, 0, nullptr, nullptr, 4);
  }
  return result;
}

HRESULT CTtxLibraryCalls::VBI_EnableData(bool enable, bool a, bool b, bool c) {
  // Without a sink, enabling fails, but disabling has already got what it wants.
  if (!m_sink) return enable ? E_FAIL : S_OK;
  return m_sink->VBI_EnableData(enable, a, b, c);
}

CTtxDataProcess* CTtxLibraryCalls::DataProcess() { return m_sink.get(); }

long CTtxLibraryCalls::CWindowSink::VBIDataCallback(unsigned long eventId, unsigned short channelId, void* p, void* q,
                                                    int n) {
  // Read once: BindWindow may change the member on another thread between the test and the call.
  CTeletextWnd* target = window.load();
  if (!target) return E_NOTIMPL;
  const HRESULT result = target->VBIDataCallback(static_cast<DWORD>(eventId), channelId, p, q, n);
  // Marked only when the window accepted the notice. A null p is the pair's withdrawal and clears
  // the mark, leaving VBI_Decode nothing to take back.
  if (eventId == VBIDATA_EVENT_RENDER_CALLBACKS && result == S_OK) rendererPair.store(p != nullptr);
  return result;
}
