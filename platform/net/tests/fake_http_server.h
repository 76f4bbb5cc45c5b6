#pragma once
// A scripted HTTP server for tests: listens on a loopback port, answers
// each connection with the next scripted reply (raw bytes, so tests can
// send anything, well formed or not) and records every request's first
// line. When the script runs out, connections get "404 Not Found".
//
// One worker thread, stopped by a flag and a wake-up pipe and joined in the
// destructor (every wait in it is bounded).

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CFakeHttpServer {
 public:
  struct Reply {
    enum class Kind {
      kSend,         // send the bytes, then close
      kSendAndHold,  // send the bytes, then keep the connection open without more
      kNoAnswer,     // read the request and never answer (until the test ends)
    };
    Kind kind = Kind::kSend;
    std::string bytes;
  };

  CFakeHttpServer();
  ~CFakeHttpServer();
  CFakeHttpServer(const CFakeHttpServer&) = delete;
  CFakeHttpServer& operator=(const CFakeHttpServer&) = delete;

  std::uint16_t GetPort() const { return m_port; }
  // "http://127.0.0.1:<port>"
  std::string GetBaseUrl() const;

  void AddReply(Reply reply);
  // A 200 reply with Content-Length and the body.
  void AddOk(const std::string& body, const std::string& contentType = "text/xml");
  // The first lines of the requests received so far, in order.
  std::vector<std::string> GetRequestLines() const;
  // Every request received so far, whole (headers included).
  std::vector<std::string> GetRequests() const;

  // A 200 response with the body.
  static std::string OkResponse(const std::string& body, const std::string& contentType = "text/xml");

 private:
  void Run();
  void Serve(int fd);

  int m_listen = -1;
  int m_wake[2] = {-1, -1};
  std::uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::deque<Reply> m_replies;
  std::vector<std::string> m_requests;
  std::vector<int> m_held;
  std::thread m_thread;
};
