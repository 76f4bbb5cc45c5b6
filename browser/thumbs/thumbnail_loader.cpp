#include "browser/thumbs/thumbnail_loader.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "imaging/display/ddraw_display.h"
#include "imaging/model/base_image.h"
#include "platform/win/trace_file.h"
#include "library/storage/thumb_request_queues.h"
#include "platform/ui/window/window.h"

namespace {

// The queues and the thread of one loader run: from the first request to
// the stop. The thread holds the state too, so a thread left running after
// a timed-out stop keeps its queues until it ends.
struct LoaderState {
  CThumbRequestArray requests{kThumbnailRequestCapacity};
  CThumbRequestQueue results{kThumbnailResultCapacity};
  std::atomic<int> run{1};
  std::atomic<int> bitsPerPixel{32};
  // The id the thread reads or renders now (-1 none).
  std::atomic<std::int32_t> serving{-1};
  // Guards `running` and `announced`: the thread's decision to end and a
  // request's test whether a thread runs happen under it.
  std::mutex lock;
  std::condition_variable ended;
  bool running = false;
  // Ids announced and not yet taken.
  std::unordered_set<std::int32_t> announced;
  std::thread thread;  // UI thread only

  LoaderState() = default;
  LoaderState(const LoaderState&) = delete;
  LoaderState& operator=(const LoaderState&) = delete;
  // Only reached with a thread still attached when the process ends without
  // stopping the loader: the thread holds the state and finishes on its own.
  ~LoaderState() {
    if (thread.joinable()) thread.detach();
  }
};

std::shared_ptr<LoaderState> g_state;  // UI thread only
std::atomic<int> g_liveThreads{0};
std::atomic<IThumbnailRenderer*> g_renderer{nullptr};
// Tests: runs on the loader thread when it found the array empty, before it
// decides to end.
std::function<void()>* g_endHook = nullptr;

// The ids the publishing view shows.
struct VisibleSet {
  std::mutex lock;
  const void* owner = nullptr;
  bool published = false;
  std::unordered_set<std::int32_t> ids;
};
VisibleSet& Visible() {
  static VisibleSet set;
  return set;
}

bool IsWanted(std::int32_t id) {
  VisibleSet& set = Visible();
  std::lock_guard<std::mutex> guard(set.lock);
  return !set.published || set.ids.count(id) != 0;
}

void Post(HWND window, std::int32_t id) {
  if (window != nullptr) ::PostMessage(window, kThumbnailReadyMessage, static_cast<WPARAM>(id), 0);
}

// Reads the id's large thumbnail from the cache (made before: a second
// request, or one that came while it was being made), renders it when the
// cache has none, and hands it over.
void Serve(LoaderState& state, IThumbnailRenderer& renderer, std::int32_t id) {
  const int bits = state.bitsPerPixel.load();
  std::unique_ptr<CBaseImage> image;
  try {
    if (renderer.HasLargeThumbnail(id)) image = renderer.LoadLargeThumbnail(id);
    if (!image) image = renderer.RenderLargeThumbnail(id, bits);
  } catch (const std::exception& error) {
    // The program's own errors (EMyError) are std::exceptions too.
    WriteTrace(0, "The large thumbnail of media %d cannot be made: %s\n", id, error.what());
  }
  if (state.run.load() == 0) return;  // stopping: the picture goes
  const HWND window = renderer.GetNoticeWindow();
  if (window == nullptr) return;
  // A failed render is announced too, so that the view stops waiting for
  // it and asks for its other cells; so is a picture the queue would not
  // take (the view falls back as for a failed render rather than wait).
  if (image && !state.results.Push(id, image)) image.reset();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    state.announced.insert(id);
    // Announced from here on, not served: a view that takes the notice and
    // withdraws its ids at once must find nothing of it left asked for.
    state.serving.store(-1);
  }
  Post(window, id);
}

// Under the state's lock, as the thread takes an id from the array and
// marks it served in one step: an id between the two would be asked again
// and read twice.
bool IsAsked(LoaderState& state, std::int32_t id) {
  std::lock_guard<std::mutex> guard(state.lock);
  return state.serving.load() == id || state.requests.Contains(id) || state.announced.count(id) != 0;
}

// The next id, marked served (-1 when the array is empty); the caller holds
// the state's lock.
std::int32_t TakeRequestLocked(LoaderState& state) {
  const std::int32_t id = state.requests.Pop();
  if (id >= 0) state.serving.store(id);
  return id;
}

