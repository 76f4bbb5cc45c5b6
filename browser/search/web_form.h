#pragma once
// openutils::WebForm: a small HTTP client that fetches host + script file
// with a GET and hands the answer back, plus a store of named form
// variables and form-urlencoding. The desktop-search client uses the host,
// the script file, the request and the answer.
//
// The request goes out as "User-Agent: WebForm 1" with "Cache-Control:
// no-cache" (always fetched anew); connect and read waits are bounded by
// time-outs of a few seconds because the caller waits on the UI thread.
// Failures throw WebFormException with one of these messages:
// - "Error:- InternetOpen()": no socket could be made;
// - "Error:- InternetOpenUrl()": the address is not an http address or the
//   server could not be reached or did not answer with a response head;
// - "No request made to server !": an answer asked for before a request.
// A failed read of the answer returns false without a message.
//
// UI thread (blocking); one object per request.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CHttpGet;

namespace openutils {

class WebFormException {
 public:
  explicit WebFormException(std::string message) : m_message(std::move(message)) {}
  const std::string& getMessage() const { return m_message; }

 private:
  std::string m_message;
};

class WebForm {
 public:
  WebForm();
  ~WebForm();
  WebForm(const WebForm&) = delete;
  WebForm& operator=(const WebForm&) = delete;

  void SetHost(std::string host) { m_host = std::move(host); }
  void SetScriptFile(std::string script) { m_scriptFile = std::move(script); }
  const std::string& GetHost() const { return m_host; }
  const std::string& GetScriptFile() const { return m_scriptFile; }

  // Names compare without regard to case.
  void PutVariable(const std::string& name, const std::string& value);
  std::string GetVariable(const std::string& name) const;

  // Fetches host + script file (the variables are not sent).
  void SendRequest();
  // Reads the answer into the buffer until it ends or `size` bytes are
  // read, and writes a zero byte after the last byte read (the buffer holds
  // size + 1 bytes). False when the read fails.
  bool GetResponse(char* buffer, std::size_t size);
  // Reads the answer, up to `limit` bytes, into a string that grows as the
  // bytes come; false when the read fails.
  bool ReadResponse(std::string* answer, std::size_t limit);
  // The length of the last answer read.
  unsigned long GetBytesRead() const { return m_bytesRead; }

  // Connect and read time-outs in milliseconds (defaults 3,000 and 5,000).
  void SetTimeouts(int connectMs, int readMs);

  // ASCII letters and digits stay, a blank becomes "+", every other byte
  // "%" and two lower-case hexadecimal digits.
  static std::string UrlEncode(std::string_view text);
  // "+" becomes a blank, "%" and the two characters after it the byte of
  // that hexadecimal number; a "%" without two characters after it stays.
  static std::string UrlDecode(std::string_view text);
  // The value of a run of hexadecimal digits; other characters count 0.
  static int HexToInt(std::string_view digits);

 private:
  std::vector<std::string> m_names;
  std::vector<std::string> m_values;
  std::string m_host;
  std::string m_scriptFile;
  std::unique_ptr<CHttpGet> m_request;
  unsigned long m_bytesRead = 0;
  int m_connectTimeoutMs = 3000;
  int m_readTimeoutMs = 5000;
};

}  // namespace openutils
