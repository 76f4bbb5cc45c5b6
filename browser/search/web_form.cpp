/*
 * Joins host and script file into one address, fetches it with CHttpGet and hands the body out
 * either into a caller's buffer or into a growing string. SendRequest must succeed before either
 * reader is called, because both read from the request it leaves in m_request. Variables live in
 * two parallel lists and never enter the address. The URL coding functions are static and touch
 * none of this state.
 */
#include "browser/search/web_form.h"

#include <algorithm>

#include "platform/net/http_get.h"
#include "platform/win/text.h"

namespace openutils {

WebForm::WebForm() = default;
WebForm::~WebForm() = default;

void WebForm::SetTimeouts(int connectMs, int readMs) {
  m_connectTimeoutMs = connectMs;
  m_readTimeoutMs = readMs;
}

void WebForm::PutVariable(const std::string& name, const std::string& value) {
  for (const std::string& stored : m_names) {
    if (EqualsNoCaseAscii(stored, name)) throw WebFormException("Duplicate variable name - " + name);
  }
  // Both lists grow together, after the duplicate check, so one index names a variable and its
  // value.
  m_names.push_back(name);
  m_values.push_back(value);
}

std::string WebForm::GetVariable(const std::string& name) const {
  for (std::size_t i = 0; i < m_names.size(); ++i) {
    if (EqualsNoCaseAscii(m_names[i], name)) return m_values[i];
  }
  throw WebFormException("Variable not found - " + name);
}

void WebForm::SendRequest() {
  // Dropped before anything can fail, so that after a failed request the readers throw instead of
  // handing out the answer of an earlier one.
  m_request.reset();
  const std::string url = m_host + m_scriptFile;
  auto request = std::make_unique<CHttpGet>();
  CHttpGet::Options options;
  options.connectTimeoutMs = m_connectTimeoutMs;
  options.readTimeoutMs = m_readTimeoutMs;
  if (!request->Open(url, {"User-Agent: WebForm 1", "Cache-Control: no-cache"}, options)) {
    if (request->GetError() == CHttpGet::Error::kSocket) throw WebFormException("Error:- InternetOpen()");
    throw WebFormException("Error:- InternetOpenUrl()");
  }
  m_request = std::move(request);
}

bool WebForm::GetResponse(char* buffer, std::size_t size) {
  if (!m_request) throw WebFormException("No request made to server !");
  if (buffer == nullptr) return false;
  const long long read = m_request->Read(buffer, size);
  if (read < 0) return false;
  m_bytesRead = static_cast<unsigned long>(read);
  // This is why the buffer needs one byte more than `size`: when `size` bytes arrive, the zero
  // lands on buffer[size].
  buffer[read] = '\0';
  return true;
}

bool WebForm::ReadResponse(std::string* answer, std::size_t limit) {
  if (!m_request) throw WebFormException("No request made to server !");
  if (answer == nullptr) return false;
  answer->clear();
  char chunk[16384];
  while (answer->size() < limit) {
    // The last piece is trimmed to the limit: with a limit of 20000 the first round asks for 16384
    // bytes and, if they all come, the second for 3616.
    const std::size_t want = std::min(sizeof(chunk), limit - answer->size());
    const long long read = m_request->Read(chunk, want);
    // The pieces read so far stay in the answer, and m_bytesRead keeps its earlier count.
    if (read < 0) return false;
    if (read == 0) break;
    answer->append(chunk, static_cast<std::size_t>(read));
  }
  m_bytesRead = static_cast<unsigned long>(answer->size());
  return true;
}

std::string WebForm::UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string result;
  result.reserve(text.size() * 3);
  for (char c : text) {
    // Where char is signed, a byte such as 0xE9 would be negative and its shifted value no valid
    // index into kHex.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
      result.push_back(c);
    } else if (byte == ' ') {
      result.push_back('+');
    } else {
      result.push_back('%');
      result.push_back(kHex[byte >> 4]);
      result.push_back(kHex[byte & 15]);
    }
  }
  return result;
}

int WebForm::HexToInt(std::string_view digits) {
  // Unsigned arithmetic: a long run wraps instead of overflowing.
  unsigned value = 0;
  for (char c : digits) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    }
    // Each character moves the value up one hexadecimal place, for example "1A" gives 1 * 16 + 10
    // = 26. An empty run gives 0.
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<int>(value);
}

std::string WebForm::UrlDecode(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      result.push_back(' ');
    } else if (c == '%' && i + 2 < text.size()) {
      result.push_back(static_cast<char>(HexToInt(text.substr(i + 1, 2))));
      // Skips the two digits; the loop's own step then passes the "%".
      i += 2;
    } else {
      result.push_back(c);
    }
  }
  return result;
}

}  // namespace openutils
