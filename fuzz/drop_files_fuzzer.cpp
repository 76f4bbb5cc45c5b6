// The file-drop block (CF_HDROP) a drop target reads back: the input is the
// block as another program may hand it over. A block that parses must give
// paths without NULs that fit inside it, DragQueryFile must agree with the
// parse (on the first paths and the last), and the 8-bit block built again
// from the paths must parse to the same paths. A damaged block is refused,
// never read past.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/transfer/drop_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<BYTE> block(data, data + size);
  DROPFILES header;
  const auto paths = ParseDropFiles(block, &header);
  const UINT count = DragQueryFile(block, 0xFFFFFFFFu, nullptr);
  if (!paths) {
    if (count != 0) std::abort();
    return 0;
  }
  if (count != paths->size()) std::abort();
  if (header.pFiles < kDropFilesHeaderBytes || header.pFiles >= size) std::abort();
  std::size_t total = 0;
  for (UINT i = 0; i < count; ++i) {
    const std::string& path = (*paths)[i];
    if (path.empty() || path.find('\0') != std::string::npos) std::abort();
    total += path.size();
    // Each query parses the whole block again: the first paths and the last
    // are enough to compare, and keep a block of many paths fast.
    if (i >= 3 && i + 1 != count) continue;
    std::string queried;
    if (DragQueryFile(block, i, &queried) != queried.size() || queried != path) std::abort();
  }
  // Wide paths come out as UTF-8, at most three bytes for each two-byte unit.
  if (!header.fWide && total > size) std::abort();
  if (header.fWide && total > size / 2 * 3) std::abort();
  if (DragQueryFile(block, count, nullptr) != 0) std::abort();

  const auto again = ParseDropFiles(BuildDropFiles(*paths, header.pt, header.fNC));
  if (!again || *again != *paths) std::abort();
  return 0;
}
