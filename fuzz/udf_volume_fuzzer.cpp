// The UDF reader of the disc control over a sparse image: the input is a
// list of sectors, each a little-endian 32-bit sector number (below 65536),
// a 16-bit byte count (at most 2048) and the bytes, the rest of the sector
// zeros; the image ends after its last listed sector (at least 257
// sectors, so the anchor at 256 has a place). A volume that opens answers
// the paths asked: a file's data held in its entry is as long as the file,
// its extents lie in the image or read as zeros.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "components/discdevices/udf_volume.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::map<std::uint64_t, std::vector<std::uint8_t>> sectors;
  std::uint64_t count = 257;
  std::size_t at = 0;
  while (at + 6 <= size) {
    std::uint32_t sector = 0;
    std::uint16_t bytes = 0;
    std::memcpy(&sector, data + at, 4);
    std::memcpy(&bytes, data + at + 4, 2);
    at += 6;
    if (sector >= 65536 || bytes > 2048 || bytes > size - at) break;
    std::vector<std::uint8_t>& block = sectors[sector];
    block.assign(2048, 0);
    std::memcpy(block.data(), data + at, bytes);
    at += bytes;
    count = std::max<std::uint64_t>(count, std::uint64_t{sector} + 1);
  }
  const auto read = [&](std::uint64_t offset, void* buffer, std::size_t bytes) {
    if (offset > count * 2048 || bytes > count * 2048 - offset) return false;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (bytes > 0) {
      const std::uint64_t sector = offset / 2048;
      const std::size_t within = static_cast<std::size_t>(offset % 2048);
      const std::size_t take = std::min<std::size_t>(bytes, 2048 - within);
      const auto found = sectors.find(sector);
      if (found == sectors.end()) {
        std::memset(out, 0, take);
      } else {
        std::memcpy(out, found->second.data() + within, take);
      }
      out += take;
      offset += take;
      bytes -= take;
    }
    return true;
  };
  const std::optional<CUdfVolume> volume = CUdfVolume::Open(read, count * 2048);
  if (!volume) return 0;
  for (const char* path : {"", "small.txt", "large.bin", "Sub_Folder", "Sub_Folder/inner.txt", "VIDEO_TS",
                           "VIDEO_TS/VIDEO_TS.IFO", "a/b/c"}) {
    const std::optional<CUdfVolume::File> file = volume->Find(path);
    if (!file) continue;
    if (file->isEmbedded && file->embedded.size() != file->size) std::abort();
    for (const CUdfVolume::Extent& extent : file->extents) {
      if (extent.bytes == 0 || extent.bytes > 0x3FFFFFFFu) std::abort();
    }
  }
  return 0;
}
