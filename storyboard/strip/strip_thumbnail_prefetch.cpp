#include "storyboard/strip/strip_thumbnail_prefetch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "imaging/model/base_image.h"

// Shared by the owner and the thread: a thread that outlives a timed-out
// stop keeps it until it ends.
struct CStripThumbnailPrefetch::State {
    explicit State(std::size_t byteCap, PathDecoder decode) : cache(byteCap), decoder(std::move(decode)) {}

    mutable std::mutex lock;
    std::condition_variable work;
    std::condition_variable idle;
    CStripThumbnailCache cache;
    std::deque<std::string> wanted;
    PathDecoder decoder;
    std::atomic<bool> run{true};
    bool decoding = false;
    bool running = false;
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
        m_state->wanted.assign(std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
        if (!m_state->running && !m_state->wanted.empty()) {
            if (m_thread.joinable()) m_thread.join();  // ended on its own: nothing left to wait for
            m_state->running = true;
            m_thread = std::thread(&CStripThumbnailPrefetch::Run, m_state);
        }
    }
    m_state->work.notify_one();
}

bool CStripThumbnailPrefetch::WaitIdle(unsigned waitMs) {
    std::unique_lock<std::mutex> guard(m_state->lock);
    return m_state->idle.wait_for(guard, std::chrono::milliseconds(waitMs),
                                  [&] { return m_state->wanted.empty() && !m_state->decoding; });
}

void CStripThumbnailPrefetch::Run(std::shared_ptr<State> state) {
    std::unique_lock<std::mutex> guard(state->lock);
    for (;;) {
        state->work.wait(guard, [&] { return !state->run.load() || !state->wanted.empty(); });
        if (!state->run.load()) break;
        const std::string path = std::move(state->wanted.front());
        state->wanted.pop_front();
        state->decoding = true;
        guard.unlock();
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
        if (picture && state->run.load()) {
            state->cache.Store(path, stamp, *picture);
            ++state->prefetched;
        }
        state->decoding = false;
        if (state->wanted.empty()) state->idle.notify_all();
    }
    state->running = false;
    state->decoding = false;
    state->idle.notify_all();
}

bool CStripThumbnailPrefetch::Stop(unsigned waitMs) {
    bool ended = true;
    {
        std::unique_lock<std::mutex> guard(m_state->lock);
        m_state->run.store(false);
        m_state->wanted.clear();
        m_state->work.notify_all();
        ended = m_state->idle.wait_for(guard, std::chrono::milliseconds(waitMs), [&] { return !m_state->running; });
    }
    if (!m_thread.joinable()) return ended;
    if (ended) {
        m_thread.join();
    } else {
        m_thread.detach();
    }
    return ended;
}
