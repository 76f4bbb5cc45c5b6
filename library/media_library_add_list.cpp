// Adding a list of files: the files are read and their thumbnails made on
// worker threads ahead of the records, which the calling thread stores one
// at a time in list order, asking its caller before each one.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/trace_file.h"
#include "library/media_library.h"
#include "library/media_library_prepared_add.h"

std::vector<int> CMediaLibrary::AddMediaList(const std::vector<CAddMediaArgs>& list, int threads) {
  return AddMediaList(list, CAddListControl{}, threads);
}

std::vector<int> CMediaLibrary::AddMediaList(const std::vector<CAddMediaArgs>& list, const CAddListControl& control,
                                             int threads) {
  std::vector<int> results;
  results.reserve(list.size());
  // One file: the caller's word, then the add (a callable giving its
  // result) and the caller told. False when the caller ended the list.
  auto handle = [&](std::size_t k, const auto& add) {
    const CAddListStep step = control.before ? control.before(k) : CAddListStep::kStore;
    if (step == CAddListStep::kStop) return false;
    if (step == CAddListStep::kSkip) {
      results.push_back(kAddSkipped);
      return true;
    }
    const int result = add();
    results.push_back(result);
    if (control.after) control.after(k, result);
    return true;
  };

  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads = std::min<int>(threads, static_cast<int>(list.size()));
  if (threads <= 1) {
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (!handle(k, [&] { return AddMedia(list[k]); })) break;
    }
    return results;
  }
  // Workers prepare the adds at most `window` entries ahead of the one being
  // stored, so memory stays bounded whatever the length of the list.
  const std::size_t window = static_cast<std::size_t>(threads) * 4;
  std::vector<std::unique_ptr<CPreparedAdd>> slots(list.size());
  std::mutex mutex;
  std::condition_variable ready;
  std::condition_variable room;
  std::size_t next = 0;
  std::size_t done = 0;
  bool stop = false;

  auto worker = [&] {
    for (;;) {
      std::size_t k = 0;
      {
        std::unique_lock<std::mutex> guard(mutex);
        room.wait(guard, [&] { return stop || next >= list.size() || next < done + window; });
        if (stop || next >= list.size()) return;
        k = next++;
      }
      // PrepareAdd fails a file whose reading raises; nothing leaves the
      // thread.
      std::unique_ptr<CPreparedAdd> prepared = PrepareAdd(list[k]);
      {
        std::lock_guard<std::mutex> guard(mutex);
        slots[k] = std::move(prepared);
      }
      ready.notify_all();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) pool.emplace_back(worker);

  auto stopWorkers = [&] {
    {
      std::lock_guard<std::mutex> guard(mutex);
      stop = true;
    }
    room.notify_all();
    for (std::thread& thread : pool) thread.join();
  };
  try {
    for (std::size_t k = 0; k < list.size(); ++k) {
      std::unique_ptr<CPreparedAdd> prepared;
      {
        std::unique_lock<std::mutex> guard(mutex);
        ready.wait(guard, [&] { return slots[k] != nullptr; });
        prepared = std::move(slots[k]);
      }
      const bool goOn = handle(k, [&] {
        try {
          return CommitAdd(list[k], *prepared);
        } catch (const std::exception& error) {
          WriteTrace(0, "%s cannot be added: %s\n", list[k].path.c_str(), error.what());
          return kAddFailed;
        }
      });
      if (!goOn) break;
      prepared.reset();
      {
        std::lock_guard<std::mutex> guard(mutex);
        done = k + 1;
      }
      room.notify_all();
    }
  } catch (...) {
    stopWorkers();
    throw;
  }
  stopWorkers();
  return results;
}
