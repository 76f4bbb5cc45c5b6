/*
 * Implements a stream over one growable vector, which CreateMemoryStream hands out as an IStream.
 * Read, Write and Seek share one position, and growth goes through SetSize, where the limit is
 * applied. A caller can also ask for IMemoryStreamBlock and reach the bytes directly, without
 * moving the position.
 */
#include "platform/com/stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Both bases derive from IUnknown, so QueryInterface must cast to a definite one. IUnknown is
// answered through IStream each time, which keeps the object's identity pointer the same.
class CMemoryBlockStream final : public IStream, public IMemoryStreamBlock {
 public:
  explicit CMemoryBlockStream(std::uint64_t limit) : m_limit(limit) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown || riid == IID_OF<IStream>()) {
      *object = static_cast<IStream*>(this);
    } else if (riid == IID_OF<IMemoryStreamBlock>()) {
      *object = static_cast<IMemoryStreamBlock*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

  HRESULT Read(void* data, ULONG size, ULONG* done) override {
    if (done) *done = 0;
    if (!data && size) return STG_E_INVALIDPOINTER;
    std::uint64_t available = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
    ULONG count = static_cast<ULONG>(std::min<std::uint64_t>(size, available));
    if (count) std::memcpy(data, m_bytes.data() + m_position, count);
    m_position += count;
    if (done) *done = count;
    return S_OK;
  }
  HRESULT Write(const void* data, ULONG size, ULONG* done) override {
    if (done) *done = 0;
    if (!data && size) return STG_E_INVALIDPOINTER;
    std::uint64_t end = m_position + size;
    if (end > m_bytes.size()) {
      // Grows before anything is copied, so a refusal leaves bytes and position alone: with limit
      // 8, writing 4 bytes at position 6 needs 10 and gives STG_E_MEDIUMFULL with done 0.
      HRESULT hr = SetSize(end);
      if (FAILED(hr)) return hr;
    }
    if (size) std::memcpy(m_bytes.data() + m_position, data, size);
    m_position = end;
    if (done) *done = size;
    return S_OK;
  }
  HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* position) override {
    std::int64_t base = 0;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<std::int64_t>(m_position); break;
      case STREAM_SEEK_END: base = static_cast<std::int64_t>(m_bytes.size()); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    if ((move < 0 && base + move < 0)) return STG_E_INVALIDFUNCTION;
    // May lie past the end: reads there give 0 bytes, and the next write of data fills the gap
    // with zeros.
    m_position = static_cast<std::uint64_t>(base + move);
    if (position) *position = m_position;
    return S_OK;
  }
  HRESULT SetSize(std::uint64_t size) override {
    if (size > m_limit) return STG_E_MEDIUMFULL;
    // Exceptions must not cross the interface, so both ways in which resize can fail become a
    // result code.
    try {
      m_bytes.resize(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (const std::length_error&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  HRESULT Stat(STATSTG* stat, DWORD /*flags*/) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    stat->cbSize = m_bytes.size();
    return S_OK;
  }

  std::uint8_t* Data() override { return m_bytes.data(); }
  std::size_t Size() const override { return m_bytes.size(); }

 private:
  // Private, so that the object can only go through Release.
  ~CMemoryBlockStream() = default;

  // Starts at 1: the creator's reference, which is why CreateMemoryStream does not call AddRef.
  std::atomic<ULONG> m_refs{1};
  std::uint64_t m_limit;
  std::uint64_t m_position = 0;
  std::vector<std::uint8_t> m_bytes;
};

}  // namespace

HRESULT CreateMemoryStream(IStream** stream, std::uint64_t limit) {
  if (!stream) return E_POINTER;
  *stream = new (std::nothrow) CMemoryBlockStream(limit);
  return *stream ? S_OK : E_OUTOFMEMORY;
}