void LoaderThread(LoaderState* state) {
  for (;;) {
    std::int32_t id = -1;
    if (state->run.load() != 0) {
      std::lock_guard<std::mutex> guard(state->lock);
      id = TakeRequestLocked(*state);
    }
    IThumbnailRenderer* renderer = g_renderer.load();
    if (id < 0 || renderer == nullptr) {
      if (g_endHook != nullptr && *g_endHook) (*g_endHook)();
      // The end, decided under the lock a request tests: a request pushed
      // before this look is served now, one pushed after it starts a new
      // thread.
      std::lock_guard<std::mutex> guard(state->lock);
      if (state->run.load() != 0 && renderer != nullptr && id < 0) id = TakeRequestLocked(*state);
      if (id < 0 || state->run.load() == 0 || renderer == nullptr) {
        state->serving.store(-1);
        state->running = false;
        state->ended.notify_all();
        return;
      }
    }
    // A cell that has left the view is not worth a read or a render.
    if (!IsWanted(id)) {
      state->serving.store(-1);
      continue;
    }
    Serve(*state, *renderer, id);
    state->serving.store(-1);
  }
}

// The thread holds its state to the end: a state left to it by a timed-out
// stop goes when it ends.
void ThreadMain(std::shared_ptr<LoaderState> state) {
  LoaderThread(state.get());
  state.reset();
  g_liveThreads.fetch_sub(1);
}

}  // namespace

void SetThumbnailRenderer(IThumbnailRenderer* renderer) { g_renderer.store(renderer); }
IThumbnailRenderer* GetThumbnailRenderer() { return g_renderer.load(); }

void RequestLargeThumbnail(std::int32_t mediaId) {
  if (!g_state) g_state = std::make_shared<LoaderState>();
  LoaderState& state = *g_state;
  state.run.store(1);
  state.bitsPerPixel.store(CDDrawDisplay::GetScreenBitsPerPixel());
  // Asked for already: a thread serves it or its picture waits.
  if (IsAsked(state, mediaId)) return;
  state.requests.Push(mediaId);
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.running) return;
  // The last thread has decided to end (or none ran): it leaves without
  // touching anything more, so it is joined at once.
  if (state.thread.joinable()) state.thread.join();
  state.running = true;
  g_liveThreads.fetch_add(1);
  try {
    state.thread = std::thread(ThreadMain, g_state);
  } catch (const std::system_error& error) {
    g_liveThreads.fetch_sub(1);
    state.running = false;
    WriteTrace(0, "The large-thumbnail loader cannot start: %s\n", error.what());
  }
}

std::unique_ptr<CBaseImage> TakeLoadedThumbnail(std::int32_t mediaId) {
  if (!g_state) return nullptr;
  {
    std::lock_guard<std::mutex> guard(g_state->lock);
    g_state->announced.erase(mediaId);
  }
  return g_state->results.Take(mediaId);
}

bool StopThumbnailLoader(unsigned waitMs) {
  std::shared_ptr<LoaderState> state = std::move(g_state);
  if (!state) return true;
  state->run.store(0);
  bool endedInTime = false;
  {
    std::unique_lock<std::mutex> guard(state->lock);
    endedInTime = state->ended.wait_for(guard, std::chrono::milliseconds(waitMs),
                                        [&] { return !state->running; });
  }
  if (!endedInTime) {
    // The thread keeps the queues and deletes them when it ends.
    WriteTrace(0, "The large-thumbnail loader did not stop within %u ms; it ends on its own\n", waitMs);
    state->thread.detach();
    return false;
  }
  if (state->thread.joinable()) state->thread.join();
  state->results.DeleteImages();
  return true;
}

bool IsLargeThumbnailQueued(std::int32_t mediaId) { return g_state && IsAsked(*g_state, mediaId); }

int GetLargeThumbnailRoom() {
  if (!g_state) return kThumbnailRequestCapacity;
  const int waiting = g_state->requests.CountWaiting();
  return waiting < 0 ? 0 : kThumbnailRequestCapacity - waiting;
}

void PublishVisibleThumbnails(const void* owner, std::vector<std::int32_t> ids) {
  VisibleSet& set = Visible();
  std::lock_guard<std::mutex> guard(set.lock);
  set.owner = owner;
  set.published = true;
  set.ids.clear();
  set.ids.insert(ids.begin(), ids.end());
}

void WithdrawVisibleThumbnails(const void* owner) {
  VisibleSet& set = Visible();
  std::lock_guard<std::mutex> guard(set.lock);
  if (!set.published || set.owner != owner) return;
  set.owner = nullptr;
  set.published = false;
  set.ids.clear();
  // Notices to a view that went may never be taken.
  if (g_state) {
    std::lock_guard<std::mutex> guard(g_state->lock);
    g_state->announced.clear();
  }
}

bool IsThumbnailLoaderRunning() {
  if (!g_state) return false;
  std::lock_guard<std::mutex> guard(g_state->lock);
  return g_state->running;
}

int CountThumbnailLoaderThreads() { return g_liveThreads.load(); }

void SetThumbnailLoaderEndHookForTesting(std::function<void()>* hook) { g_endHook = hook; }
