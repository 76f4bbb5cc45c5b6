#include "playback/player/media_player.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/model/base_image.h"
#include "imaging/model/image_geometry.h"
#include "library/items/media_element.h"
#include "playback/engine/timeline_element.h"

namespace {

std::atomic<int> g_livePlayThreads{0};

// The YUY2 value a black surface is filled with.
constexpr DWORD kYuvBlack = 0x808000;
// Sound bytes of one frame of a format, with room for the frames that get
// one sample more when the rate is not a whole multiple of the frame rate,
// and never less than one output segment.
std::size_t AudioRoom(const COutputPreset& format, std::size_t segmentBytes) {
  const int channels = format.playbackChannels > 0 ? format.playbackChannels : (format.channels > 0 ? format.channels : 2);
  const int bits = format.playbackBits > 0 ? format.playbackBits : (format.bits > 0 ? format.bits : 16);
  const double fps = format.frameRate > 0.0 ? format.frameRate : 25.0;
  const int rate = format.audioRate > 0 ? format.audioRate : 48000;
  const auto samples = static_cast<std::size_t>(std::ceil(rate / fps)) + 1;
  const std::size_t chunk = samples * static_cast<std::size_t>(channels) * static_cast<std::size_t>(std::max(1, bits / 8));
  return std::max(chunk, segmentBytes);
}

void FillBlack(CBaseImage& surface) {
  if (!surface.IsYuvFormat()) {
    surface.Clear();
    return;
  }
  BYTE* bits = nullptr;
  if (FAILED(surface.LockBits(&bits)) || bits == nullptr) return;
  for (int y = 0; y < surface.GetHeight(); ++y) {
    BYTE* row = bits + y * surface.GetPitch();
    for (std::int64_t x = 0; x + 4 <= surface.GetRowBytes(); x += 4) std::memcpy(row + x, &kYuvBlack, 4);
  }
  surface.UnlockBits();
}

// Copies the pixels of one surface into another of the same geometry.
void CopySurface(CBaseImage& from, CBaseImage& to) {
  if (from.GetWidth() != to.GetWidth() || from.GetHeight() != to.GetHeight() ||
      from.GetRowBytes() != to.GetRowBytes()) {
    return;
  }
  BYTE* source = nullptr;
  BYTE* target = nullptr;
  if (FAILED(from.LockBits(&source))) return;
  if (FAILED(to.LockBits(&target))) {
    from.UnlockBits();
    return;
  }
  if (source != nullptr && target != nullptr) {
    for (int y = 0; y < from.GetHeight(); ++y) {
      std::memcpy(target + y * to.GetPitch(), source + y * from.GetPitch(), static_cast<std::size_t>(from.GetRowBytes()));
    }
  }
  to.UnlockBits();
  from.UnlockBits();
}

}  // namespace

struct CMediaPlayer::Core {
  CTimelineElement* source = nullptr;
  int mode = 0;
  PlayerServices services;

  // Play thread only.
  std::unique_ptr<IPlayerSoundOutput> output;
  std::vector<BYTE> audio;
  int appliedVolume = -1;
  // The ring segment the next frame's sound goes to.
  int nextSegment = 0;

  // The two surfaces; the play thread renders into the back one and makes
  // it the front one; Paint shows the front one. Guarded by surfaceMutex.
  std::mutex surfaceMutex;
  std::unique_ptr<CBaseImage> surfaces[2];
  int front = 0;
  RECT sourceRect{};

  int outputWidth = 0;
  int outputHeight = 0;
  int audioRate = 0;
  int frameInterval = 0;
  std::atomic<unsigned> position{0};
  std::atomic<int> volume{100};
  std::atomic<int> noRefreshOnLoss{0};
  COutputPreset preset;
  std::atomic<bool> prepared{false};
  bool fourccBlits = false;
  std::atomic<bool> bordersPainted{false};
  std::atomic<int> state{2};
  std::atomic<int> threadPriority{15};
  std::atomic<int> painting{0};
  std::atomic<bool> yuvPath{false};
  std::atomic<bool> framePending{false};
  int lastClassCode = 4;
  std::atomic<int> lastKeepAspect{0};
  std::atomic<int> keepAspect{0};
  std::atomic<bool> forcePaint{true};
  std::atomic<int> aspectX{0};
  std::atomic<int> aspectY{0};
  std::atomic<bool> paintAsked{false};
  std::atomic<bool> soundReady{false};
  // The output was (re)started and has not set its event since.
  bool soundStarting = false;
  DWORD stopTimeout = kPlayerStopTimeoutMs;

