// VC-1 advanced-profile sequence headers and frames: the sizes answered lie
// inside the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dvdformat/streams/es_info.h"

namespace {

// Aborts instead of using assert, so the checks also hold in builds with NDEBUG, and libFuzzer
// reports a failed one as a crash.
void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* const end = data + size;
  const long header = Vc1SequenceHeaderSize(data, end);
  // The sign is tested before the cast, which would turn a negative long into a huge size_t. Both
  // 0 and the full input size pass.
  Check(header >= 0 && static_cast<std::size_t>(header) <= size);
  const long frame = Vc1FrameSize(data, end);
  Check(frame >= 0 && static_cast<std::size_t>(frame) <= size);
  int width = 0, height = 0, interlace = 0;
  double rate = 0;
  if (Vc1GetSequenceInfo(data, end, &width, &height, &interlace, &rate) == 1) {
    Check(width >= 2 && width <= 8192 && height >= 2 && height <= 8192 && (interlace == 0 || interlace == 1));
  }
  return 0;
}
