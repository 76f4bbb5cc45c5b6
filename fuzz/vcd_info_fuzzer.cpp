// The head of a disc's INFO file: a kind is type 1 or 2 and the version
// its byte 8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "libs/copyengine/cd/vcd_copy_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view info(reinterpret_cast<const char*>(data), size);
  ULONG type = 0, version = 0;
  if (VcdDiscKind(info, &type, &version)) {
    if (type != 1 && type != 2) std::abort();
    if (version != (size > 8 ? data[8] : 0u)) std::abort();
  }
  return 0;
}
