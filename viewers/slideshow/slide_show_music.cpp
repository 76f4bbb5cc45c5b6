// The music list and the music thread of CSlideShowDriver.

#include <sys/stat.h>

#include <chrono>
#include <thread>
#include <utility>

#include "platform/win/trace_file.h"
#include "viewers/slideshow/slide_show_driver.h"

namespace {

// A pause is polled ten times more slowly than play, so music that was paused can take up to 100
// ms to react to a resume or a stop.
constexpr int kMusicPausedPollMs = 100;
constexpr int kMusicPollMs = 10;
constexpr int kMusicStopPollMs = 10;

void MusicSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// What the music thread shares with the driver: the thread keeps it alive,
// so a thread left behind after a stop that timed out never reads a driver
// that is gone.
struct CSlideShowDriver::MusicThreadState {
  // 0 play, 1 pause, 2 stop.
  std::atomic<int> control{0};
  // True from construction, before the thread runs, so a StopMusic straight after StartMusic waits
  // for the thread instead of taking it for ended.
  std::atomic<bool> running{true};
  std::atomic<int> opened{0};
  std::vector<std::string> playList;
  SlideShowMusicPlayerMaker makePlayer;
};

// Loops over its own copy of the play list, from the last file back to the first, and polls
// `control` between short sleeps. A player that blocks holds up the polling, which is why
// StopMusic bounds its wait.
void CSlideShowDriver::RunMusic(const std::shared_ptr<MusicThreadState>& state) {
  const std::vector<std::string>& files = state->playList;
  std::unique_ptr<ISlideShowMusicPlayer> player;
  bool next = true;
  // Starts at the last index so that the first advance wraps to 0: with three files i is 2, and 3
  // >= 3 gives 0. For an empty list the subtraction wraps, but the loop is then not entered and i
  // goes unused.
  std::size_t i = files.size() - 1;
  while (!files.empty()) {
    const int control = state->control.load();
    if (control == 2) break;
    // PlayPause toggles, so the IsRunning check is needed: without it the next poll of the same
    // pause would start the music again.
    if (control == 1) {
      // Paused: the file stays where it is and nothing advances.
      if (player && player->IsRunning()) player->PlayPause();
      MusicSleep(kMusicPausedPollMs);
      continue;
    }
    // Picks the file up again after a pause. A finished file has `next` set and is left alone,
    // since toggling it would start it again just before it is replaced.
    if (player && !player->IsRunning() && !next) player->PlayPause();
    if (next) {
      i = i + 1 >= files.size() ? 0 : i + 1;
      // The old player is destroyed before the next is made, so the two do not exist side by side.
      player.reset();
      player = state->makePlayer();
      if (!player) break;
      // A failed open leaves `next` set, so the next pass advances. A list in which no file opens
      // is cycled with a 10 ms sleep per try until a stop comes.
      if (!player->Open(files[i])) {
        // The following file is tried next.
        player.reset();
        MusicSleep(kMusicPollMs);
        continue;
      }
      ++state->opened;
      if (state->control.load() == 0) player->PlayPause();
      next = false;
    }
    const bool done = player->IsComplete();
    MusicSleep(kMusicPollMs);
    next = done || next;
  }
  if (player) player->Stop();
  player.reset();
  // Covers the thread ending by itself: PauseMusic and ResumeMusic cannot change a 2. `running` is
  // cleared last, after the player is gone, because StopMusic joins as soon as it sees it false.
  state->control = 2;
  state->running = false;
}

// With an empty play list this returns before anything is stopped. The thread gets a copy of the
// list, so a later RebuildPlayList takes effect only with the next start.
void CSlideShowDriver::StartMusic(bool play) {
  if (m_playList.empty()) return;
  if (m_music) StopMusic();
  JoinEndedMusicThreads(false);
  auto state = std::make_shared<MusicThreadState>();
  state->control = play ? 0 : 1;
  state->playList = m_playList;
  state->makePlayer = m_musicPlayers ? m_musicPlayers : SlideShowMusicPlayerMaker(MakeGraphMusicPlayer);
  m_music = state;
  m_musicThread = std::thread([state] { RunMusic(state); });
}

// Blocks the caller for about m_musicStopBoundMs at most. True means the thread has ended or there
// was none; false means it was set aside in m_lateThreads.
bool CSlideShowDriver::StopMusic() {
  if (!m_music) return true;
  const auto begin = std::chrono::steady_clock::now();
  while (m_music->running.load() &&
         std::chrono::steady_clock::now() - begin < std::chrono::milliseconds(m_musicStopBoundMs)) {
    m_music->control.exchange(2);
    MusicSleep(kMusicStopPollMs);
  }
  // Checked again because the loop also ends on the time limit. With `running` false the thread
  // has nothing left to do, so the join returns promptly.
  if (!m_music->running.load()) {
    if (m_musicThread.joinable()) m_musicThread.join();
    m_music.reset();
    return true;
  }
  WriteTrace(0, "The slide show's music did not stop within %d ms; it is left to end by itself\n",
             m_musicStopBoundMs);
  // Moving the thread out leaves m_musicThread not joinable. StartMusic relies on that: assigning
  // over a joinable std::thread terminates the program.
  m_lateThreads.emplace_back(std::move(m_musicThread), std::move(m_music));
  m_music.reset();
  return false;
}

// Each entry is joined or detached before it is erased, because destroying a joinable std::thread
// terminates the program. With `detachRunning` false, threads still running stay in the list for a
// later call.
void CSlideShowDriver::JoinEndedMusicThreads(bool detachRunning) {
  for (auto it = m_lateThreads.begin(); it != m_lateThreads.end();) {
    if (!it->second->running.load()) {
      if (it->first.joinable()) it->first.join();
      it = m_lateThreads.erase(it);
    } else if (detachRunning) {
      // It holds its own state and ends when its player returns.
      it->first.detach();
      it = m_lateThreads.erase(it);
    } else {
      ++it;
    }
  }
}

void CSlideShowDriver::PauseMusic() {
  if (m_music) {
    int playing = 0;
    // Swaps only 0 for 1, so a pause cannot overwrite a stop already asked for.
    m_music->control.compare_exchange_strong(playing, 1);
  }
}

void CSlideShowDriver::ResumeMusic() {
  if (m_music) {
    int paused = 1;
    m_music->control.compare_exchange_strong(paused, 0);
  }
}

void CSlideShowDriver::RestartMusic() {
  // The result is not needed: after a timeout the old thread is in m_lateThreads and the new one
  // starts beside it.
  StopMusic();
  RebuildPlayList();
  StartMusic(true);
}

bool CSlideShowDriver::IsMusicThreadRunning() const { return m_music && m_music->running.load(); }

int CSlideShowDriver::GetMusicControl() const { return m_music ? m_music->control.load() : 2; }

int CSlideShowDriver::GetMusicFilesOpened() const { return m_music ? m_music->opened.load() : 0; }

// ---- the list ------------------------------------------------------------------------------

void CSlideShowDriver::LoadMusicList() { m_musicList.Load(); }

bool CSlideShowDriver::SaveMusicList() { return m_musicList.Save(); }

bool CSlideShowDriver::AddMusicFile(const std::string& path, bool enabled, const int* durationMs, const int* rate) {
  if (IsListedOrMissing(path)) return false;
  return m_musicList.AddFile(path, enabled, durationMs, rate) == 1;
}

void CSlideShowDriver::RemoveMusicAt(int index) { m_musicList.RemoveItem(index); }

void CSlideShowDriver::MoveMusic(int index, bool up) { m_musicList.MoveItem(index, up); }

CMusicListItem* CSlideShowDriver::MusicAt(int index) const { return m_musicList.GetMusicItem(index); }

const char* CSlideShowDriver::GetMusicName(int index) const {
  const CMusicListItem* item = m_musicList.GetMusicItem(index);
  return item != nullptr ? item->label.c_str() : nullptr;
}

int CSlideShowDriver::GetMusicCount() const { return m_musicList.GetCount(); }

void CSlideShowDriver::ClearMusicList() { m_musicList.RemoveAll(); }

bool CSlideShowDriver::IsListedOrMissing(const std::string& path) const {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return true;
  return m_musicList.Contains(path);
}

void CSlideShowDriver::RebuildPlayList() {
  m_playList.clear();
  for (const CMusicListItem* item : m_musicList.GetCheckedItems()) m_playList.push_back(item->path);
}