  std::mutex musicMutex;
  std::unique_ptr<IBackgroundMusic> music;

  // The play thread.
  std::thread thread;
  std::atomic<bool> threadRunning{false};
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = true;

  void WithMusic(const std::function<void(IBackgroundMusic&)>& call) {
    std::lock_guard<std::mutex> guard(musicMutex);
    if (music) call(*music);
  }

  void AskPaint() {
    if (!paintAsked.exchange(true)) services.window->RequestPaint();
  }

  CBaseImage* Back() { return surfaces[1 - front].get(); }

  // Makes the surfaces the next frame needs (surfaceMutex held). False when
  // there is no source or a surface could not be made; *madeAnew tells
  // whether a surface was made anew.
  bool EnsureSurfaces(bool* madeAnew = nullptr) {
    if (madeAnew != nullptr) *madeAnew = false;
    if (source == nullptr) return false;
    aspectX = 0;
    aspectY = 0;
    int w = 0;
    int h = 0;
    source->GetFrameSize(&w, &h);
    if (mode != 1) {
      int ax = -1;
      int ay = -1;
      source->GetAspectRatio(&ax, &ay);
      if (ax != aspectX || ay != aspectY) bordersPainted = false;
      aspectX = ax;
      aspectY = ay;
    }
    const int c = source->GetClassCode();
    if (mode == 2 && fourccBlits) {
      if (c >= 0 && c <= 2) {
        if (!yuvPath || c != lastClassCode) DropSurfaces();
        yuvPath = true;
      } else {
        if (yuvPath) DropSurfaces();
        yuvPath = false;
      }
    }
    lastClassCode = c;
    if (w == 0) w = 320;
    if (h == 0) h = 240;

    const bool systemMemory = !fourccBlits;
    int sw = w;
    int sh = h;
    if (!yuvPath) {
      int cw = 0;
      int ch = 0;
      services.window->GetClientSize(&cw, &ch);
      if (mode != 0 && cw >= 1 && ch >= 1) {
        // A storyboard preview or a slide show is drawn by the timeline at
        // the size Paint shows it (the 4:3 picture in the client area), one
        // surface pixel to a screen pixel: a smaller frame scaled up looks
        // soft, and the timeline scales every picture into the frame anyway.
        RECT shown{};
        FitSizeScaled(4, 3, cw, ch, &shown);
        sw = std::max<int>(1, shown.right - shown.left);
        sh = std::max<int>(1, shown.bottom - shown.top);
      } else if (cw >= 1 && ch >= 1 && cw <= w && ch <= h) {
        // A media item's own player draws at most at the item's size.
        sw = cw;
        sh = ch;
      }
    }
    bool made = false;
    for (auto& surface : surfaces) {
      if (surface && (services.window->IsLost(*surface) || surface->GetWidth() != sw || surface->GetHeight() != sh ||
                      surface->IsYuvFormat() != yuvPath.load())) {
        surface.reset();
      }
      if (!surface) {
        surface = services.window->CreateSurface(sw, sh, yuvPath, systemMemory);
        if (!surface) return false;
        FillBlack(*surface);
        made = true;
      }
    }
    sourceRect = RECT{0, 0, sw, sh};
    if (made) bordersPainted = false;
    if (madeAnew != nullptr) *madeAnew = made;
    return true;
  }

  void DropSurfaces() {
    surfaces[0].reset();
    surfaces[1].reset();
  }

  bool AnySurfaceLost() {
    for (auto& surface : surfaces) {
      if (surface && services.window->IsLost(*surface)) return true;
    }
    return false;
  }

