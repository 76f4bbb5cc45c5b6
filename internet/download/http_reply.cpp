/*
 * Turns text from the network into an HttpTarget, an HttpReplyInfo or a time, with no I/O of its
 * own. ParseReplyHeader reads the status first and lets it choose the path: a 3xx goes through
 * Redirect, which works out the next target, while a status below 300 goes on to the body's
 * framing and ParseHttpDate. Field names are searched in a lower-case copy and the values cut from
 * the original at the same positions. Nothing is shared between calls; results leave through the
 * pointers.
 */
#include "internet/download/http_reply.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "internet/download/download_names.h"

namespace {

// Works byte for byte, so the copy keeps the length and a position found in it fits the original
// too. The cast is needed because std::tolower is undefined for negative char values.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The decimal value of the leading digits; false when there are none or
// the value overflows.
bool ParseDecimal(std::string_view text, std::uint64_t* value) {
  std::uint64_t result = 0;
  std::size_t i = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
    // Tested before multiplying, so nothing wraps. 18446744073709551615 still passes, as
    // 1844674407370955161 equals (UINT64_MAX - 5) / 10; with a last digit of 6 the limit is one
    // lower and the value is refused.
    if (result > (UINT64_MAX - digit) / 10) return false;
    result = result * 10 + digit;
  }
  *value = result;
  // Text without digits has stored 0 by now, which is how "host:/" ends up with port 0 in
  // ParseUrl.
  return i > 0;
}

