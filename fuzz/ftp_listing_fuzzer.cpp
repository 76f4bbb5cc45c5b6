// What an FTP server lists: the input read as an MLSD reply, as a LIST
// reply and as a 257 reply. No entry may be named so that it leads out of
// its directory, and a path read from a 257 reply holds no line end.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "internet/grabber/ftp_listing.h"

namespace {

void Check(const std::vector<FtpListEntry>& entries) {
  for (const FtpListEntry& entry : entries) {
    if (entry.name.empty() || entry.name == "." || entry.name == "..") std::abort();
    if (entry.name.find_first_of("/\\\r\n") != std::string::npos) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Check(ParseMlsdListing(text));
  Check(ParseListListing(text));
  std::string path;
  if (ParsePwdReply(text, &path) && path.find_first_of("\r\n") != std::string::npos) std::abort();
  return 0;
}
