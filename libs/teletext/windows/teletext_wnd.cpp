/*
 * Connects a teletext child window to the library's engine: window messages and host calls go in
 * through the `ITtxCalls` pointer chosen at construction, and engine events come back through a
 * static callback. `g_target` holds one window for the whole process, so the last one to run
 * `TTW_Init` receives those events. `Create` must succeed before the engine has a window to draw
 * in, and `TTW_Init` must have stored the graph before a colour key can be read from it. Teardown
 * runs either from the destructor or, after WM_DESTROY, from a queued deletion, with `m_bDeleting`
 * keeping the two from both deleting the object.
 */
#include "libs/teletext/windows/teletext_wnd.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <memory>

#include "platform/com/com_ptr.h"
#include "platform/graph/filter_graph.h"
#include "platform/graph/graph_interfaces.h"
#include "platform/graph/video_renderer_keys.h"

namespace {

// Answers like a library without an engine.
class CNoCalls final : public ITtxCalls {
 public:
  HRESULT TT_Init() override { return E_FAIL; }
  HRESULT TT_Done() override { return E_FAIL; }
  HRESULT TT_SetCallback(VBIDATA_EVENT_CALLBACK) override { return E_FAIL; }
  HRESULT TT_CallbackData(DWORD, WORD, tTextpage*, void*, int) override { return E_FAIL; }
  HRESULT TT_GetStationName(char*, int) override { return E_FAIL; }
  HRESULT TT_SetMode(int) override { return E_FAIL; }
  HRESULT TT_Navigate(int, int) override { return E_FAIL; }
  HRESULT TT_ChannelChanged() override { return E_FAIL; }
  HRESULT TT_PageSave(const char*, int, int, int) override { return E_FAIL; }
  HRESULT TT_GetVtsStation(tVTS_TSP_STATION*) override { return E_FAIL; }
  HRESULT TT_DSP_Init(const RECT*, HWND) override { return E_FAIL; }
  LRESULT TT_DSP_DlgProc(UINT, WPARAM, LPARAM) override { return E_FAIL; }
  HRESULT TT_DSP_Transparent(int, DWORD) override { return E_FAIL; }
  HRESULT TT_DSP_Reveal(int) override { return E_FAIL; }
  HRESULT TT_DSP_DoubleHeight(int) override { return E_FAIL; }
  HRESULT TT_DSP_Hold(bool) override { return E_FAIL; }
  HRESULT TT_DSP_SetDisplayMode(WORD, DWORD) override { return E_FAIL; }
  HRESULT TT_EPG_Init(CWindow*, const RECT&, CWindow*&, bool) override { return E_FAIL; }
  HRESULT TT_EPG_Done() override { return E_FAIL; }
  HRESULT BindWindow(CTeletextWnd*, IGraphBuilder*) override { return E_FAIL; }
  HRESULT VBI_Decode(bool, bool) override { return E_FAIL; }
  HRESULT VBI_EnableData(bool, bool, bool, bool) override { return E_FAIL; }
};

// Stateless, so one object serves every window that was given no calls. Its failing `TT_Init`
// makes `Create` return FALSE before a window is made.
CNoCalls g_noCalls;
std::atomic<ITtxCalls*> g_calls{nullptr};
// The window the event forwarder hands the engine's events to.
std::atomic<CTeletextWnd*> g_target{nullptr};

constexpr DWORD kEventVbiFormat = 0x23035F15;
constexpr DWORD kEventRenderer = 0x23035F16;
constexpr WORD kSelectFirstPair = 0x10;
constexpr WORD kSelectSecondPair = 0x12;
constexpr WORD kBecomeOpaque = 0x100;
constexpr WORD kBecomeTransparent = 0x20;

// The first filter of the graph with the class id; null when none.
CComPtr<IBaseFilter> FindByClassId(IGraphBuilder* graph, const CLSID& clsid) {
  CComPtr<IEnumFilters> filters;
  if (FAILED(graph->EnumFilters(&filters)) || !filters) return {};
  filters->Reset();
  for (;;) {
    IBaseFilter* next = nullptr;
    ULONG fetched = 0;
    // At the end of the list `Next` returns S_FALSE, which ends the search with a null pointer.
    if (filters->Next(1, &next, &fetched) != S_OK || fetched != 1 || !next) return {};
    CComPtr<IBaseFilter> filter;
    // `Next` has already added a reference for the caller; `Attach` takes it over without adding
    // another, so a filter that doesn't match is released at the end of each pass.
    filter.Attach(next);
    CLSID id{};
    if (SUCCEEDED(filter->GetClassID(&id)) && id == clsid) return filter;
  }
}

// The colour key of the first input pin of the filter that answers
// IOverlay; 0 when none does.
DWORD OverlayKey(IBaseFilter* filter) {
  CComPtr<IEnumPins> pins;
  if (FAILED(CreatePinEnumerator(filter, &pins)) || !pins) return 0;
  for (;;) {
    IPin* next = nullptr;
    ULONG fetched = 0;
    if (pins->Next(1, &next, &fetched) != S_OK || fetched != 1 || !next) return 0;
    CComPtr<IPin> pin;
    pin.Attach(next);
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    // `direction` starts as output, and output pins are passed over; `continue` also releases the
    // pin.
    if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_INPUT) continue;
    CComPtr<IOverlay> overlay;
    if (FAILED(pin.QueryInterface(overlay)) || !overlay) continue;
    COLORKEY key;
    key.KeyType = CK_RGB;
    // The first input pin with IOverlay decides: if its key can't be read the answer is 0, and
    // later pins aren't tried.
    if (FAILED(overlay->GetColorKey(&key))) return 0;
    // Moves the three colour bytes up by one and leaves the lowest byte zero: 0x00FF00FF becomes
    // 0xFF00FF00.
    return key.LowColorValue << 8;
  }
}

}  // namespace

