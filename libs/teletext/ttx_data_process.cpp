/*
 * Carries VBI data into the shared engine by two routes: a decoder filter calls the sink methods,
 * and the feeder calls the VIDTEXT_ hooks with recorded data. Both end in the TT_ functions, so
 * the objects here hold no decoding state. VBI_Decode searches the held graph for the filter and
 * registers this object as its sink, so SetGraphBuilder must come first. The guide class adds the
 * start and end of engine and guide. Unbinding has to precede TtxEPG_Done, which drops the graph
 * that VBI_Decode needs.
 */
#include "libs/teletext/ttx_data_process.h"

#include "idl/vbi_decoder.h"
#include "platform/graph/graph_interfaces.h"

// ---- CTtxDataProcess -------------------------------------------------------------------------------

CTtxDataProcess::CTtxDataProcess() = default;

// The copy is not registered with the filter: callbacks keep going to the source until VBI_Decode
// is called on the copy.
CTtxDataProcess::CTtxDataProcess(const CTtxDataProcess& other)
    : CVBIDecodeInterface(other), CVBIFeeder(), m_graph(other.m_graph) {}

// Only the graph is taken over; this object's feeder and its registration with a filter stay as
// they were.
CTtxDataProcess& CTtxDataProcess::operator=(const CTtxDataProcess& other) {
  // The new graph gains its reference before the old one loses it.
  m_graph = other.m_graph;
  return *this;
}

// The filter is not told that its sink is going away, so a bound object must be unbound through
// VBI_Decode before it is destroyed.
CTtxDataProcess::~CTtxDataProcess() {
  // No feeder thread may reach the hooks of a half-destroyed object.
  VBI_Done();
}

long CTtxDataProcess::VBICallback(unsigned char* data, long length, IMediaSample*) {
  // Without this test the cast below would turn -1 into a length of 0xFFFFFFFF.
  if (length < 0) return E_INVALIDARG;
  return TT_DecodeVBI(data, static_cast<DWORD>(length));
}

long CTtxDataProcess::VBIDataCallback(unsigned long, unsigned short, void*, void*, int) { return E_NOTIMPL; }
long CTtxDataProcess::VBIGetVtsStation(tVTS_TSP_STATION* station) { return TT_GetVtsStation(station); }
long CTtxDataProcess::VBIChannelChanged() { return TT_ChannelChanged(); }

long CTtxDataProcess::EPG_Process(unsigned short a, unsigned long recordKind, void* record) {
  // Where unsigned long has 64 bits, the cast keeps the low 32 of the record kind.
  return TT_EPG_Process(a, static_cast<DWORD>(recordKind), record);
}

long CTtxDataProcess::SimVBI_Init(bool on, bool noAdvance) { return VBI_Init(on, noAdvance); }
long CTtxDataProcess::SimVBI_NextFile(int file) { return VBI_ChannelChanged(file); }
long CTtxDataProcess::SimVBI_Enable(bool on) { return VBI_EnableData(on, false, false, false); }

long CTtxDataProcess::SetGraphBuilder(IGraphBuilder* graph) {
  m_graph = graph;
  return S_OK;
}

long CTtxDataProcess::VBI_Decode(int attach, int) {
  if (!m_graph) return E_POINTER;
  CComPtr<IEnumFilters> filters;
  HRESULT result = m_graph->EnumFilters(&filters);
  if (FAILED(result)) return result;
  if (!filters) return E_FAIL;
  // Starts the walk at the first filter wherever the enumerator stood.
  filters->Reset();
  CComPtr<IBaseFilter> decoder;
  for (;;) {
    IBaseFilter* next = nullptr;
    ULONG fetched = 0;
    // Next answers S_OK only when it delivered the one filter asked for; S_FALSE marks the end of
    // the list.
    if (filters->Next(1, &next, &fetched) != S_OK || fetched != 1 || !next) break;
    CComPtr<IBaseFilter> filter;
    // Next hands over a reference. Attach adopts it without adding another, so a filter that does
    // not match is released at the end of each pass.
    filter.Attach(next);
    CLSID clsid{};
    // The first match wins; a filter that cannot report its class is passed over.
    if (SUCCEEDED(filter->GetClassID(&clsid)) && clsid == CLSID_SordaneVbiDecoder) {
      decoder = filter;
      break;
    }
  }
  // S_FALSE passes the SUCCEEDED test, so a caller that must know the sink was bound has to
  // compare with S_OK.
  if (!decoder) return S_FALSE;
  CComPtr<IVBIDecoderControl> control;
  result = decoder.QueryInterface(control);
  if (FAILED(result)) return result;
  if (!control) return E_NOINTERFACE;
  // The cast selects the sink base of this object, which has two bases. Null withdraws the
  // registration.
  CVBIDecodeInterface* sink = attach == 1 ? static_cast<CVBIDecodeInterface*>(this) : nullptr;
  return control->SetCallback(sink);
}

