// What genisoimage may write to its output while it makes a UDF image, fed
// in pieces whose sizes the first input byte chooses. The progress stays
// within 0 to 100 % and the kept reason within its bound of lines.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "components/burnengine/genisoimage_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  CGenisoimageOutput output;
  const auto* text = reinterpret_cast<const char*>(data + 1);
  for (std::size_t at = 0; at < size - 1; at += piece) output.Add(text + at, std::min(piece, size - 1 - at));
  output.End();
  if (output.Hundredths() < 0 || output.Hundredths() > 10000) std::abort();
  // Four lines of at most 300 bytes and three separators.
  if (output.Reason().size() > 4 * 300 + 3 * 3) std::abort();
  return 0;
}
