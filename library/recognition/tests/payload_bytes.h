/*
 * Round-trips a thumbnail payload through a memory stream; a save that fails comes back as an
 * empty vector.
 */
#pragma once
// The bytes a thumbnail payload saves, and a load from bytes.

#include <cstdint>
#include <vector>

#include "imaging/core/stream.h"
#include "library/storage/thumbnail_payload.h"

inline std::vector<std::uint8_t> SavePayloadBytes(CThumbnailPayload& payload) {
  CMemoryStream stream(nullptr, 4096);
  if (payload.Save(stream) < 0) return {};
  void* block = nullptr;
  const std::int64_t size = stream.GetBuffer(&block);
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  // Copied out here because the stream is gone once the function returns.
  return std::vector<std::uint8_t>(bytes, bytes + size);
}

// Hands back the payload's own Load result unchanged.
inline int LoadPayloadBytes(CThumbnailPayload& payload, std::vector<std::uint8_t> bytes) {
  CMemoryStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return payload.Load(stream);
}
