#pragma once
// Base classes of filters and pins.
//
// CBaseFilter implements IUnknown and IBaseFilter: the reference count, the
// state, the pins (owned by the filter, counted through it) and the graph
// it belongs to. A filter with more interfaces answers them in
// QueryExtraInterface and forwards its other interfaces' IUnknown methods
// with CORVALA_FORWARD_UNKNOWN.
//
// CBasePin implements IPin; CBaseOutputPin connects (type negotiation,
// allocator agreement) and delivers; CBaseInputPin accepts connections and
// receives. Output pins call DecideBufferSize to ask the allocator for
// their buffers; a refusal there undoes the connection.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "platform/graph/graph_interfaces.h"

class CBaseFilter;

class CBasePin : public IPin {
 public:
  CBasePin(CBaseFilter* filter, std::u16string name, PIN_DIRECTION direction);
  virtual ~CBasePin() = default;
  CBasePin(const CBasePin&) = delete;
  CBasePin& operator=(const CBasePin&) = delete;

  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** pin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
  HRESULT QueryFilter(IBaseFilter** filter) override;
  HRESULT QueryDirection(PIN_DIRECTION* direction) override;
  HRESULT QueryName(std::u16string* name) override;
  HRESULT GetMediaTypeAt(int position, AM_MEDIA_TYPE* mt) override;
  HRESULT GetAllocator(IMemAllocator** allocator) override;
  HRESULT NotifyAllocator(IMemAllocator* allocator) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;

  bool IsConnected() const { return m_connected.p != nullptr; }
  IPin* GetConnected() const { return m_connected.p; }
  const AM_MEDIA_TYPE& CurrentMediaType() const { return m_mt; }
  const std::u16string& Name() const { return m_name; }
  PIN_DIRECTION Direction() const { return m_direction; }

  // Called by the filter on Stopped -> Paused and on Stop.
  virtual HRESULT Active() { return S_OK; }
  virtual HRESULT Inactive() { return S_OK; }

 protected:
  // Whether the pin takes this type; S_OK or an error.
  virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) = 0;
  // The pin's own types by position (default: none).
  virtual HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt);
  virtual HRESULT SetMediaType(const AM_MEDIA_TYPE& mt);
  virtual HRESULT CompleteConnect(IPin* receivePin);
  virtual void BreakConnect() {}

  CBaseFilter* m_filter;
  std::u16string m_name;
  PIN_DIRECTION m_direction;
  CComPtr<IPin> m_connected;
  AM_MEDIA_TYPE m_mt;
};

class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(CBaseFilter* filter, std::u16string name) : CBasePin(filter, std::move(name), PINDIR_OUTPUT) {}

  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) override;
  HRESULT Disconnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  HRESULT GetDeliveryBuffer(IMediaSample** sample);
  HRESULT Deliver(IMediaSample* sample);
  HRESULT DeliverEndOfStream();

 protected:
  // Asks `allocator` for buffers (SetProperties) and checks what it granted.
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;

  CComPtr<IMemAllocator> m_allocator;

 private:
  HRESULT TryConnect(IPin* receivePin, const AM_MEDIA_TYPE& mt);
  HRESULT DecideAllocator(IPin* receivePin);
};

class CBaseInputPin : public CBasePin {
 public:
  CBaseInputPin(CBaseFilter* filter, std::u16string name) : CBasePin(filter, std::move(name), PINDIR_INPUT) {}

  HRESULT GetAllocator(IMemAllocator** allocator) override;
  HRESULT NotifyAllocator(IMemAllocator* allocator) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT Disconnect() override;
  HRESULT Active() override;

  bool EndOfStreamSeen() const { return m_endOfStream; }

 protected:
  // One sample while the filter runs or is paused.
  virtual HRESULT OnReceive(IMediaSample* sample) = 0;
  virtual HRESULT OnEndOfStream() { return S_OK; }

  CComPtr<IMemAllocator> m_allocator;
  std::atomic<bool> m_endOfStream{false};
};

class CBaseFilter : public IBaseFilter {
 public:
  CBaseFilter(const CLSID& clsid);
  virtual ~CBaseFilter();
  CBaseFilter(const CBaseFilter&) = delete;
  CBaseFilter& operator=(const CBaseFilter&) = delete;

  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) override;
  int GetPinCount() override;
  HRESULT GetPin(int index, IPin** pin) override;
  HRESULT FindPin(const char16_t* name, IPin** pin) override;
  HRESULT QueryFilterName(std::u16string* name) override;
  HRESULT JoinFilterGraph(IFilterGraph* graph, const char16_t* name) override;

  FILTER_STATE State() const { return m_state; }
  std::recursive_mutex& StateLock() { return m_stateLock; }
  // Reports an event to the graph (EC_COMPLETE, EC_ERRORABORT); ignored
  // outside a graph.
  void NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);
  // Reports an event whose parameter 2 is a copy of `bytes` bytes of
  // `data` that the event owns (IMediaEventCopySink), so the receiver
  // reads what was raised however many events follow. Nothing outside a
  // graph. False when no event was queued.
  bool NotifyEventCopy(LONG code, LONG_PTR param1, const void* data, std::size_t bytes);

 protected:
  // Interfaces beyond IUnknown and IBaseFilter (not referenced yet).
  virtual void* QueryExtraInterface(REFIID riid);
  // Takes ownership of a pin; pins are listed in the order added.
  CBasePin* AddPin(std::unique_ptr<CBasePin> pin);
  // A rendering filter's input ended: EC_COMPLETE once all have.
  void InputEnded();

  std::recursive_mutex m_stateLock;

 private:
  CLSID m_clsid;
  std::atomic<ULONG> m_refs{0};
  std::atomic<FILTER_STATE> m_state{State_Stopped};
  std::vector<std::unique_ptr<CBasePin>> m_pins;
  std::mutex m_graphMutex;
  IFilterGraph* m_graph = nullptr;
  std::u16string m_name;
  bool m_completeSent = false;
};

// The IUnknown methods of a further interface of a CBaseFilter subclass.
#define CORVALA_FORWARD_UNKNOWN                                                                            \
  HRESULT QueryInterface(REFIID riid, void** out) override { return CBaseFilter::QueryInterface(riid, out); } \
  ULONG AddRef() override { return CBaseFilter::AddRef(); }                                                \
  ULONG Release() override { return CBaseFilter::Release(); }

// Copies a media type (helper for GetMediaTypeAt and ConnectionMediaType).
inline void CopyMediaType(AM_MEDIA_TYPE* to, const AM_MEDIA_TYPE& from) { *to = from; }
