/*
 * Plays the elements of one timeline track in turn, each file in a graph of its own, on a worker
 * thread. The owner and the thread talk through a Shared block held by both: the owner writes
 * state (0 plays, 1 pauses, 2 ends) and the start position and wakes the thread; the thread
 * reports the element it has reached and, last of all, done. Starting and stopping take m_lock
 * first and the block's mutex inside it, never the other way round. A small adapter offers the
 * player to a storyboard preview.
 */
#include "playback/players/background_music_player.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>

#include "platform/com/com_runtime.h"
#include "playback/engine/music_clip.h"
#include "playback/engine/timeline_engine.h"
#include "playback/engine/timeline_track.h"
#include "playback/players/graph_player.h"

struct CBackgroundMusicPlayer::Shared {
  const CTimelineTrack* track = nullptr;
  int loop = 0;
  std::atomic<int> state{2};
  // Track time in ms. It is set by a start or seek and when the thread moves to another element;
  // it does not advance while a file plays.
  std::atomic<unsigned> position{0};
  std::atomic<const CTimelineElement*> current{nullptr};
  std::mutex mutex;  // graphPlayer, volume, done
  std::condition_variable wake;
  std::unique_ptr<CDShowGraphPlayer> graphPlayer;
  int volume = 100;
  bool done = true;

  // Sleeps `ms` or until the state leaves `from`.
  void Sleep(int ms, int from) {
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return state.load() != from; });
  }
  // Taking the mutex closes the gap between a sleeper's check of the state and its wait, so a
  // state set just before is not missed until the timeout.
  void Kick() {
    std::lock_guard<std::mutex> lock(mutex);
    wake.notify_all();
  }
  bool TrackEmpty() const { return track == nullptr || track->IsEmpty(); }
  // A fresh graph player with a new graph in place of the old one; false
  // when the graph cannot be made.
  bool FreshGraph() {
    auto fresh = std::make_unique<CDShowGraphPlayer>();
    const bool made = SUCCEEDED(fresh->CreateGraph());
    // Declared before the lock, so the old player is destroyed after the mutex is released. If no
    // graph was made, graphPlayer is left null and the thread has to finish.
    std::unique_ptr<CDShowGraphPlayer> old;
    std::lock_guard<std::mutex> lock(mutex);
    old = std::move(graphPlayer);
    if (made) graphPlayer = std::move(fresh);
    return made;
  }
};

CBackgroundMusicPlayer::CBackgroundMusicPlayer(const CTimelineTrack* track, int loop)
    : m_shared(std::make_shared<Shared>()) {
  m_shared->track = track;
  m_shared->loop = loop;
}

CBackgroundMusicPlayer::~CBackgroundMusicPlayer() { Stop(); }

bool CBackgroundMusicPlayer::HasMusic() const { return !m_shared->TrackEmpty(); }

int CBackgroundMusicPlayer::GetState() const { return m_shared->state; }

unsigned CBackgroundMusicPlayer::GetPosition() const { return m_shared->position; }

const CTimelineElement* CBackgroundMusicPlayer::GetCurrent() const { return m_shared->current; }

bool CBackgroundMusicPlayer::IsThreadRunning() const {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  return !m_shared->done;
}

void CBackgroundMusicPlayer::StartThread() {
  // A thread that ended by itself is joined before the next starts.
  if (m_thread.joinable()) m_thread.join();
  {
    // Cleared before the thread is created; afterwards it could overwrite the done of a thread
    // that ended at once.
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->done = false;
  }
  m_thread = std::thread(&CBackgroundMusicPlayer::RunThread, m_shared);
}

bool CBackgroundMusicPlayer::Play(int ms) {
  // A negative time counts as 0. A running thread is just resumed: the file it has open does not
  // jump to `ms`.
  m_shared->position = static_cast<unsigned>(std::max(0, ms));
  std::lock_guard<std::mutex> guard(m_lock);
  if (IsThreadRunning()) {
    m_shared->state = 0;
    m_shared->Kick();
    return HasMusic();
  }
  if (!HasMusic()) return false;
  m_shared->state = 0;
  StartThread();
  return true;
}

bool CBackgroundMusicPlayer::Start(bool play) {
  if (!HasMusic()) return false;
  std::lock_guard<std::mutex> guard(m_lock);
  if (IsThreadRunning()) {
    m_shared->state = play ? 0 : 1;
    m_shared->Kick();
    return true;
  }
  m_shared->state = play ? 0 : 1;
  StartThread();
  return true;
}

void CBackgroundMusicPlayer::Stop() {
  std::lock_guard<std::mutex> guard(m_lock);
  Shared& s = *m_shared;
  if (m_thread.joinable()) {
    bool ended = false;
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_stopTimeoutMs);
      // The state is set again on every poll: a Play racing with the stop
      // cannot leave the thread running.
      while (!s.done && std::chrono::steady_clock::now() < end) {
        s.state = 2;
        s.wake.notify_all();
        s.wake.wait_for(lock, std::chrono::milliseconds(kMusicPollMs), [&] { return s.done; });
      }
      ended = s.done;
    }
    if (ended) {
      m_thread.join();
    } else {
      std::fprintf(stderr, "background music: the thread did not end within %d ms; left to end\n", m_stopTimeoutMs);
      m_thread.detach();
      // The thread keeps the old shared part; the player goes on with a fresh one.
      auto fresh = std::make_shared<Shared>();
      fresh->track = s.track;
      fresh->loop = s.loop;
      {
        std::lock_guard<std::mutex> lock(s.mutex);
        fresh->volume = s.volume;
      }
      m_shared = std::move(fresh);
    }
  }
  // Through m_shared, not s: after a timeout s names the part left to the old thread.
  m_shared->state = 2;
  m_shared->current = nullptr;
  m_shared->position = 0;
}

