/*
 * Plays one audio file through a DirectShow graph, reports its progress to the window and shows a
 * still picture with the item's texts. The graph is built at the first Play or SetOutputSize; Play
 * then runs it and starts a thread that polls the position, posts it and notices the end. Player
 * and thread share a Progress block (state 0 plays, 1 pauses, 2 ends). Seek, Stop and Reopen end
 * the thread, or give it up, before they move the graph. Times are milliseconds at the interface
 * and 100 ns units towards the graph.
 */
#include "playback/players/dshow_audio_player.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

#include "components/media/class_table.h"
#include "imaging/codecs/image_files.h"
#include "imaging/display/font_text.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_copy.h"
#include "imaging/model/image_geometry.h"
#include "library/items/audio_item.h"
#include "library/items/media_item.h"
#include "platform/win/message_box.h"
#include "platform/win/text.h"
#include "playback/players/graph_player.h"

namespace {

std::mutex g_musicBigThumbnailMutex;
std::string g_musicBigThumbnailPath;

// The first `limit` characters of UTF-8 text (a sequence is never split),
// and their count.
std::string FirstCharactersOf(const std::string& text, std::size_t limit, std::size_t* count) {
  std::size_t at = 0;
  std::size_t characters = 0;
  while (at < text.size() && characters < limit) {
    at = NextUtf8Char(text, at);
    ++characters;
  }
  *count = characters;
  return text.substr(0, at);
}

}  // namespace

void SetMusicBigThumbnailPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_musicBigThumbnailMutex);
  g_musicBigThumbnailPath = path;
}

std::string GetMusicBigThumbnailPath() {
  std::lock_guard<std::mutex> lock(g_musicBigThumbnailMutex);
  return g_musicBigThumbnailPath;
}

int AudioFileKindOf(const std::string& path) {
  // A dot counts only after the last separator, so `a.mp3/song` has no extension; `Song.MP3` is an
  // mp3 because the case is folded.
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
  const std::string extension = ToLowerAscii(path.substr(dot));
  if (extension == ".wav") return kAudioFileWav;
  if (extension == ".mp3") return kAudioFileMp3;
  if (extension == ".wma") return kAudioFileWma;
  return 0;
}

// Shared by the player and its thread through a shared_ptr, so that a thread left behind still has
// a valid block. It holds its own references to the graph's interfaces for the same reason, and
// copies of the item's times because the thread has no access to the player.
struct CDShowAudioPlayer::Progress {
  std::atomic<int> state{2};
  std::atomic<unsigned> position{0};
  std::atomic<LONGLONG> start{0};
  std::atomic<LONGLONG> length{0};
  CComPtr<IMediaControl> control;
  CComPtr<IMediaSeeking> seeking;
  std::shared_ptr<IPlayerWindow> window;
  std::mutex mutex;
  std::condition_variable wake;
  bool done = true;
  std::thread thread;

  void Kick() {
    std::lock_guard<std::mutex> lock(mutex);
    wake.notify_all();
  }
  // Sleeps `ms` or until the state leaves `from`.
  void Sleep(int ms, int from) {
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return state.load() != from; });
  }
};

// The base gets no source, as the graph plays the file. It is given a copy of the services and is
// initialised first, so moving them into m_services afterwards takes nothing from it.
CDShowAudioPlayer::CDShowAudioPlayer(CMediaItem* item, PlayerServices services, int /*unused*/)
    : CMediaPlayer(nullptr, 0, services),
      m_item(item),
      m_services(std::move(services)),
      m_progress(std::make_shared<Progress>()) {
  m_progress->window = m_services.window;
  if (m_item != nullptr) m_path = CutUtf8(m_item->GetPath(), 259);
  m_fileKind = AudioFileKindOf(m_path);
  m_fourccBlits = m_services.window && m_services.window->CanBlitFourCC();
  ReadItemTimes();
}

CDShowAudioPlayer::~CDShowAudioPlayer() {
  // The thread calls the graph's interfaces, so it is ended first; the interfaces then go before
  // the graph they belong to.
  Stop(FALSE);
  if (m_control) m_control->Stop();
  m_progress->control.Release();
  m_progress->seeking.Release();
  m_mediaPosition.Release();
  m_seeking.Release();
  m_basicAudio.Release();
  m_control.Release();
  m_splitter.Release();
  m_graph.Release();
  m_picture.reset();
  m_surface.reset();
}

