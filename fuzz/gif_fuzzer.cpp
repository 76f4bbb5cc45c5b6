// Fuzz target of the GIF reader: Open on a memory stream, then Decode into
// images of the picture's size at 8, 24 and 32 bits (the first Decode reads
// the frame, the later ones reuse it).

#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz_seeds.h"
#include "fuzz/image_fuzz_support.h"
#include "imaging/codecs/gif_reader.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  image_fuzz::SeedEmptyCorpus(*argc, *argv, "gif");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  image_fuzz::Bytes bytes = image_fuzz::CopyOf(data, size);
  auto stream = image_fuzz::StreamOver(bytes);
  CGifReader reader;
  if (!reader.Open(nullptr, kCodecRead, stream.get())) return 0;
  if (!image_fuzz::SizeFits(reader.GetWidth(), reader.GetHeight())) return 0;
  for (int depth : {8, 24, 32}) {
    CImageBuffer target(reader.GetWidth(), reader.GetHeight(), depth);
    if (target.GetBits()) reader.Decode(target);
  }
  return 0;
}
