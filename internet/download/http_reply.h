#pragma once
// The HTTP download's parsing: addresses, reply headers with their
// redirects, and HTTP dates.

#include <cstdint>
#include <string>
#include <string_view>

// Where a request goes: the URL and what ParseUrl made of it.
struct HttpTarget {
  std::string url;
  std::string host;
  std::string path;  // begins with '/'
  std::uint16_t port = 80;
};

// "http://host[:port]/path" (scheme without regard to case): host, path and
// port (80 without one). False without "://", with another scheme or
// without a path. The URL field is left alone.
bool ParseUrl(std::string_view url, HttpTarget* target);

enum HttpReplyCode : int {
  kReplyAccepted = 0,    // status below 300 with a Content-Length or a chunked body
  kReplyServerError = 1, // status 500 or more
  kReplyRedirected = 2,  // `target` changed
  kReplyRefused = 3,     // anything else
};

struct HttpReplyInfo {
  int status = 0;
  std::uint64_t length = 0;  // Content-Length (0 without)
  bool chunked = false;      // Transfer-Encoding: chunked frames the body
  std::int64_t time = 0;  // Last-Modified, seconds since 1970 (UTC)
};

// Parses a reply header (CR LF lines up to the blank line). Header names
// are found without regard to case; values (a Location above all) are
// taken as sent. A redirect sets `referer` to the old URL and changes
// `target`: an absolute "http://" address, a "/..." path on the same host
// and port, or a relative one against the URL's folder ("../" climbs). `now`
// is the time when the header has no usable Last-Modified.
int ParseReplyHeader(std::string_view header, HttpTarget* target, std::string* referer, HttpReplyInfo* info,
                     std::int64_t now);

// "Www, DD Mon YYYY HH:MM:SS GMT" as seconds since 1970 (UTC). A value
// without a comma, with fields out of range, or of the year 1970 gives
// `fallback`. A month name outside the list gives January.
std::int64_t ParseHttpDate(std::string_view value, std::int64_t fallback);