void CDShowAudioPlayer::ReadItemTimes() {
  if (m_item == nullptr) return;
  // Milliseconds to 100 ns units: 1500 becomes 15,000,000.
  m_start = static_cast<LONGLONG>(m_item->m_info.m_start) * 10000;
  m_length = static_cast<LONGLONG>(m_item->m_info.m_length) * 10000;
  m_duration = static_cast<LONGLONG>(m_item->m_info.m_duration) * 10000;
  m_progress->start = m_start;
  m_progress->length = m_length;
}

void CDShowAudioPlayer::Notify(unsigned positionMs, int step) {
  if (m_services.window) m_services.window->Notify(positionMs, step);
}

bool CDShowAudioPlayer::IsProgressThreadRunning() const {
  std::lock_guard<std::mutex> lock(m_progress->mutex);
  return !m_progress->done;
}

bool CDShowAudioPlayer::BuildGraph() {
  // m_graphBuilt is set near the end, so a build that failed part way is tried again with a new
  // graph at the next call.
  if (m_graphBuilt) return true;
  m_graph.Release();
  if (FAILED(MediaCoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&m_graph)))) {
    return false;
  }
  if (m_fileKind == kAudioFileMp3) {
    // Added before RenderFile because the graph tries filters it already holds before it looks for
    // registered ones.
    m_splitter.Release();
    if (FAILED(MediaCoCreateInstance(CLSID_MPEG1Splitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&m_splitter))) ||
        FAILED(m_graph->AddFilter(m_splitter.Get(), u"MPEG-1 Stream Splitter"))) {
      return false;
    }
  }
  if (FAILED(m_graph->RenderFile(Utf8ToUtf16(m_path).c_str(), nullptr))) return false;
  if (FAILED(m_graph.QueryInterface(m_control)) || FAILED(m_graph.QueryInterface(m_seeking)) ||
      FAILED(m_graph.QueryInterface(m_mediaPosition)) || FAILED(m_graph.QueryInterface(m_basicAudio))) {
    return false;
  }
  m_progress->control = m_control;
  m_progress->seeking = m_seeking;
  if (m_seeking) {
    m_seeking->GetDuration(&m_duration);
    // Cuts the part to what the file holds: start 2 s, length 10 s and a file of 8 s leave 6 s. A
    // start past the end leaves 0.
    if (m_start + m_length > m_duration) m_length = std::max<LONGLONG>(0, m_duration - m_start);
    m_progress->length = m_length;
    // Start and stop are both set first; after the Stop just the start is set again, which keeps
    // the stop position that the progress thread compares against. Pause leaves the graph ready at
    // the start.
    LONGLONG current = m_start;
    LONGLONG stop = m_start + m_length;
    m_seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
    m_control->Stop();
    current = m_start;
    m_seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    m_control->Pause();
  }
  // The picture with the item's texts, copied into a surface for Paint.
  const std::string picturePath = GetMusicBigThumbnailPath();
  m_picture = picturePath.empty() ? nullptr : LoadImageFile(picturePath.c_str(), 320, 240, 0, 32, false);
  if (m_picture) {
    DrawPictureTexts();
    if (m_services.window) {
      m_surface = m_services.window->CreateSurface(m_picture->GetWidth(), m_picture->GetHeight(), false,
                                                   !m_fourccBlits);
      if (m_surface) BlitImageAt(*m_surface, 0, 0, *m_picture, nullptr);
    }
    m_sourceRect = RECT{0, 0, m_picture->GetWidth(), m_picture->GetHeight()};
  }
  m_graphBuilt = true;
  Paint(nullptr, FALSE);
  return true;
}

void CDShowAudioPlayer::DrawPictureTexts() {
  LOGFONT font{};
  InitLogFont(&font, -14, 0, 1, 0, 0, 6, 0, "Tahoma");
  const int width = m_picture->GetWidth();
  constexpr DWORD kTextColour = 0x1B5DAC;
  if (m_item != nullptr && m_item->m_info.m_caption && !m_item->m_info.m_caption->empty()) {
    std::size_t count = 0;
    const std::string title = FirstCharactersOf(*m_item->m_info.m_caption, 30, &count);
    // Roughly centred by taking six pixels per character: in a picture 320 wide, ten characters
    // start at 160 - 30 = 130.
    DrawTextOnImage(*m_picture, width / 2 - 3 * static_cast<int>(count), 2, title, font, kTextColour, nullptr);
  }
  const auto* audio = dynamic_cast<const CAudioItem*>(m_item);
  if (audio != nullptr && !audio->GetArtist().empty()) {
    std::size_t count = 0;
    const std::string artist = FirstCharactersOf(audio->GetArtist(), 30, &count);
    DrawTextOnImage(*m_picture, width / 2 - 3 * static_cast<int>(count), 16, artist, font, kTextColour, nullptr);
  }
}

