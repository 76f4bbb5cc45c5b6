#pragma once
// The byte layer of the disc documents' property streams ("MpvNodeProp",
// "HighMATNodeProp"): little-endian 32-bit integers, texts as a 32-bit byte
// count and the bytes, and a reader that trusts nothing — a short read, a
// text of 65,536 bytes or more, or one longer than what is left is
// BURN_E_BAD_STREAM, and counts are checked against the bytes left.

#include <cstdint>
#include <string>
#include <vector>

#include "burning/project/burn_node.h"
#include "platform/com/stream.h"

namespace document_stream {

inline constexpr std::uint32_t kMaxText = 65535;

inline void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void PutText(std::vector<std::uint8_t>& out, const std::string& text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

inline std::uint32_t GetU32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

class CReader {
 public:
  CReader(IStream* stream, std::uint64_t left) : m_stream(stream), m_left(left) {}

  HRESULT Bytes(void* out, std::size_t size) {
    if (size == 0) return S_OK;
    ULONG done = 0;
    const HRESULT hr = m_stream->Read(out, static_cast<ULONG>(size), &done);
    if (FAILED(hr)) return hr;
    if (done != size) return BURN_E_BAD_STREAM;
    m_left = m_left >= done ? m_left - done : 0;
    return S_OK;
  }

  HRESULT U32(std::uint32_t* value) {
    std::uint8_t bytes[4];
    const HRESULT hr = Bytes(bytes, 4);
    if (SUCCEEDED(hr)) *value = GetU32(bytes);
    return hr;
  }

  HRESULT Text(std::string* text) {
    std::uint32_t size = 0;
    const HRESULT hr = U32(&size);
    if (FAILED(hr)) return hr;
    if (size > kMaxText || size > m_left) return BURN_E_BAD_STREAM;
    text->assign(size, '\0');
    return Bytes(text->data(), size);
  }

  // Whether `count` records of at least `each` bytes, plus `after` more,
  // can still follow.
  bool Fits(std::uint64_t count, std::uint64_t each, std::uint64_t after = 0) const {
    return count <= m_left / each && count * each + after <= m_left;
  }

 private:
  IStream* m_stream;
  std::uint64_t m_left;
};

}  // namespace document_stream