  // Recreates lost surfaces and has the source draw the current frame into
  // the new front one (surfaceMutex held).
  void RestoreLost() {
    if (!AnySurfaceLost()) return;
    const bool yuv = yuvPath;
    if (!EnsureSurfaces()) return;
    if (yuv || noRefreshOnLoss == 0) {
      CBaseImage* shown = surfaces[front].get();
      if (shown != nullptr) source->GetCurrentFrame(shown);
      if (shown != nullptr && surfaces[1 - front]) CopySurface(*shown, *surfaces[1 - front]);
    }
    if (yuv) forcePaint = true;
  }

  // The play thread: renders the source frame by frame, paced by the sound
  // output's segment events or by the clock, until the state is 2 or the
  // source ends. Its steps below.
  void Run();

  // What the source gave for one frame.
  struct SRenderedFrame {
    CBaseImage* back = nullptr;
    int produced = 0;
    int audioBytes = 0;
    int reserved = 0;
    int newTime = 0;
    int unchanged = 0;
    int interval = 0;
  };
  // Paused: the output is paused and the thread looks at the state again
  // within half a second.
  void WaitWhilePaused();
  // Plays an output that was paused and applies a changed volume.
  void ResumeSound();
  // Restores lost surfaces and makes those the frame needs.
  void PrepareSurfaces();
  // The back surface with the picture shown copied into it.
  CBaseImage* StartBackSurface();
  // A new output for a new frame interval or rate (none when it cannot be
  // opened: the clock paces).
  void ReopenOutput(int interval, int rate);
  // Waits for the frame's turn: a segment event then the frame's sound
  // written, or the rest of the interval by the clock.
  void PaceBySound(DWORD t0, int interval, int rate, int audioBytes);
  void WriteSound(int interval, int audioBytes, const std::function<void()>& sleepRest);
  // Makes the rendered back surface the front one and tells the window.
  void HandOver(const SRenderedFrame& rendered);
};

void CMediaPlayer::Core::Run() {
  COutputPreset format;
  std::size_t room = 0;
  if (source->GetOutputFormat(&format)) room = AudioRoom(format, 0);
  audio.assign(std::max<std::size_t>(room, 0x8000), 0);
  nextSegment = 0;
  soundReady = false;
  appliedVolume = -1;

  while (state != 2) {
    if (state == 1) {
      WaitWhilePaused();
      continue;
    }
    ResumeSound();
    source->Update();
    PrepareSurfaces();
    const DWORD t0 = services.clock->Now();
    SRenderedFrame rendered;
    rendered.back = StartBackSurface();
    // The back surface is the play thread's alone until it is handed over.
    const int result = source->RenderFrame(rendered.back, &rendered.produced, audio.data(),
                                           static_cast<int>(audio.size()), &rendered.audioBytes, &rendered.reserved,
                                           &rendered.newTime, &rendered.unchanged, &rendered.interval);
    if (result == 2) std::fill(audio.begin(), audio.end(), 0);
    if (result < 0 || (rendered.audioBytes <= 0 && rendered.newTime == 0)) {
      position = 0;
      AskPaint();
      services.window->Notify(0, 0);
      break;
    }
    rendered.audioBytes = std::min(rendered.audioBytes, static_cast<int>(audio.size()));
    const int rate = source->GetAudioRate();
    rendered.interval = std::max(1, rendered.interval);
    if (rendered.interval != frameInterval || rate != audioRate || !output) ReopenOutput(rendered.interval, rate);
    PaceBySound(t0, rendered.interval, rate, rendered.audioBytes);

    if (rendered.newTime >= source->GetDuration()) {
      if (mode == 2) break;
      position = 0;
      services.window->Notify(static_cast<WPARAM>(rendered.newTime), rendered.interval);
      break;
    }
    if (rendered.produced != 0) HandOver(rendered);
    services.clock->Sleep(1);
  }

  if (output) output->Stop();
  output.reset();
  if (mode != 2) AskPaint();
  state = 2;
  WithMusic([](IBackgroundMusic& m) { m.Stop(); });
}

