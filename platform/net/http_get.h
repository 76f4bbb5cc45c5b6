#pragma once
// CHttpGet: one HTTP/1.1 GET over a POSIX socket, for "http://host[:port]
// /path?query" addresses (IPv4 or IPv6, names through getaddrinfo).
//
// Open resolves the host, connects within the connect time-out, sends the
// request (Host, the caller's extra header lines, "Connection: close") and
// reads the status line and headers; Read then hands out the body, which is
// framed by Content-Length, chunked coding or the end of the connection
// (CHttpResponseParser). Every wait for the server is bounded by the read
// time-out; a server that stops answering, closes the connection before
// the body ends or sends a malformed response makes the call fail. Other
// schemes than "http" are refused.
//
// Blocking; one object per request; any thread (no shared state).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct HttpUrl {
  std::string host;  // without brackets for IPv6 literals
  std::uint16_t port = 80;
  std::string target = "/";  // path and query, starting with "/"
};

// Splits an "http://" address; false for other schemes, an empty host, a
// bad port or characters that cannot go into a request line (controls,
// blanks).
bool ParseHttpUrl(std::string_view url, HttpUrl* out);

class CHttpGet {
 public:
  enum class Error {
    kNone,
    kSocket,    // no socket could be made
    kUrl,       // not an http address
    kResolve,   // the host name is unknown
    kConnect,   // refused or the connect time-out passed
    kSend,      // the request could not be sent
    kTimeout,   // the server did not answer within the read time-out
    kProtocol,  // a malformed response
    kClosed,    // the connection ended before the response did
  };

  struct Options {
    int connectTimeoutMs = 3000;
    int readTimeoutMs = 5000;  // each wait for the server
    // The whole exchange, from Open to the end of the body: a server that
    // sends a byte now and then cannot keep the caller past it.
    int totalTimeoutMs = 30000;
  };

  CHttpGet();
  ~CHttpGet();
  CHttpGet(const CHttpGet&) = delete;
  CHttpGet& operator=(const CHttpGet&) = delete;

  // `headers` are whole header lines without CR LF. False with GetError on
  // failure; a second Open drops the first request.
  bool Open(std::string_view url, const std::vector<std::string>& headers, const Options& options);
  // Reads body bytes into the buffer until it holds `size` bytes or the
  // body ends; the number read (0 at the end of the body), or -1 on
  // failure (GetError tells which; kTimeout also once the exchange's
  // total time-out has passed, or when the calling thread's socket cancel,
  // SockSetThreadCancel, is signalled).
  long long Read(char* buffer, std::size_t size);
  // Whether the whole body has been handed out.
  bool AtEnd() const;
  void Close();

  int GetStatus() const;
  // The Location header of the response (a redirect's target), or empty.
  std::string GetLocation() const;
  Error GetError() const { return m_error; }
  static const char* ErrorText(Error error);

 private:
  // Waits for and reads more bytes into the parser; false on failure.
  bool Receive();

  struct State;
  std::unique_ptr<State> m_state;
  Error m_error = Error::kNone;
};
