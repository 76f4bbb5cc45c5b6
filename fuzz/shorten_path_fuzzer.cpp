// The save dialog's path display: the first two bytes give the limit
// (signed), the rest is the path. ShortenPath must read only the path, keep
// every UTF-8 sequence of a valid path whole (its result is valid UTF-8),
// and give at most the limit's characters plus the "For ..." or "..." it
// adds; PathForDisplay shows the whole path or such a shortening.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "viewers/editor/save_paths.h"

namespace {

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0x80) {
      if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
      } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
      } else {
        return false;
      }
    }
    if (at + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
    }
    at += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int limit = static_cast<std::int16_t>(data[0] | (data[1] << 8));
  // The path in a block of its own size, so that a read past it is caught.
  const std::string path(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string shortened = ShortenPath(path, limit);
  const int length = Utf8Length(path);
  if (Utf8Length(shortened) > std::max(limit, 7)) std::abort();
  if (shortened.rfind("For ...", 0) != 0 && shortened.find("...") == std::string::npos) std::abort();
  if (IsValidUtf8(path) && !IsValidUtf8(shortened)) std::abort();
  for (const int width : {0, 1, 7, 600}) {
    const std::string shown = PathForDisplay(path, width * (length + 1), 300);
    if (shown != path && IsValidUtf8(path) && !IsValidUtf8(shown)) std::abort();
  }
  return 0;
}