void CMediaPlayer::Core::WaitWhilePaused() {
  if (output && output->IsPlaying()) output->Pause();
  for (int waited = 0; waited < 500 && state == 1; waited += 10) services.clock->Sleep(10);
}

void CMediaPlayer::Core::ResumeSound() {
  if (output && soundReady && !output->IsPlaying()) {
    output->Play();
    soundStarting = true;
  }
  if (output && soundReady && appliedVolume != volume) {
    appliedVolume = volume;
    output->SetVolumePercent(appliedVolume);
  }
}

void CMediaPlayer::Core::PrepareSurfaces() {
  std::lock_guard<std::mutex> guard(surfaceMutex);
  if (AnySurfaceLost()) {
    const bool wasPlaying = output && output->IsPlaying();
    if (wasPlaying) output->Pause();
    RestoreLost();
    if (wasPlaying) output->Play();
  }
  // Surfaces made anew (the window changed size) start black: the source
  // draws its current picture into the one shown, since a still picture
  // draws only what changed.
  bool madeAnew = false;
  if (EnsureSurfaces(&madeAnew) && madeAnew && surfaces[front]) source->GetCurrentFrame(surfaces[front].get());
}

CBaseImage* CMediaPlayer::Core::StartBackSurface() {
  std::lock_guard<std::mutex> guard(surfaceMutex);
  CBaseImage* back = Back();
  // The back surface starts from the picture shown, for sources that draw
  // only what changed.
  if (back != nullptr && surfaces[front]) CopySurface(*surfaces[front], *back);
  return back;
}

void CMediaPlayer::Core::ReopenOutput(int interval, int rate) {
  if (output) output->Stop();
  output.reset();
  output = services.makeOutput ? services.makeOutput() : nullptr;
  frameInterval = interval;
  audioRate = rate;
  COutputPreset now;
  source->GetOutputFormat(&now);
  const int channels = now.playbackChannels > 0 ? now.playbackChannels : (now.channels > 0 ? now.channels : 2);
  const int bits = now.playbackBits > 0 ? now.playbackBits : (now.bits > 0 ? now.bits : 16);
  const double fps = now.frameRate > 0.0 ? now.frameRate : 1000.0 / interval;
  soundReady = false;
  if (!output || rate <= 0 || FAILED(output->Open(channels, rate, bits, fps))) return;
  soundReady = true;
  output->Clear(bits);
  appliedVolume = volume;
  output->SetVolumePercent(appliedVolume);
  WithMusic([this](IBackgroundMusic& m) { m.SetVolume(volume); });
  nextSegment = kPlayerSegments - 1;
  output->Play();
  soundStarting = true;
  now.audioRate = rate;
  const std::size_t needed = AudioRoom(now, output->GetSegmentBytes());
  if (audio.size() < needed) audio.resize(needed, 0);
}

void CMediaPlayer::Core::PaceBySound(DWORD t0, int interval, int rate, int audioBytes) {
  // Pacing: the sound output's segment events, else the clock.
  IPlayerClock& clock = *services.clock;
  const auto sleepRest = [&] {
    const DWORD spent = clock.Now() - t0;
    if (spent < static_cast<DWORD>(interval)) clock.Sleep(static_cast<DWORD>(interval) - spent);
  };
  if (audioBytes > 0 && rate > 0) {
    if (soundReady) {
      WriteSound(interval, audioBytes, sleepRest);
    } else {
      sleepRest();
    }
  } else if (rate <= 0) {
    sleepRest();
  }
}

void CMediaPlayer::Core::WriteSound(int interval, int audioBytes, const std::function<void()>& sleepRest) {
  const int slack = services.soundSlackMs >= 0 ? services.soundSlackMs : kPlayerSegmentSlackMs;
  const int bound = 2 * interval + slack + (soundStarting ? kPlayerSoundStartMs : 0);
  if (!output->WaitSegment(bound)) {
    std::fprintf(stderr, "player: no sound event within %d ms; going on without sound\n", bound);
    soundReady = false;
    output->Stop();
    sleepRest();
    return;
  }
  soundStarting = false;
  const int playing = output->GetPlaySegment();
  int& n = nextSegment;
  if (n >= kPlayerSegments) n = 0;
  if (n == playing) n = n == 0 ? kPlayerSegments - 1 : n - 1;
  if (FAILED(output->Write(audio.data(), static_cast<std::size_t>(audioBytes), n))) {
    // The output is lost and could not be restored.
    std::fprintf(stderr, "player: the sound output is lost; going on without sound\n");
    soundReady = false;
    output->Stop();
  }
  n = n + 1;
}

