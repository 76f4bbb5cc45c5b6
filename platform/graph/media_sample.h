#pragma once
// CMemAllocator: a fixed set of equal buffers handed out as samples. A
// sample goes back to its allocator when its last reference is released;
// GetBuffer waits for one while all are out.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/server.h"
#include "platform/graph/graph_interfaces.h"

class CMemAllocator;

class CMediaSample final : public IMediaSample {
 public:
  CMediaSample(CMemAllocator* owner, LONG size);
  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetPointer(BYTE** buffer) override;
  LONG GetSize() override { return static_cast<LONG>(m_buffer.size()); }
  HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  HRESULT SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* end) override;
  HRESULT IsSyncPoint() override { return m_sync ? S_OK : S_FALSE; }
  HRESULT SetSyncPoint(BOOL sync) override {
    m_sync = sync != FALSE;
    return S_OK;
  }
  LONG GetActualDataLength() override { return m_length; }
  HRESULT SetActualDataLength(LONG length) override;

  // Called by the allocator when it hands the sample out.
  void Reset();

 private:
  CMemAllocator* m_owner;
  std::atomic<ULONG> m_refs{0};
  std::vector<BYTE> m_buffer;
  LONG m_length = 0;
  bool m_timeSet = false;
  bool m_sync = false;
  REFERENCE_TIME m_start = 0, m_end = 0;
};

class CMemAllocator final : public CComObjectBase<CMemAllocator, IMemAllocator> {
 public:
  HRESULT SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override;
  HRESULT Commit() override;
  HRESULT Decommit() override;
  HRESULT GetBuffer(IMediaSample** sample) override;

  // A sample's last reference went.
  void ReturnSample(CMediaSample* sample);

  // Largest buffer this allocator grants (a limit for tests of refusals).
  void SetMaximumBufferSize(LONG bytes) { m_maxBuffer = bytes; }

 private:
  std::mutex m_mutex;
  std::condition_variable m_free;
  ALLOCATOR_PROPERTIES m_props;
  std::vector<std::unique_ptr<CMediaSample>> m_samples;
  std::vector<CMediaSample*> m_freeList;
  bool m_committed = false;
  LONG m_maxBuffer = 64 * 1024 * 1024;
};
