#pragma once
// The blur and brightness streams: the one property value, 32-bit
// little-endian, with no header; the loaded value is not range-checked.

#include <cstdint>

#include "libs/overlay/effects/effect_stream.h"

namespace overlay {

inline HRESULT LoadSingleValue(IStream* stream, std::int32_t* value) { return ReadInt32(stream, value); }
inline HRESULT SaveSingleValue(IStream* stream, std::int32_t value) { return WriteInt32(stream, value); }

}  // namespace overlay
