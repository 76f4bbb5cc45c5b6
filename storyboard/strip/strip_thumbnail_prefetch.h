#pragma once
// CStripThumbnailPrefetch: the strip's kept thumbnails (CStripThumbnailCache)
// shared with one background thread that decodes the picture files the
// strip will show next (the rows ahead of and behind the visible ones), so
// that a scroll finds their pictures made instead of decoding them on the
// UI thread. The list of wanted files is replaced by each new one; a file
// whose current version is already kept is skipped. Without a decoder there
// are no threads and the object is only a guarded cache.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "storyboard/strip/strip_thumbnail_cache.h"

class CBaseImage;

class CStripThumbnailPrefetch {
 public:
    // Makes the strip thumbnail of a picture file; runs on the prefetch
    // thread, so it owns everything it uses.
    using PathDecoder = std::function<std::unique_ptr<CBaseImage>(const std::string& path)>;
    static constexpr unsigned kStopWaitMs = 2000;
    // Two decoders keep ahead of a fast scroll on a busy machine.
    static constexpr int kThreads = 2;

    CStripThumbnailPrefetch(std::size_t byteCap, PathDecoder decoder);
    // Stops the threads (kStopWaitMs at most; a decode still running then
    // ends on its own and drops its picture).
    ~CStripThumbnailPrefetch();
    CStripThumbnailPrefetch(const CStripThumbnailPrefetch&) = delete;
    CStripThumbnailPrefetch& operator=(const CStripThumbnailPrefetch&) = delete;

    // The cache's operations, guarded.
    std::unique_ptr<CBaseImage> Find(const std::string& path, const CStripThumbnailCache::FileStamp& stamp);
    void Store(const std::string& path, const CStripThumbnailCache::FileStamp& stamp, CBaseImage& picture);
    int GetCount() const;
    std::size_t GetBytes() const;
    std::size_t GetByteCap() const;

    // Replaces the files to decode in the background, most wanted first.
    void Want(std::vector<std::string> paths);
    // True once nothing is wanted and no decode runs (waits waitMs at most).
    bool WaitIdle(unsigned waitMs);
    // Pictures the threads made and kept.
    int GetPrefetched() const;
    // Ends the threads; false when one did not end within waitMs.
    bool Stop(unsigned waitMs);

 private:
    struct State;
    static void Run(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
    std::vector<std::thread> m_threads;
};
