#pragma once
// What the movie tests share: ffmpeg run for the test's files, the frames
// the storyboard's preview player shows while it plays a project (its
// window keeps the pictures presented at the asked times, on a clock that
// runs as fast as the frames come), the recorder servers registered, and a
// project rendered by the render session into a movie file.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "platform/com/server.h"
#include "playback/player/media_player.h"
#include "storyboard/model/story_project.h"
#include "storyboard/render/movie_render_session.h"
#include "storyboard/render/output_presets.h"
#include "storyboard/render/tests/movie_frames.h"
#include "testing/build_paths.h"
#include "testing/server_module.h"
#include "testing/test_support.h"

namespace movie_test {

using movie_frames::Luma;

inline bool Ffmpeg(const std::vector<std::string>& arguments) {
  std::vector<std::string> all{"-loglevel", "error", "-y"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return corvala::testing::RunProcess("/usr/bin/ffmpeg", all) == 0;
}

// The preview player's window: memory surfaces; each notice of a frame
// whose time is asked for has the player paint, and the picture presented
// is kept under that time.
class CCaptureWindow : public IPlayerWindow {
 public:
  CCaptureWindow(int width, int height, std::set<int> times) : m_width(width), m_height(height), m_times(std::move(times)) {}
  void SetPlayer(CMediaPlayer* player) { m_player = player; }
  void GetClientSize(int* width, int* height) override {
    *width = m_width;
    *height = m_height;
  }
  bool CanBlitFourCC() override { return false; }
  std::unique_ptr<CBaseImage> CreateSurface(int width, int height, bool, bool) override {
    return std::make_unique<CImageBuffer>(width, height, 32);
  }
  bool IsLost(CBaseImage&) override { return false; }
  void Present(CBaseImage& surface, const RECT&, const RECT&) override {
    if (m_capturing < 0) return;
    BYTE* bits = nullptr;
    if (FAILED(surface.LockBits(&bits)) || bits == nullptr) return;
    std::lock_guard<std::mutex> guard(m_mutex);
    m_shown[m_capturing] = movie_frames::LumaOfBgra(bits, surface.GetWidth(), surface.GetHeight(), surface.GetPitch());
    surface.UnlockBits();
  }
  RECT PresentFitted(CBaseImage& surface, const RECT& target, int, int) override {
    Present(surface, RECT{}, target);
    return target;
  }
  void FillBands(const RECT&, const RECT&) override {}
  void RequestPaint() override {}
  // The notice of a frame carries the time after it.
  void Notify(WPARAM position, LPARAM step) override {
    const int time = static_cast<int>(position) - static_cast<int>(step);
    if (m_player == nullptr || step <= 0 || m_times.count(time) == 0) return;
    m_capturing = time;
    m_player->Paint(nullptr, TRUE);
    m_capturing = -1;
  }
  std::map<int, Luma> Shown() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_shown;
  }

 private:
  int m_width, m_height;
  std::set<int> m_times;
  CMediaPlayer* m_player = nullptr;
  std::atomic<int> m_capturing{-1};
  std::mutex m_mutex;
  std::map<int, Luma> m_shown;
};

// Time as the play thread asks for it, running as fast as the frames come.
class CVirtualClock : public IPlayerClock {
 public:
  DWORD Now() override { return m_now; }
  void Sleep(DWORD ms) override { m_now += ms; }

 private:
  std::atomic<DWORD> m_now{1000};
};

// The frames the storyboard's preview player shows at `times` (ms, on its
// 40 ms frame grid) while it plays the project from the start in a window
// of `width` x `height`.
inline std::map<int, Luma> PreviewFrames(CStoryProject& project, int width, int height, const std::set<int>& times) {
  auto window = std::make_shared<CCaptureWindow>(width, height, times);
  PlayerServices services;
  services.window = window;
  services.clock = std::make_shared<CVirtualClock>();
  CMediaPlayer player(&project, 1, services);
  window->SetPlayer(&player);
  if (player.Play() != 1) return {};
  for (int i = 0; i < 600000 && player.IsPlayThreadRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  player.Stop(FALSE);
  window->SetPlayer(nullptr);
  return window->Shown();
}

// Registers the stream recorder and the filters the render session
// creates by class id.
inline void RegisterRecorderServers() {
  for (const char* path : {CORVALA_LODWYN_SERVER, CORVALA_FILTERS_SERVER}) {
    ASSERT_NE(LoadRegisteredServer(path), nullptr) << path;
  }
}

// Renders the project with the preset into `file`; the session's end (1
// finished, 2 stopped, 0 failed), or -1 when it did not start.
inline int RenderMovie(CStoryProject& project, const COutputPreset& preset, const std::filesystem::path& file) {
  CMovieRenderSession session(nullptr, &project, file.string(), nullptr, &preset);
  std::mutex mutex;
  std::condition_variable cv;
  int result = -1;
  session.SetEndNotice([&](int, int end) {
    std::lock_guard<std::mutex> guard(mutex);
    result = end;
    cv.notify_all();
  });
  if (session.Start() != 1) return -1;
  std::unique_lock<std::mutex> lock(mutex);
  cv.wait(lock, [&] { return result >= 0; });
  return result;
}

}  // namespace movie_test
