// Fuzz target of the Targa reader: Open on a memory stream, then Decode
// into an image of the reported size at 24 and 32 bits.

#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz_seeds.h"
#include "fuzz/image_fuzz_support.h"
#include "imaging/codecs/tga_codec.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  image_fuzz::SeedEmptyCorpus(*argc, *argv, "tga");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  image_fuzz::DecodeAtDepths<CTgaCodec>(data, size, {24, 32});
  return 0;
}
