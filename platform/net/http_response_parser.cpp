/*
 * Decodes a response with a state machine that can stop and resume at any byte. Feed gathers lines
 * in m_line and passes each finished one to HeaderLine or ChunkLine, while body bytes are copied
 * in runs. The blank line after the headers leads to StartBody, which picks the body framing from
 * the fields HeaderLine stored. All progress sits in members, so a piece may end anywhere, even
 * between CR and LF. The caller reports the end of the connection through FinishAtClose, which
 * alone can complete a body of unstated length.
 */
#include "platform/net/http_response_parser.h"

#include <cctype>

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A plain decimal number that fits in 62 bits; false otherwise.
bool ParseDecimal(std::string_view text, std::int64_t* value) {
  // Eighteen digits stay below 10^18, so the loop cannot overflow the signed 64-bit result. A sign
  // or an inner space fails the digit test.
  if (text.empty() || text.size() > 18) return false;
  std::int64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  *value = result;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Returns the state so that Feed can pass it straight on. With kError set, Feed's loop no longer
// runs and later bytes are left unread.
CHttpResponseParser::State CHttpResponseParser::Fail(std::string reason) {
  m_state = State::kError;
  m_error = std::move(reason);
  return m_state;
}

CHttpResponseParser::State CHttpResponseParser::Feed(std::string_view bytes, std::string* body) {
  std::size_t pos = 0;
  while (pos < bytes.size() && (m_state == State::kHeaders || m_state == State::kBody)) {
    // Chunked bodies alternate between lines and raw bytes: only the kData step falls through to
    // the copy below.
    const bool lineMode = m_state == State::kHeaders ||
                          (m_bodyKind == BodyKind::kChunked &&
                           (m_chunkStep == ChunkStep::kSize || m_chunkStep == ChunkStep::kTrailer ||
                            m_chunkStep == ChunkStep::kDataEnd));
    if (lineMode) {
      const char c = bytes[pos++];
      if (m_state == State::kHeaders && ++m_headerBytes > kMaxHttpHeaderBytes) return Fail("headers too long");
      if (c != '\n') {
        if (m_line.size() >= kMaxHttpLineBytes) return Fail("line too long");
        m_line.push_back(c);
        continue;
      }
      std::string_view line(m_line);
      // One CR is dropped if present, so a line ended by a bare LF is taken as well.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      const bool ok = m_state == State::kHeaders ? HeaderLine(line) : ChunkLine(line);
      // `line` is a view into m_line, so the clear has to wait until the handler has returned.
      m_line.clear();
      if (!ok) return m_state;
      continue;
    }
    // Body bytes.
    const std::size_t available = bytes.size() - pos;
    std::size_t take = available;
    if (m_bodyKind == BodyKind::kLength || m_bodyKind == BodyKind::kChunked) {
      // The cap stops the copy at the end of the body or chunk. With 10 bytes remaining and 4
      // available, 4 are taken and 6 stay due for the next call.
      if (m_remaining < take) take = static_cast<std::size_t>(m_remaining);
    }
    if (body != nullptr) body->append(bytes.substr(pos, take));
    pos += take;
    if (m_bodyKind == BodyKind::kLength || m_bodyKind == BodyKind::kChunked) {
      m_remaining -= take;
      if (m_remaining == 0) {
        if (m_bodyKind == BodyKind::kLength) {
          m_state = State::kDone;
        } else {
          // The CR LF that closes the chunk's data is still to come and is read as an empty line.
          m_chunkStep = ChunkStep::kDataEnd;
        }
      }
    }
  }
  return m_state;
}

bool CHttpResponseParser::HeaderLine(std::string_view line) {
  if (!m_statusSeen) {
    // "HTTP/1.x SSS reason"
    if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || !std::isdigit(static_cast<unsigned char>(line[7])) ||
        line[8] != ' ') {
      Fail("bad status line");
      return false;
    }
    int status = 0;
    for (std::size_t i = 9; i < 12; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(line[i]))) {
        Fail("bad status code");
        return false;
      }
      status = status * 10 + (line[i] - '0');
    }
    // The reason text is optional: "HTTP/1.1 200" passes, while "HTTP/1.1 2000" fails here because
    // a fourth digit follows the code.
    if (line.size() > 12 && line[12] != ' ') {
      Fail("bad status code");
      return false;
    }
    m_status = status;
    m_statusSeen = true;
    return true;
  }
  if (line.empty()) {
    StartBody();
    return true;
  }
  // The first colon splits the line, so a value that holds colons itself, such as a URL, stays
  // whole.
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    Fail("bad header line");
    return false;
  }
  const std::string_view name = Trim(line.substr(0, colon));
  const std::string_view value = Trim(line.substr(colon + 1));
  if (HttpEqualsNoCase(name, "Content-Length")) {
    std::int64_t length = 0;
    // A repeated header is accepted when it gives the same number; -1 means none was seen yet.
    if (!ParseDecimal(value, &length) || (m_contentLength >= 0 && m_contentLength != length)) {
      Fail("bad Content-Length");
      return false;
    }
    m_contentLength = length;
  } else if (HttpEqualsNoCase(name, "Location")) {
    m_location = std::string(value);
  } else if (HttpEqualsNoCase(name, "Transfer-Encoding")) {
    // The whole value is compared, so a list of codings such as "gzip, chunked" is refused.
    if (HttpEqualsNoCase(value, "chunked")) {
      m_chunked = true;
    } else if (!HttpEqualsNoCase(value, "identity")) {
      Fail("unsupported transfer coding");
      return false;
    }
  }
  return true;
}

