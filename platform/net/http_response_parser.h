#pragma once
// CHttpResponseParser: reads an HTTP/1.x response as it arrives, piece by
// piece, and hands the body bytes out as they are decoded.
//
// The status line and the headers are read first (each line at most
// kMaxHttpLineBytes, all of them at most kMaxHttpHeaderBytes); the body is
// then framed by chunked transfer coding, by Content-Length or, without
// either, by the end of the connection. Anything malformed (a bad status
// line, a Content-Length that is not a plain decimal number or disagrees
// with another, a chunk size that is not hexadecimal or does not fit) puts
// the parser into its error state for good; it never reads past the bytes
// it is given. Responses to requests that carry no body (1xx, 204, 304)
// end with their headers.
//
// Plain C++; one parser per response.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::size_t kMaxHttpLineBytes = 8192;
inline constexpr std::size_t kMaxHttpHeaderBytes = 65536;

// Equality with the ASCII letters folded, as HTTP compares schemes, header
// names and codings.
bool HttpEqualsNoCase(std::string_view a, std::string_view b);

class CHttpResponseParser {
 public:
  enum class State { kHeaders, kBody, kDone, kError };

  // Reads the bytes; decoded body bytes are appended to `body` (which may
  // be null to drop them). Returns the state after them. Bytes after the
  // end of the response are ignored.
  State Feed(std::string_view bytes, std::string* body);
  // The connection ended: a body that runs to the end of the connection is
  // complete, anything else still unfinished is an error.
  State FinishAtClose();

  State GetState() const { return m_state; }
  bool HeadersDone() const { return m_state == State::kBody || m_state == State::kDone; }
  int GetStatus() const { return m_status; }
  // -1 when the response named none.
  std::int64_t GetContentLength() const { return m_contentLength; }
  bool IsChunked() const { return m_chunked; }
  // The value of the Location header (a redirect's target); empty without.
  const std::string& GetLocation() const { return m_location; }
  // The reason of the error state.
  const std::string& GetError() const { return m_error; }

 private:
  enum class BodyKind { kNone, kLength, kChunked, kToClose };
  enum class ChunkStep { kSize, kData, kDataEnd, kTrailer };

  State Fail(std::string reason);
  // Takes one complete line (without CR LF) of the header part.
  bool HeaderLine(std::string_view line);
  void StartBody();
  // Takes a line of the chunked body (size line, trailer); false on error.
  bool ChunkLine(std::string_view line);

  State m_state = State::kHeaders;
  std::string m_line;
  std::size_t m_headerBytes = 0;
  bool m_statusSeen = false;
  int m_status = 0;
  std::int64_t m_contentLength = -1;
  bool m_chunked = false;
  std::string m_location;
  BodyKind m_bodyKind = BodyKind::kNone;
  std::uint64_t m_remaining = 0;
  ChunkStep m_chunkStep = ChunkStep::kSize;
  std::string m_error;
};