// Affects only windows constructed afterwards, since each one copies the pointer in its
// constructor. The object isn't owned here and has to outlive those windows.
void SetTeletextCalls(ITtxCalls* calls) { g_calls.store(calls); }
ITtxCalls* GetTeletextCalls() { return g_calls.load(); }

CTeletextWnd::CTeletextWnd(ITtxCalls* calls) : m_calls(calls ? calls : g_calls.load()) {
  if (!m_calls) m_calls = &g_noCalls;
}

CTeletextWnd::~CTeletextWnd() {
  // Set before anything else so that the WM_DESTROY raised by `DestroyWindow` below doesn't queue
  // a second deletion of this object.
  m_bDeleting = true;
  m_calls->TT_EPG_Done();
  TTW_Done();
  m_calls->TT_Done();
  // Another window may have become the target since; its registration must stay.
  if (g_target.load() == this) g_target.store(nullptr);
  // A graph still held is released (TTW_Done has forgotten it).
  if (m_graph) m_graph->Release();
  m_graph = nullptr;
  // Done here and not left to the base class, because `WindowProc` still resolves to this class
  // while this destructor body runs.
  DestroyWindow();
}

BOOL CTeletextWnd::Create(const RECT& rect, CWindow* parent, IGraphBuilder* graph, bool flag) {
  if (!parent || !graph) return FALSE;
  // Only negative results count as failure, so S_FALSE passes.
  if (m_calls->TT_Init() < 0) return FALSE;
  const RECT guide{0, 0, 400, 300};
  // The result is ignored: the teletext window is made even if the guide can't be.
  m_calls->TT_EPG_Init(nullptr, guide, m_guide, true);
  // On a 64-bit build the upper half of the address is dropped: 0x7F1234567890 gives the id
  // 0x34567890.
  const UINT id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(this));
  if (!CWindow::Create(parent, WS_CHILD | WS_VISIBLE, rect, id, "TeletextWindow")) return FALSE;
  TTW_Init(graph, flag);
  // Needs the window handle, so it can't come before `CWindow::Create`.
  m_calls->TT_DSP_Init(&rect, GetSafeHwnd());
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // Gives the engine its first size explicitly. A rectangle of 10, 20, 410, 320 is sent as 400 x
  // 300, packed as 0x012C0190.
  m_calls->TT_DSP_DlgProc(WM_SIZE, 0, MakePointLParam(width, height));
  return TRUE;
}

