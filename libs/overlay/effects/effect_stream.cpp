/*
 * Moves fixed-size little-endian fields between memory and a stream. All reads and writes end in
 * ReadExact or WriteExact, which turn an incomplete transfer into an error, so callers need to
 * check only the HRESULT. Fields are built from single bytes, which makes the stored form
 * independent of the machine's byte order.
 */
#include "libs/overlay/effects/effect_stream.h"

namespace overlay {

HRESULT ReadExact(IStream* stream, void* data, ULONG size) {
  if (stream == nullptr) return E_POINTER;
  ULONG done = 0;
  const HRESULT hr = stream->Read(data, size, &done);
  if (FAILED(hr)) return hr;
  // A stream may report success and still deliver fewer bytes, for example at its end, so the
  // count is checked as well.
  return done == size ? S_OK : E_EFFECT_STREAM_SHORT;
}

HRESULT WriteExact(IStream* stream, const void* data, ULONG size) {
  if (stream == nullptr) return E_POINTER;
  ULONG done = 0;
  const HRESULT hr = stream->Write(data, size, &done);
  if (FAILED(hr)) return hr;
  // A successful but partial write is reported as a full medium.
  return done == size ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT ReadUInt32(IStream* stream, std::uint32_t* value) {
  std::uint8_t bytes[4];
  const HRESULT hr = ReadExact(stream, bytes, 4);
  // On failure the caller's value stays untouched; CColorPlate::Load relies on this to keep its
  // earlier properties.
  if (FAILED(hr)) return hr;
  *value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  return S_OK;
}

HRESULT ReadInt32(IStream* stream, std::int32_t* value) {
  std::uint32_t raw = 0;
  const HRESULT hr = ReadUInt32(stream, &raw);
  if (SUCCEEDED(hr)) *value = static_cast<std::int32_t>(raw);
  return hr;
}

HRESULT WriteUInt32(IStream* stream, std::uint32_t value) {
  // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  return WriteExact(stream, bytes, 4);
}

HRESULT WriteInt32(IStream* stream, std::int32_t value) {
  return WriteUInt32(stream, static_cast<std::uint32_t>(value));
}

HRESULT ReadStreamHeader(IStream* stream, EffectStreamHeader* header) {
  std::uint8_t bytes[12];
  // The 12 bytes are fetched in one read, so a short header changes no field of the result.
  const HRESULT hr = ReadExact(stream, bytes, 12);
  if (FAILED(hr)) return hr;
  auto u32 = [&](int at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
  };
  header->magic = u32(0);
  header->size = u32(4);
  header->version = static_cast<std::uint16_t>(bytes[8] | (bytes[9] << 8));
  header->reserved = static_cast<std::uint16_t>(bytes[10] | (bytes[11] << 8));
  return S_OK;
}

// The header goes out in three writes, so a failure can leave the first part of it in the stream.
HRESULT WriteStreamHeader(IStream* stream, const EffectStreamHeader& header) {
  HRESULT hr = WriteUInt32(stream, header.magic);
  if (SUCCEEDED(hr)) hr = WriteUInt32(stream, header.size);
  if (SUCCEEDED(hr)) {
    const std::uint8_t tail[4] = {static_cast<std::uint8_t>(header.version),
                                  static_cast<std::uint8_t>(header.version >> 8),
                                  static_cast<std::uint8_t>(header.reserved),
                                  static_cast<std::uint8_t>(header.reserved >> 8)};
    hr = WriteExact(stream, tail, 4);
  }
  return hr;
}

}  // namespace overlay
