/*
 * Keeps a byte-capped thumbnail cache behind one mutex and fills it from worker threads. Want
 * swaps the list of paths and starts the threads the first time that list holds something; a
 * thread takes the front path, decodes it without the lock and takes the lock again to store the
 * picture. Find and Store reach the same cache from the owner's side. Stop lowers the run flag,
 * after which Want does nothing, and then joins or detaches the threads.
 */
#include "storyboard/strip/strip_thumbnail_prefetch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "imaging/model/base_image.h"

// Shared by the owner and the threads: a thread that outlives a timed-out
// stop keeps it until it ends.
struct CStripThumbnailPrefetch::State {
    explicit State(std::size_t byteCap, PathDecoder decode) : cache(byteCap), decoder(std::move(decode)) {}

    mutable std::mutex lock;
    std::condition_variable work;
    std::condition_variable idle;
    CStripThumbnailCache cache;
    std::deque<std::string> wanted;
    // Files a thread decodes now: not taken up by another.
    std::unordered_set<std::string> inFlight;
    PathDecoder decoder;
    std::atomic<bool> run{true};
    // Paths taken from the list and not yet finished, those skipped as kept included. WaitIdle
    // needs this at 0 as well as an empty list.
    int decoding = 0;
    int running = 0;
    bool started = false;
    int prefetched = 0;
};

CStripThumbnailPrefetch::CStripThumbnailPrefetch(std::size_t byteCap, PathDecoder decoder)
    : m_state(std::make_shared<State>(byteCap, std::move(decoder))) {}

CStripThumbnailPrefetch::~CStripThumbnailPrefetch() { Stop(kStopWaitMs); }

std::unique_ptr<CBaseImage> CStripThumbnailPrefetch::Find(const std::string& path,
                                                          const CStripThumbnailCache::FileStamp& stamp) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->cache.Find(path, stamp);
}

void CStripThumbnailPrefetch::Store(const std::string& path, const CStripThumbnailCache::FileStamp& stamp,
                                    CBaseImage& picture) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->cache.Store(path, stamp, picture);
}

int CStripThumbnailPrefetch::GetCount() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->cache.GetCount();
}

std::size_t CStripThumbnailPrefetch::GetBytes() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->cache.GetBytes();
}

std::size_t CStripThumbnailPrefetch::GetByteCap() const { return m_state->cache.GetByteCap(); }

int CStripThumbnailPrefetch::GetPrefetched() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->prefetched;
}

void CStripThumbnailPrefetch::Want(std::vector<std::string> paths) {
    if (!m_state->decoder || !m_state->run.load()) return;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        // Replaces what is still waiting; a decode already under way goes on and its picture is
        // kept.
        m_state->wanted.assign(std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
        if (!m_state->started && !m_state->wanted.empty()) {
            m_state->started = true;
            for (int i = 0; i < kThreads; ++i) {
                // Counted here and not in Run, so a Stop that comes before a thread has begun
                // still waits for it.
                ++m_state->running;
                m_threads.emplace_back(&CStripThumbnailPrefetch::Run, m_state);
            }
        }
    }
    m_state->work.notify_all();
}

bool CStripThumbnailPrefetch::WaitIdle(unsigned waitMs) {
    std::unique_lock<std::mutex> guard(m_state->lock);
    return m_state->idle.wait_for(guard, std::chrono::milliseconds(waitMs),
                                  [&] { return m_state->wanted.empty() && m_state->decoding == 0; });
}

void CStripThumbnailPrefetch::Run(std::shared_ptr<State> state) {
    std::unique_lock<std::mutex> guard(state->lock);
    for (;;) {
        state->work.wait(guard, [&] { return !state->run.load() || !state->wanted.empty(); });
        if (!state->run.load()) break;
        const std::string path = std::move(state->wanted.front());
        state->wanted.pop_front();
        // Another thread is decoding this path, so the entry is dropped. No idle signal is needed:
        // that thread still counts in decoding and signals when it ends.
        if (!state->inFlight.insert(path).second) continue;
        ++state->decoding;
        guard.unlock();
        // Stamped before the decode: a file rewritten meanwhile is kept under its earlier stamp,
        // not passed off as the newer version.
        CStripThumbnailCache::FileStamp stamp;
        const bool present = CStripThumbnailCache::StampOf(path, &stamp);
        bool kept = false;
        if (present) {
            std::lock_guard<std::mutex> peek(state->lock);
            kept = state->cache.Has(path, stamp);
        }
        std::unique_ptr<CBaseImage> picture;
        if (present && !kept) picture = state->decoder(path);
        guard.lock();
        // Stop may have come during the decode; the picture is then dropped.
        if (picture && state->run.load()) {
            state->cache.Store(path, stamp, *picture);
            ++state->prefetched;
        }
        state->inFlight.erase(path);
        --state->decoding;
        if (state->wanted.empty()) state->idle.notify_all();
    }
    --state->running;
    state->idle.notify_all();
}

bool CStripThumbnailPrefetch::Stop(unsigned waitMs) {
    bool ended = true;
    {
        std::unique_lock<std::mutex> guard(m_state->lock);
        m_state->run.store(false);
        m_state->wanted.clear();
        m_state->work.notify_all();
        // The wait gives up the lock, which the threads need to leave Run.
        ended = m_state->idle.wait_for(guard, std::chrono::milliseconds(waitMs),
                                       [&] { return m_state->running == 0; });
    }
    for (std::thread& thread : m_threads) {
        if (!thread.joinable()) continue;
        if (ended) {
            thread.join();
        } else {
            thread.detach();
        }
    }
    // Stop can run again from the destructor; it then joins nothing and just waits for threads
    // detached earlier.
    m_threads.clear();
    return ended;
}
