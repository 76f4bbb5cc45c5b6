#pragma once
// What the DVD-Video engine's tests share: the device servers loaded and
// registered as a client program has them, an engine whose notices are
// recorded, and waits for a notice with a deadline.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "libs/copyengine/dvdvideo/dvdvideo_copy_engine.h"

namespace corvala::testing {

// The notices an engine posted, in order.
class NoticeLog {
 public:
  CopyNotifyPoster Poster();
  // The codes once a final one (3, 19, 20) arrived; empty after `bound`.
  std::vector<std::uint32_t> WaitFinal(std::chrono::seconds bound = std::chrono::seconds(60));
  // True once `code` was posted within `bound`.
  bool WaitFor(std::uint32_t code, std::chrono::seconds bound = std::chrono::seconds(60));
  std::vector<std::uint32_t> Codes();
  void Clear();
  // The engine's thread stops in its post of `code` until Release (or 60 s),
  // so that a test acts while a copy is surely running.
  void HoldAt(std::uint32_t code);
  // True once the thread is held within `bound`.
  bool WaitHeld(std::chrono::seconds bound = std::chrono::seconds(60));
  void Release();
  // The codes without the counted ones (1, 5, 10, 13, 22, 25, 27, 31).
  std::vector<std::uint32_t> Phases();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> notices_;
  std::optional<std::uint32_t> holdAt_;
  bool held_ = false;
  bool released_ = false;
};

// ryxdisc.so, quarnel.so and tallyra.so loaded and registered (once).
void LoadDeviceServers();

std::unique_ptr<CDVDVideoCopyEngine> MakeEngine(NoticeLog& log);

// A file's bytes ("" when it cannot be read).
std::string FileText(const std::filesystem::path& path);

}  // namespace corvala::testing