// Ends the thread in bounded time. On a timeout m_progress is replaced, so a reference to the old
// block taken before this call must not be used for the player afterwards.
void CDShowAudioPlayer::AwaitProgressThread() {
  Progress& p = *m_progress;
  p.state = 2;
  p.Kick();
  if (!p.thread.joinable()) return;
  bool ended = false;
  {
    std::unique_lock<std::mutex> lock(p.mutex);
    ended = p.wake.wait_for(lock, std::chrono::milliseconds(m_stopTimeoutMs), [&] { return p.done; });
  }
  if (ended) {
    p.thread.join();
    return;
  }
  std::fprintf(stderr, "audio player: the progress thread did not end within %d ms; left to end\n", m_stopTimeoutMs);
  p.thread.detach();
  // The thread keeps the old shared part; the player goes on with a fresh one.
  auto fresh = std::make_shared<Progress>();
  // State 2 and done come from the defaults, so the next Play starts a new thread.
  fresh->position = p.position.load();
  fresh->start = p.start.load();
  fresh->length = p.length.load();
  fresh->control = m_control;
  fresh->seeking = m_seeking;
  fresh->window = m_services.window;
  m_progress = std::move(fresh);
}

void CDShowAudioPlayer::GoToStart() { Stop(TRUE); }

void CDShowAudioPlayer::GoToEnd() { Seek(static_cast<int>(m_length / 10000), FALSE); }

int CDShowAudioPlayer::Seek(int timeMs, BOOL /*render*/) {
  // Time 0 needs no capability check. A refusal comes before the thread is ended, so playing goes
  // on untouched.
  if (timeMs != 0 && m_seeking) {
    DWORD capabilities = 0;
    if (FAILED(m_seeking->GetCapabilities(&capabilities)) || (capabilities & AM_SEEKING_CanSeekAbsolute) == 0) {
      return 0;
    }
  }
  AwaitProgressThread();
  m_progress->state = 2;
  if (m_seeking) {
    m_control->Stop();
    // timeMs counts from the item's start: start 5 s and 1500 ms give 65,000,000. The graph is
    // left paused and the thread ended, so playing goes on with the next Play.
    LONGLONG current = m_start + static_cast<LONGLONG>(timeMs) * 10000;
    m_seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    m_control->Pause();
  }
  m_progress->position = static_cast<unsigned>(timeMs);
  Notify(static_cast<unsigned>(timeMs), kAudioPlayerNotifyStep);
  return 1;
}

int CDShowAudioPlayer::Play() {
  Progress& p = *m_progress;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.done) {
      if (m_control) m_control->Run();
      p.state = 0;
      p.wake.notify_all();
      return 1;
    }
  }
  if (!BuildGraph()) return 1;
  if (p.thread.joinable()) p.thread.join();  // ended on its own at the end of the file
  // Must come before the thread starts, or its loop would see 2 and end at once.
  p.state = 0;
  // After a natural end the position equals the length, say 6000 ms, so playing starts over from
  // the item's start.
  if (p.position >= static_cast<unsigned>(m_length / 10000) && m_seeking) {
    m_control->Stop();
    LONGLONG current = m_start;
    m_seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    m_control->Pause();
    p.position = 0;
  }
  if (m_control) m_control->Run();
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.done = false;
  }
  p.thread = std::thread(&CDShowAudioPlayer::RunProgress, m_progress);
  return 1;
}

void CDShowAudioPlayer::Stop(BOOL rewind) {
  AwaitProgressThread();
  m_progress->state = 2;
  if (rewind && m_seeking) {
    LONGLONG current = m_start;
    m_seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    m_control->Pause();
    Notify(0, kAudioPlayerNotifyStep);
  }
}

void CDShowAudioPlayer::Pause() {
  if (IsProgressThreadRunning()) {
    // The thread itself pauses the graph when it sees this; the wake spares it the rest of its
    // sleep.
    m_progress->state = 1;
    m_progress->Kick();
  }
}

void CDShowAudioPlayer::StepForward() { MessageBeep(0); }

void CDShowAudioPlayer::StepBackward() { MessageBeep(0); }

void CDShowAudioPlayer::SetVolume(int volume) {
  // One step is added before the clamp: 0 becomes 1, 99 and 100 both become 100, -1 becomes 0.
  m_volume = std::clamp(volume + 1, 0, 100);
  if (m_basicAudio) m_basicAudio->put_Volume(GraphVolumeOf(m_volume));
}