// ---- the library -------------------------------------------------------------------------------------

HRESULT CTeletextWnd::EventForwarder(DWORD eventId, WORD channelId, std::uintptr_t p, std::uintptr_t q, LONG n) {
  // Loaded once, so the null test and the call below use the same pointer.
  CTeletextWnd* target = g_target.load();
  if (!target) return E_FAIL;
  // The call is virtual, so a derived window receives the events by overriding `TTW_CallbackData`;
  // the version here drops them.
  return target->TTW_CallbackData(eventId, channelId, reinterpret_cast<tTextpage*>(p), reinterpret_cast<void*>(q),
                                  static_cast<int>(n));
}

HRESULT CTeletextWnd::TTW_Init(IGraphBuilder* graph, bool) {
  m_graph = graph;
  // Stored before the callback is registered, so the first event already finds its window.
  g_target.store(this);
  m_calls->BindWindow(this, graph);
  m_calls->TT_SetCallback(&EventForwarder);
  return S_OK;
}

HRESULT CTeletextWnd::TTW_Done() {
  // Decoding and data are switched off while the window is still bound; the binding and the
  // callback go afterwards. The results are ignored, so every step runs even if an earlier one
  // fails.
  m_calls->VBI_Decode(false, false);
  m_calls->VBI_EnableData(false, false, false, false);
  m_calls->BindWindow(nullptr, nullptr);
  // No `Release`, because `TTW_Init` took no reference. From here on `RendererColourKey` returns
  // 0.
  m_graph = nullptr;
  m_calls->TT_SetCallback(nullptr);
  return S_OK;
}

// The two flags are read differently: 2 counts as false for `attach` but as true for `second`.
HRESULT CTeletextWnd::VBI_Decode(int attach, int second) { return m_calls->VBI_Decode(attach == 1, second != 0); }

HRESULT CTeletextWnd::TTW_CallbackData(DWORD, WORD, tTextpage*, void*, int) { return S_OK; }
HRESULT CTeletextWnd::TTW_VBI_Paint(CDC&) { return E_NOTIMPL; }
HRESULT CTeletextWnd::TTW_GetStationName(char* buffer, int size) { return m_calls->TT_GetStationName(buffer, size); }
HRESULT CTeletextWnd::TTW_SetVideoMode(bool ntsc) { return m_calls->TT_SetMode(ntsc ? 1 : 0); }
HRESULT CTeletextWnd::TTW_Reveal(bool flag) { return m_calls->TT_DSP_Reveal(flag ? 1 : 0); }
HRESULT CTeletextWnd::TTW_Navigate(int pageNumber, int command) { return m_calls->TT_Navigate(pageNumber, command); }
HRESULT CTeletextWnd::TTW_DoubleHeight(bool flag) { return m_calls->TT_DSP_DoubleHeight(flag ? 1 : 0); }
HRESULT CTeletextWnd::TTW_Hold(bool flag) { return m_calls->TT_DSP_Hold(flag); }
HRESULT CTeletextWnd::TTW_ChannelChange() { return m_calls->TT_ChannelChanged(); }
// Repeats the call `Create` makes, with the same window handle and a new rectangle; no WM_SIZE is
// sent to the engine here.
HRESULT CTeletextWnd::TTW_ResizeFrame(const RECT& rect) { return m_calls->TT_DSP_Init(&rect, GetSafeHwnd()); }
HRESULT CTeletextWnd::TTW_PageSave(const char* fileName, int pageNumber, int value, int format) {
  return m_calls->TT_PageSave(fileName, pageNumber, value, format);
}
HRESULT CTeletextWnd::TTW_GetVtsStation(tVTS_TSP_STATION* station) { return m_calls->TT_GetVtsStation(station); }