void CMediaPlayer::Core::HandOver(const SRenderedFrame& rendered) {
  position = static_cast<unsigned>(rendered.newTime);
  {
    std::lock_guard<std::mutex> guard(surfaceMutex);
    if (rendered.back != nullptr && rendered.back == Back()) front = 1 - front;
  }
  if (rendered.unchanged != 0) {
    framePending = true;
  } else {
    AskPaint();
  }
  services.window->Notify(position, rendered.interval);
}

// ---- the player ----------------------------------------------------------------

CMediaPlayer::CMediaPlayer(CTimelineElement* source, int mode, PlayerServices services)
    : m_core(std::make_shared<Core>()) {
  m_core->source = source;
  m_core->mode = mode;
  m_core->services = std::move(services);
  m_core->fourccBlits = m_core->services.window->CanBlitFourCC();
}

CMediaPlayer::~CMediaPlayer() {
  Stop(FALSE);
  if (!m_core->threadRunning) DeleteSurfaces();
}

void CMediaPlayer::DeleteSurfaces() {
  std::lock_guard<std::mutex> guard(m_core->surfaceMutex);
  m_core->DropSurfaces();
}

bool CMediaPlayer::AwaitThread() {
  Core& c = *m_core;
  if (!c.thread.joinable()) return true;
  c.services.window->ShowWaitCursor(true);
  c.state = 2;
  bool ended = false;
  {
    std::unique_lock<std::mutex> lock(c.doneMutex);
    ended = c.doneSignal.wait_for(lock, std::chrono::milliseconds(c.stopTimeout), [&c] { return c.done; });
  }
  c.services.window->ShowWaitCursor(false);
  if (ended) {
    c.thread.join();
    return true;
  }
  // The thread goes on with the old core, which it keeps alive; the player
  // takes a fresh one with the same settings.
  std::fprintf(stderr, "player: the play thread did not end within %u ms; it is left to end by itself\n",
               static_cast<unsigned>(c.stopTimeout));
  c.thread.detach();
  auto fresh = std::make_shared<Core>();
  fresh->source = c.source;
  fresh->mode = c.mode;
  fresh->services = c.services;
  fresh->fourccBlits = c.fourccBlits;
  fresh->outputWidth = c.outputWidth;
  fresh->outputHeight = c.outputHeight;
  fresh->position = c.position.load();
  fresh->volume = c.volume.load();
  fresh->preset = c.preset;
  fresh->prepared = false;
  fresh->stopTimeout = c.stopTimeout;
  fresh->threadPriority = c.threadPriority.load();
  fresh->noRefreshOnLoss = c.noRefreshOnLoss.load();
  fresh->keepAspect = c.keepAspect.load();
  {
    std::lock_guard<std::mutex> guard(c.musicMutex);
    fresh->music = std::move(c.music);
  }
  m_core = std::move(fresh);
  return false;
}

