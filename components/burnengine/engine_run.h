#pragma once
// EngineRun: the state one write or erase of the engine shares between the
// engine (status poll, abort) and its worker thread. The worker holds a
// shared reference, so it outlives the engine when a write hangs.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <string>

#include "components/burnengine/tallyra.h"

namespace burn {
struct burn_drive;
}

struct EngineRun {
  std::mutex mutex;
  std::condition_variable finishedSignal;
  TallyraStatus status{};
  std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
  std::string error;
  burn::burn_drive* drive = nullptr;  // the drive being written, for cancelling
  bool finished = false;
  std::atomic<bool> abort{false};

  // The worker's progress: blocks moved restart the stall clock.
  void Progress(std::uint32_t state, std::uint32_t written, std::uint32_t total) {
    std::lock_guard<std::mutex> lock(mutex);
    if (Final()) return;
    if (written != status.blocksWritten) lastMove = std::chrono::steady_clock::now();
    status.state = state;
    status.blocksWritten = written;
    status.blocksTotal = total;
  }
  void Tracks(std::uint32_t written, std::uint32_t total) {
    std::lock_guard<std::mutex> lock(mutex);
    status.tracksWritten = written;
    status.tracksTotal = total;
  }
  // The end of the work: done, failed (with the reason) or aborted.
  void Finish(bool ok, const std::string& reason = {}) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!Final()) {
      if (abort.load()) {
        status.state = kTallyraAborted;
      } else if (ok) {
        status.state = kTallyraFinished;
        status.sessionsWritten = status.sessionsTotal;
        status.tracksWritten = status.tracksTotal;
      } else {
        status.state = kTallyraFailed;
      }
      if (!ok && error.empty()) error = reason;
      if (status.state == kTallyraFailed) std::fprintf(stderr, "burn engine: failed: %s\n", error.c_str());
    }
    finished = true;
    drive = nullptr;
    finishedSignal.notify_all();
  }
  // The worker has ended (taken under the lock).
  bool IsFinished() {
    std::lock_guard<std::mutex> lock(mutex);
    return finished;
  }
  // Failed or aborted already (by a stall or the worker).
  bool Final() const { return status.state == kTallyraFailed || status.state == kTallyraAborted; }
};
