#pragma once
// The tests' binding of the teletext window's calls (ITtxCalls): a real page
// store and a real renderer joined as the library's engine joins them (the
// renderer's callback pair is the store's callback A; clicked links and
// typed page numbers become Navigate; display modes reach the store's hold
// and callback selection first); every call is recorded with its
// arguments.

#include <string>
#include <vector>

#include "libs/teletext/pages/page_store.h"
#include "libs/teletext/windows/ttx_calls.h"
#include "libs/teletext/windows/vt_display.h"

class CTestTtxCalls : public ITtxCalls {
 public:
  CTestTtxCalls();
  ~CTestTtxCalls();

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
  // Not recorded: keeps the window and graph.
  HRESULT BindWindow(CTeletextWnd* window, IGraphBuilder* graph) override;
  HRESULT VBI_Decode(bool attach, bool second) override;
  HRESULT VBI_EnableData(bool enable, bool a, bool b, bool c) override;

  // The calls made, "TT_Navigate(0x150,0)" and the like, in order.
  std::vector<std::string> calls;
  // Calls whose name starts with `prefix`.
  std::vector<std::string> CallsOf(const std::string& prefix) const;
  bool initialised = false;
  VBIDATA_EVENT_CALLBACK userCallback = nullptr;
  HRESULT initResult = S_OK;
  CTeletextWnd* boundWindow = nullptr;
  IGraphBuilder* boundGraph = nullptr;

  CTtxPageDB store;
  CVTDisplay display;

 private:
  void Record(const char* format, ...) __attribute__((format(printf, 2, 3)));
  HWND m_window = nullptr;
  int m_doubleHeightStep = 0;
};