int CMediaPlayer::Prepare(BOOL render, bool noSeek) {
  Core& c = *m_core;
  if (c.prepared) return 1;
  if (c.source == nullptr) return 0;
  const int formatCode = c.fourccBlits && (c.mode == 0 || c.mode == 2) ? 4 : 0;
  c.preset.width = static_cast<std::uint32_t>(c.outputWidth);
  c.preset.height = static_cast<std::uint32_t>(c.outputHeight);
  c.preset.frameRate = 25.0;
  c.preset.pixelFormat = formatCode;
  c.preset.sourceKind = 0;
  c.preset.streamClass = -1;
  c.preset.tvSystem = 1;
  c.preset.channels = 2;
  c.preset.audioRate = 48000;
  c.preset.bits = 16;
  c.preset.streamChannels = 2;
  c.preset.formatId = 0;
  if (!c.source->Open(0, &c.preset, 0, -1, nullptr, nullptr)) return 0;
  if (c.source->Start(0, static_cast<int>(c.position.load()), c.mode, 0) != 1) return 0;
  if (c.mode == 0 && formatCode == 4) c.yuvPath = true;
  c.prepared = true;
  if (!noSeek) {
    Seek(0, render);
    c.position = 0;
    if (c.mode == 1) {
      std::unique_ptr<IBackgroundMusic> music;
      if (c.services.makeMusic) music = c.services.makeMusic(c.source);
      if (!music) music = std::make_unique<CNullBackgroundMusic>();
      std::lock_guard<std::mutex> guard(c.musicMutex);
      c.music = std::move(music);
    }
  }
  return 1;
}

void CMediaPlayer::GoToStart() {
  Seek(0, TRUE);
  m_core->position = 0;
}

void CMediaPlayer::GoToEnd() {
  if (m_core->source != nullptr) Seek(m_core->source->GetDuration(), TRUE);
}

int CMediaPlayer::Seek(int timeMs, BOOL render) {
  AwaitThread();
  Core& c = *m_core;
  c.state = 2;
  if (Prepare(render, false) != 1) return 0;
  c.bordersPainted = false;
  const int d = c.source->GetDuration();
  if (d == 0) {
    {
      std::lock_guard<std::mutex> guard(c.surfaceMutex);
      c.EnsureSurfaces();
      if (render && c.surfaces[c.front]) FillBlack(*c.surfaces[c.front]);
    }
    Paint(nullptr, c.forcePaint);
    c.services.window->Notify(0, 0);
    return 0;
  }
  const int i = c.source->GetFrameInterval();
  if (timeMs >= d) {
    c.position = static_cast<unsigned>(d);
    // A source shorter than one interval has its last frame at 0.
    c.source->Seek(d > i ? d - i : 0);
  } else if (static_cast<long long>(timeMs) == static_cast<long long>(c.position.load()) + i) {
    c.position = static_cast<unsigned>(timeMs);
  } else {
    if (c.mode == 2) c.position = static_cast<unsigned>(timeMs);
    if (!c.source->Seek(timeMs)) return 0;
    c.position = static_cast<unsigned>(timeMs);
  }
  if (!render) return 1;

  int produced = 0;
  int audioBytes = 0;
  int reserved = 0;
  int newTime = static_cast<int>(c.position.load());
  int unchanged = 0;
  int interval = 0;
  {
    std::lock_guard<std::mutex> guard(c.surfaceMutex);
    if (!c.EnsureSurfaces()) return 0;
    c.source->Update();
    COutputPreset format;
    std::size_t room = 0x8000;
    if (c.source->GetOutputFormat(&format)) room = std::max(room, AudioRoom(format, 0));
    std::vector<BYTE> scratch;
    const bool noAudio = c.yuvPath && c.mode == 0;
    if (!noAudio) scratch.assign(room, 0);
    CBaseImage* back = c.Back();
    if (back != nullptr && c.surfaces[c.front]) CopySurface(*c.surfaces[c.front], *back);
    c.source->RenderFrame(back, &produced, noAudio ? nullptr : scratch.data(), noAudio ? 0 : static_cast<int>(room),
                          &audioBytes, &reserved, &newTime, &unchanged, &interval);
    c.front = 1 - c.front;
  }
  c.position = static_cast<unsigned>(newTime);
  Paint(nullptr, c.forcePaint);
  c.WithMusic([timeMs](IBackgroundMusic& m) { m.Seek(timeMs); });
  c.services.window->Notify(static_cast<WPARAM>(timeMs), 40);
  return 1;
}