// Reads a field of exactly `count` digits. A field that is cut short or holds another character
// gives -1, which the range checks in ParseHttpDate turn into the fallback.
int Number(std::string_view text, std::size_t pos, std::size_t count) {
  if (pos + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The value after `name` (found in the lower-case copy) up to the next
// CR LF, from the header as sent; false when either is missing.
bool HeaderValue(std::string_view header, const std::string& lower, std::string_view name, std::string* value) {
  const std::size_t at = lower.find(name);
  if (at == std::string::npos) return false;
  const std::size_t begin = at + name.size();
  const std::size_t end = header.find("\r\n", begin);
  if (end == std::string_view::npos) return false;
  *value = TrimSpace(header.substr(begin, end - begin));
  return true;
}

int Redirect(std::string value, HttpTarget* target, std::string* referer) {
  *referer = target->url;
  if (value.find("http://") != std::string::npos || Lower(value).find("http://") != std::string::npos) {
    HttpTarget next = *target;
    if (!ParseUrl(value, &next)) return kReplyRefused;
    next.url = value;
    *target = next;
    return kReplyRedirected;
  }
  std::replace(value.begin(), value.end(), '\\', '/');
  if (!value.empty() && value[0] == '/') {
    target->path = value;
    return kReplyRedirected;
  }
  int climbs = 0;
  for (std::size_t up = value.find("../"); up != std::string::npos; up = value.find("../")) {
    value.erase(0, up + 3);
    ++climbs;
  }
  std::string url = target->url;
  for (int i = 0; i <= climbs; ++i) {
    const std::size_t slash = url.rfind('/');
    if (slash != std::string::npos) url.erase(slash);
  }
  url += "/" + value;
  HttpTarget next = *target;
  if (!ParseUrl(url, &next)) return kReplyRefused;
  next.url = url;
  *target = next;
  return kReplyRedirected;
}

}  // namespace

// All the checks come before the first write, so a false return leaves `target` as it was.
bool ParseUrl(std::string_view url, HttpTarget* target) {
  const std::string text = TrimSpace(url);
  const std::size_t scheme = text.find("://");
  if (scheme == std::string::npos) return false;
  if (Lower(text.substr(0, scheme + 3)) != "http://") return false;
  const std::string rest = text.substr(scheme + 3);
  const std::size_t slash = rest.find('/');
  if (slash == std::string::npos) return false;
  const std::string hostPart = rest.substr(0, slash);
  target->path = rest.substr(slash);
  const std::size_t colon = hostPart.find(':');
  if (colon == std::string::npos) {
    target->host = hostPart;
    target->port = 80;
  } else {
    target->host = hostPart.substr(0, colon);
    std::uint64_t port = 0;
    ParseDecimal(std::string_view(hostPart).substr(colon + 1), &port);
    target->port = static_cast<std::uint16_t>(port);
  }
  return true;
}

int ParseReplyHeader(std::string_view header, HttpTarget* target, std::string* referer, HttpReplyInfo* info,
                     std::int64_t now) {
  *info = HttpReplyInfo{};
  info->time = now;
  const std::string lower = Lower(header);
  const std::size_t lineEnd = header.find("\r\n");
  if (lineEnd == std::string_view::npos) return kReplyRefused;
  const std::string statusLine = TrimSpace(header.substr(0, lineEnd));
  const std::size_t space = statusLine.find(' ');
  if (space == std::string::npos) return kReplyRefused;
  const std::size_t second = statusLine.find(' ', space + 1);
  // The status must stand between two blanks, so "HTTP/1.1 200" without a reason phrase is
  // refused.
  if (second == std::string::npos) return kReplyRefused;
  std::uint64_t status = 0;
  const std::string_view code = std::string_view(statusLine).substr(space + 1, second - space - 1);
  if (!ParseDecimal(code, &status) || status > 999) return kReplyRefused;
  info->status = static_cast<int>(status);
  if (status >= 500) return kReplyServerError;
  if (status >= 300 && status <= 399) {
    std::string location;
    if (!HeaderValue(header, lower, "location:", &location)) return kReplyRefused;
    return Redirect(location, target, referer);
  }
  if (status >= 400) return kReplyRefused;
  // A chunked body is framed by its chunks whatever Content-Length says
  // (HTTP/1.1); the length still tells a HEAD probe the planned size.
  std::string coding;
  // The leading CR LF ties the name to the start of a line, so a longer name ending in
  // "transfer-encoding:" does not match.
  info->chunked = HeaderValue(header, lower, "\r\ntransfer-encoding:", &coding) &&
                  Lower(coding).find("chunked") != std::string::npos;
  std::string length;
  const bool sized = HeaderValue(header, lower, "content-length:", &length) && ParseDecimal(length, &info->length);
  if (!sized) info->length = 0;
  // With neither a length nor chunks, nothing in the header tells where the body ends.
  if (!sized && !info->chunked) return kReplyRefused;
  std::string modified;
  if (HeaderValue(header, lower, "last-modified:", &modified)) info->time = ParseHttpDate(modified, now);
  return kReplyAccepted;
}

std::int64_t ParseHttpDate(std::string_view value, std::int64_t fallback) {
  static constexpr std::string_view kMonths = "jan,feb,mar,apr,may,jun,jul,aug,sep,oct,nov,dec,";
  const std::size_t comma = value.find(',');
  if (comma == std::string_view::npos) return fallback;
  std::string_view text = value.substr(comma + 1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  const int day = Number(text, 0, 2);
  int month = 1;
  if (text.size() >= 6) {
    // "Jun" is found at 20, giving 20 / 4 + 1 = 6. The test on % 4 drops matches that straddle two
    // entries, such as "an,".
    const std::size_t at = kMonths.find(Lower(text.substr(3, 3)));
    if (at != std::string_view::npos && at % 4 == 0) month = static_cast<int>(at / 4) + 1;
  }
  text.remove_prefix(std::min<std::size_t>(6, text.size()));
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  const std::size_t blank = text.find_first_of(" \t");
  // Stands when no blank follows the month part; the rest is then read as the time alone.
  int year = 2000;
  std::string_view time = text;
  if (blank != std::string_view::npos) {
    std::uint64_t parsed = 0;
    if (!ParseDecimal(text.substr(0, blank), &parsed) || parsed > 9999) return fallback;
    year = static_cast<int>(parsed);
    time = text.substr(blank + 1);
  }
  const int hour = Number(time, 0, 2);
  const int minute = Number(time, 3, 2);
  const int second = Number(time, 6, 2);
  if (year == 1970) return fallback;
  if (day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60 ||
      year < 1900) {
    return fallback;
  }
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // Reads the fields as UTC whatever TZ says, where mktime would apply the local zone.
  const std::time_t result = ::timegm(&parts);
  if (result == static_cast<std::time_t>(-1)) return fallback;
  return static_cast<std::int64_t>(result);
}
