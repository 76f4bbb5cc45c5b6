// Fuzz target of the TIFF reader: Open on a memory stream, then Decode
// into images of the picture's size at 24 and 32 bits.

#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz_seeds.h"
#include "fuzz/image_fuzz_support.h"
#include "imaging/codecs/tiff_codec.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  image_fuzz::SeedEmptyCorpus(*argc, *argv, "tiff");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  image_fuzz::Bytes bytes = image_fuzz::CopyOf(data, size);
  auto stream = image_fuzz::StreamOver(bytes);
  CTiffCodec codec;
  if (!codec.Open(nullptr, kCodecRead, stream.get())) return 0;
  if (!image_fuzz::SizeFits(codec.GetWidth(), codec.GetHeight())) return 0;
  for (int depth : {24, 32}) {
    CImageBuffer target(codec.GetWidth(), codec.GetHeight(), depth);
    if (target.GetBits()) codec.Decode(target);
  }
  return 0;
}
