// Fuzz target of the PCX reader: Open on a memory stream, then Decode into
// an image of the reported size at 24 and 32 bits.

#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz_seeds.h"
#include "fuzz/image_fuzz_support.h"
#include "imaging/codecs/pcx_codec.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  image_fuzz::SeedEmptyCorpus(*argc, *argv, "pcx");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  image_fuzz::DecodeAtDepths<CPcxCodec>(data, size, {24, 32});
  return 0;
}
