#pragma once
// Generic pins of the recorder filters: an input pin that hands its checks,
// samples and end of stream to its filter, and an output pin that offers
// the filter's output type and asks for buffers of a given size.

#include <functional>

#include "platform/graph/base_filter.h"

class CRecorderInputPin : public CBaseInputPin {
 public:
  struct Handlers {
    std::function<HRESULT(const AM_MEDIA_TYPE&)> check;
    std::function<HRESULT(CRecorderInputPin*, IMediaSample*)> receive;
    std::function<HRESULT(CRecorderInputPin*)> endOfStream;
  };
  CRecorderInputPin(CBaseFilter* filter, std::u16string name, Handlers handlers)
      : CBaseInputPin(filter, std::move(name)), m_handlers(std::move(handlers)) {}

 protected:
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override { return m_handlers.check(mt); }
  HRESULT OnReceive(IMediaSample* sample) override { return m_handlers.receive(this, sample); }
  HRESULT OnEndOfStream() override { return m_handlers.endOfStream(this); }

 private:
  Handlers m_handlers;
};

class CRecorderOutputPin : public CBaseOutputPin {
 public:
  struct Handlers {
    // The offered type (S_OK) or VFW_S_NO_MORE_ITEMS while there is none.
    std::function<HRESULT(AM_MEDIA_TYPE*)> type;
    std::function<LONG()> bufferSize;
    LONG buffers = 2;
  };
  CRecorderOutputPin(CBaseFilter* filter, std::u16string name, Handlers handlers)
      : CBaseOutputPin(filter, std::move(name)), m_handlers(std::move(handlers)) {}

 protected:
  HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) override {
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return m_handlers.type(mt);
  }
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override {
    AM_MEDIA_TYPE own;
    if (m_handlers.type(&own) != S_OK) return S_FALSE;
    return own.majortype == mt.majortype && own.subtype == mt.subtype ? S_OK : S_FALSE;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    const LONG wanted = m_handlers.bufferSize();
    request->cBuffers = m_handlers.buffers;
    request->cbBuffer = wanted;
    request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual;
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer < wanted ? E_FAIL : S_OK;
  }

 private:
  Handlers m_handlers;
};

// Copies `size` bytes into a new sample of `pin`'s allocator with the
// times of `timed` (when given) and delivers it.
HRESULT DeliverBytes(CBaseOutputPin* pin, const BYTE* bytes, LONG size, const REFERENCE_TIME* start,
                     const REFERENCE_TIME* end, bool sync);
