#pragma once
// The filter's control object: IVBIDecoderControl, through which a
// teletext sink (CVBIDecodeInterface) registers for every VBI sample and a
// host sets and reads the numbered properties (VBIPROP_*). It lives and
// dies with its filter; AddRef and Release only count.
//
// Properties run in two stages: the control's own under its lock (sink
// enabled, transparency, the sink's answers for channel changes and the
// station record), answering 1 for ids it does not handle; then the
// filter's, outside that lock, on the input pin's core.
//
// Locks: the input pin's lock is taken before the control's (Receive calls
// Process under the pin's lock); every call into the sink runs under the
// control's lock, so SetCallback (null) returns only once no call to the
// old sink is running.

#include <atomic>
#include <mutex>

#include "idl/vbi_decoder.h"

class CVBIDecoderFilter;
class CVBIInputPin;

class CVBIDecoderControl final : public IVBIDecoderControl {
 public:
  explicit CVBIDecoderControl(CVBIDecoderFilter& filter) : m_filter(filter) {}
  CVBIDecoderControl(const CVBIDecoderControl&) = delete;
  CVBIDecoderControl& operator=(const CVBIDecoderControl&) = delete;

  // IVBIDecoderControl and IUnknown: itself (counted only); the id that
  // once gave out the sink pointer E_NOINTERFACE; others the filter's.
  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override { return ++m_uses; }
  ULONG Release() override { return --m_uses; }

  HRESULT ProcessVBI(unsigned char* data, long length, IMediaSample* sample) override;
  HRESULT SetMode(DWORD propertyId, DWORD value) override;
  HRESULT GetMode(DWORD propertyId, void* answer) override;
  // Only the filter's own input pin is taken (E_INVALIDARG for another).
  HRESULT SetInputPin(IPin* inputPin) override;
  HRESULT SetCallback(CVBIDecodeInterface* sink) override;
  HRESULT GetCallback(CVBIDecodeInterface** sink) override;
  HRESULT SetPage(DWORD page) override;
  HRESULT ForwardData(unsigned long eventId, unsigned short channelId, void* p, void* q, int n) override;

  // ProcessVBI; `decoded` tells whether the filter's core decoded the
  // sample here, so that the input pin does not decode it again.
  HRESULT Process(const BYTE* data, long length, IMediaSample* sample, bool* decoded);
  // Whether a sink is registered (for the pin's notices).
  bool HasSink();

 private:
  CVBIInputPin* InputPin();
  HRESULT SetModeControl(DWORD id, DWORD value);
  HRESULT SetModeFilter(DWORD id, DWORD value);
  HRESULT GetModeControl(DWORD id, void* answer);
  HRESULT GetModeFilter(DWORD id, void* answer);
  // The channel change of the filter's core and its event.
  HRESULT FilterChannelChanged(bool final);

  CVBIDecoderFilter& m_filter;
  std::atomic<ULONG> m_uses{0};
  std::recursive_mutex m_lock;
  CVBIInputPin* m_inputPin = nullptr;
  CVBIDecodeInterface* m_sink = nullptr;
  bool m_enabled = false;
};