void CDShowAudioPlayer::PlayLoop() { RunProgress(m_progress); }

void CDShowAudioPlayer::Paint(RECT* out, BOOL /*force*/) {
  if (!m_services.window) return;
  IPlayerWindow& window = *m_services.window;
  try {
    int cw = 0;
    int ch = 0;
    window.GetClientSize(&cw, &ch);
    const RECT client{0, 0, cw, ch};
    RECT fitted = client;
    FitSizeScaled(4, 3, cw, ch, &fitted);
    // A lost surface is dropped and redrawn from m_picture, which is kept for this; the bands are
    // then due again.
    if (m_surface && window.IsLost(*m_surface)) m_surface.reset();
    if (!m_surface && m_picture) {
      m_surface = window.CreateSurface(m_picture->GetWidth(), m_picture->GetHeight(), false, !m_fourccBlits);
      if (m_surface) BlitImageAt(*m_surface, 0, 0, *m_picture, nullptr);
      m_bordersPainted = false;
    }
    if (m_surface) window.Present(*m_surface, m_sourceRect, fitted);
    if (!m_bordersPainted) {
      window.FillBands(client, fitted);
      m_bordersPainted = true;
    }
    if (out != nullptr) *out = client;
  } catch (const std::exception& error) {
    // A paint that fails leaves the window as it was; the next one tries again.
    std::fprintf(stderr, "audio player: painting failed: %s\n", error.what());
  }
}

// The size is ignored; the call serves to build the graph ahead of Play.
int CDShowAudioPlayer::SetOutputSize(int /*width*/, int /*height*/, BOOL /*render*/) { return BuildGraph() ? 1 : 0; }

void CDShowAudioPlayer::GetOutputSize(int* width, int* height) {
  if (width) *width = 320;
  if (height) *height = 240;
}

unsigned CDShowAudioPlayer::GetPosition() { return m_progress->position; }

int CDShowAudioPlayer::Reopen() {
  Stop(FALSE);
  // Brings back the uncut length, so it has to be cut against the file again below.
  ReadItemTimes();
  if (m_seeking) {
    LONGLONG duration = 0;
    if (SUCCEEDED(m_seeking->GetDuration(&duration))) m_duration = duration;
    if (m_start + m_length > m_duration) m_length = std::max<LONGLONG>(0, m_duration - m_start);
    m_progress->length = m_length;
    LONGLONG current = m_start;
    LONGLONG stop = m_start + m_length;
    m_seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
    m_control->Stop();
    current = m_start;
    m_seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    m_control->Pause();
  }
  m_progress->position = 0;
  return 1;
}

void CDShowAudioPlayer::InvalidateBorders() { m_bordersPainted = false; }

int CDShowAudioPlayer::GetState() { return m_progress->state; }

int CDShowAudioPlayer::GetLength() { return static_cast<int>(m_length / 10000); }

void CDShowAudioPlayer::RunProgress(const std::shared_ptr<Progress>& shared) {
  Progress& p = *shared;
  const HRESULT initialised = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  bool ended = false;
  while (p.state != 2) {
    const int state = p.state;
    if (state == 1) {
      if (p.control) p.control->Pause();
      p.Sleep(kAudioPlayerPausedPollMs, 1);
      continue;
    }
    LONGLONG current = 0;
    LONGLONG stop = 0;
    if (p.seeking) {
      p.seeking->GetCurrentPosition(&current);
      p.seeking->GetStopPosition(&stop);
    }
    const LONGLONG start = p.start;
    // The test for a position above 0 keeps two zeros, as when there is no seeking interface, from
    // passing for the end.
    ended = current >= stop && current > 0;
    // Reports the exact length at the end, whatever the last poll read, which is what lets Play
    // see that it has to rewind.
    if (ended) current = start + p.length;
    const auto position = static_cast<unsigned>(std::max<LONGLONG>(0, current - start) / 10000);
    p.position = position;
    if (p.window) p.window->Notify(position, kAudioPlayerNotifyStep);
    if (ended) break;
    p.Sleep(kAudioPlayerPollMs, 0);
  }
  if (!ended && p.control) p.control->Stop();
  // done is set last, after COM is shut down, since the waiting player goes on as soon as it sees
  // it.
  p.state = 2;
  if (SUCCEEDED(initialised)) CoUninitialize();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.done = true;
  p.wake.notify_all();
}
