#pragma once
// A push source of transport-stream blocks of changing sizes and a dump
// renderer that keeps every byte it receives, for running the filter in a
// real graph.

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/graph/source.h"

namespace strimbel_test {

class CBlockStream final : public CSourceStream {
 public:
  CBlockStream(CBaseFilter* filter, std::vector<std::uint8_t> data) : CSourceStream(filter, u"Out"), m_data(std::move(data)) {}

 protected:
  HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT FillBuffer(IMediaSample* sample) override;

 private:
  std::vector<std::uint8_t> m_data;
  std::size_t m_at = 0;
  std::size_t m_count = 0;
};

class CBlockSource final : public CSource {
 public:
  explicit CBlockSource(std::vector<std::uint8_t> data);
};

class CDumpRenderer;

class CDumpPin final : public CBaseInputPin {
 public:
  explicit CDumpPin(CDumpRenderer* owner);

 protected:
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
  HRESULT OnReceive(IMediaSample* sample) override;
  HRESULT OnEndOfStream() override;

 private:
  CDumpRenderer* m_owner;
};

class CDumpRenderer final : public CBaseFilter {
 public:
  CDumpRenderer();
  IPin* Pin() { return m_pin; }
  // Waits (bounded) for end of stream; false when it did not come.
  bool WaitForEnd();
  std::vector<std::uint8_t> Bytes();
  std::vector<std::size_t> SampleSizes();

 private:
  friend class CDumpPin;
  CDumpPin* m_pin;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::uint8_t> m_bytes;
  std::vector<std::size_t> m_sizes;
  bool m_ended = false;
};

}  // namespace strimbel_test
