#pragma once
// `CTeletextWnd`: a self-contained teletext child window. It shows the page
// the library's renderer draws, hands the renderer its mouse and keyboard
// input, and passes the VBI decoder filter's notices of the VBI format and
// of the filter's own renderer to the library. It drives the library only
// through its C interface (ITtxCalls, ttx_calls.h). A host makes the
// object, calls Create and later destroys the window; the object then
// deletes itself (once the window layer has finished destroying the window,
// from the window thread's event loop).

#include "libs/teletext/windows/ttx_calls.h"
#include "platform/ui/window/window.h"
#include "libs/teletext/core/ttx_export.h"

struct IGraphBuilder;

class TTX_EXPORT CTeletextWnd : public CWindow {
 public:
  // The library's calls (the process's, SetTeletextCalls, when none is
  // given).
  explicit CTeletextWnd(ITtxCalls* calls = nullptr);
  // TT_EPG_Done, TTW_Done, TT_Done; a graph still held is released.
  ~CTeletextWnd() override;

  // A null parent or graph: FALSE, no window. Then TT_Init (a failure:
  // FALSE), the guide without a window (TT_EPG_Init at 0, 0, 400, 300), the
  // child window "TeletextWindow" at the rectangle (its control id the low
  // bits of the object's address; FALSE when it cannot be made, the engine
  // and guide staying), TTW_Init, TT_DSP_Init with the rectangle and the
  // window, TT_DSP_DlgProc (WM_SIZE, 0, width | height << 16): TRUE.
  virtual BOOL Create(const RECT& rect, CWindow* parent, IGraphBuilder* graph, bool flag);
  // 0x10 selects the first callback pair, 0x12 the second; while the second
  // is selected, 0x100 and 0x20 switch the transparency (with the colour
  // key of the graph's video renderer). Everything else TT_DSP_SetDisplayMode.
  virtual HRESULT TTW_SetDisplayMode(WORD mode, DWORD value);
  // Keeps the graph (no reference added, the previous one forgotten), makes
  // this window the target of the event forwarder and registers it
  // (TT_SetCallback): 0.
  virtual HRESULT TTW_Init(IGraphBuilder* graph, bool flag);
  // Events 0x23035F80-0x23035F9F forwarded from the engine: ignored, 0.
  virtual HRESULT TTW_CallbackData(DWORD eventId, WORD channelId, tTextpage* page, void* data, int count);
  virtual HRESULT TTW_VBI_Paint(CDC& dc);
  virtual HRESULT TTW_GetStationName(char* buffer, int size);
  virtual HRESULT TTW_SetVideoMode(bool ntsc);
  // The key of the graph's video renderer (Overlay Mixer, then Video
  // Renderer, then Video Mixing Renderer; none: 0) shifted left by 8, to
  // TT_DSP_Transparent.
  virtual HRESULT TTW_Transparent(bool flag);
  virtual HRESULT TTW_Reveal(bool flag);
  virtual HRESULT TTW_Navigate(int pageNumber, int command);
  virtual HRESULT TTW_DoubleHeight(bool flag);
  virtual HRESULT TTW_Hold(bool flag);
  virtual HRESULT TTW_ChannelChange();
  // Unregisters from the filter, stops simulated data, forgets the graph
  // (without releasing it) and the user callback: 0.
  virtual HRESULT TTW_Done();
  virtual HRESULT TTW_ResizeFrame(const RECT& rect);
  virtual HRESULT TTW_PageSave(const char* fileName, int pageNumber, int value, int format);
  virtual HRESULT TTW_GetVtsStation(tVTS_TSP_STATION* station);
  // The VBI decoder filter's notices: the VBI format (0x23035F15) and its
  // renderer's callback pair (0x23035F16) to TT_CallbackData; others
  // E_NOTIMPL.
  virtual HRESULT VBIDataCallback(DWORD eventId, WORD channelId, void* p, void* q, int n);
  // Registers the window's data process with the VBI decoder filter of the
  // graph (`attach` exactly 1) or unregisters it (anything else), as
  // CTtxDataProcess::VBI_Decode does: the host's start of live decoding.
  HRESULT VBI_Decode(int attach, int second);

  IGraphBuilder* GetGraph() const { return m_graph; }
  bool SecondPairSelected() const { return m_bSecondPair; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // The engine's user callback: events to the target window.
  static HRESULT EventForwarder(DWORD eventId, WORD channelId, std::uintptr_t p, std::uintptr_t q, LONG n);
  DWORD RendererColourKey() const;
  void ScheduleDelete();

  ITtxCalls* m_calls;
  IGraphBuilder* m_graph = nullptr;
  bool m_bSecondPair = false;
  bool m_bDeleting = false;
  CWindow* m_guide = nullptr;
};

// The library's calls of the process (null: none).
void SetTeletextCalls(ITtxCalls* calls);
ITtxCalls* GetTeletextCalls();
