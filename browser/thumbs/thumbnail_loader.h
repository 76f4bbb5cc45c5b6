#pragma once
// The large-thumbnail loader: one worker thread that renders the large
// thumbnails the thumbnail cells ask for, so that decoding never stalls the
// UI thread.
//
// Cells queue media ids (RequestLargeThumbnail); the thread reads each from
// the library's large-thumbnail cache, or renders it through the renderer
// when the cache has none (which also stores it there), keeps the picture in
// the result queue and posts
// kThumbnailReadyMessage (wParam the media id, lParam 0) to the renderer's
// notice window; whoever receives the notice takes the picture
// (TakeLoadedThumbnail). The main frame forwards the notice to the thumbnail
// view and deletes whatever nobody took.
//
// Requests: at most 25 ids wait; when more come the oldest fall out, so the
// thread serves what the user looks at now. An id that already waits, that
// the thread is serving, or whose announced picture has not been taken yet,
// is not queued a second time (the announcements a view that went never
// took are forgotten when it withdraws its ids). The view that
// shows the cells publishes the ids it shows (PublishVisibleThumbnails);
// while such a set is published the thread skips the ids outside it. An id
// whose large thumbnail is already in the cache is not rendered again: the
// thread reads and decodes the stored one, so that decoding a large
// thumbnail never holds up the UI thread, and hands it over like a rendered
// one. A render that fails is announced without a picture.
//
// Threads: one loader thread at a time; it lives while requests keep coming
// and ends when the array is empty. Ending and a request's "is one running?"
// are one step under the loader's own lock, so a request pushed while the
// thread finishes is served by it or by a new one, never stranded.
//
// Stop (StopThumbnailLoader, when the main frame closes): clears the run
// flag and waits at most 5 s. When the thread ends in time the queues and the
// pictures still waiting are deleted. When it does not, the time-out is
// reported and the queues are left to the thread, which deletes them when it
// ends; the thread is never killed and nothing is freed under it.
//
// Requests, takes, publishing and the stop belong to the UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/win/types.h"

class CBaseImage;

// The program's WM_THUMBNAIL_READY (idl/messages.h holds the same number).
constexpr UINT kThumbnailReadyMessage = 0x65E;
// Ids that may wait; pictures the result queue has room for before it grows.
constexpr int kThumbnailRequestCapacity = 25;
constexpr int kThumbnailResultCapacity = 20;
// How long the stop waits for the thread.
constexpr unsigned kThumbnailLoaderStopWaitMs = 5000;

// What the loader thread renders with. Its calls come from the loader
// thread; it must stay alive until the loader is stopped.
class IThumbnailRenderer {
 public:
  virtual ~IThumbnailRenderer() = default;
  // Whether the media's large thumbnail is already in the cache.
  virtual bool HasLargeThumbnail(std::int32_t mediaId) = 0;
  // The large thumbnail from the cache, decoded (at its stored depth: the
  // cell converts it); null when the cache has none or it cannot be read
  // (the loader then renders it again).
  virtual std::unique_ptr<CBaseImage> LoadLargeThumbnail(std::int32_t mediaId) = 0;
  // Renders the large thumbnail at the screen depth and stores it in the
  // cache; null when the media is gone or cannot be rendered.
  virtual std::unique_ptr<CBaseImage> RenderLargeThumbnail(std::int32_t mediaId, int bitsPerPixel) = 0;
  // The window that receives the notices (the main window); null when none:
  // the picture is then deleted.
  virtual HWND GetNoticeWindow() = 0;
};

// The renderer of the process (null: no media library, the thread serves
// nothing). Set on the UI thread while the loader is stopped.
void SetThumbnailRenderer(IThumbnailRenderer* renderer);
IThumbnailRenderer* GetThumbnailRenderer();

// Queues the id and starts the thread when none runs.
void RequestLargeThumbnail(std::int32_t mediaId);
// The picture rendered for the id, removed from the result queue; null when
// there is none (or the result queue's mutex was not had within 5000 ms).
std::unique_ptr<CBaseImage> TakeLoadedThumbnail(std::int32_t mediaId);
// Stops the thread and deletes the queues (see above). True when the thread
// ended in time (or none ran). The wait is the thread's bound; tests pass a
// shorter one.
bool StopThumbnailLoader(unsigned waitMs = kThumbnailLoaderStopWaitMs);

// Whether a request for the id waits, the thread serves it now, or its
// announcement has not been taken yet (TakeLoadedThumbnail); how many more
// ids fit before the oldest fall out.
bool IsLargeThumbnailQueued(std::int32_t mediaId);
int GetLargeThumbnailRoom();

// The ids a view shows; `owner` tells publishers apart. While a set is
// published the thread skips ids outside it. Withdraw (the view goes) ends
// the filter when that owner published the current set.
void PublishVisibleThumbnails(const void* owner, std::vector<std::int32_t> ids);
void WithdrawVisibleThumbnails(const void* owner);

// Whether a loader thread runs now (tests and diagnostics).
bool IsThumbnailLoaderRunning();
// Loader threads alive, a thread left by a timed-out stop included.
int CountThumbnailLoaderThreads();
// Tests: a function the loader thread runs when it finds no request, just
// before it decides whether to end (null: none). Set while no thread runs.
void SetThumbnailLoaderEndHookForTesting(std::function<void()>* hook);
