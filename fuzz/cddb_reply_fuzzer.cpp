// What a CDDB server may answer: the bytes as a query answer (matches) and
// as an xmcd entry (the disc record). Lists stay within the track limit,
// a valid entry has as many titles as extended track texts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "libs/copyengine/cd/cddb_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (ParseCddbQuery(text).size() > kCddbMaxTracks) std::abort();
  CCddbDiscRecord record;
  const bool valid = ParseXmcdEntry(text, &record);
  if (record.trackTitles.size() > kCddbMaxTracks + 1 || record.trackExtendedData.size() > kCddbMaxTracks + 1 ||
      record.frameOffsets.size() > kCddbMaxTracks) {
    std::abort();
  }
  if (valid && record.trackTitles.size() != record.trackExtendedData.size()) std::abort();
  return 0;
}
