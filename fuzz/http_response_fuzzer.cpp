// An HTTP response as a server may send it: the first byte chooses the
// size of the pieces the rest arrives in (whole, or 1-255 bytes, so that
// lines, chunk sizes and bodies split across reads). CHttpResponseParser
// must hand out no more body bytes than it was given, agree with itself
// whatever the pieces, keep a Content-Length body to exactly that length,
// and stay in its error state once there.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/net/http_response_parser.h"

namespace {

struct Outcome {
  CHttpResponseParser::State state;
  std::string body;
  int status;
};

Outcome Parse(std::string_view input, std::size_t piece) {
  CHttpResponseParser parser;
  std::string body;
  bool failed = false;
  for (std::size_t pos = 0; pos < input.size(); pos += piece) {
    const auto state = parser.Feed(input.substr(pos, piece), &body);
    if (failed && state != CHttpResponseParser::State::kError) std::abort();
    failed = state == CHttpResponseParser::State::kError;
  }
  parser.FinishAtClose();
  if (parser.GetState() == CHttpResponseParser::State::kDone && !parser.IsChunked() &&
      parser.GetContentLength() >= 0 && parser.GetStatus() >= 200 && parser.GetStatus() != 204 &&
      parser.GetStatus() != 304 && body.size() != static_cast<std::size_t>(parser.GetContentLength())) {
    std::abort();
  }
  return {parser.GetState(), body, parser.GetStatus()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t piece = data[0] == 0 ? (input.empty() ? 1 : input.size()) : data[0];
  const Outcome pieces = Parse(input, piece);
  const Outcome whole = Parse(input, input.empty() ? 1 : input.size());
  if (pieces.body.size() > input.size()) std::abort();
  if (pieces.state != whole.state || pieces.status != whole.status) std::abort();
  if (pieces.state == CHttpResponseParser::State::kDone && pieces.body != whole.body) std::abort();
  return 0;
}
