// Program streams through the pack parser and the element walk of the
// dump. Every pack that parses is written back to exactly its parsed size,
// and what was written parses again to the same size and writes the same
// bytes (written fields are canonical).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dvdformat/streams/ps_parser.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

class NullSink : public CPsDumpSink {
 public:
  void Print(const char*, ...) override { ++lines; }
  void BeginGroup() override { ++depth; }
  void EndGroup() override { --depth; }
  long lines = 0;
  int depth = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* const end = data + size;
  NullSink sink;
  std::vector<std::uint8_t> first(size + 16), second(size + 16);
  for (const std::uint8_t* p = data; end - p >= 4;) {
    CPsDump pack;
    const int n = pack.Parse(p, end);
    if (n <= 0) {
      ++p;
      continue;
    }
    Check(n <= end - p);
    Check(pack.Write(first.data()) == n);
    CPsDump again;
    Check(again.Parse(first.data(), first.data() + n) == n);
    Check(again.Write(second.data()) == n);
    Check(std::memcmp(first.data(), second.data(), static_cast<std::size_t>(n)) == 0);
    pack.Dump(sink, 0);
    Check(sink.depth == 0);
    p += n;
  }
  PsDumpPack(data, end, sink, -1);
  for (const std::uint8_t* p = data; end - p >= 6;) {
    const int n = PsDumpNext(p, end, sink, 1);
    Check(n >= 0 && n <= end - p);
    Check(sink.depth == 0);
    if (n == 0) break;
    p += n;
  }
  return 0;
}
