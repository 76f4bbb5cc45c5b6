// Fuzz target of the PNG readers, which open files by path: the input is
// written to a file of this process, then CPngCodec opens it and decodes it
// at 24 and 32 bits, and ReadPngPicture reads it at 24 and 32 bits.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/image_fuzz_seeds.h"
#include "fuzz/image_fuzz_support.h"
#include "imaging/codecs/png_codec.h"

namespace {

std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  image_fuzz::SeedEmptyCorpus(*argc, *argv, "png");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static image_fuzz::CFuzzFile file("png");
  // The header chunk comes first in every PNG file libpng reads: its width
  // and height bound what ReadPngPicture allocates.
  if (size >= 24 && image_fuzz::TooLarge(Be32(data + 16), Be32(data + 20))) return 0;
  if (!file.Write(data, size)) return 0;

  CPngCodec codec;
  if (codec.Open(file.Path(), kCodecRead, nullptr) &&
      image_fuzz::SizeFits(codec.GetWidth(), codec.GetHeight())) {
    for (int depth : {24, 32}) {
      CImageBuffer target(codec.GetWidth(), codec.GetHeight(), depth);
      if (target.GetBits()) codec.Decode(target);
    }
  }
  for (int depth : {24, 32}) {
    int fileBits = 0;
    std::string error;
    ReadPngPicture(file.Path(), depth, &fileBits, &error);
  }
  return 0;
}
