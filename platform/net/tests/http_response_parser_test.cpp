/*
 * Checks that the response parser finds the same status and body however the bytes are cut up, and
 * that malformed or truncated responses end in an error. ParseInPieces plays the connection: it
 * feeds slices in order, then signals the close, and returns the final state with what was
 * gathered. The good and bad cases are tables run through it; the header limit is tested on the
 * parser directly.
 */
#include "platform/net/http_response_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ParseResult {
  CHttpResponseParser::State state;
  std::string body;
  int status;
};

// Feeds the response in pieces of `piece` bytes, then ends the connection.
ParseResult ParseInPieces(const std::string& response, std::size_t piece) {
  CHttpResponseParser parser;
  std::string body;
  // substr shortens the last slice: 5 bytes in pieces of 3 are fed as 3 and 2. An empty response
  // feeds nothing and only the close is seen.
  for (std::size_t pos = 0; pos < response.size(); pos += piece) {
    parser.Feed(std::string_view(response).substr(pos, piece), &body);
  }
  // The close completes a body that has no declared length, and must turn one that falls short of
  // its length or last chunk into an error.
  parser.FinishAtClose();
  return {parser.GetState(), body, parser.GetStatus()};
}

using State = CHttpResponseParser::State;

// One response with the status and body expected of it; `name` only labels a failure.
struct GoodCase {
  const char* name;
  std::string response;
  int status;
  std::string body;
};

TEST(HttpResponseParser, FramesBodiesWhateverThePieces) {
  // Bytes beyond the declared length are left out of the body. In the chunked case the extension
  // after "6" and the trailer line are skipped, and " world" counts 6 with its space.
  const GoodCase cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello"},
      {"length with bytes after it", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello", 200, "he"},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;x=1\r\n world\r\n0\r\nT: 1\r\n\r\n",
       200, "hello world"},
      {"chunked wins over length", "HTTP/1.1 200 OK\r\ncontent-length: 99\r\nTRANSFER-ENCODING: Chunked\r\n\r\n1\r\nA\r\n0\r\n\r\n",
       200, "A"},
      {"to close", "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<a/>", 200, "<a/>"},
      {"bare LF lines", "HTTP/1.1 404 Not Found\nContent-Length: 3\n\nabc", 404, "abc"},
      {"no body for 204", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", 204, ""},
      {"empty length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 200, ""},
  };
  for (const GoodCase& c : cases) {
    // Pieces of 1 and 3 bytes split line ends, chunk sizes and header names across calls; 1000
    // exceeds each response here, so it arrives in one call.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
      const ParseResult result = ParseInPieces(c.response, piece);
      EXPECT_EQ(result.state, State::kDone) << c.name << " piece " << piece;
      EXPECT_EQ(result.status, c.status) << c.name;
      EXPECT_EQ(result.body, c.body) << c.name << " piece " << piece;
    }
  }
}

TEST(HttpResponseParser, RefusesCorruptResponses) {
  // Each entry breaks one rule. The huge length and the big chunk size exceed 64 bits, so they
  // catch a number parser that wraps around; the two lengths disagree, so neither can be believed.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"not http", "SMTP 220 hello\r\n\r\n"},
      {"short status", "HTTP/1.1 20\r\n\r\n"},
      {"letters in status", "HTTP/1.1 2x0 OK\r\n\r\n"},
      {"header without colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n"},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc"},
      {"length with letters", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\nabc"},
      {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nabc"},
      {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd"},
      {"length longer than the body", "HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\nabc"},
      {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n"},
      {"chunk size too big", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFF\r\nabc"},
      {"chunk without CR LF", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nAB\r\n0\r\n\r\n"},
      {"chunked cut off", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab"},
      {"unknown coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nabc"},
      {"headers cut off", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n"},
      {"endless header line", "HTTP/1.1 200 OK\r\nX: " + std::string(kMaxHttpLineBytes + 10, 'a') + "\r\n\r\n"},
  };
  for (const auto& [name, response] : cases) {
    const ParseResult result = ParseInPieces(response, 7);
    // Only the state is compared, because the status and body may be partly filled when the error
    // comes.
    EXPECT_EQ(result.state, State::kError) << name;
  }
}

TEST(HttpResponseParser, BoundsTheHeaderPart) {
  // Filler lines of 110 bytes each push the sum over the limit, so it is the total that is tested
  // here, unlike the single overlong line in the table above.
  std::string response = "HTTP/1.1 200 OK\r\n";
  while (response.size() <= kMaxHttpHeaderBytes) response += "X-Fill: " + std::string(100, 'f') + "\r\n";
  response += "\r\n";
  CHttpResponseParser parser;
  // The error must come from Feed itself, without waiting for the close. No body is expected, so a
  // null pointer is passed for it.
  EXPECT_EQ(parser.Feed(response, nullptr), State::kError);
}

}  // namespace