void CHttpResponseParser::StartBody() {
  if ((m_status >= 100 && m_status < 200) || m_status == 204 || m_status == 304) {
    m_state = State::kDone;
    return;
  }
  m_state = State::kBody;
  // Chunked is tested first and so wins over a Content-Length in the same response.
  if (m_chunked) {
    m_bodyKind = BodyKind::kChunked;
    m_chunkStep = ChunkStep::kSize;
  } else if (m_contentLength >= 0) {
    m_bodyKind = BodyKind::kLength;
    m_remaining = static_cast<std::uint64_t>(m_contentLength);
    // Feed moves to kDone only after handling body bytes, so an empty body has to finish here or
    // it would stay in kBody.
    if (m_remaining == 0) m_state = State::kDone;
  } else {
    m_bodyKind = BodyKind::kToClose;
  }
}

bool CHttpResponseParser::ChunkLine(std::string_view line) {
  switch (m_chunkStep) {
    case ChunkStep::kDataEnd:
      if (!line.empty()) {
        Fail("chunk not followed by CR LF");
        return false;
      }
      m_chunkStep = ChunkStep::kSize;
      return true;
    case ChunkStep::kSize: {
      // Anything after a semicolon is a chunk extension and is ignored; without one, find gives
      // npos and substr keeps the whole line.
      std::string_view size = line.substr(0, line.find(';'));
      size = Trim(size);
      // Fifteen hex digits are 60 bits, so the sum below cannot overflow. "1a;x=1" is cut to "1a"
      // and gives 1 * 16 + 10 = 26.
      if (size.empty() || size.size() > 15) {
        Fail("bad chunk size");
        return false;
      }
      std::uint64_t value = 0;
      for (char c : size) {
        const int digit = HexDigit(c);
        if (digit < 0) {
          Fail("bad chunk size");
          return false;
        }
        value = value * 16 + static_cast<std::uint64_t>(digit);
      }
      if (value == 0) {
        m_chunkStep = ChunkStep::kTrailer;
      } else {
        m_remaining = value;
        m_chunkStep = ChunkStep::kData;
      }
      return true;
    }
    case ChunkStep::kTrailer:
      // Trailer fields are skipped unread; the empty line after them ends the response.
      if (line.empty()) m_state = State::kDone;
      return true;
    case ChunkStep::kData: break;
  }
  return true;
}

CHttpResponseParser::State CHttpResponseParser::FinishAtClose() {
  if (m_state == State::kBody && m_bodyKind == BodyKind::kToClose) {
    m_state = State::kDone;
  } else if (m_state == State::kHeaders || m_state == State::kBody) {
    Fail("connection closed before the response ended");
  }
  return m_state;
}

bool HttpEqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter because tolower is undefined for negative char values other than EOF.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}
