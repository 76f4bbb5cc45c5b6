#pragma once
// CMusicProbeBatch: measures a list of audio files ahead of the caller on a
// few threads of its own, so that an import of many songs takes about as
// long as reading their headers once, while the caller takes the results in
// list order (Wait) and shows its progress between them.
//
// The probe is called from the batch's threads, several at once: it must
// not touch state of the caller. Stop (also the destructor) lets no further
// file start and joins the threads: each ends after the file it is
// measuring, which a probe always finishes.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "storyboard/model/music_list.h"

class CMusicProbeBatch {
 public:
    // What the probe measured of one file; `ok` false when it could not be
    // measured.
    struct SResult {
        bool ok = false;
        int durationMs = 0;
        int rate = kDefaultMusicRate;
    };

    // Starts measuring `paths` in order on up to `threads` threads (at least
    // one, never more than there are files). A null probe uses
    // ProbeMusicFile.
    CMusicProbeBatch(std::vector<std::string> paths, MusicProbe probe, int threads);
    ~CMusicProbeBatch();
    CMusicProbeBatch(const CMusicProbeBatch&) = delete;
    CMusicProbeBatch& operator=(const CMusicProbeBatch&) = delete;

    // Blocks until the file at `index` is measured; its result. An index out
    // of range, or one that was not started before Stop, is not ok.
    SResult Wait(std::size_t index);
    // No further file is started; the threads are joined.
    void Stop();

 private:
    void Run();

    std::vector<std::string> m_paths;
    MusicProbe m_probe;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::vector<SResult> m_results;
    std::vector<char> m_finished;  // per file: measured (or given up)
    std::size_t m_next = 0;        // the next file a thread takes
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};
