#pragma once
// The thread messages of one start of a download task: made before any
// segment starts, so no message can be lost; segments and the join post to
// it, the pump thread takes them in order.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

struct DownloadThreadMessage {
  int code = 0;
  std::int64_t value = 0;
};

class CDownloadThreadQueue {
 public:
  void Post(int code, std::int64_t value = 0) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_messages.push_back({code, value});
    }
    m_posted.notify_one();
  }
  DownloadThreadMessage Take() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_posted.wait(lock, [this] { return !m_messages.empty(); });
    const DownloadThreadMessage message = m_messages.front();
    m_messages.pop_front();
    return message;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_posted;
  std::deque<DownloadThreadMessage> m_messages;
};