int CMediaPlayer::Play() {
  Core& c = *m_core;
  if (c.thread.joinable() && c.threadRunning) {
    c.state = 0;
  } else {
    if (c.thread.joinable()) c.thread.join();  // ended by itself
    if (Prepare(TRUE, false) == 1 && c.source->GetDuration() != 0) {
      const int d = c.source->GetDuration();
      if (c.position == 0 || c.position >= static_cast<unsigned>(d)) {
        c.position = 0;
        if (!c.source->Seek(0)) return 0;
      }
      c.state = 0;
      {
        std::lock_guard<std::mutex> lock(c.doneMutex);
        c.done = false;
      }
      c.threadRunning = true;
      ++g_livePlayThreads;
      std::shared_ptr<Core> core = m_core;
      c.thread = std::thread([core]() mutable {
        try {
          core->Run();
        } catch (const std::exception& error) {
          std::fprintf(stderr, "player: the play thread ended on an error: %s\n", error.what());
          core->state = 2;
        }
        core->threadRunning = false;
        {
          std::lock_guard<std::mutex> lock(core->doneMutex);
          core->done = true;
        }
        core->doneSignal.notify_all();
        core.reset();
        --g_livePlayThreads;
      });
    }
  }
  const unsigned at = c.position;
  c.WithMusic([at](IBackgroundMusic& m) { m.Play(static_cast<int>(at)); });
  return 1;
}

void CMediaPlayer::Stop(BOOL rewind) {
  AwaitThread();
  Core& c = *m_core;
  c.state = 2;
  if (c.prepared) {
    if (rewind) {
      Seek(0, TRUE);
      c.position = 0;
    }
    c.WithMusic([](IBackgroundMusic& m) { m.Stop(); });
  }
}

void CMediaPlayer::Pause() {
  Core& c = *m_core;
  if (c.threadRunning) c.state = 1;
  c.WithMusic([](IBackgroundMusic& m) { m.Pause(); });
}

void CMediaPlayer::StepForward() {
  Core& c = *m_core;
  if (c.source == nullptr) return;
  const long long next = static_cast<long long>(c.position.load()) + c.source->GetFrameInterval();
  Seek(static_cast<int>(std::min<long long>(next, c.source->GetDuration())), TRUE);
}

void CMediaPlayer::StepBackward() {
  Core& c = *m_core;
  if (c.source == nullptr) return;
  const unsigned i = static_cast<unsigned>(std::max(0, c.source->GetFrameInterval()));
  if (c.position >= 2 * i) {
    Seek(static_cast<int>(c.position - 2 * i), TRUE);
  } else {
    Seek(0, TRUE);
    m_core->position = 0;
  }
}

void CMediaPlayer::SetVolume(int volume) {
  Core& c = *m_core;
  c.volume = std::clamp(volume + 1, 0, 100);
  // The play thread hands the volume to its output at its next pass.
  const int v = c.volume;
  c.WithMusic([v](IBackgroundMusic& m) { m.SetVolume(v); });
}

void CMediaPlayer::PlayLoop() {
  if (m_core->source != nullptr) m_core->Run();
}

void CMediaPlayer::Paint(RECT* out, BOOL /*force*/) {
  Core& c = *m_core;
  if (c.painting.exchange(1) != 0) return;
  if (!c.prepared) {
    c.painting = 0;
    return;
  }
  c.paintAsked = false;
  IPlayerWindow& window = *c.services.window;
  int cw = 0;
  int ch = 0;
  window.GetClientSize(&cw, &ch);
  const RECT client{0, 0, cw, ch};
  RECT used = client;
  {
    std::lock_guard<std::mutex> guard(c.surfaceMutex);
    // Without a play thread the loss is mended here; a play thread mends it
    // at its next frame.
    if (!c.threadRunning) c.RestoreLost();
    CBaseImage* shown = c.surfaces[c.front].get();
    if (shown != nullptr && !window.IsLost(*shown)) {
      if (!shown->IsYuvFormat()) {
        FitSizeScaled(4, 3, cw, ch, &used);
        window.Present(*shown, c.sourceRect, used);
      } else {
        const int sw = c.sourceRect.right;
        const int sh = c.sourceRect.bottom;
        RECT target = client;
        if (c.mode == 2 && c.keepAspect == 1 && (sw != cw || sh != ch)) {
          target.left = cw / 2 - sw / 2;
          target.top = ch / 2 - sh / 2;
          target.right = target.left + sw;
          target.bottom = target.top + sh;
        }
        if (c.keepAspect != c.lastKeepAspect) c.bordersPainted = false;
        c.lastKeepAspect = c.keepAspect.load();
        used = window.PresentFitted(*shown, target, c.aspectX, c.aspectY);
      }
    }
  }
  if (!c.bordersPainted) {
    window.FillBands(client, used);
    c.bordersPainted = true;
  }
  if (out != nullptr) *out = used;
  c.framePending = false;
  c.forcePaint = false;
  c.painting = 0;
}

