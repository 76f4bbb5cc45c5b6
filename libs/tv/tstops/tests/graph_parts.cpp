/*
 * Supplies both ends of a test graph. The source stream hands out its data in blocks of varying
 * size until none is left, and the dump pin appends what arrives to its renderer's vectors.
 * Samples and end of stream may come in on another thread than the test's, so the renderer's mutex
 * guards bytes, sizes and the end flag, and its condition variable wakes the waiting test.
 */
#include "libs/tv/tstops/tests/graph_parts.h"

#include <chrono>
#include <cstring>

#include "platform/graph/media_types.h"

namespace strimbel_test {

namespace {
constexpr CLSID kSourceClsid = MakeGuid("{6F0E2C61-29E4-4C8B-9C3C-7A1B0E7F4A01}");
constexpr CLSID kDumpClsid = MakeGuid("{6F0E2C61-29E4-4C8B-9C3C-7A1B0E7F4A02}");
constexpr LONG kMaxBlock = 65536;
}  // namespace

HRESULT CBlockStream::GetMediaType(int position, AM_MEDIA_TYPE* mt) {
  if (position != 0) return VFW_S_NO_MORE_ITEMS;
  *mt = AM_MEDIA_TYPE{};
  mt->majortype = MEDIATYPE_Stream;
  mt->subtype = MEDIASUBTYPE_MPEG2_TRANSPORT;
  return S_OK;
}

HRESULT CBlockStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  request->cBuffers = 4;
  // Must stay at least as large as the biggest entry in FillBuffer's size table, 65,536, because
  // the copy there does not ask the sample for its size.
  request->cbBuffer = kMaxBlock;
  ALLOCATOR_PROPERTIES actual;
  return allocator->SetProperties(request, &actual);
}

HRESULT CBlockStream::FillBuffer(IMediaSample* sample) {
  // S_FALSE tells the base class that the stream is over.
  if (m_at >= m_data.size()) return S_FALSE;
  // Sizes that cut packets anywhere, never a multiple of 188 for long.
  const std::size_t sizes[] = {1, 4000, 187, 65536, 189, 31337, 188 * 20, 777};
  // The table is cycled by m_count, and the last block is cut to what remains.
  const std::size_t block = std::min(sizes[m_count++ % std::size(sizes)], m_data.size() - m_at);
  BYTE* out = nullptr;
  sample->GetPointer(&out);
  std::memcpy(out, m_data.data() + m_at, block);
  sample->SetActualDataLength(static_cast<LONG>(block));
  m_at += block;
  return S_OK;
}

CBlockSource::CBlockSource(std::vector<std::uint8_t> data) : CSource(kSourceClsid) {
  AddPin(std::make_unique<CBlockStream>(this, std::move(data)));
}

CDumpPin::CDumpPin(CDumpRenderer* owner) : CBaseInputPin(owner, u"In"), m_owner(owner) {}

HRESULT CDumpPin::CheckMediaType(const AM_MEDIA_TYPE& mt) {
  return mt.majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CDumpPin::OnReceive(IMediaSample* sample) {
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  const LONG length = sample->GetActualDataLength();
  std::lock_guard guard(m_owner->m_mutex);
  m_owner->m_bytes.insert(m_owner->m_bytes.end(), data, data + length);
  // One entry per sample lets a test count deliveries as well as bytes.
  m_owner->m_sizes.push_back(static_cast<std::size_t>(length));
  return S_OK;
}

HRESULT CDumpPin::OnEndOfStream() {
  std::lock_guard guard(m_owner->m_mutex);
  m_owner->m_ended = true;
  m_owner->m_cv.notify_all();
  return S_OK;
}

CDumpRenderer::CDumpRenderer() : CBaseFilter(kDumpClsid) {
  m_pin = static_cast<CDumpPin*>(AddPin(std::make_unique<CDumpPin>(this)));
}

bool CDumpRenderer::WaitForEnd() {
  std::unique_lock lock(m_mutex);
  // The predicate covers an end of stream that came before the wait began, and spurious wake-ups.
  return m_cv.wait_for(lock, std::chrono::seconds(60), [&] { return m_ended; });
}

std::vector<std::uint8_t> CDumpRenderer::Bytes() {
  std::lock_guard guard(m_mutex);
  return m_bytes;
}

std::vector<std::size_t> CDumpRenderer::SampleSizes() {
  std::lock_guard guard(m_mutex);
  return m_sizes;
}

}  // namespace strimbel_test
