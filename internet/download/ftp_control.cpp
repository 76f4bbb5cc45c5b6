/*
 * Speaks the client side of an FTP control connection and parses the replies a download needs.
 * Login opens the socket and its reader, takes the greeting and sends the credentials; Attach
 * instead adopts a socket that is already connected. Command pairs each Send with one ReadReply,
 * which keeps requests and replies in step and leaves the text in m_lastReply until the next read.
 * The free functions work on reply text alone.
 */
#include "internet/download/ftp_control.h"

#include <arpa/inet.h>

#include <cctype>

namespace {

// Skips spaces, then reads digits up to `limit`; `*pos` and `*value` change only on success. The
// limit is tested after each digit, so it must be small enough that ten times it plus 9 still fits
// in 64 bits.
bool ReadNumber(std::string_view text, std::size_t* pos, std::uint64_t limit, std::uint64_t* value) {
  std::size_t i = *pos;
  while (i < text.size() && text[i] == ' ') ++i;
  std::uint64_t result = 0;
  const std::size_t first = i;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    result = result * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (result > limit) return false;
  }
  if (i == first) return false;
  *pos = i;
  *value = result;
  return true;
}

}  // namespace

int CFtpControl::Login(const std::string& host, std::uint16_t port, const std::string& user,
                       const std::string& password, int connectTimeoutMs, int replyTimeoutMs, bool useResolverThread) {
  Close();
  m_socket = SockCreate();
  if (m_socket == kNoSocket) return kFtpNoSocket;
  m_reader = SockReader::Create(m_socket, 4096);
  if (SockConnectHost(m_socket, host, port, connectTimeoutMs, useResolverThread) != 0) {
    Close();
    return kFtpNoConnection;
  }
  if (ReadReply(replyTimeoutMs) < 0) {
    Close();
    return kFtpNoConnection;
  }
  Command("user " + user, replyTimeoutMs);
  // Only the answer to "pass" decides. A lost connection also ends here as a refusal, and the
  // socket stays open until Close or the next Login.
  if (Command("pass " + password, replyTimeoutMs) != 230) return kFtpLoginRefused;
  return kFtpLoggedIn;
}

void CFtpControl::Close() {
  // The reader was made over the socket, so it goes first.
  m_reader.reset();
  SockClose(m_socket);
  m_socket = kNoSocket;
}

void CFtpControl::Attach(SOCKET socket, std::uint32_t capacity) {
  Close();
  m_socket = socket;
  m_reader = SockReader::Create(m_socket, capacity);
}

int CFtpControl::Send(const std::string& command, int timeoutMs) {
  if (m_socket == kNoSocket) return -1;
  const std::string line = command + "\r\n";
  return SockSendAll(m_socket, line.data(), line.size(), timeoutMs) == line.size() ? 0 : -1;
}

// Gathers pieces into lines and lines into one reply. After "220-Hello" the closing mark is "220
// ", so further lines are taken until one starts with it. A complete reply without a code also
// returns -1, but its text is kept.
int CFtpControl::ReadReply(int timeoutMs) {
  m_lastReply.clear();
  if (!m_reader) return -1;
  std::string reply;
  std::string closing;  // "ddd " that ends a multi-line reply
  char line[kFtpReplyLine];
  bool lineStart = true;
  for (;;) {
    int status = 0;
    if (m_reader->ReadLine(line, sizeof(line), &status, timeoutMs) < 0) return -1;
    const std::string_view text(line);
    if (lineStart) {
      if (!reply.empty()) reply += "\r\n";
      if (closing.empty()) {
        // The first line: "ddd-" opens a multi-line reply.
        if (text.size() >= 4 && text[3] == '-' && FtpReplyCode(text.substr(0, 3)) >= 0) {
          closing = std::string(text.substr(0, 3)) + " ";
        }
      }
    }
    reply += text;
    // Bounds the memory a reply that never closes can take.
    if (reply.size() > kFtpMaxReply) return -1;
    const bool ended = status == 0;
    if (ended) {
      // Looks at the whole last line, not the last piece, since a long line arrives in several.
      const std::size_t begin = reply.rfind("\r\n");
      const std::string_view last = std::string_view(reply).substr(begin == std::string::npos ? 0 : begin + 2);
      if (closing.empty() || last.substr(0, 4) == closing) break;
    }
    lineStart = ended;
  }
  m_lastReply = reply;
  return FtpReplyCode(reply);
}

int CFtpControl::Command(const std::string& command, int timeoutMs) {
  if (Send(command, timeoutMs) != 0) return -1;
  return ReadReply(timeoutMs);
}

int FtpReplyCode(std::string_view reply) {
  std::size_t i = 0;
  while (i < reply.size() && (reply[i] == ' ' || reply[i] == '\t')) ++i;
  if (i + 3 > reply.size()) return -1;
  int code = 0;
  for (std::size_t j = i; j < i + 3; ++j) {
    if (!std::isdigit(static_cast<unsigned char>(reply[j]))) return -1;
    code = code * 10 + (reply[j] - '0');
  }
  return code;
}

bool ParsePasvReply(std::string_view reply, std::uint32_t* address, std::uint16_t* port) {
  // The last '(' counts, so brackets earlier in the text do no harm.
  const std::size_t open = reply.rfind('(');
  if (open == std::string_view::npos) return false;
  std::size_t pos = open + 1;
  std::uint64_t parts[6] = {};
  for (int i = 0; i < 6; ++i) {
    if (i > 0) {
      if (pos >= reply.size() || reply[pos] != ',') return false;
      ++pos;
    }
    if (!ReadNumber(reply, &pos, 255, &parts[i])) return false;
  }
  const std::uint32_t host = static_cast<std::uint32_t>(parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3]);
  *address = htonl(host);
  *port = static_cast<std::uint16_t>(parts[4] * 256 + parts[5]);
  return true;
}

bool ParseSizeReply(std::string_view reply, std::uint64_t* size) {
  std::size_t i = 0;
  while (i < reply.size() && (reply[i] == ' ' || reply[i] == '\t')) ++i;
  if (reply.size() < i + 4) return false;
  // Steps over the three-digit code and its separator without comparing the code, so checking for
  // 213 is up to the caller.
  std::size_t pos = i + 4;
  std::uint64_t value = 0;
  // This limit keeps the multiplication by ten in ReadNumber from wrapping.
  if (!ReadNumber(reply, &pos, UINT64_MAX / 10 - 9, &value)) return false;
  *size = value;
  return true;
}
