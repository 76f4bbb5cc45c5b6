/*
 * Worker threads share one index counter under a mutex: each takes the next index, probes that
 * file with the lock released, then stores the result with its flag and wakes the waiters. Wait
 * sleeps until its file is flagged, or until a stop rules out that it will ever start. Stop raises
 * the flag that workers test before they take another index, then joins them.
 */
#include "storyboard/model/music_probe_batch.h"

#include <algorithm>
#include <utility>

CMusicProbeBatch::CMusicProbeBatch(std::vector<std::string> paths, MusicProbe probe, int threads)
    : m_paths(std::move(paths)),
      m_probe(probe ? std::move(probe) : MusicProbe(&ProbeMusicFile)),
      m_results(m_paths.size()),
      m_finished(m_paths.size(), 0) {
    // Eight threads asked for five files start five; a request of 0 counts as one, and an empty
    // list starts none.
    const std::size_t count = std::min<std::size_t>(m_paths.size(), static_cast<std::size_t>(std::max(1, threads)));
    m_threads.reserve(count);
    for (std::size_t i = 0; i < count; ++i) m_threads.emplace_back([this] { Run(); });
}

CMusicProbeBatch::~CMusicProbeBatch() { Stop(); }

void CMusicProbeBatch::Run() {
    for (;;) {
        std::size_t index = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop || m_next >= m_paths.size()) return;
            index = m_next++;
        }
        SResult result;
        result.ok = m_probe(m_paths[index], &result.durationMs, &result.rate);
        {
            std::lock_guard lock(m_mutex);
            m_results[index] = result;
            m_finished[index] = 1;
        }
        // Waiters may sleep on different indices, so all of them have to wake and test their own.
        m_done.notify_all();
    }
}

CMusicProbeBatch::SResult CMusicProbeBatch::Wait(std::size_t index) {
    std::unique_lock lock(m_mutex);
    if (index >= m_paths.size()) return {};
    // A file no thread took before the stop is never measured.
    m_done.wait(lock, [&] { return m_finished[index] != 0 || (m_stop && index >= m_next); });
    return m_finished[index] != 0 ? m_results[index] : SResult{};
}

void CMusicProbeBatch::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_done.notify_all();
    for (std::thread& thread : m_threads) {
        if (thread.joinable()) thread.join();
    }
    m_threads.clear();
}
