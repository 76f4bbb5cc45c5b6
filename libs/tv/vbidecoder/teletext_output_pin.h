#pragma once
// The filter's output pin "Teletext Output": an RGB32 picture of the
// renderer's page ten times a second of stream time, stamped 0.1 s apart
// (plus what a late renderer reports through IQualityControl). Without a
// clock in the graph the pin paces itself: a frame is filled no earlier
// than its place in the ten-a-second sequence since the stream started.
// With the output disabled (no picture source) frames go out untouched.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/graph/source.h"

class CVBIDecoderFilter;
class CVBIInputPin;

constexpr REFERENCE_TIME kTeletextFrameTime = 1000000;  // 0.1 s

class CTeletextOutputPin final : public CSourceStream, public IQualityControl {
 public:
  explicit CTeletextOutputPin(CVBIDecoderFilter* filter);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override { return CSourceStream::AddRef(); }
  ULONG Release() override { return CSourceStream::Release(); }

  // A positive lateness moves the following stamps later.
  HRESULT Notify(IBaseFilter* self, Quality quality) override;
  HRESULT SetSink(IQualityControl*) override { return S_OK; }

  // Null disables the output.
  void SetSource(CVBIInputPin* source) { m_source.store(source); }
  CVBIInputPin* Source() const { return m_source.load(); }

  // RGB32 video with fixed-size samples (else VFW_E_TYPE_NOT_ACCEPTED) of
  // at least 400 x 300, either orientation (else E_INVALIDARG); keeps the
  // size.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
  // Position 0: RGB32 400 x 300; others E_INVALIDARG.
  HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) override;

  LONG Width() const { return m_width.load(); }
  LONG Height() const { return m_height.load(); }

 protected:
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT OnThreadStartPlay() override;
  void OnThreadStopRequest() override;

 private:
  // Waits for the next frame's turn; false when the stream stops.
  bool WaitForTurn();

  std::atomic<CVBIInputPin*> m_source{nullptr};
  std::atomic<LONG> m_width{400};
  std::atomic<LONG> m_height{300};
  std::mutex m_lock;  // a frame's rendering and stamping
  DWORD m_frameCount = 0;
  REFERENCE_TIME m_streamTime = 0;
  bool m_firstFrame = true;
  // Pacing.
  std::mutex m_paceLock;
  std::condition_variable m_paceWake;
  bool m_stopping = false;
  std::chrono::steady_clock::time_point m_paceStart;
  long long m_paceFrames = 0;
};
