// A reply header as a download's server may send it, against a URL with a
// folder path: ParseReplyHeader must end in one of its four results; a
// redirect must leave a target whose path begins with '/' and whose host
// holds no '/'; an accepted reply's time is the given time or a date
// between the years 1900 and 9999. Each line also goes through
// ParseHttpDate on its own. The bytes as a URL path, and a redirect's
// path, give a file name that stays in its folder: not empty, no '/', no
// control character, not "." or "..", at most 255 bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internet/download/download_names.h"
#include "internet/download/http_reply.h"

namespace {

constexpr std::int64_t kNow = 1000000000;
constexpr std::int64_t kYear1900 = -2208988800;
constexpr std::int64_t kYear10000 = 253402300800;

void CheckTime(std::int64_t time) {
  if (time != kNow && (time < kYear1900 || time >= kYear10000)) std::abort();
}

void CheckName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") std::abort();
  for (const char c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view header(reinterpret_cast<const char*>(data), size);
  HttpTarget target;
  target.url = "http://host.example:8080/d/e/f.zip";
  if (!ParseUrl(target.url, &target)) std::abort();
  std::string referer;
  HttpReplyInfo info;
  const int result = ParseReplyHeader(header, &target, &referer, &info, kNow);
  if (result < kReplyAccepted || result > kReplyRefused) std::abort();
  CheckName(UrlFileName(header));
  CheckName(UrlFileName(target.path));
  if (result == kReplyRedirected) {
    if (target.path.empty() || target.path[0] != '/') std::abort();
    if (target.host.find('/') != std::string::npos) std::abort();
    if (referer != "http://host.example:8080/d/e/f.zip") std::abort();
  }
  if (result == kReplyAccepted) CheckTime(info.time);
  for (std::size_t begin = 0; begin < header.size();) {
    std::size_t end = header.find('\n', begin);
    if (end == std::string_view::npos) end = header.size();
    CheckTime(ParseHttpDate(header.substr(begin, end - begin), kNow));
    begin = end + 1;
  }
  return 0;
}
