#pragma once
// An FTP control connection: commands out (text + CR LF), replies read by
// lines through a SockReader, a multi-line reply ("ddd-" ... "ddd ") taken
// whole. The download task's start thread, each segment's client and the
// grabber's FTP walk use it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/net/sock_reader.h"

// FTP results of a login.
inline constexpr int kFtpLoggedIn = 0;
inline constexpr int kFtpNoConnection = 500;
inline constexpr int kFtpLoginRefused = 231;
inline constexpr int kFtpNoSocket = -1;

inline constexpr int kFtpReplyLine = 1024;       // longer lines come in pieces
inline constexpr std::size_t kFtpMaxReply = 64 * 1024;

class CFtpControl {
 public:
  CFtpControl() = default;
  ~CFtpControl() { Close(); }
  CFtpControl(const CFtpControl&) = delete;
  CFtpControl& operator=(const CFtpControl&) = delete;

  // Connects, reads the greeting, sends "user %s" and "pass %s": 0 when
  // the server answered 230; 500 when the connection failed, 231 when the
  // login was refused, -1 when no socket could be made.
  int Login(const std::string& host, std::uint16_t port, const std::string& user, const std::string& password,
            int connectTimeoutMs, int replyTimeoutMs, bool useResolverThread);
  void Close();
  // Takes over a connected socket (closed with the control connection),
  // read through a ring of `capacity` bytes.
  void Attach(SOCKET socket, std::uint32_t capacity = 4096);
  bool IsOpen() const { return m_socket != kNoSocket; }
  SOCKET GetSocket() const { return m_socket; }

  // Sends the command: 0, or -1 when not every byte went out.
  int Send(const std::string& command, int timeoutMs);
  // Reads one reply: its code, or -1 when it could not be read (the last
  // reply is then empty).
  int ReadReply(int timeoutMs);
  // Send, then ReadReply: the code, or -1.
  int Command(const std::string& command, int timeoutMs);
  // The text of the last reply, its lines joined by CR LF.
  const std::string& GetLastReply() const { return m_lastReply; }

 private:
  SOCKET m_socket = kNoSocket;
  std::unique_ptr<SockReader> m_reader;
  std::string m_lastReply;
};

// The code of a reply: the value of its first three characters after
// leading blanks, or -1.
int FtpReplyCode(std::string_view reply);
// "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)": the address (network
// byte order) and port. False without '(', with fewer than five commas
// after it, or with a number out of range.
bool ParsePasvReply(std::string_view reply, std::uint32_t* address, std::uint16_t* port);
// "213 <size>": the size. False when no digits follow the code.
bool ParseSizeReply(std::string_view reply, std::uint64_t* size);
