/*
 * Spells out streams as bytes with Le32 and Concat, hands them to an effect's Load through
 * StreamOf, and collects what its Save wrote with SavedBytes for comparison.
 */
#pragma once
// Memory streams holding given bytes, and the bytes a Save wrote.
#include <cstdint>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/stream.h"

namespace overlay::testing {

inline CComPtr<IStream> StreamOf(const std::vector<std::uint8_t>& bytes) {
  CComPtr<IStream> stream;
  CreateMemoryStream(&stream);
  if (!bytes.empty()) stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
  // Writing leaves the position at the end, so without this seek a Load would find nothing to
  // read.
  stream->Seek(0, STREAM_SEEK_SET, nullptr);
  return stream;
}

template <class Effect>
std::vector<std::uint8_t> SavedBytes(const Effect& effect) {
  CComPtr<IStream> stream;
  CreateMemoryStream(&stream);
  // A failed save gives an empty vector, which then differs from any expected bytes that are not
  // empty.
  if (FAILED(effect.Save(stream))) return {};
  CComPtr<IMemoryStreamBlock> block;
  stream->QueryInterface(IID_OF<IMemoryStreamBlock>(), reinterpret_cast<void**>(&block.p));
  return std::vector<std::uint8_t>(block->Data(), block->Data() + block->Size());
}

// Little-endian 32-bit values as bytes.
inline std::vector<std::uint8_t> Le32(std::initializer_list<std::uint32_t> values) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t v : values)
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return bytes;
}

inline std::vector<std::uint8_t> Concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace overlay::testing
