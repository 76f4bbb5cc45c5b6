#pragma once
// The teletext window's calls (ITtxCalls) over the library's real
// functions: the TT_ functions of the C interface and, for the data-process
// part, a CTtxDataProcess whose filter notices go to the bound window. The
// library installs one for the process when it is loaded
// (SetTeletextCalls), so a CTeletextWnd made without calls of its own
// drives the engine.

#include <atomic>
#include <memory>

#include "libs/teletext/ttx_data_process.h"
#include "libs/teletext/windows/ttx_calls.h"

class CTtxLibraryCalls final : public ITtxCalls {
 public:
  CTtxLibraryCalls();
  ~CTtxLibraryCalls();
  CTtxLibraryCalls(const CTtxLibraryCalls&) = delete;
  CTtxLibraryCalls& operator=(const CTtxLibraryCalls&) = delete;

  HRESULT TT_Init() override;
  HRESULT TT_Done() override;
  HRESULT TT_SetCallback(VBIDATA_EVENT_CALLBACK callback) override;
  HRESULT TT_CallbackData(DWORD eventId, WORD channelId, tTextpage* page, void* data, int count) override;
  HRESULT TT_GetStationName(char* buffer, int size) override;
  HRESULT TT_SetMode(int mode) override;
  HRESULT TT_Navigate(int pageNumber, int command) override;
  HRESULT TT_ChannelChanged() override;
  HRESULT TT_PageSave(const char* fileName, int pageNumber, int value, int format) override;
  HRESULT TT_GetVtsStation(tVTS_TSP_STATION* station) override;
  HRESULT TT_DSP_Init(const RECT* frame, HWND window) override;
  LRESULT TT_DSP_DlgProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  HRESULT TT_DSP_Transparent(int flag, DWORD key) override;
  HRESULT TT_DSP_Reveal(int flag) override;
  HRESULT TT_DSP_DoubleHeight(int flag) override;
  HRESULT TT_DSP_Hold(bool flag) override;
  HRESULT TT_DSP_SetDisplayMode(WORD mode, DWORD value) override;
  HRESULT TT_EPG_Init(CWindow* parent, const RECT& rect, CWindow*& window, bool flag) override;
  HRESULT TT_EPG_Done() override;
  HRESULT BindWindow(CTeletextWnd* window, IGraphBuilder* graph) override;
  HRESULT VBI_Decode(bool attach, bool second) override;
  HRESULT VBI_EnableData(bool enable, bool a, bool b, bool c) override;

  // The sink registered with the filter (made at the first BindWindow;
  // null before).
  CTtxDataProcess* DataProcess();

 private:
  // The data process of a window: the filter's notices to the window.
  class CWindowSink final : public CTtxDataProcess {
   public:
    long VBIDataCallback(unsigned long eventId, unsigned short channelId, void* p, void* q, int n) override;
    // Set on the window's thread, read on the filter's streaming thread.
    std::atomic<CTeletextWnd*> window{nullptr};
    // The engine holds the filter's renderer pair (passed on to the window).
    std::atomic<bool> rendererPair{false};
  };
  std::unique_ptr<CWindowSink> m_sink;
};
