#pragma once
// What the program's own image codecs share: whole reads and writes on a
// CStream, the format error their decoders throw, the wrapper that turns
// such a decoder into a true/false result, and the checks of the 24- and
// 32-bit RGB images the simple codecs decode into and encode from.

#include <cstdint>
#include <new>

#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "imaging/model/base_image.h"

namespace codec_support {

// A 16-bit value little-endian, as the file headers hold them.
inline void Put16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}

// True when all `count` bytes were read (nothing to read is success).
inline bool ReadExact(CStream& stream, void* buffer, std::int64_t count) {
  return count <= 0 || stream.Read(buffer, count) == count;
}

// True when all `count` bytes were written (nothing to write is success).
inline bool WriteAll(CStream& stream, const void* buffer, std::int64_t count) {
  return count <= 0 || stream.Write(buffer, count) == count;
}

// Damaged or short data, or a target that does not fit.
[[noreturn]] inline void ThrowFormat() { throw EMyFileFormatError(); }

// Runs a decoder that reports failure by throwing (EMyError for the data or
// the target, std::bad_alloc for memory): true when it returned normally,
// false when it threw either. Anything else passes through.
template <typename Decoder>
bool DecodeWithoutThrowing(Decoder&& decode) {
  try {
    decode();
    return true;
  } catch (const EMyError&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Whether `target` is a 24- or 32-bit RGB image of exactly width x height.
inline bool IsRgbTargetOfSize(const CBaseImage& target, int width, int height) {
  const int depth = target.GetBitsPerPixel();
  return (depth == 24 || depth == 32) && !target.IsYuvFormat() && target.GetWidth() == width &&
         target.GetHeight() == height;
}

// Whether a codec that writes 24- and 32-bit RGB images with sides of 1 to
// 65535 pixels takes `image`.
inline bool IsEncodableRgb(const CBaseImage& image) {
  const int depth = image.GetBitsPerPixel();
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  return (depth == 24 || depth == 32) && !image.IsYuvFormat() && width >= 1 && height >= 1 &&
         width <= 0xFFFF && height <= 0xFFFF;
}

}  // namespace codec_support
