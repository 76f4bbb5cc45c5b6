#pragma once
// Reading and writing the effects' storage streams: little-endian 32- and
// 16-bit fields, the header some of them start with, and the code every
// short read answers.

#include <cstdint>

#include "platform/com/stream.h"

namespace overlay {

// A stream read that came back with fewer bytes than the field needs.
constexpr HRESULT E_EFFECT_STREAM_SHORT = static_cast<HRESULT>(0x80041F4Cu);

// 12 bytes: magic, size (12), version and a second 16-bit word (0).
struct EffectStreamHeader {
  std::uint32_t magic = 0;
  std::uint32_t size = 12;
  std::uint16_t version = 0;
  std::uint16_t reserved = 0;
};

// Reads exactly `size` bytes: a failing read is returned, a short one is
// E_EFFECT_STREAM_SHORT.
HRESULT ReadExact(IStream* stream, void* data, ULONG size);
HRESULT WriteExact(IStream* stream, const void* data, ULONG size);

HRESULT ReadInt32(IStream* stream, std::int32_t* value);
HRESULT ReadUInt32(IStream* stream, std::uint32_t* value);
HRESULT WriteInt32(IStream* stream, std::int32_t value);
HRESULT WriteUInt32(IStream* stream, std::uint32_t value);

HRESULT ReadStreamHeader(IStream* stream, EffectStreamHeader* header);
HRESULT WriteStreamHeader(IStream* stream, const EffectStreamHeader& header);

}  // namespace overlay
