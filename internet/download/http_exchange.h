#pragma once
// One HTTP exchange of a download up to the end of the reply header,
// directly or through an HTTP, SOCKS4, SOCKS4a or SOCKS5 proxy, with
// redirects followed (at most 20 passes). The probe and every segment use
// one of their own. The reply header must arrive whole within the receive
// time-out, however the server paces its bytes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "internet/download/http_reply.h"
#include "platform/net/sock_reader.h"

enum HttpProxyType : int {
  kProxyNone = 0,
  kProxyHttp = 1,
  kProxySocks4 = 3,
  kProxySocks4a = 4,
  kProxySocks5 = 5,
};

// The request settings of an HTTP download.
struct HttpSettings {
  std::string userAgent = "HttpDownload/2.0";
  bool authorisation = false;
  std::string user;
  std::string password;
  std::string proxyHost;
  std::uint16_t proxyPort = 0;
  int proxyType = kProxyNone;
  bool proxyAuthorisation = false;
  std::string proxyUser;  // also the SOCKS4 user id
  std::string proxyPassword;
  int connectTimeoutMs = 10000;
  int receiveTimeoutMs = 40000;
  int sendTimeoutMs = 40000;
};

enum HttpExchangeResult : int {
  kExchangeAccepted = 0,
  kExchangeConnection = 1,  // connection-level failure (worth a retry)
  kExchangeStopped = 2,
  kExchangeRefused = 3,
};

inline constexpr int kHttpReaderCapacity = 10240;
inline constexpr int kMaxHttpPasses = 20;
inline constexpr std::size_t kMaxHttpHeader = 64 * 1024;

class CHttpExchange {
 public:
  CHttpExchange(const HttpSettings& settings, HttpTarget target, std::string referer,
                const std::atomic<bool>& stopped);
  ~CHttpExchange();
  CHttpExchange(const CHttpExchange&) = delete;
  CHttpExchange& operator=(const CHttpExchange&) = delete;

  // HEAD or GET; with `ranged` the GET asks for bytes first to last.
  int SendRequest(bool head, std::uint64_t first, std::uint64_t last, bool ranged);
  // The request SendRequest sends (for tests and the fuzz target).
  std::string BuildRequest(bool head, std::uint64_t first, std::uint64_t last, bool ranged) const;
  void CloseConnection();

  SockReader* GetReader() const { return m_reader.get(); }
  const HttpReplyInfo& GetReply() const { return m_reply; }
  const HttpTarget& GetTarget() const { return m_target; }
  const std::string& GetReferer() const { return m_referer; }
  // Why the last SendRequest did not end accepted, in words.
  const std::string& GetFailure() const { return m_failure; }

 private:
  bool OpenConnection();
  int Connect();
  int ReadHeader(std::string* header);
  // A connection-level failure: its words from the socket's last error.
  int Failure();
  int Refused(std::string reason) {
    m_failure = std::move(reason);
    return kExchangeRefused;
  }

  const HttpSettings& m_settings;
  HttpTarget m_target;
  std::string m_referer;
  const std::atomic<bool>& m_stopped;
  SOCKET m_socket = kNoSocket;
  std::unique_ptr<SockReader> m_reader;
  HttpReplyInfo m_reply;
  std::string m_failure;
};
