// The desktop-search program's XML answer, as its local endpoint may send
// it: the checked hit count must lie between 0 and kMaxHitsPerType, and the
// hits' paths must come from an answer that parses; neither may read past
// the answer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "browser/search/desktop_search_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const int count = ParseDesktopSearchCount(answer);
  if (count < 0 || count > kMaxHitsPerType) std::abort();
  std::vector<std::string> paths;
  const bool parsed = ParseDesktopSearchPaths(answer, &paths);
  if (!parsed && (!paths.empty() || count != 0)) std::abort();
  for (const std::string& path : paths) {
    if (path.size() > size) std::abort();
  }
  return 0;
}
