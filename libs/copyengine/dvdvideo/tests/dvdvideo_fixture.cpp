/*
 * Records the notices an engine posts and lets a test block until a given one arrives. The
 * callable from Poster appends code and value under one mutex and signals one condition variable,
 * on which the waiting methods sleep and re-check the shared state. HoldAt, WaitHeld and Release,
 * called in that order, park the posting thread inside its post. The free functions load the
 * device servers once per process, build an engine wired to a log, and read a file's bytes.
 */
#include "libs/copyengine/dvdvideo/tests/dvdvideo_fixture.h"

#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "testing/build_paths.h"

namespace corvala::testing {

// The callable keeps a plain pointer to this log, so the log must outlive the engine that holds
// it.
CopyNotifyPoster NoticeLog::Poster() {
  return [this](HWND, UINT, WPARAM code, LPARAM value) {
    std::unique_lock<std::mutex> lock(mutex_);
    notices_.emplace_back(static_cast<std::uint32_t>(code), static_cast<std::uint32_t>(value));
    // Testing held_ makes the hold one-shot: later posts of the same code pass until HoldAt arms
    // it again.
    if (holdAt_ && *holdAt_ == static_cast<std::uint32_t>(code) && !held_) {
      held_ = true;
      changed_.notify_all();
      // The wait gives up the mutex, so Codes, WaitFor and Release still work while the thread is
      // parked.
      changed_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
    }
    lock.unlock();
    changed_.notify_all();
    return TRUE;
  };
}

void NoticeLog::HoldAt(std::uint32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  holdAt_ = code;
  // A released_ left true by an earlier hold would let the next one pass without stopping.
  held_ = released_ = false;
}

bool NoticeLog::WaitHeld(std::chrono::seconds bound) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, bound, [this] { return held_; });
}

void NoticeLog::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

std::vector<std::uint32_t> NoticeLog::Codes() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::uint32_t> codes;
  for (const auto& notice : notices_) codes.push_back(notice.first);
  return codes;
}

void NoticeLog::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  notices_.clear();
}

std::vector<std::uint32_t> NoticeLog::Phases() {
  std::vector<std::uint32_t> phases;
  for (std::uint32_t code : Codes()) {
    if (code == 1 || code == 5 || code == 10 || code == 13 || code == 22 || code == 25 || code == 27 || code == 31) continue;
    phases.push_back(code);
  }
  return phases;
}

bool NoticeLog::WaitFor(std::uint32_t code, std::chrono::seconds bound) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, bound, [&] {
    return std::any_of(notices_.begin(), notices_.end(), [&](const auto& notice) { return notice.first == code; });
  });
}

std::vector<std::uint32_t> NoticeLog::WaitFinal(std::chrono::seconds bound) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool ended = changed_.wait_for(lock, bound, [&] {
      return std::any_of(notices_.begin(), notices_.end(),
                         [](const auto& notice) { return IsFinalCopyNotify(notice.first); });
    });
    if (!ended) return {};
  }
  // Codes locks the mutex itself, which is not recursive, so the block above must have let go of
  // it first.
  return Codes();
}

void LoadDeviceServers() {
  // The result is kept for the process: after a failure each later call fails as well, without a
  // retry.
  static const bool loaded = [] {
    for (const char* path : {CORVALA_RYXDISC_SERVER, CORVALA_QUARNEL_SERVER, CORVALA_TALLYRA_SERVER}) {
      void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
      if (module == nullptr) return false;
      auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
      if (registerServer == nullptr || registerServer() != S_OK) return false;
    }
    return true;
  }();
  ASSERT_TRUE(loaded) << "the device servers could not be loaded";
}

std::unique_ptr<CDVDVideoCopyEngine> MakeEngine(NoticeLog& log) {
  auto engine = std::make_unique<CDVDVideoCopyEngine>(log.Poster());
  // Notices go to a window only: any non-null handle reaches the poster.
  engine->SetNotifyWindow(reinterpret_cast<HWND>(std::uintptr_t{1}));
  return engine;
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace corvala::testing