void CMediaPlayer::SetKeepAspect(int flag) {
  Core& c = *m_core;
  c.keepAspect = flag != 0 ? 1 : 0;
  c.forcePaint = true;
  c.bordersPainted = false;
  if (c.yuvPath && c.state != 0) Paint(nullptr, TRUE);
}

int CMediaPlayer::SetOutputSize(int width, int height, BOOL render) {
  Core& c = *m_core;
  {
    std::lock_guard<std::mutex> guard(c.surfaceMutex);
    if (c.yuvPath) c.DropSurfaces();
    c.sourceRect = RECT{};
  }
  c.outputWidth = width;
  c.outputHeight = height;
  c.yuvPath = false;
  return Prepare(render, false);
}

void CMediaPlayer::GetOutputSize(int* width, int* height) {
  if (width != nullptr) *width = m_core->outputWidth;
  if (height != nullptr) *height = m_core->outputHeight;
}

unsigned CMediaPlayer::GetPosition() { return m_core->position; }

int CMediaPlayer::Reopen() {
  AwaitThread();
  Core& c = *m_core;
  if (c.source == nullptr) return 0;
  c.prepared = false;
  {
    std::lock_guard<std::mutex> guard(c.surfaceMutex);
    c.DropSurfaces();
    c.sourceRect = RECT{};
  }
  c.yuvPath = false;
  c.source->Close();
  return Prepare(TRUE, true);
}

void CMediaPlayer::InvalidateBorders() { m_core->bordersPainted = false; }

int CMediaPlayer::GetState() { return m_core->state; }

void CMediaPlayer::SetThreadPriority(int priority) { m_core->threadPriority = priority; }

BYTE CMediaPlayer::IsFramePending() { return m_core->framePending ? 1 : 0; }

int CMediaPlayer::GetFrameInterval() {
  return m_core->source != nullptr ? m_core->source->GetFrameInterval() : 0;
}

void CMediaPlayer::SetNoRefreshOnLoss(int flag) { m_core->noRefreshOnLoss = flag; }

int CMediaPlayer::GetVolume() const { return m_core->volume; }
int CMediaPlayer::GetMode() const { return m_core->mode; }
int CMediaPlayer::GetThreadPriority() const { return m_core->threadPriority; }
bool CMediaPlayer::IsPrepared() const { return m_core->prepared; }
bool CMediaPlayer::IsPlayThreadRunning() const { return m_core->threadRunning; }
bool CMediaPlayer::IsYuvPath() const { return m_core->yuvPath; }
const COutputPreset& CMediaPlayer::GetPreset() const { return m_core->preset; }
bool CMediaPlayer::IsSoundReady() const { return m_core->soundReady; }
void CMediaPlayer::SetStopTimeout(DWORD ms) { m_core->stopTimeout = ms; }
DWORD CMediaPlayer::GetStopTimeout() const { return m_core->stopTimeout; }
int CMediaPlayer::LivePlayThreads() { return g_livePlayThreads; }

void CMediaPlayer::GetSurfaceSize(int* width, int* height) const {
  std::lock_guard<std::mutex> guard(m_core->surfaceMutex);
  const CBaseImage* shown = m_core->surfaces[m_core->front].get();
  if (width != nullptr) *width = shown != nullptr ? shown->GetWidth() : 0;
  if (height != nullptr) *height = shown != nullptr ? shown->GetHeight() : 0;
}