bool CBackgroundMusicPlayer::Seek(int ms) {
  if (!HasMusic()) return false;
  // Comes before the range check, so a refused time also leaves the music stopped, at position 0.
  Stop();
  if (ms < 0 || ms >= m_shared->track->GetEndTime()) return false;
  m_shared->current = nullptr;
  m_shared->position = static_cast<unsigned>(ms);
  return true;
}

void CBackgroundMusicPlayer::SetVolume(int volume) {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  if (m_shared->graphPlayer) m_shared->graphPlayer->SetVolume(volume);
  m_shared->volume = volume;
}

void CBackgroundMusicPlayer::RunThread(const std::shared_ptr<Shared>& shared) {
  Shared& s = *shared;
  const HRESULT initialised = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // The graph player is destroyed on this thread, before CoUninitialize, as COM objects must be.
  // done comes last because Stop joins or goes on once it is set.
  auto finish = [&] {
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (s.graphPlayer) s.graphPlayer->Stop();
    }
    std::unique_ptr<CDShowGraphPlayer> gone;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      gone = std::move(s.graphPlayer);
    }
    gone.reset();
    if (SUCCEEDED(initialised)) CoUninitialize();
    s.state = 2;
    std::lock_guard<std::mutex> lock(s.mutex);
    s.done = true;
    s.wake.notify_all();
  };
  if (s.TrackEmpty() || FAILED(initialised) || !s.FreshGraph()) {
    finish();
    return;
  }
  // The graph player is the thread's own while it runs; the lock only
  // keeps SetVolume from meeting a replacement.
  auto graph = [&s]() -> CDShowGraphPlayer& { return *s.graphPlayer; };
  bool next = true;
  bool graphUsed = false;  // a file was opened (or tried) in the graph
  while (s.state != 2) {
    if (s.state == 1) {
      // PlayPause serves both to pause and to start, so the running test decides whether it is
      // due.
      if (graph().IsRunning()) {
        std::lock_guard<std::mutex> lock(s.mutex);
        graph().PlayPause();
      }
      s.Sleep(kMusicPausedPollMs, 1);
      continue;
    }
    if (!graph().IsRunning()) {
      std::lock_guard<std::mutex> lock(s.mutex);
      graph().PlayPause();
    }
    if (next) {
      if (s.TrackEmpty()) break;
      if ((graph().IsRunning() || graphUsed) && !s.FreshGraph()) break;
      const CTimelineElement* element = nullptr;
      const CTimelineElement* current = s.current;
      if (current == nullptr) {
        element = s.track->FindAt(static_cast<int>(s.position.load()));
        if (element == nullptr) break;
      } else {
        // An element of 4000 ms that starts at 5000 is followed by the one that begins after 7000,
        // so a follower that overlaps its end is still found.
        element = s.track->FindNextAt(current->start + current->duration / 2);
        if (element == nullptr && s.loop) {
          s.position = 0;
          element = s.track->FindAt(0);
        }
        if (element == nullptr) break;
        s.position = static_cast<unsigned>(element->start);
      }
      // Set before the open, so that after a failure the search goes on from this element instead
      // of trying it again.
      s.current = element;
      const auto* music = dynamic_cast<const CMusicClip*>(element);
      HRESULT opened = E_FAIL;
      HRESULT sought = E_FAIL;
      graphUsed = true;
      {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (music != nullptr) opened = graph().Open(music->GetPath().c_str());
        if (SUCCEEDED(opened)) {
          graph().SetVolume(s.volume);
          // Position 12000 in an element that starts at 10000 gives 2000 ms into the file, or
          // 20,000,000 units of 100 ns. For a following element the two are equal and the file
          // starts at 0.
          const int into = static_cast<int>(s.position.load()) - element->start;
          sought = graph().Seek(into > 0 ? static_cast<LONGLONG>(into) * 10000 : 0);
          graph().PlayPause();
        }
      }
      // A file that does not open or a failed seek: the next pass takes the
      // following element.
      next = FAILED(opened) || FAILED(sought) || graph().IsComplete() != 0;
    } else {
      next = graph().IsComplete() != 0;
    }
    s.Sleep(kMusicPollMs, 0);
  }
  finish();
}

namespace {

// Runs the player without looping. Its Pause ends the thread, and a later Play starts it again at
// the time it is given.
class CStoryboardMusic : public IBackgroundMusic {
 public:
  explicit CStoryboardMusic(const CTimelineTrack* track) : m_player(track, 0) {}
  void Play(int positionMs) override { m_player.Play(positionMs); }
  void Pause() override { m_player.Pause(); }
  void Seek(int positionMs) override { m_player.Seek(positionMs); }
  void Stop() override { m_player.Stop(); }
  void SetVolume(int volume) override { m_player.SetVolume(volume); }

 private:
  CBackgroundMusicPlayer m_player;
};

}  // namespace

std::unique_ptr<IBackgroundMusic> MakeStoryboardMusic(CTimelineElement* source) {
  auto* engine = dynamic_cast<CTimelineEngine*>(source);
  if (engine == nullptr) return std::make_unique<CNullBackgroundMusic>();
  return std::make_unique<CStoryboardMusic>(engine->GetTrack(CTimelineEngine::kMusicTrack));
}
