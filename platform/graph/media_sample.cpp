/*
 * Lends a fixed pool of reusable buffers and takes them back by reference count. SetProperties
 * settles count and size, Commit builds the samples, GetBuffer lends one, and the sample's last
 * Release puts it on the free list and wakes a waiter. The allocator's mutex guards the pool, the
 * free list and the committed flag.
 */
#include "platform/graph/media_sample.h"

#include <algorithm>

CMediaSample::CMediaSample(CMemAllocator* owner, LONG size)
    : m_owner(owner), m_buffer(static_cast<std::size_t>(std::max<LONG>(size, 0))) {}

HRESULT CMediaSample::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid != IID_IUnknown && riid != IID_IMediaSample) return E_NOINTERFACE;
  *out = static_cast<IMediaSample*>(this);
  AddRef();
  return S_OK;
}

ULONG CMediaSample::AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG CMediaSample::Release() {
  const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  // Zero references means free, not deleted: the allocator owns the object and lends it again.
  // Nothing here may touch a member after this call, which can destroy the allocator and its
  // samples.
  if (left == 0) m_owner->ReturnSample(this);
  return left;
}

HRESULT CMediaSample::GetPointer(BYTE** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = m_buffer.data();
  return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  if (!start || !end) return E_POINTER;
  if (!m_timeSet) return VFW_E_SAMPLE_TIME_NOT_SET;
  *start = m_start;
  *end = m_end;
  return S_OK;
}

HRESULT CMediaSample::SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* end) {
  m_timeSet = start != nullptr;
  if (start) {
    m_start = *start;
    // Without an end the sample lasts one unit: start 500 gives end 501.
    m_end = end ? *end : *start + 1;
  }
  return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(LONG length) {
  if (length < 0 || length > GetSize()) return E_INVALIDARG;
  m_length = length;
  return S_OK;
}

void CMediaSample::Reset() {
  m_length = GetSize();
  m_timeSet = false;
  m_sync = false;
}

HRESULT CMemAllocator::SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_committed) return VFW_E_WRONG_STATE;
  // Samples may still be out after a Decommit; with 4 made and 3 free the properties stay fixed.
  if (m_samples.size() != m_freeList.size()) return VFW_E_WRONG_STATE;
  m_props.cBuffers = std::max<LONG>(request->cBuffers, 1);
  // An oversized request is cut, not refused, so the caller must read `actual`.
  m_props.cbBuffer = std::clamp<LONG>(request->cbBuffer, 0, m_maxBuffer);
  m_props.cbAlign = std::max<LONG>(request->cbAlign, 1);
  m_props.cbPrefix = 0;
  *actual = m_props;
  return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
  if (!props) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_mutex);
  *props = m_props;
  return S_OK;
}

HRESULT CMemAllocator::Commit() {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_committed) return S_OK;
  if (m_props.cbBuffer <= 0) return VFW_E_SIZENOTSET;
  // With samples still out the old pool is kept, since clearing it would destroy buffers in use.
  // Its size still fits, because SetProperties refuses changes meanwhile.
  if (m_samples.size() == m_freeList.size()) {
    // Every sample is home: the buffers can take the agreed size.
    m_freeList.clear();
    m_samples.clear();
    for (LONG i = 0; i < m_props.cBuffers; ++i) {
      m_samples.push_back(std::make_unique<CMediaSample>(this, m_props.cbBuffer));
      m_freeList.push_back(m_samples.back().get());
    }
  }
  m_committed = true;
  return S_OK;
}

HRESULT CMemAllocator::Decommit() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_committed = false;
  }
  m_free.notify_all();
  return S_OK;
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** sample) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  std::unique_lock<std::mutex> lock(m_mutex);
  m_free.wait(lock, [&] { return !m_committed || !m_freeList.empty(); });
  // Decommit wins even when a buffer is free.
  if (!m_committed) return VFW_E_NOT_COMMITTED;
  CMediaSample* taken = m_freeList.back();
  m_freeList.pop_back();
  lock.unlock();
  // The sample keeps its allocator while it is out.
  AddRef();
  taken->Reset();
  taken->AddRef();
  *sample = taken;
  return S_OK;
}

void CMemAllocator::ReturnSample(CMediaSample* sample) {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_freeList.push_back(sample);
  }
  m_free.notify_one();
  // Drops the reference GetBuffer took. It comes after the lock is released because the mutex may
  // go with the allocator.
  Release();
}
