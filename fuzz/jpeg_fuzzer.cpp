// Fuzz target of the JPEG reader: Open on a memory stream; a full-size
// decode at 32 and 24 bits and a full-size 4:2:0 planar decode (the raw-data
// path of 4:2:0 files) for pictures of up to kMaxFullPixels; for every
// picture scaled decodes through DecodeJpegResized (RGB, and 4:4:4 planes)
// and LoadJpegFileScaled (into an aspect box), into targets of a few hundred
// pixels a side. Per-pixel work is what slows an instrumented decoder most,
// so large pictures go through the reduced DCT scales only.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz_seeds.h"
#include "fuzz/image_fuzz_support.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/yuv_image.h"

namespace {

constexpr std::int64_t kMaxFullPixels = std::int64_t{1} << 18;

// Opens a fresh codec on the bytes; false when Open fails or the picture is
// larger than the fuzzer decodes.
bool OpenOn(CJpegCodec& codec, CStream& stream) {
  return codec.Open(nullptr, kCodecRead, &stream) &&
         image_fuzz::SizeFits(codec.GetWidth(), codec.GetHeight());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  image_fuzz::SeedEmptyCorpus(*argc, *argv, "jpeg");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  image_fuzz::Bytes bytes = image_fuzz::CopyOf(data, size);
  int width = 0;
  int height = 0;
  {
    auto stream = image_fuzz::StreamOver(bytes);
    CJpegCodec codec;
    if (!OpenOn(codec, *stream)) return 0;
    width = codec.GetWidth();
    height = codec.GetHeight();
  }
  if (std::int64_t{width} * height <= kMaxFullPixels) {
    for (int depth : {32, 24}) {
      auto stream = image_fuzz::StreamOver(bytes);
      CJpegCodec codec;
      if (!OpenOn(codec, *stream)) return 0;
      CImageBuffer target(width, height, depth);
      if (target.GetBits()) codec.Decode(target);
    }
    auto stream = image_fuzz::StreamOver(bytes);
    CJpegCodec codec;
    if (OpenOn(codec, *stream)) {
      CYuvImage target(width, height, kLayoutYuv420);
      if (target.GetBlock()) codec.Decode(target);
    }
  }
  {
    // About a quarter of the width and a third of the height: a reduced DCT
    // scale, then resampled to the aspect-kept size.
    auto stream = image_fuzz::StreamOver(bytes);
    DecodeJpegResized(nullptr, std::min(width / 4 + 1, 320), std::min(height / 3 + 1, 240), 24, 0,
                      true, stream.get());
  }
  {
    auto stream = image_fuzz::StreamOver(bytes);
    DecodeJpegResized(nullptr, std::min(width / 2 + 1, 256), std::min(height / 2 + 1, 256), 32, 1,
                      false, stream.get());
  }
  {
    auto stream = image_fuzz::StreamOver(bytes);
    CImageBuffer target(96, 64, 32);
    if (target.GetBits()) LoadJpegFileScaled(nullptr, target, stream.get(), 4, 3, 0x102030, false);
  }
  return 0;
}
