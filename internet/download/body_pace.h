#pragma once
// The pace a download's body must keep: within every window (the receive
// time-out) at least kMinBytesPerWindow of it, or all that is left, must
// arrive, or the attempt ends. Each receive waits at most for the rest of
// the window, so a server that sends a byte now and then cannot hold a
// segment past it.

#include <algorithm>
#include <chrono>
#include <cstdint>

inline constexpr std::uint64_t kMinBytesPerWindow = 16 * 1024;

class CBodyPace {
 public:
  using Clock = std::chrono::steady_clock;

  CBodyPace(int windowMs, std::uint64_t remaining) : m_windowMs(std::max(1, windowMs)), m_remaining(remaining) {
    Restart();
  }
  // The wait of the next receive: what is left of the window, rounded up
  // (so that a wait that ends empty ends the window too), at least 1 ms.
  int WaitMs() const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_end - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 1, m_windowMs));
  }
  // Counts bytes that came: false when the window ended with too few.
  bool Took(std::uint64_t bytes) {
    m_got += bytes;
    m_remaining -= std::min(m_remaining, bytes);
    if (m_got >= m_need) {
      Restart();
      return true;
    }
    return Clock::now() < m_end;
  }
  bool Expired() const { return Clock::now() >= m_end; }

 private:
  void Restart() {
    m_end = Clock::now() + std::chrono::milliseconds(m_windowMs);
    m_got = 0;
    m_need = std::max<std::uint64_t>(1, std::min(kMinBytesPerWindow, m_remaining));
  }

  int m_windowMs;
  std::uint64_t m_remaining;
  std::uint64_t m_got = 0;
  std::uint64_t m_need = 1;
  Clock::time_point m_end;
};
