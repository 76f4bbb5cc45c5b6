#pragma once
// What the teletext window calls of the teletext library: one method per
// function of the library's C interface that it uses (same names and
// arguments; see the library's frame), and the data-process part's
// BindWindow, VBI_Decode and VBI_EnableData. The library's frame binds it
// to the real functions; the tests bind it to a page store and a renderer
// of their own.
//
// The user callback that TT_SetCallback registers takes the five values of
// a decoder event (idl/teletext.h).

#include <cstdint>

#include "idl/teletext.h"
#include "platform/win/types.h"

class CWindow;
class CTeletextWnd;
struct IGraphBuilder;

class ITtxCalls {
 public:
  virtual HRESULT TT_Init() = 0;
  virtual HRESULT TT_Done() = 0;
  virtual HRESULT TT_SetCallback(VBIDATA_EVENT_CALLBACK callback) = 0;
  virtual HRESULT TT_CallbackData(DWORD eventId, WORD channelId, tTextpage* page, void* data, int count) = 0;
  virtual HRESULT TT_GetStationName(char* buffer, int size) = 0;
  virtual HRESULT TT_SetMode(int mode) = 0;
  virtual HRESULT TT_Navigate(int pageNumber, int command) = 0;
  virtual HRESULT TT_ChannelChanged() = 0;
  virtual HRESULT TT_PageSave(const char* fileName, int pageNumber, int value, int format) = 0;
  virtual HRESULT TT_GetVtsStation(tVTS_TSP_STATION* station) = 0;
  virtual HRESULT TT_DSP_Init(const RECT* frame, HWND window) = 0;
  virtual LRESULT TT_DSP_DlgProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual HRESULT TT_DSP_Transparent(int flag, DWORD key) = 0;
  virtual HRESULT TT_DSP_Reveal(int flag) = 0;
  virtual HRESULT TT_DSP_DoubleHeight(int flag) = 0;
  virtual HRESULT TT_DSP_Hold(bool flag) = 0;
  virtual HRESULT TT_DSP_SetDisplayMode(WORD mode, DWORD value) = 0;
  virtual HRESULT TT_EPG_Init(CWindow* parent, const RECT& rect, CWindow*& window, bool flag) = 0;
  virtual HRESULT TT_EPG_Done() = 0;
  // The data-process part. BindWindow names the window that takes the VBI
  // decoder filter's notices and the graph VBI_Decode binds the filter in
  // (null, null: none).
  virtual HRESULT BindWindow(CTeletextWnd* window, IGraphBuilder* graph) = 0;
  virtual HRESULT VBI_Decode(bool attach, bool second) = 0;
  virtual HRESULT VBI_EnableData(bool enable, bool a, bool b, bool c) = 0;

 protected:
  ~ITtxCalls() = default;
};
