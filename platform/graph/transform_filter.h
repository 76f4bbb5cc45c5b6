#pragma once
// A filter with one input pin "Input" and one output pin "Output" that
// turns each input sample into output: the subclass checks the types,
// proposes the output type, sizes the output buffers and handles each
// sample in Receive (on the upstream thread, under the receive lock),
// taking delivery buffers from the output pin's allocator.
//
// Two locks: the filter lock (StateLock(), state changes and
// connections) and the receive lock, held around Receive and
// EndOfStream; code that changes what Receive reads takes the filter
// lock first, then the receive lock.

#include <mutex>

#include "platform/graph/base_filter.h"

class CTransformFilter;

class CTransformInputPin final : public CBaseInputPin {
 public:
  explicit CTransformInputPin(CTransformFilter* filter);
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
  HRESULT Active() override;
  HRESULT Inactive() override;

 protected:
  HRESULT OnReceive(IMediaSample* sample) override;
  HRESULT OnEndOfStream() override;

 private:
  CTransformFilter* m_transform;
};

class CTransformOutputPin final : public CBaseOutputPin {
 public:
  explicit CTransformOutputPin(CTransformFilter* filter);
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
  HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) override;

 protected:
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

 private:
  CTransformFilter* m_transform;
};

class CTransformFilter : public CBaseFilter {
 public:
  explicit CTransformFilter(const CLSID& clsid);

  CTransformInputPin* Input() { return m_input; }
  CTransformOutputPin* Output() { return m_output; }
  std::mutex& ReceiveLock() { return m_receiveLock; }

  // ---- what a subclass supplies ----
  virtual HRESULT CheckInputType(const AM_MEDIA_TYPE& in) = 0;
  virtual HRESULT CheckTransform(const AM_MEDIA_TYPE& in, const AM_MEDIA_TYPE& out) = 0;
  virtual HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
  virtual HRESULT Receive(IMediaSample* sample) = 0;
  // Called when the filter leaves Stopped and when it stops.
  virtual HRESULT StartStreaming() { return S_OK; }
  virtual HRESULT StopStreaming() { return S_OK; }
  // Default: end of stream passed downstream.
  virtual HRESULT EndOfStream();

 private:
  std::mutex m_receiveLock;
  CTransformInputPin* m_input = nullptr;
  CTransformOutputPin* m_output = nullptr;
};
