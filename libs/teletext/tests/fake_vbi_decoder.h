#pragma once
// What the library's tests put in a filter graph: the VBI decoder filter as
// far as the library sees it (its class id and control interface, which
// records the sinks registered and answers SetCallback with a code of its
// own) and plain filters of other class ids.

#include <utility>
#include <vector>

#include "idl/vbi_decoder.h"
#include "platform/com/com_ptr.h"
#include "platform/graph/base_filter.h"
#include "platform/graph/filter_graph.h"

namespace velthar_test {

inline CComPtr<IGraphBuilder> MakeGraph() {
  CComPtr<IGraphBuilder> graph;
  if (FAILED(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph)))) return {};
  return graph;
}

template <class T, class... Args>
T* AddTo(IGraphBuilder* graph, const char16_t* name, Args&&... args) {
  auto* filter = new T(std::forward<Args>(args)...);
  return SUCCEEDED(graph->AddFilter(filter, name)) ? filter : nullptr;
}

class CPlainFilter : public CBaseFilter {
 public:
  explicit CPlainFilter(const CLSID& clsid) : CBaseFilter(clsid) {}
};

class CFakeVbiDecoder : public CBaseFilter, public IVBIDecoderControl {
 public:
  static constexpr HRESULT kSetCallbackAnswer = 0x00000007;
  CFakeVbiDecoder() : CBaseFilter(CLSID_SordaneVbiDecoder) {}
  CORVALA_FORWARD_UNKNOWN
  HRESULT ProcessVBI(unsigned char* data, long length, IMediaSample* sample) override {
    return sink ? sink->VBICallback(data, length, sample) : S_FALSE;
  }
  HRESULT SetMode(DWORD, DWORD) override { return E_NOTIMPL; }
  HRESULT GetMode(DWORD, void*) override { return E_NOTIMPL; }
  HRESULT SetInputPin(IPin*) override { return E_NOTIMPL; }
  HRESULT SetCallback(CVBIDecodeInterface* newSink) override {
    sink = newSink;
    registered.push_back(newSink);
    return kSetCallbackAnswer;
  }
  HRESULT GetCallback(CVBIDecodeInterface** out) override {
    *out = sink;
    return S_OK;
  }
  HRESULT SetPage(DWORD) override { return E_NOTIMPL; }
  HRESULT ForwardData(unsigned long eventId, unsigned short channelId, void* p, void* q, int n) override {
    return sink ? sink->VBIDataCallback(eventId, channelId, p, q, n) : E_NOINTERFACE;
  }

  CVBIDecodeInterface* sink = nullptr;
  std::vector<CVBIDecodeInterface*> registered;

 protected:
  void* QueryExtraInterface(REFIID riid) override {
    if (riid == IID_IVBIDecoderControl) return static_cast<IVBIDecoderControl*>(this);
    return CBaseFilter::QueryExtraInterface(riid);
  }
};

}  // namespace velthar_test
