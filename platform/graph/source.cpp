#include "platform/graph/source.h"

#include <chrono>

CSourceStream::~CSourceStream() {
  // The filter is going, so its thread holds no reference any more: it has
  // ended, or this is that thread dropping the last reference.
  if (!m_thread.joinable()) return;
  if (m_thread.get_id() == std::this_thread::get_id()) {
    m_thread.detach();
  } else {
    m_thread.join();
  }
}

HRESULT CSourceStream::CheckMediaType(const AM_MEDIA_TYPE& mt) {
  AM_MEDIA_TYPE own;
  if (GetMediaType(0, &own) != S_OK) return E_FAIL;
  return own.majortype == mt.majortype && own.subtype == mt.subtype && own.formattype == mt.formattype ? S_OK
                                                                                                       : S_FALSE;
}

HRESULT CSourceStream::Active() {
  if (!IsConnected()) return S_OK;
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  if (m_thread.joinable()) {
    // A thread left running at the last stop must end before another starts.
    std::unique_lock<std::mutex> lock(m_doneMutex);
    if (!m_done) return VFW_E_WRONG_STATE;
    lock.unlock();
    m_thread.join();
  }
  m_stop = false;
  {
    std::lock_guard<std::mutex> guard(m_doneMutex);
    m_done = false;
  }
  m_filter->AddRef();
  m_thread = std::thread([this] { ThreadProc(); });
  return S_OK;
}

HRESULT CSourceStream::Inactive() {
  m_stop = true;
  CBaseOutputPin::Inactive();
  OnThreadStopRequest();
  if (!m_thread.joinable()) return S_OK;
  std::unique_lock<std::mutex> lock(m_doneMutex);
  m_joined = m_doneCv.wait_for(lock, std::chrono::milliseconds(m_joinTimeoutMs), [&] { return m_done; });
  lock.unlock();
  if (m_joined) {
    m_thread.join();
  } else {
    // Still inside a fill: it keeps the filter alive and ends on its own.
    m_thread.detach();
  }
  return S_OK;
}

void CSourceStream::ThreadProc() {
  HRESULT hr = OnThreadStartPlay();
  while (SUCCEEDED(hr) && !m_stop) {
    CComPtr<IMediaSample> sample;
    hr = GetDeliveryBuffer(&sample.p);
    if (FAILED(hr)) {
      // Stopping decommits the allocator; anything else is a failure.
      if (!m_stop) m_filter->NotifyEvent(EC_ERRORABORT, hr, 0);
      break;
    }
    hr = FillBuffer(sample);
    if (hr == S_OK) {
      hr = Deliver(sample);
      // Downstream takes no more (S_FALSE) or failed: the stream ends here.
      if (hr != S_OK) {
        if (!m_stop) {
          if (FAILED(hr)) m_filter->NotifyEvent(EC_ERRORABORT, hr, 0);
          DeliverEndOfStream();
        }
        break;
      }
    } else if (hr == S_FALSE) {
      DeliverEndOfStream();
      break;
    } else {
      m_filter->NotifyEvent(EC_ERRORABORT, hr, 0);
      DeliverEndOfStream();
      break;
    }
  }
  OnThreadEnd();
  CBaseFilter* filter = m_filter;
  {
    std::lock_guard<std::mutex> guard(m_doneMutex);
    m_done = true;
  }
  m_doneCv.notify_all();
  filter->Release();
}