HRESULT CTeletextWnd::TTW_SetDisplayMode(WORD mode, DWORD value) {
  // The selection codes only record the choice here and still reach the engine through the last
  // line. While the first pair is selected, 0x100 and 0x20 go there too; with the second they are
  // diverted and `value` is dropped.
  if (mode == kSelectFirstPair) m_bSecondPair = false;
  if (mode == kSelectSecondPair) m_bSecondPair = true;
  if (m_bSecondPair && mode == kBecomeOpaque) return TTW_Transparent(true);
  if (m_bSecondPair && mode == kBecomeTransparent) return TTW_Transparent(false);
  return m_calls->TT_DSP_SetDisplayMode(mode, value);
}

DWORD CTeletextWnd::RendererColourKey() const {
  if (!m_graph) return 0;
  // The first kind of renderer found settles the answer: if an Overlay Mixer is present but yields
  // 0, the others aren't asked.
  if (CComPtr<IBaseFilter> mixer = FindByClassId(m_graph, CLSID_OverlayMixer)) return OverlayKey(mixer);
  if (CComPtr<IBaseFilter> renderer = FindByClassId(m_graph, CLSID_VideoRenderer)) return OverlayKey(renderer);
  // This renderer is asked through its windowless control interface on the filter itself, not
  // through a pin's IOverlay.
  if (CComPtr<IBaseFilter> vmr = FindByClassId(m_graph, CLSID_VideoMixingRenderer)) {
    CComPtr<IVMRWindowlessControl> control;
    if (FAILED(vmr.QueryInterface(control)) || !control) return 0;
    COLORREF key = 0;
    if (FAILED(control->GetColorKey(&key))) return 0;
    return key << 8;
  }
  return 0;
}

// The key is read from the graph on every call and not cached, so a changed key or renderer is
// picked up the next time.
HRESULT CTeletextWnd::TTW_Transparent(bool flag) { return m_calls->TT_DSP_Transparent(flag ? 1 : 0, RendererColourKey()); }

HRESULT CTeletextWnd::VBIDataCallback(DWORD eventId, WORD channelId, void* p, void* q, int n) {
  if (eventId != kEventVbiFormat && eventId != kEventRenderer) return E_NOTIMPL;
  return m_calls->TT_CallbackData(eventId, channelId, static_cast<tTextpage*>(p), q, n);
}

// ---- the window ---------------------------------------------------------------------------------------

LRESULT CTeletextWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The input, paint and size messages end here with 0 and don't reach `CWindow::WindowProc`, so
  // the base class's own handling of them doesn't run.
  switch (message) {
    case WM_PAINT:
      m_calls->TT_DSP_DlgProc(WM_PAINT, 0, 0);
      return 0;
    case WM_LBUTTONUP:
      m_calls->TT_DSP_DlgProc(WM_LBUTTONUP, wParam, lParam);
      return 0;
    case WM_MOUSEMOVE:
      m_calls->TT_DSP_DlgProc(WM_MOUSEMOVE, wParam, lParam);
      return 0;
    // An `lParam` of 0xC01E0001 is passed on as 0xC01E. The mask is needed because `LPARAM` is
    // signed and a key-up has its top bit set, so the shift can bring in leading ones.
    case WM_KEYUP:
      // The key flags without the repeat count.
      m_calls->TT_DSP_DlgProc(WM_KEYUP, wParam, (lParam >> 16) & 0xFFFF);
      return 0;
    case WM_SIZE:
      m_calls->TT_DSP_DlgProc(WM_SIZE, wParam, lParam);
      return 0;
    case WM_DESTROY: {
      // The base class finishes its own work first. The deletion is only queued, so the object is
      // still valid when the result is returned.
      const LRESULT result = CWindow::WindowProc(message, wParam, lParam);
      ScheduleDelete();
      return result;
    }
    default:
      return CWindow::WindowProc(message, wParam, lParam);
  }
}

// Ends in `delete this`, so the object must have been allocated with `new` if its window can be
// destroyed before the object is. The flag makes a repeated call, or one during the destructor, do
// nothing.
void CTeletextWnd::ScheduleDelete() {
  if (m_bDeleting) return;
  m_bDeleting = true;
  // The window layer is still at work on the window: the object goes once
  // control is back in the event loop.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { delete this; }, Qt::QueuedConnection);
}