HRESULT CTtxDataProcess::VIDTEXT_DecodeVBI(const BYTE* data, WORD count, std::size_t size, BYTE kind) {
  // Whole buffers (count 1, kind 0) are recognised by their shape; data
  // units and guide records go to the decoder as their kind.
  if (kind == kKindDataUnits || kind == kKindGuideRecord) return TtxDecodeData(data, count, size, kind);
  // Count 10 with size 46 gives 460 bytes in one call.
  const std::size_t bytes = static_cast<std::size_t>(count) * size;
  // The C interface takes a 32-bit length; 0x100000010 would otherwise be cut to 0x10.
  if (bytes > 0xFFFFFFFFu) return E_INVALIDARG;
  return TT_DecodeVBI(data, static_cast<DWORD>(bytes));
}

HRESULT CTtxDataProcess::VIDTEXT_DVB_DecodePS(const BYTE* data, DWORD pid, std::size_t length) {
  if (length > 0xFFFFFFFFu) return E_INVALIDARG;
  // Pid and length change places for the C function, whose data parameter is also not const.
  return TT_DVB_DecodePS(const_cast<BYTE*>(data), static_cast<DWORD>(length), pid);
}

HRESULT CTtxDataProcess::VIDTEXT_DVB_DecodeTS(const BYTE* data, std::size_t length) {
  if (length > 0xFFFFFFFFu) return E_INVALIDARG;
  return TT_DVB_DecodeTS(const_cast<BYTE*>(data), static_cast<DWORD>(length));
}

HRESULT CTtxDataProcess::VIDTEXT_SetVbiFormat(const tVbiFormat* format) {
  return TT_SetVbiFormat(const_cast<tVbiFormat*>(format));
}

// The file number is dropped: a change of recording resets the engine just as a change of channel
// does.
HRESULT CTtxDataProcess::VIDTEXT_ChannelChanged(int) { return TT_ChannelChanged(); }

// ---- CTeletextEPG -----------------------------------------------------------------------------------

CTeletextEPG::CTeletextEPG() = default;
CTeletextEPG::CTeletextEPG(const CTeletextEPG& other) : CTtxDataProcess(other), m_guideWindow(other.m_guideWindow) {}

CTeletextEPG& CTeletextEPG::operator=(const CTeletextEPG& other) {
  CTtxDataProcess::operator=(other);
  // The window pointer is copied plainly, with no ownership attached.
  m_guideWindow = other.m_guideWindow;
  return *this;
}

CTeletextEPG::~CTeletextEPG() = default;

long CTeletextEPG::TtxEPG_Init(CWindow* parent, const RECT& rect, IGraphBuilder* graph, bool flag, bool keepNoGraph) {
  m_guideWindow = nullptr;
  const HRESULT started = TT_Init();
  if (FAILED(started)) return started;
  const HRESULT guide = TT_EPG_Init(parent, rect, m_guideWindow, flag);
  // Only negative results count as failure, so 1, for a grid that exists already, carries on and
  // is returned at the end.
  if (FAILED(guide)) {
    TT_Done();
    return guide;
  }
  // Clearing first means that `keepNoGraph` also drops a graph held from before this call.
  SetGraphBuilder(nullptr);
  if (!keepNoGraph) SetGraphBuilder(graph);
  return guide;
}

// The feeder's data is switched off first, and the guide ends before the engine because
// TT_EPG_Done needs the engine to exist. The results of these steps are ignored, so the answer is
// S_OK even when no engine was running.
long CTeletextEPG::TtxEPG_Done() {
  VBI_EnableData(false, false, false, false);
  SetGraphBuilder(nullptr);
  TT_EPG_Done();
  TT_Done();
  return S_OK;
}

long CTeletextEPG::TtxEPG_SetFonts(int kind, int points, char* face) { return TT_EPG_SetFonts(kind, points, face); }

long CTeletextEPG::TtxEPG_SetNavigationButtons(int pair, int width, int height, int upA, int downA, int upB,
                                               int downB) {
  return TT_EPG_SetNavigationButtons(pair, width, height, upA, downA, upB, downB);
}

long CTeletextEPG::TtxEPG_SetParameters(int timeBarHeight, int informationHeight, int rowHeight, int rowGap,
                                        int channelWidth, int columnGap, int unused1, int unused2, int slotCount) {
  return TT_EPG_SetParameters(timeBarHeight, informationHeight, rowHeight, rowGap, channelWidth, columnGap, unused1,
                              unused2, slotCount);
}
