/*
 * Connects the two pins to the filter: they hold no media logic and pass type checks, buffer
 * sizing and samples on to the subclass's virtual methods. Samples, end of stream and
 * StopStreaming all run under the receive lock, so streaming cannot be shut down in the middle of
 * a sample.
 */
#include "platform/graph/transform_filter.h"

CTransformInputPin::CTransformInputPin(CTransformFilter* filter)
    : CBaseInputPin(filter, u"Input"), m_transform(filter) {}

HRESULT CTransformInputPin::CheckMediaType(const AM_MEDIA_TYPE& mt) { return m_transform->CheckInputType(mt); }

HRESULT CTransformInputPin::Active() {
  // The base pin goes first; if it fails, StartStreaming is not called.
  const HRESULT hr = CBaseInputPin::Active();
  if (FAILED(hr)) return hr;
  return m_transform->StartStreaming();
}

HRESULT CTransformInputPin::Inactive() {
  // The output's buffers go first: a Receive waiting for one wakes and
  // lets go of the receive lock.
  m_transform->Output()->Inactive();
  std::lock_guard guard(m_transform->ReceiveLock());
  return m_transform->StopStreaming();
}

HRESULT CTransformInputPin::OnReceive(IMediaSample* sample) {
  std::lock_guard guard(m_transform->ReceiveLock());
  return m_transform->Receive(sample);
}

HRESULT CTransformInputPin::OnEndOfStream() {
  std::lock_guard guard(m_transform->ReceiveLock());
  return m_transform->EndOfStream();
}

CTransformOutputPin::CTransformOutputPin(CTransformFilter* filter)
    : CBaseOutputPin(filter, u"Output"), m_transform(filter) {}

HRESULT CTransformOutputPin::CheckMediaType(const AM_MEDIA_TYPE& mt) {
  CTransformInputPin* input = m_transform->Input();
  // An output type can only be judged against the input's current type, so the input has to be
  // connected first.
  if (!input->IsConnected()) return VFW_E_NOT_CONNECTED;
  return m_transform->CheckTransform(input->CurrentMediaType(), mt);
}

HRESULT CTransformOutputPin::GetMediaType(int position, AM_MEDIA_TYPE* mt) {
  return m_transform->GetMediaType(position, mt);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  return m_transform->DecideBufferSize(allocator, request);
}

CTransformFilter::CTransformFilter(const CLSID& clsid) : CBaseFilter(clsid) {
  m_input = static_cast<CTransformInputPin*>(AddPin(std::make_unique<CTransformInputPin>(this)));
  m_output = static_cast<CTransformOutputPin*>(AddPin(std::make_unique<CTransformOutputPin>(this)));
}

// Reached from the input pin with the receive lock held. With no output connected there is nobody
// to tell, and the end counts as handled.
HRESULT CTransformFilter::EndOfStream() {
  if (!m_output->IsConnected()) return S_OK;
  return m_output->DeliverEndOfStream();
}
